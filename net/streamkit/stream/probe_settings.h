// What the next discovery looks for, as a probe-mode document sets it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace net {

// Probe modes: what a found device is compared against.
inline constexpr std::int16_t kProbeByName = 1;
inline constexpr std::int16_t kProbeById = 2;
inline constexpr std::int16_t kProbeByIp = 4;
inline constexpr std::int16_t kProbeByMac = 16;

// Probe flags.
inline constexpr std::uint8_t kProbeIPv4 = 0x01;
inline constexpr std::uint8_t kProbeIPv6 = 0x02;
inline constexpr std::uint8_t kProbeOvpc = 0x10;
inline constexpr std::uint8_t kProbeSlp = 0x20;

enum class ProbeFilter : std::uint8_t { kNone = 0, kIpAddress = 1, kMacAddress = 2 };

// The discovery driver's settings. A new driver probes everything, everywhere it can reach.
struct ProbeSettings {
  ProbeFilter filter = ProbeFilter::kNone;
  std::string filterText;
  std::vector<std::pair<std::string, std::string>> subnets;  // Network address and mask, IPv4.
  std::int32_t timeToLive = 128;
  std::uint8_t ipVersions = kProbeIPv4 | kProbeIPv6;
  std::uint8_t protocols = kProbeOvpc | kProbeSlp;
  std::int32_t retry = 3;
  std::int32_t retryInterval = 10000;

  // False for a pair that is no IPv4 network address and mask.
  bool SetSubnetAddress(const std::string& network, const std::string& mask);
};

}  // namespace net
