// Small rules that the calibrations share: widths, rounding, channel order and when a level loop stops.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace film::device::rules {

inline std::uint32_t Down16(std::uint32_t n) { return n / 16 * 16; }

inline std::uint32_t CeilTo(std::uint32_t value, std::uint32_t unit) {
  unit = std::max<std::uint32_t>(unit, 1);
  return (value + unit - 1) / unit * unit;
}

// The channel that a readjustment follows: green first, then red, then blue; -1 for none.
inline int FirstChannel(std::uint8_t mask) {
  for (const int c : {1, 0, 2}) {
    if (mask & (1 << c)) return c;
  }
  return -1;
}

// Result codes of a level check: 1 in range, 3 too bright at the limit, 4 too dark at the limit, 5 adjusted.
using Codes = std::array<std::uint8_t, 3>;

// How many passes in a row each channel has stayed too bright and too dark.
struct Runs {
  std::array<int, 3> bright{}, dark{};

  void Count(const Codes& codes) {
    for (int c = 0; c < 3; ++c) {
      bright[c] = codes[c] == 3 ? bright[c] + 1 : 0;
      dark[c] = codes[c] == 4 ? dark[c] + 1 : 0;
    }
  }

  // Stop when all are in range; go on while one was adjusted; stop after three bright (or else three dark) passes.
  bool Stop(const Codes& codes) const {
    const auto any = [&](std::uint8_t code) { return std::ranges::find(codes, code) != codes.end(); };
    if (std::ranges::all_of(codes, [](std::uint8_t code) { return code == 1; })) return true;
    if (any(5)) return false;
    if (any(3)) return std::ranges::max(bright) >= 3;
    if (any(4)) return std::ranges::max(dark) >= 3;
    return false;
  }
};

inline std::uint8_t MaskOf(const Codes& codes, std::uint8_t code) {
  std::uint8_t mask = 0;
  for (int c = 0; c < 3; ++c) {
    if (codes[c] == code) mask |= static_cast<std::uint8_t>(1 << c);
  }
  return mask;
}

}  // namespace film::device::rules
