/*
 * Carries the command protocol over one owned device: reads, interrupts and the pre-buffer
 * callback go straight to it, while a wrong acknowledgement is reported through the caller's error
 * handler. SendQuestion leaves the reply to its parameters unread, and SendWithParameters goes on
 * to take it as an acknowledgement.
 */
#pragma once

#include <memory>

#include "scan/driver/device/device.h"
#include "scan/driver/protocol/command_link.h"

namespace PMDD {

// The command protocol on a cable: bare bytes, and parameters only after the scanner has acknowledged their command.
class LocalLink : public CommandLink {
 public:
  // The device must not be null, since no method tests it.
  LocalLink(std::unique_ptr<IDevice> device, CErrorHandler& error) : device_(std::move(device)), error_(error) {}

  bool Open() override;
  void Close() override { device_->Close(); }
  std::uint32_t GetInterfaceType() override { return device_->GetInterfaceType(); }

  bool Send(Command command) override;
  bool SendWithParameters(Command command, ByteSpan parameters) override;
  bool SendQuestion(Command command, ByteSpan parameters) override;
  bool SendControl(std::uint8_t control) override;
  bool SendAck(std::uint8_t answer) override;
  bool CheckAck() override;
  bool Read(std::span<std::uint8_t> reply) override { return device_->Read(reply); }

  std::uint32_t GetSizeOfBuffer() const override { return 262125; }
  std::uint32_t MalformedReplyError() const override { return kPMErrGeneral; }
  void SetPreBufferReadFunc(PreBufferReadFunc callback) override { device_->SetPreBufferReadFunc(callback); }
  void Interrupt() override { device_->Interrupt(); }

 private:
  const std::unique_ptr<IDevice> device_;
  // Held by reference, so the handler must outlive the link.
  CErrorHandler& error_;
};

}  // namespace PMDD
