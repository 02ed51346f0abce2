// The command protocol over a network client: a command travels with its parameters, and is acknowledged once.
#pragma once

#include <memory>

#include "scan/driver/error_handler.h"
#include "scan/driver/network/net_client.h"
#include "scan/driver/protocol/command_link.h"

namespace PMDD {

// Passes the driver's link calls to a network client, and has Check turn a failed one into the
// driver's error word. The link owns the client; the error handler is only borrowed, so it must
// outlive the link.
class NetLink : public CommandLink {
 public:
  // Network blocks are at most this large.
  static constexpr std::uint32_t kLargestBlock = 65520;

  NetLink(std::unique_ptr<INetClient> client, CErrorHandler& error) : client_(std::move(client)), error_(error) {}

  bool Open() override { return Check(client_->Open()); }
  void Close() override { client_->Close(); }
  std::uint32_t GetInterfaceType() override { return static_cast<std::uint32_t>(client_->GetInterfaceType()); }

  bool Send(Command command) override { return Check(SendCode(command, {})); }
  // The acknowledgement is awaited only if the send succeeded, since a command that never left has
  // no answer. One Check covers both steps, so the client's last error is fetched once, for the
  // step that failed.
  bool SendWithParameters(Command command, ByteSpan parameters) override {
    return Check(SendCode(command, parameters) && client_->CheckAck());
  }
  bool SendQuestion(Command command, ByteSpan parameters) override { return SendWithParameters(command, parameters); }
  bool SendControl(std::uint8_t control) override;
  bool SendAck(std::uint8_t answer) override { return Check(client_->SendAck(answer)); }
  bool CheckAck() override { return Check(client_->CheckAck()); }
  bool Read(std::span<std::uint8_t> reply) override { return Check(client_->Read(reply)); }

  std::uint32_t GetSizeOfBuffer() const override { return kLargestBlock; }
  std::uint32_t MalformedReplyError() const override;
  void Interrupt() override { client_->Interrupt(); }

  INetClient& Client() { return *client_; }
  // A failed client call as the driver's error word.
  bool Check(bool succeeded);

 private:
  // The prefix picks the client call: kFs goes out as an FS code, and any other prefix as an ESC
  // code. The result is raw; callers put it through Check.
  bool SendCode(Command command, ByteSpan parameters) {
    return command.prefix == kFs ? client_->SendFSCode(command.code, parameters)
                                 : client_->SendEscCode(command.code, parameters);
  }

  const std::unique_ptr<INetClient> client_;
  CErrorHandler& error_;
};

}  // namespace PMDD
