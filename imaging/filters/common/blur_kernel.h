// The blur's pixel loops, compiled once for each sample type and channel count by blur_SAMPLE_CHANNELS.cpp, so that
// no one file carries all of their copies.
#pragma once

#include <algorithm>

#include "imaging/filters/common/blur.h"

namespace imgflt::blur {

// Samples done at a time, so that the folded lines stay in the first-level cache.
inline constexpr std::size_t kStretch = 2048;

template <class Sample>
struct Accumulator;

template <>
struct Accumulator<std::uint16_t> {
  using Sum = std::uint32_t;

  void Add(Sum sum, std::uint16_t weight) { total += sum * weight; }
  std::uint16_t Mean() const { return total >> 16; }

  std::uint32_t total = 0;
};

// The sums of 8-bit samples fit 16 bits, and so do their differences from the centre. Since the weights add up to
// 65536, the centre's share is the centre itself less what the other groups take from it; each of those is a signed
// 16-bit product, kept as two halves. So all the arithmetic stays in 16-bit lanes, twice as many to a vector and with
// no widening, and the centre needs no product at all.
template <>
struct Accumulator<std::uint8_t> {
  using Sum = std::uint16_t;

  explicit Accumulator(std::int16_t centre) : centre(centre), whole(centre) {}

  void Add(std::int16_t taps, Sum sum, std::uint16_t weight) {
    const std::int16_t difference = sum - taps * centre;
    const std::int16_t signedWeight = weight;
    const std::uint16_t product = difference * signedWeight;
    fraction += product;
    whole += static_cast<std::int16_t>((std::int32_t{difference} * signedWeight) >> 16);
    whole += fraction < product;
  }
  // The mean lies between the smallest and the largest sample. Stating it keeps the compiler from narrowing every
  // term by itself, which is slower.
  std::uint8_t Mean() const { return std::clamp<std::int16_t>(whole, 0, 255); }

  std::int16_t centre;
  std::int16_t whole;
  std::uint16_t fraction = 0;
};

// The window is not separable, but it is symmetric. So it is folded: `folded(d, offset)` is the sum of the samples d
// lines above and d lines below the centre, a group's taps are summed from those, and each sum is multiplied once.
// Colour is one flat line whose taps lie three samples apart.
template <class Sample, int kChannels, int kMargin, class Folded>
[[gnu::always_inline]] inline Sample WeightedMean(const Weights& weights, Folded&& folded) {
  using Sum = typename Accumulator<Sample>::Sum;
  const auto mirrored = [&](int dy, int dx) IMGFLT_INLINE -> Sum {
    return dx == 0 ? folded(dy, 0) : folded(dy, -dx * kChannels) + folded(dy, dx * kChannels);
  };
  const auto groupSum = [&](auto group) IMGFLT_INLINE -> Sum {
    constexpr TapGroup kGroup = kTapGroups[group];
    Sum sum = mirrored(kGroup.far, kGroup.near);
    if (kGroup.near != kGroup.far) sum += mirrored(kGroup.near, kGroup.far);
    return sum;
  };
  if constexpr (sizeof(Sample) == 1) {
    Accumulator<Sample> total(folded(0, 0));
    Unrolled<GroupCount(kMargin) - 1>([&](auto i) IMGFLT_INLINE {
      constexpr int kGroup = decltype(i)::value + 1;
      total.Add(kTapGroups[kGroup].Taps(), groupSum(std::integral_constant<int, kGroup>{}), weights[kGroup]);
    });
    return total.Mean();
  } else {
    Accumulator<Sample> total;
    Unrolled<GroupCount(kMargin)>([&](auto group) IMGFLT_INLINE { total.Add(groupSum(group), weights[group]); });
    return total.Mean();
  }
}

template <class Sample, int kChannels, int kMargin>
IMGFLT_VECTORISED void BlurFolded(const LineWindow& window, const Weights weights, Sample* __restrict out) {
  constexpr int kPad = kMargin * kChannels;
  typename Accumulator<Sample>::Sum folded[kMargin + 1][kStretch + 2 * kPad];

  const std::size_t samples = window.Samples();
  for (std::size_t start = 0; start < samples; start += kStretch) {
    const std::ptrdiff_t count = std::min(kStretch, samples - start);
    for (int d = 1; d <= kMargin; ++d) {
      const Sample* const above = window.Line<Sample>(-d) + start - kPad;
      const Sample* const below = window.Line<Sample>(d) + start - kPad;
      for (std::ptrdiff_t x = 0; x < count + 2 * kPad; ++x) folded[d][x] = above[x] + below[x];
    }
    // The centre line needs no folding.
    const Sample* const centre = window.Line<Sample>(0) + start;
    for (std::ptrdiff_t x = 0; x < count; ++x) {
      out[start + x] = WeightedMean<Sample, kChannels, kMargin>(weights, [&](int d, int offset) IMGFLT_INLINE {
        return d == 0 ? centre[x + offset] : folded[d][kPad + x + offset];
      });
    }
  }
}

// The window's centre line, for whichever margin the window has.
template <class Sample, int kChannels>
void BlurLine(const LineWindow& window, const Weights& weights, Sample* out) {
  Unrolled<kMaxMargin>([&](auto i) {
    if (window.Margin() == i + 1) BlurFolded<Sample, kChannels, decltype(i)::value + 1>(window, weights, out);
  });
}

extern template void BlurLine<std::uint8_t, 1>(const LineWindow&, const Weights&, std::uint8_t*);
extern template void BlurLine<std::uint8_t, 3>(const LineWindow&, const Weights&, std::uint8_t*);
extern template void BlurLine<std::uint16_t, 1>(const LineWindow&, const Weights&, std::uint16_t*);
extern template void BlurLine<std::uint16_t, 3>(const LineWindow&, const Weights&, std::uint16_t*);

}  // namespace imgflt::blur
