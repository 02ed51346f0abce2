// The unsharp mask's thresholds, which follow the scan's tone curves, and its limit factor.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace imgflt {

// For each level of one channel, the difference below which the unsharp mask smooths instead of sharpening.
using ClipTable = std::array<std::uint32_t, 256>;

// A tone curve amplifies noise where it is steep, so there the threshold rises above `scale`, and where the curve is
// flat it sinks below. The result is in 8-bit levels.
ClipTable MakeClipTable(std::span<const std::uint8_t, 256> curve, double scale);

// The threshold at a 16-bit level, interpolated between the table's 8-bit ones. Deeper samples are not scaled, so 12
// and 14 bits reach only the first entries.
std::uint32_t ClipLevel(const ClipTable& table, std::uint32_t level);

struct LimitPoints {
  std::uint32_t lowValue;
  std::uint32_t lowFactor;  // The factors are in units of 1/10000.
  std::uint32_t highValue;
  std::uint32_t highFactor;
  std::uint32_t aboveFactor;
};

// How much of a difference below the threshold is kept, from 0.0 to 1.0, at the filter size `value`.
double LimitFactor(const LimitPoints& points, std::uint32_t value);

}  // namespace imgflt
