/*
 * Turns a written MAC address into twelve upper-case hex digits and tells whether it can belong to
 * a single station. MacDigits settles the form, IsStationMac judges the digits, and StationMac
 * chains the two, so its caller gets digits that passed both or nothing.
 */
#include "platform/core/api/mac_address.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace platform {
namespace {

constexpr std::size_t kDigits = 12;
constexpr std::size_t kPairedLength = 17;  // six pairs and five separators
constexpr int kGroupBit = 0x01;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

}  // namespace

std::optional<std::string> MacDigits(std::string_view text) {
  std::string digits;
  if (text.size() == kPairedLength) {
    const char separator = text[2];
    if (separator != ':' && separator != '-') return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Separators stand at 2, 5, 8, 11 and 14 and must all equal the first, so a mix of colons
      // and dashes is refused.
      if (i % 3 == 2) {
        if (text[i] != separator) return std::nullopt;
      } else {
        digits.push_back(text[i]);
      }
    }
  } else if (text.size() == kDigits) {
    digits = text;
  } else {
    return std::nullopt;
  }
  if (!std::ranges::all_of(digits, [](char c) { return HexValue(c) >= 0; })) return std::nullopt;
  std::ranges::transform(digits, digits.begin(),
                         [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  return digits;
}

bool IsStationMac(std::string_view digits) {
  if (digits.size() != kDigits || !std::ranges::all_of(digits, [](char c) { return HexValue(c) >= 0; })) return false;
  // The group bit is the lowest of the first byte, so it sits in the second digit: 01... is
  // refused, 02... passes. Twelve zeros are refused too.
  return (HexValue(digits[1]) & kGroupBit) == 0 && digits.find_first_not_of('0') != std::string_view::npos;
}

std::optional<std::string> StationMac(std::string_view text) {
  std::optional<std::string> digits = MacDigits(text);
  if (!digits || !IsStationMac(*digits)) return std::nullopt;
  return digits;
}

}  // namespace platform
