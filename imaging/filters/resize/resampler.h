#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/filters/common/base.h"
#include "imaging/filters/resize/axis.h"

namespace imgflt {

// Computes one output line from the input lines around it.
class Resampler {
 public:
  using Lines = std::array<const std::uint8_t*, 4>;

  // A `bitsPerPixel` of 1 is served by nearest neighbour only.
  Resampler(Method method, int bitsPerPixel, std::int64_t inWidth, std::int64_t outWidth);

  // `lines` are those of `vertical`, from its first on.
  void Run(const Lines& lines, const Taps& vertical, std::uint8_t* out);

 private:
  void PickBits(const std::uint8_t* line, std::uint8_t* out) const;
  template <std::size_t kPixelBytes>
  void PickPixels(const std::uint8_t* line, std::uint8_t* out) const;
  template <class Sample, int kChannels, int kTaps>
  void Interpolate(const Lines& lines, const Taps& vertical, Sample* out);

  Method method_;
  bool bilevel_;
  PixelFormat format_;
  std::size_t inWidth_;
  int shift_;
  std::vector<Taps> columns_;
  std::vector<std::uint32_t> afterVertical_;  // A line of input width, unshifted, with room for the edge taps.
};

}  // namespace imgflt
