// A device's MAC address as the whole suite takes it: one rule for what an address is and one form to keep it in, so
// that the text the network setup finds is the text the scanner settings register and compare.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The twelve hexadecimal digits of a MAC address in upper case, from twelve digits alone or six pairs parted all by
// colons or all by hyphens; nothing for any other text.
std::optional<std::string> MacDigits(std::string_view text);

// Whether twelve digits that `MacDigits` gave name one station: not all zeros, which no interface has, and the group
// bit of the first octet clear, which refuses the broadcast address and every multicast one. The locally
// administered bit is allowed.
bool IsStationMac(std::string_view digits);

// The address in its kept form when it is a station's; nothing when it is malformed or names no single station.
std::optional<std::string> StationMac(std::string_view text);

}  // namespace platform
