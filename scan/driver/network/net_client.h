// What the network command sets ask of a network scan protocol. Both protocols carry the same ESC and FS bytes;
// a client frames them, and reports in the old network result numbers of scan/driver/api/errors.h.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include "scan/driver/api/errors.h"
#include "scan/driver/protocol/protocol.h"

struct HwFileInfo;

namespace PMDD {

enum class NetProtocolType : std::uint16_t { kNt = 0, kIs = 1 };

// The model's protocol: 1 is the second protocol, anything else NT.
NetProtocolType GetNetworkProtocolType(const HwFileInfo& description);

namespace net {

// Bits of the scan server's capability word.
inline constexpr std::uint32_t kKeepAlive = 1;
inline constexpr std::uint32_t kScanControl = 2;
inline constexpr std::uint32_t kExtendedCommands = 4;
inline constexpr std::uint32_t kClientTimeout = 16;
inline constexpr std::uint32_t kExtendedImages = 32;

// The capability word of the last server that took a connect exchange; one for the whole driver.
inline std::atomic<std::uint32_t> g_lScanServerSupportFunction = 0;

inline bool ServerCan(std::uint32_t bits) { return (g_lScanServerSupportFunction & bits) == bits; }

// The largest payload that a client takes from a peer: an image block of the largest size and its status byte, with
// room for a header in front.
inline constexpr std::uint32_t kLargestPayload = 65520 + 16;

// How long a client waits for one reply in all, however many events or stray blocks the peer sends before it: a peer
// that sends nothing else for ever has stopped answering. The longest read of the transports.
inline constexpr std::chrono::seconds kLongestReplyWait{300};

}  // namespace net

// The image-scan control word and the server's two reply bytes, in wire order.
struct stScanServerControlFormat {
  std::uint16_t control = 0;
  std::array<std::uint8_t, 2> result{};
};

// One network scanner connection. A bool result is true exactly when the last error is 0. One caller at a time.
class INetClient {
 public:
  virtual ~INetClient() = default;

  // The event code of the last result, kPMEventNone for none.
  virtual std::uint32_t GetLastTrigger() = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual std::int16_t GetInterfaceType() = 0;
  // The last result as an error word; clears it. GetCurrentError keeps it.
  virtual std::uint32_t GetLastError() = 0;
  virtual std::uint32_t GetCurrentError() = 0;

  virtual bool ImageScanControl(stScanServerControlFormat* record) = 0;
  virtual bool SendAck(std::uint8_t answer) = 0;
  virtual bool CheckAck() = 0;
  virtual bool SendEscCode(std::uint8_t command, ByteSpan parameters) = 0;
  virtual bool SendFSCode(std::uint8_t command, ByteSpan parameters) = 0;
  virtual bool Read(std::span<std::uint8_t> reply) = 0;
  virtual bool Write(ByteSpan bytes) = 0;
  virtual bool FeedPaper() = 0;
  virtual bool EjectPage() = 0;
  virtual bool SendEOT() = 0;

  // Whether something waits to be read, and reading one event.
  virtual bool FindTrigger() = 0;
  virtual bool CheckTrigger(std::uint32_t* event) = 0;
  virtual void SetKeepConnect() = 0;
  virtual bool SendKeepConnect() = 0;
  virtual void SetClientTimeout(std::uint32_t seconds) = 0;

  // The connect exchange. `text` (at least 256 bytes) receives who holds the scanner.
  virtual std::uint32_t NetworkConnect(char* text) = 0;

  // The one call that may come from another thread: breaks off the exchange in progress.
  virtual void Interrupt() {}
};

}  // namespace PMDD
