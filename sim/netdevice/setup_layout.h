// The functions of the setup protocol that a configurable device answers, and the field codings that its settings
// share with the configuration service.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/core/api/bytes.h"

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

constexpr std::uint32_t Key(std::uint8_t type, std::uint16_t function) { return std::uint32_t{type} << 16 | function; }

// Dotted IPv4 text and the number that the protocol carries; an empty text is 0.0.0.0. Throws
// std::invalid_argument for text that is no address.
std::uint32_t ParseAddress(const std::string& text);
std::string FormatAddress(std::uint32_t value);
// "AA:BB:CC:DD:EE:FF".
std::string MacWithColons(const std::array<std::uint8_t, 6>& mac);
// A text with a one-byte length before it, cut to 255 bytes.
platform::Bytes Pascal(const std::string& text);

}  // namespace sim::layout
