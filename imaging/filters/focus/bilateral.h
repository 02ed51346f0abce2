#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/filters/focus/weights.h"

namespace imgflt {

// Edge-preserving smoothing. Where the window's variance is below a threshold the result is the plain blur; elsewhere
// each neighbour also counts less the more it differs from the centre.
class CBilateral {
 public:
  static constexpr std::uint32_t kMinLevel = 1;
  static constexpr std::uint32_t kMaxLevel = 40;

  // A higher `level` preserves edges more. `threshold` is a variance, in the image's own sample units.
  CBilateral(std::uint32_t filterSize, std::uint32_t level, std::uint64_t threshold);

  // Writes the window's centre line, filtered.
  void Run(const LineWindow& window, std::uint8_t* out);

 private:
  // Marks the edges and filters them, for whichever margin the window has.
  template <class Sample, int kChannels>
  void Filter(const LineWindow& window, Sample* out);
  template <class Sample, int kChannels, int kMargin>
  void FilterLine(const LineWindow& window, Sample* out) const;

  Weights weights_;
  std::uint64_t threshold_;
  // For each difference from -255 to 255: its range weight, and above that in the same word weight * difference.
  std::array<std::int64_t, 511> range_;
  std::vector<std::uint8_t> edges_;  // For each sample of the line, whether its variance reaches the threshold.
};

}  // namespace imgflt
