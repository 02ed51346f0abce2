#pragma once

#include <cstdint>

#include "imaging/filters/common/blur.h"

namespace imgflt {

inline constexpr std::uint32_t kMinFilterSize = 3;
inline constexpr std::uint32_t kMaxGaussianSize = 50;
inline constexpr std::uint32_t kMaxFilterSize = 52;  // The last two are the bilateral filter's own.

// The lines that a filter of this size needs above and below a line.
constexpr int MarginLines(std::uint32_t filterSize) {
  if (filterSize == 51) return 2;
  if (filterSize == 52) return 3;
  int margin = 1;
  for (const std::uint32_t firstSize : {9, 15, 22, 31, 41}) margin += filterSize >= firstSize;
  return margin;
}

// For kMinFilterSize to kMaxFilterSize.
const Weights& WeightsFor(std::uint32_t filterSize);

}  // namespace imgflt
