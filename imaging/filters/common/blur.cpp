/*
 * Resolves the window's run-time format to a sample type and channel count, then runs the pixel
 * loop compiled for that pair.
 */
#include "imaging/filters/common/blur.h"

#include "imaging/filters/common/blur_kernel.h"

namespace imgflt {

void Blur(const LineWindow& window, const Weights& weights, std::uint8_t* out) {
  window.Format().Visit([&]<class Sample, int kChannels>() {
    blur::BlurLine<Sample, kChannels>(window, weights, reinterpret_cast<Sample*>(out));
  });
}

}  // namespace imgflt
