// The second network protocol, through its driver bundle: for each step of a command the client says which bytes
// the server is to pass to the scanner and how many to read back, and the answers come back as typed records.
#pragma once

#include <array>
#include <optional>

#include "scan/driver/api/errors.h"
#include "scan/driver/error_handler.h"
#include "scan/driver/network/is_device.h"
#include "scan/driver/network/net_client.h"

namespace PMDD {

// How a command is sequenced.
enum class ISSequencePattern {
  kAck,         // command, acknowledgement
  kParameters,  // command, acknowledgement, parameters, acknowledgement
  kWithHeader,  // command, 4-byte reply header, the data that it announces
  kFixedReply,  // command, a reply of known size
  kImage,       // command, image header, image data
  kUnsupported,
};

ISSequencePattern GetISSequencePattern(std::uint8_t prefix, std::uint8_t command);

class CNetClientIS4ISD : public INetClient {
 public:
  // `errors` is the driver's error word, through which a stop at the scanner reaches the reads of the page.
  explicit CNetClientIS4ISD(IsTransport* device, CErrorHandler* errors = nullptr) : device_(device), errors_(errors) {}

  std::uint32_t GetLastTrigger() override { return lastTrigger_; }
  bool Open() override;
  void Close() override;
  std::int16_t GetInterfaceType() override { return device_ ? device_->GetInterfaceType() : 0; }
  std::uint32_t GetLastError() override;
  std::uint32_t GetCurrentError() override;

  bool ImageScanControl(stScanServerControlFormat* record) override;
  bool SendAck(std::uint8_t answer) override;
  bool CheckAck() override { return Done(CheckScannerAckFromNetwork()); }
  bool SendEscCode(std::uint8_t command, ByteSpan parameters) override;
  bool SendFSCode(std::uint8_t command, ByteSpan parameters) override;
  bool Read(std::span<std::uint8_t> reply) override;
  bool Write(ByteSpan) override { return Done(net::kWriteUnsupported); }
  bool FeedPaper() override { return SendControl(kLoadPaper); }
  bool EjectPage() override { return SendControl(kFormFeed); }
  bool SendEOT() override;

  bool FindTrigger() override { return true; }
  bool CheckTrigger(std::uint32_t* event) override;
  void SetKeepConnect() override { keepAliveArmed_ = true; }
  bool SendKeepConnect() override;
  void SetClientTimeout(std::uint32_t seconds) override { clientTimeout_ = seconds; }

  std::uint32_t NetworkConnect(char* text) override;
  void Interrupt() override {
    if (device_) device_->Interrupt();
  }

 private:
  bool Done(std::uint32_t result) {
    lastError_ = result;
    return result == net::kOk;
  }
  bool IsExtImageMode() const { return net::ServerCan(net::kExtendedImages) && fsMode_ && lastCommand_ == 'G'; }
  // True when no event stands in the way of the next step.
  bool NoEventPending();
  bool SendControl(std::uint8_t control);
  void InitCapabilities(std::uint32_t flags);

  std::uint32_t SendCommandAtPattern(std::uint8_t prefix, std::uint8_t command, ByteSpan parameters);
  std::uint32_t SendPassThroughCmd(std::uint32_t receive, ByteSpan bytes);
  std::uint32_t SendExtImageReqCmd(std::uint32_t blockBytes, std::uint32_t blocks, std::uint32_t lastBytes);
  std::uint32_t SendExtImageControl(std::uint8_t control);
  std::uint32_t CheckScannerAckFromNetwork() { return CheckScannerAckByType(isd::kReadBack); }
  std::uint32_t CheckScannerAckByType(std::uint32_t type);
  std::uint32_t ReadDataByPacketType(std::uint32_t type, std::span<std::uint8_t> buffer, std::uint32_t& length);
  std::uint32_t SetTriggerData(std::span<const std::uint8_t> data);
  std::uint32_t ThrowReceivedData(std::uint32_t count);
  std::uint32_t SendPassthroughAtSequencePtnByReceivedData(ISSequencePattern pattern, ByteSpan data);
  std::uint32_t SendPassthroughAtGetImageData(ByteSpan header);
  std::uint32_t NextBlockBytes();
  std::uint32_t OutOfStep();

  IsTransport* const device_;
  CErrorHandler* const errors_;
  std::uint32_t lastError_ = net::kOk;
  std::uint32_t lastTrigger_ = kPMEventNone;
  std::uint8_t currentCommand_ = 0;
  std::uint8_t lastCommand_ = 0;
  bool fsMode_ = false;
  bool keepAliveArmed_ = false;
  std::uint16_t control_ = 0;
  std::uint32_t clientTimeout_ = 0;

  // Of the last FS G: block size, full blocks, last block size; and how many are still to be asked for.
  std::optional<std::array<std::uint32_t, 3>> imageInfo_;
  std::uint32_t remainingBlocks_ = 0;

  isd::UserInfoList users_{};
  // The scanner is in the middle of a reply that was refused: no exchange can follow until the scanner is opened
  // again.
  bool outOfStep_ = false;
};

}  // namespace PMDD
