// The weighted mean of a window, on which smoothing, the unsharp mask, the bilateral filter and the document filters
// all stand.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "imaging/filters/common/line_window.h"

namespace imgflt {

// The taps (±near, ±far) and (±far, ±near), which all carry one weight.
struct TapGroup {
  int near;
  int far;

  constexpr int Taps() const { return far == 0 ? 1 : near == 0 || near == far ? 4 : 8; }
};

// From the centre outwards. Beyond the 5 x 5 core the rings are sampled sparsely.
inline constexpr TapGroup kTapGroups[] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {2, 3},
                                          {1, 4}, {3, 4}, {1, 5}, {3, 5}, {4, 5}, {0, 6}, {2, 6}};
inline constexpr int kMaxMargin = 6;

// How many of kTapGroups a window of this margin uses.
constexpr int GroupCount(int margin) { return std::array{1, 3, 6, 8, 10, 12, 15}[margin]; }

// One weight for each of kTapGroups, in units of 1/65536; over all taps they add up to 65536.
using Weights = std::array<std::uint16_t, std::size(kTapGroups)>;

// Writes the window's centre line, blurred and rounded down, in the window's format.
void Blur(const LineWindow& window, const Weights& weights, std::uint8_t* out);

// Calls `step(i)` for i = 0 to kCount - 1, each i a compile-time constant.
template <int kCount, class Step>
[[gnu::always_inline]] inline void Unrolled(Step&& step) {
  [&]<int... kIndex>(std::integer_sequence<int, kIndex...>) IMGFLT_INLINE {
    (step(std::integral_constant<int, kIndex>{}), ...);
  }
  (std::make_integer_sequence<int, kCount>{});
}

// Calls `visit.operator()<Sample, kChannels, kMargin>()` for the window's format and margin.
template <class Visitor>
void VisitWindow(const LineWindow& window, Visitor&& visit) {
  window.Format().Visit([&]<class Sample, int kChannels>() {
    Unrolled<kMaxMargin>([&](auto i) {
      if (window.Margin() == i + 1) visit.template operator()<Sample, kChannels, decltype(i)::value + 1>();
    });
  });
}

}  // namespace imgflt
