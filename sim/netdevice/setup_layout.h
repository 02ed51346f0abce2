// The functions of the setup protocol that a configurable device answers, and the field codings that its settings
// share with the configuration service.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/api/bytes.h"
#include "sim/netdevice/api/setup_device.h"

namespace sim::layout {

enum Function : std::uint16_t {
  kIdentity = 0x0000,
  kSupport = 0x0005,
  kHardware = 0x0007,
  kTopology = 0x0008,
  kTcpIp = 0x0010,
  kConflict = 0x0017,
  kNames = 0x0020,
  kAccessPoints = 0x0056,
  kAccessPointsMore = 0x0057,
  kAdHoc = 0x0058,
  kAdHocMore = 0x0059,
  kScan = 0x005A,
  kSecurity = 0x0064,
  kWirelessKey = 0x0065,
  kPassphrase = 0x006C,
  kWireless = 0x0069,
  kLastSetup = 0x006B,
  kWirelessState = 0x0093,
  kWirelessSettings = 0x0094,
  kPowerState = 0x00A0,
  kPowerCommand = 0x00A1,
  kDiagnosis = 0x00C0,
  kUnlock = 0x0100,
  kLock = 0x0101,
};

// Device type 07, the cable-less setup of a device in that mode.
inline constexpr std::uint8_t kCablelessType = 7;
enum CablelessFunction : std::uint16_t {
  kCablelessProbe = 0x0000,
  kJoinNetwork = 0x0010,
  kSharedStorage = 0x0020,
  kOwnAccessPoint = 0x0030,
};
// The bits of the probe's capability.
inline constexpr std::uint16_t kCablelessSharedStorage = 0x1;
inline constexpr std::uint16_t kCablelessAccessPoint = 0x2;

constexpr std::uint32_t Key(std::uint8_t type, std::uint16_t function) { return std::uint32_t{type} << 16 | function; }

// Dotted IPv4 text and the number that the protocol carries; an empty text is 0.0.0.0. Throws
// std::invalid_argument for text that is no address.
std::uint32_t ParseAddress(const std::string& text);
std::string FormatAddress(std::uint32_t value);
// "AA:BB:CC:DD:EE:FF".
std::string MacWithColons(const std::array<std::uint8_t, 6>& mac);
// The MD5 digest of the text in lower-case hex, the form in which a password is checked.
std::string Md5Hex(std::string_view text);
// A text with a one-byte length before it, cut to 255 bytes.
platform::Bytes Pascal(const std::string& text);

// The lists of networks seen (00-0056 to 00-0059) hold seven each.
inline constexpr std::size_t kListRoom = 7;
// A list's signal level type while a scan is running; any other value tells a finished scan.
inline constexpr std::uint8_t kScanRunning = 0xFF;
inline constexpr std::uint8_t kScanFinished = 0;
// The byte of each list that carries its signal level type.
inline constexpr std::size_t kSignalLevelTypeAt = 1;

// What 00-005A answers: a scan started, one already running (both mean the lists will be fresh), or refused.
enum ScanReply : std::uint8_t { kScanStarted = 0, kScanAlreadyRunning = 1, kScanRefused = 2 };
// The only request of 00-005A: scan again.
inline constexpr std::uint8_t kRefreshLists = 1;

// The current topologies of 00-0008.
inline constexpr std::uint32_t kWiredTopology = 1, kWirelessTopology = 4;

// The bit of 00-0100's SupportWLanSettings, SupportESSIDList and SupportIBSSIDList that says the device scans for
// networks when asked (00-005A), and tells in each list kind's signal level type when the scan has finished.
inline constexpr std::uint16_t kSupportsScan = 0x2;

// One list of networks seen: packet id, signal level type, count, then each network's name, option, display text,
// channel, security type and signal level. At most kListRoom networks of those given go in.
platform::Bytes NetworkList(std::uint8_t packetId, std::uint8_t signalLevelType, std::span<const SeenNetwork> networks);

// What a device reports of its wireless side: the words of 00-0008 after the current topology, and those of 00-0064
// after the algorithm and security mode.
struct WirelessWords {
  std::uint32_t supportTopology, topologyType2, topologyType3, supportSecurity, adHocSupportSecurity;
};
WirelessWords WirelessWordsOf(WirelessSide side);

}  // namespace sim::layout
