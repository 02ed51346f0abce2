// The feeder scanner's firmware: a command block, then its status, then its data.
#pragma once

#include <deque>
#include <optional>

#include "sim/feeder/sheet.h"
#include "sim/wire/api/device_core.h"

namespace sim::feeder {

// In the tests, Inject(kJam, 1, 40) lets one whole sheet through and stops the next one after 40
// front lines.
struct PlannedFault {
  FeederFault fault;
  int afterSheets;
  std::uint32_t line;
};

class Core : public StreamCore {
 public:
  explicit Core(const FeederScannerConfig& config);

  // Holds the picture back while a reply is on its way, so that a packet's lines cannot overtake
  // the status that announces them.
  bool SendingImage() const override { return Scanning() && !Replying(); }
  void Interrupt() override;
  void PowerUp() override;

  bool Scanning() const { return state_ == State::kScanning; }

  // FeederScanner reads and writes the fields from here to `lasting` directly, through
  // Lock<Core>(), so they have to be public.
  FeederRecord record;
  Bytes memory, workingMemory;
  std::deque<Page> stack;
  bool buttonPressed = false, hangsAtAbort = false;
  int busyBlocks = 0;
  std::optional<PlannedFault> planned;
  // Has no sheet or line to wait for, unlike `planned`. ClearFault() empties it, and after a jam
  // new starts fail until then.
  std::optional<FeederFault> lasting;

 private:
  enum class State { kIdle, kScanning, kAborting };
  struct Block {
    std::uint8_t opcode, sub;
    std::uint16_t parameter;
    std::uint32_t length;
  };
  struct Operation;

  static const Operation* Find(const Block& block);
  void Execute(ByteSpan bytes) override;
  void ContinueImage(Bytes& piece) override;
  void SendStatus(std::uint32_t code = 0, bool busy = false);
  void Refuse(const std::string& why);
  void Receive(const Block& block, Bytes& destination);

  void ReadMemory(const Block& block, const Bytes& source);
  void WriteMemory(const Block& block, Bytes& destination);
  void Count(std::size_t address);

  void ApplySettings();
  void Start(const Block& block);
  void Stop();
  void Abort();
  bool DrawSheet();
  Bytes PacketStatus(std::uint32_t error, Packet packet);
  Bytes Fail(FeederFault fault);

  FeederScannerConfig config_;
  Bytes settingsBlock_;
  std::optional<FeederScan> settings_;
  GreyMix mix_;
  State state_ = State::kIdle;
  bool mayDrawSheet_ = false;
  std::optional<Sheet> sheet_;
};

}  // namespace sim::feeder
