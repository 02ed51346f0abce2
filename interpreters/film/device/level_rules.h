// Small rules that the calibrations share: widths, rounding, channel order and when a level loop stops.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Per channel, the least of the samples, and the widest spread between a channel's least and greatest; all 0 without
// samples.
template <std::size_t Channels>
struct Spread {
  std::array<std::uint16_t, Channels> low{};
  std::uint32_t widest = 0;
};

// Over `groups` groups of `channels` interleaved samples (at most Channels).
template <std::size_t Channels>
Spread<Channels> SpreadOf(const std::vector<std::uint16_t>& data, std::size_t groups, std::size_t channels = Channels) {
  Spread<Channels> spread;
  if (groups == 0) return spread;
  std::array<std::uint16_t, Channels> high{};
  spread.low.fill(0xFFFF);
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t j = 0; j < channels; ++j) {
      const std::uint16_t v = data[g * channels + j];
      spread.low[j] = std::min(spread.low[j], v);
      high[j] = std::max(high[j], v);
    }
  }
  for (std::size_t j = 0; j < channels; ++j) {
    spread.widest = std::max<std::uint32_t>(spread.widest, high[j] - spread.low[j]);
  }
  return spread;
}

// How far a black line of the given spread is shifted up (0 to 3) so that it fills eight bits, and in `reduction`
// how far one that is wider is shifted down.
inline std::uint8_t BlackShiftOf(std::uint32_t spread, std::uint8_t& reduction) {
  reduction = 0;
  if (spread <= 31) return 3;
  if (spread <= 63) return 2;
  if (spread <= 127) return 1;
  if (spread > 255) {
    reduction = 1;
    for (std::uint32_t limit = 511; reduction < 8 && spread > limit; limit = limit * 2 + 1) ++reduction;
  }
  return 0;
}

}  // namespace film::device::rules
