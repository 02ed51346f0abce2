#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/filters/focus/unsharp_curves.h"
#include "imaging/filters/focus/weights.h"

namespace imgflt {

// Sharpens by pushing each sample away from the blur of its neighbourhood. Differences below a threshold count as
// noise, and there the sample is pulled towards the blur instead.
class CUnsharpMask {
 public:
  struct Tuning {
    std::array<std::uint16_t, 4> ramp = {0, 0, 255, 255};  // The levels at which the gain rises and falls.
    std::array<ClipTable, 3> clipTables;
    double limitFactor = 1.0;
  };

  CUnsharpMask(std::uint32_t filterSize, std::uint32_t amount, const Tuning& tuning, PixelFormat format);

  // Writes the window's centre line, filtered.
  void Run(const LineWindow& window, std::uint8_t* out) const;

 private:
  std::uint16_t Combine(int blur, int sample, int maximum, std::uint32_t gain, std::uint32_t clip) const;
  template <int kChannels>
  void Sharpen(const std::uint8_t* samples, std::uint8_t* blur, std::size_t count) const;
  template <int kChannels>
  void Sharpen(const std::uint16_t* samples, std::uint16_t* blur, std::size_t count) const;

  Weights weights_;
  double limit_;
  std::vector<std::uint32_t> gains_;   // By sample. 128 applies the difference once.
  std::vector<std::uint32_t> clips_;   // By channel and blur.
  std::vector<std::uint8_t> results_;  // At 8 bits every outcome is tabulated: by channel, blur and sample.
};

}  // namespace imgflt
