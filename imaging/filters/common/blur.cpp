#include "imaging/filters/common/blur.h"

#include <algorithm>

namespace imgflt {
namespace {

// Samples done at a time, so that the folded lines stay in the first-level cache.
constexpr std::size_t kStretch = 1024;

template <class Sample>
struct Accumulator;

template <>
struct Accumulator<std::uint16_t> {
  using Sum = std::uint32_t;

  void Add(Sum sum, std::uint16_t weight) { total += sum * weight; }
  std::uint16_t Mean() const { return total >> 16; }

  std::uint32_t total = 0;
};

// The sums of 8-bit samples fit 16 bits. Keeping the total as two halves keeps all the arithmetic in 16-bit lanes,
// twice as many to a vector and with no widening.
template <>
struct Accumulator<std::uint8_t> {
  using Sum = std::uint16_t;

  void Add(Sum sum, std::uint16_t weight) {
    const std::uint16_t product = sum * weight;
    fraction += product;
    whole += static_cast<std::uint16_t>((std::uint32_t{sum} * weight) >> 16);
    whole += fraction < product;
  }
  std::uint8_t Mean() const { return whole; }

  std::uint16_t whole = 0;
  std::uint16_t fraction = 0;
};

// The window is not separable, but it is symmetric. So it is folded: the lines d above and d below the centre are
// added once, a group's taps are summed from shifted copies of the folded lines, and each sum is multiplied once.
// Colour is one flat line whose taps lie three samples apart.
template <class Sample, int kChannels, int kMargin>
IMGFLT_VECTORISED void BlurLine(const LineWindow& window, const Weights weights, Sample* __restrict out) {
  using Sum = typename Accumulator<Sample>::Sum;
  constexpr int kPad = kMargin * kChannels;
  Sum folded[kMargin + 1][kStretch + 2 * kPad];

  const std::size_t samples = window.Samples();
  for (std::size_t start = 0; start < samples; start += kStretch) {
    const std::ptrdiff_t count = std::min(kStretch, samples - start);

    for (int d = 0; d <= kMargin; ++d) {
      const Sample* const above = window.Line<Sample>(-d) + start - kPad;
      const Sample* const below = window.Line<Sample>(d) + start - kPad;
      for (std::ptrdiff_t x = 0; x < count + 2 * kPad; ++x) folded[d][x] = d == 0 ? above[x] : above[x] + below[x];
    }

    for (std::ptrdiff_t x = 0; x < count; ++x) {
      const auto pair = [&](int dy, int dx) __attribute__((always_inline))->Sum {
        const Sum* const centre = &folded[dy][kPad + x];
        return dx == 0 ? *centre : centre[-dx * kChannels] + centre[dx * kChannels];
      };
      Accumulator<Sample> total;
      Unrolled<GroupCount(kMargin)>([&](auto group) __attribute__((always_inline)) {
        constexpr TapGroup kGroup = kTapGroups[group];
        Sum sum = pair(kGroup.far, kGroup.near);
        if (kGroup.near != kGroup.far) sum += pair(kGroup.near, kGroup.far);
        total.Add(sum, weights[group]);
      });
      out[start + x] = total.Mean();
    }
  }
}

}  // namespace

void Blur(const LineWindow& window, const Weights& weights, std::uint8_t* out) {
  VisitWindow(window, [&]<class Sample, int kChannels, int kMargin>() {
    BlurLine<Sample, kChannels, kMargin>(window, weights, reinterpret_cast<Sample*>(out));
  });
}

}  // namespace imgflt
