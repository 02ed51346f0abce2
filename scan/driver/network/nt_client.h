// The NT protocol: every exchange in a packet with a 12-byte header, the server running each command itself.
#pragma once

#include <array>

#include "scan/driver/network/net_client.h"
#include "scan/driver/network/nt_device.h"

namespace PMDD {

// The ESC settings of one scan, gathered into one packet that goes out before the scan starts.
class NtParameterBlock {
 public:
  static constexpr std::size_t kBytes = 1188;

  NtParameterBlock() { Clear(); }
  void Clear();
  // Enters one ESC command; an old result number.
  std::uint32_t Register(std::uint8_t letter, ByteSpan parameters);
  static bool IsBuffered(std::uint8_t letter);
  ByteSpan Bytes() const { return block_; }

 private:
  std::array<std::uint8_t, kBytes> block_{};
  bool headerWritten_ = false;
};

class NetClient : public INetClient {
 public:
  explicit NetClient(NetDevice* device) : device_(device) {}

  std::uint32_t GetLastTrigger() override;
  bool Open() override;
  void Close() override;
  std::int16_t GetInterfaceType() override;
  std::uint32_t GetLastError() override;
  std::uint32_t GetCurrentError() override;

  bool ImageScanControl(stScanServerControlFormat* record) override;
  bool SendAck(std::uint8_t answer) override;
  bool CheckAck() override;
  bool SendEscCode(std::uint8_t command, ByteSpan parameters) override;
  bool SendFSCode(std::uint8_t command, ByteSpan parameters) override;
  bool Read(std::span<std::uint8_t> reply) override;
  bool Write(ByteSpan bytes) override;
  bool FeedPaper() override { return SendControl(kLoadPaper); }
  bool EjectPage() override { return SendControl(kFormFeed); }
  bool SendEOT() override { return SendControl(kEot); }

  bool FindTrigger() override;
  bool CheckTrigger(std::uint32_t* event) override;
  void SetKeepConnect() override { keepAliveArmed_ = true; }
  bool SendKeepConnect() override;
  void SetClientTimeout(std::uint32_t) override {}

  std::uint32_t NetworkConnect(char* text) override;
  void Interrupt() override { device_->Abort(); }

  // The packet layer, for tests and for the parameter block.
  std::uint32_t BlindCommandToScanner(std::uint8_t code, ByteSpan payload);
  std::uint32_t CheckMardenTrigger();
  std::uint32_t CheckScannerAckFromNetwork();
  const NtParameterBlock& ParameterBlock() const { return parameters_; }

 private:
  struct Header {
    std::uint8_t code = 0;
    std::uint8_t flags = 0;
    std::uint32_t length = 0;
  };

  bool Done(std::uint32_t result) {
    lastError_ = result;
    return result == net::kOk;
  }
  bool SendControl(std::uint8_t control);
  std::uint32_t BytesToMarden(ByteSpan bytes);
  std::uint32_t BytesFromMarden(std::span<std::uint8_t> bytes);
  std::uint32_t ReadHeader(Header& header, bool checkMagic = true);
  std::uint32_t ReadTrigger(const Header& header, std::uint8_t& value);
  // What a trigger met while waiting for something else means: 0 to wait on.
  std::uint32_t TriggerResult(std::uint8_t value, bool awaitingImage);
  std::uint32_t Discard(std::uint32_t length);
  std::uint32_t GiveUp();
  std::uint32_t OutOfStep(std::uint32_t result);
  // Reads packets up to the one of the code expected, taking the triggers that come before it.
  std::uint32_t AwaitPacket(std::uint8_t expected, bool awaitingImage, Header& header);
  std::uint32_t SendCommand(std::uint8_t request, std::uint8_t prefix, std::uint8_t command, ByteSpan parameters,
                            bool flushBuffered);
  std::uint32_t NetworkProtocolRead(std::uint8_t command);
  std::uint32_t ReadConnectReply(char* text);
  std::uint32_t SendBufferingCommandToScanner();
  bool IsFramed(std::uint8_t command) const;

  NetDevice* const device_;
  bool buffering_ = false;
  std::uint8_t currentCommand_ = 0;
  bool fsMode_ = false;
  bool cancelSent_ = false;  // the next acknowledgement answers CAN
  NtParameterBlock parameters_;
  bool keepAliveArmed_ = false;

  platform::Bytes reply_;
  std::size_t readPosition_ = 0;
  std::uint8_t cachedCommand_ = 0;
  std::uint32_t lastError_ = net::kOk;
};

}  // namespace PMDD
