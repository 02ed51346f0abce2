// The bilateral filter's pixel loops, compiled once for each sample type and channel count by
// bilateral_SAMPLE_CHANNELS.cpp, so that no one file carries all of their copies.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "imaging/filters/focus/bilateral.h"

namespace imgflt {
namespace bilateral {

inline constexpr int kMaxDifference = 255;

// A range weight is below 256 and the spatial weights add up to 65536, so their products' sum fits this many bits.
inline constexpr int kWeightBits = 24;
inline constexpr std::int64_t kWeightMask = (1 << kWeightBits) - 1;

// Marks the samples whose full square window has a variance of `threshold` or more.
template <class Sample, int kChannels, int kMargin>
IMGFLT_VECTORISED void MakeVariance(const LineWindow& window, std::uint64_t threshold, std::uint8_t* __restrict edges) {
  using Sum = std::conditional_t<sizeof(Sample) == 1, std::uint16_t, std::uint32_t>;
  using Square = std::conditional_t<sizeof(Sample) == 1, std::uint32_t, std::uint64_t>;
  constexpr int kSide = 2 * kMargin + 1;
  constexpr Square kTaps = kSide * kSide;
  constexpr int kPad = kMargin * kChannels;
  constexpr std::size_t kStretch = 1024;
  // With both sides times the square of the tap count, the comparison is exact.
  const Square limit = std::min<std::uint64_t>(threshold * kTaps * kTaps, std::numeric_limits<Square>::max());

  Sum sums[kStretch + 2 * kPad];
  Square squares[kStretch + 2 * kPad];
  const std::size_t samples = window.Samples();
  for (std::size_t start = 0; start < samples; start += kStretch) {
    const std::size_t count = std::min(kStretch, samples - start);
    const Sample* lines[kSide];
    for (int i = 0; i < kSide; ++i) lines[i] = window.Line<Sample>(i - kMargin) + start - kPad;

    for (std::size_t x = 0; x < count + 2 * kPad; ++x) {
      Sum sum = 0;
      Square square = 0;
      for (const Sample* line : lines) {
        sum += line[x];
        square += static_cast<Sum>(Sum{line[x]} * line[x]);
      }
      sums[x] = sum;
      squares[x] = square;
    }
    for (std::size_t x = 0; x < count; ++x) {
      Sum sum = 0;
      Square square = 0;
      for (int i = 0; i < kSide; ++i) {
        sum += sums[x + i * kChannels];
        square += squares[x + i * kChannels];
      }
      edges[start + x] = kTaps * square - Square{sum} * sum >= limit;
    }
  }
}

// The sum of spatial weight times `tap(dy, dx)` over the window.
template <int kMargin, class Tap>
[[gnu::always_inline]] inline std::int64_t WeightedSum(const Weights& weights, Tap&& tap) {
  const auto mirrored = [&](int dy, int dx) IMGFLT_INLINE {
    return tap(dy, dx) + (dx != 0 ? tap(dy, -dx) : 0) + (dy != 0 ? tap(-dy, dx) : 0) +
           (dx != 0 && dy != 0 ? tap(-dy, -dx) : 0);
  };
  std::int64_t total = 0;
  Unrolled<GroupCount(kMargin)>([&](auto group) IMGFLT_INLINE {
    constexpr TapGroup kGroup = kTapGroups[group];
    total += weights[group] *
             (mirrored(kGroup.near, kGroup.far) + (kGroup.near != kGroup.far ? mirrored(kGroup.far, kGroup.near) : 0));
  });
  return total;
}

}  // namespace bilateral

// Replaces the blur by the bilateral mean in every pixel that has an edge in any channel.
template <class Sample, int kChannels, int kMargin>
void CBilateral::FilterLine(const LineWindow& window, Sample* out) const {
  const Sample* lines[2 * kMargin + 1];
  for (int dy = -kMargin; dy <= kMargin; ++dy) lines[kMargin + dy] = window.Line<Sample>(dy);
  const Weights weights = weights_;
  const std::int64_t* const range = &range_[bilateral::kMaxDifference];
  const int shift = window.Format().bits - 8;

  const auto mean = [&](std::ptrdiff_t x) IMGFLT_INLINE -> Sample {
    const auto sample = [&](int dy, int dx) IMGFLT_INLINE { return lines[kMargin + dy][x + dx * kChannels]; };
    const int centre = sample(0, 0);
    if constexpr (sizeof(Sample) == 1) {
      // One lookup for each tap sums the weights and the weighted differences together.
      const std::int64_t* const bySample = range - centre;
      const std::int64_t both = bilateral::WeightedSum<kMargin>(
          weights, [&](int dy, int dx) IMGFLT_INLINE { return bySample[sample(dy, dx)]; });
      const std::uint32_t weight = both & bilateral::kWeightMask;
      return static_cast<std::uint32_t>((both >> bilateral::kWeightBits) + centre * weight) / weight;
    } else {
      const auto weight = [&](int dy, int dx) IMGFLT_INLINE {
        const int difference = (std::abs(sample(dy, dx) - centre) + (1 << (shift - 1))) >> shift;
        return range[std::min(difference, bilateral::kMaxDifference)] & bilateral::kWeightMask;
      };
      return bilateral::WeightedSum<kMargin>(
                 weights, [&](int dy, int dx) IMGFLT_INLINE { return weight(dy, dx) * sample(dy, dx); }) /
             bilateral::WeightedSum<kMargin>(weights, weight);
    }
  };

  const std::uint8_t* const edges = edges_.data();
  const std::size_t samples = edges_.size();
  for (std::size_t x = 0; x < samples;) {
    if (std::none_of(edges + x, edges + x + kChannels, std::identity())) {
      const void* const next = std::memchr(edges + x, true, samples - x);
      if (!next) break;
      x = (static_cast<const std::uint8_t*>(next) - edges) / kChannels * kChannels;
    }
#pragma GCC unroll 1
    for (const std::size_t end = x + kChannels; x < end; ++x) out[x] = mean(x);
  }
}

template <class Sample, int kChannels>
void CBilateral::Filter(const LineWindow& window, Sample* out) {
  Unrolled<kMaxMargin>([&](auto i) {
    constexpr int kMargin = decltype(i)::value + 1;
    if (window.Margin() != kMargin) return;
    bilateral::MakeVariance<Sample, kChannels, kMargin>(window, threshold_, edges_.data());
    FilterLine<Sample, kChannels, kMargin>(window, out);
  });
}

extern template void CBilateral::Filter<std::uint8_t, 1>(const LineWindow&, std::uint8_t*);
extern template void CBilateral::Filter<std::uint8_t, 3>(const LineWindow&, std::uint8_t*);
extern template void CBilateral::Filter<std::uint16_t, 1>(const LineWindow&, std::uint16_t*);
extern template void CBilateral::Filter<std::uint16_t, 3>(const LineWindow&, std::uint16_t*);

}  // namespace imgflt
