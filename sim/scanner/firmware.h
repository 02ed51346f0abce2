// The scanner's side of the conversation: cuts the host's bytes into commands, and carries them out.
#pragma once

#include "sim/scanner/page_transfer.h"

namespace sim {

class Firmware {
 public:
  Firmware(Machine& machine, Record& record);

  void Receive(std::uint8_t byte);
  std::size_t Read(std::span<std::uint8_t> buffer) { return output_.Read(buffer); }

  bool Scanning() const { return transfer_ && (transfer_->AwaitsAnswer() || output_.HoldsImage()); }
  void PowerUp();
  void Plan(PlannedFault fault) { faults_.push_back(fault); }
  void FilterReplies(Scanner::ReplyFilter filter) { filter_ = std::move(filter); }
  // The host has gone, and with it whatever it had begun: a token conversation, a command half sent or waiting for its
  // parameters, a page, and every reply that it did not read. The next host finds none of it.
  void HostLeft();

 private:
  using Parameters = std::span<const std::uint8_t>;

  // A command is acknowledged before its parameters are sent. Its handler then gives the reply, and is refused with
  // NAK when it gives none.
  using Reply = std::optional<Bytes>;
  struct Command {
    std::string_view name;
    unsigned levels;
    std::size_t parameterBytes;
    Reply (Firmware::*handler)(Parameters);
  };
  static const Command* Find(std::string_view name);

  // FS X (control) and FS Y (inquiry) begin a conversation in tokens, and "FIN " ends it. Each request is a code and
  // the length of its parameters, and each reply a 64-byte header and a data block.
  enum class Sequence { kNone, kControl, kInquiry };
  struct Request {
    std::string_view code;
    bool inControl;  // known in the control sequence too, not only in the inquiry
    Bytes (Firmware::*handler)();
  };
  static const Request* FindRequest(std::string_view code);
  void ReceiveToken();

  void BeginCommand();
  void Run(const Command& command, Parameters parameters);
  void AnswerBlock();
  void Send(Bytes reply);
  void Complain(std::string_view problem);
  void AbandonPage();

  Bytes WithHeader(const Bytes& data) const;
  template <Bytes (Machine::*kDescribe)() const, Framing kFraming>
  Reply Describe(Parameters);
  template <Bytes (Machine::*kDescribe)() const, Framing kFraming>
  Reply ReportStatus(Parameters);
  template <std::uint8_t ScanSettings::*kField, bool (*kValid)(std::uint8_t)>
  Reply Set(Parameters parameters);
  template <Framing kFraming>
  Reply Start(Parameters);
  Page TakePage();

  Reply Reset(Parameters);
  Reply SelectUnit(Parameters parameters);
  Reply SetResolution(Parameters parameters);
  Reply SetZoom(Parameters parameters);
  Reply SetArea(Parameters parameters);
  Reply SetParameterBlock(Parameters parameters);
  Reply GetParameterBlock(Parameters);
  Reply SetGammaTable(Parameters parameters);
  Reply SetColorMatrix(Parameters parameters);
  Reply SetFocus(Parameters parameters);
  Reply GetFocus(Parameters);
  Reply CancelWarmUp(Parameters);
  Reply GetButton(Parameters);
  Reply Capture(Parameters);
  Reply Release(Parameters);
  Reply SetCounter(Parameters parameters);
  Reply GetCounter(Parameters parameters);
  Reply Feed(Parameters);
  Reply Eject(Parameters);
  Reply EndPage(Parameters);
  Reply Cancel(Parameters);
  template <Sequence kSequence>
  Reply BeginSequence(Parameters);
  Bytes Information();
  Bytes Finish();

  Machine& machine_;
  Record& record_;
  Output output_;
  Scanner::ReplyFilter filter_;
  std::vector<PlannedFault> faults_;

  Bytes input_;
  std::string commandName_;
  const Command* awaitingParameters_ = nullptr;
  std::optional<PageTransfer> transfer_;
  Sequence sequence_ = Sequence::kNone;
};

}  // namespace sim
