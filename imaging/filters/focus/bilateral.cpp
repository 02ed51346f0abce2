/*
 * Builds the table of range weights once, then filters a line in two passes: a plain blur, and a
 * bilateral mean over the pixels at edges.
 */
#include "imaging/filters/focus/bilateral.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/filters/focus/bilateral_kernel.h"

namespace imgflt {
namespace {

using bilateral::kMaxDifference;
using bilateral::kWeightBits;

// Level 1 weighs all differences alike; the formula would give about 399 there, above the 255 that
// the packed sums allow. Level 40 has a sigma of 25 and gives 10 at difference 0.
std::int64_t RangeWeight(std::uint32_t level, int difference) {
  if (level == 1) return 1;
  const double sigma = 1000.0 / level;
  return std::lround(sigma / std::sqrt(2 * std::numbers::pi) *
                     std::exp(-difference * difference / (2 * sigma * sigma)));
}

}  // namespace

CBilateral::CBilateral(std::uint32_t filterSize, std::uint32_t level, std::uint64_t threshold)
    : weights_(WeightsFor(filterSize)), threshold_(std::min<std::uint64_t>(threshold, UINT32_MAX)) {
  for (int difference = -kMaxDifference; difference <= kMaxDifference; ++difference) {
    const std::int64_t weight = RangeWeight(level, difference);
    range_[kMaxDifference + difference] = (weight * difference << kWeightBits) + weight;
  }
}

// The blur must come first, since Filter overwrites just the pixels with an edge.
void CBilateral::Run(const LineWindow& window, std::uint8_t* out) {
  Blur(window, weights_, out);
  edges_.resize(window.Samples());
  window.Format().Visit(
      [&]<class Sample, int kChannels>() { Filter<Sample, kChannels>(window, reinterpret_cast<Sample*>(out)); });
}

}  // namespace imgflt
