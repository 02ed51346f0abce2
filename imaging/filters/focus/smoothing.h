#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/filters/focus/weights.h"

namespace imgflt {

// Gaussian smoothing.
class CSmoothing {
 public:
  explicit CSmoothing(std::uint32_t filterSize) : weights_(WeightsFor(filterSize)) {}

  // Writes the window's centre line, filtered.
  void Run(const LineWindow& window, std::uint8_t* out) const {
    Blur(window, weights_, out);

    // A pixel whose window overhangs both ends of the line stays as it is.
    const std::size_t margin = window.Margin();
    if (window.Width() >= 2 * margin) return;
    const std::size_t pixel = window.Format().PixelBytes();
    const std::size_t end = std::min(margin, window.Width());
    const std::size_t begin = window.Width() - end;
    std::copy_n(window.Line<std::uint8_t>(0) + begin * pixel, (end - begin) * pixel, out + begin * pixel);
  }

 private:
  Weights weights_;
};

}  // namespace imgflt
