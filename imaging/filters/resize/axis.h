#pragma once

#include <array>
#include <cstdint>

namespace imgflt {

enum class Method { kNearest, kBilinear, kCubic };

// The neighbouring input positions that make up one output position. They may reach past the image's edges, where the
// edge repeats.
struct Taps {
  std::int64_t first;
  std::array<std::int32_t, 4> weights;  // Nearest neighbour uses none, bilinear two, cubic all four.
};

// How one direction of the image is resampled. All three methods are separable, so two of these describe a resize.
class Axis {
 public:
  // Cubic needs at least two positions on both sides.
  Axis(Method method, std::int64_t in, std::int64_t out, bool deep);

  Taps At(std::int64_t position) const;

  // How many output positions have their centre within the first `inputs` input positions.
  std::int64_t OutputsWithin(std::int64_t inputs) const;

  // Whether the enlargement is too great for the fixed-point step.
  bool Stalls() const { return method_ != Method::kCubic && step_ == 0; }

  // The weights of one position add up to 1 << FractionBits().
  int FractionBits() const { return fractionBits_; }

 private:
  static constexpr int kPhases = 64;

  void MakeCubicWeights();

  Method method_;
  std::int64_t in_;
  std::int64_t out_;
  int fractionBits_;
  std::int64_t step_;  // Input positions for each output position, in fixed point, rounded down.
  std::array<std::array<std::int32_t, 4>, kPhases + 1> cubicWeights_{};
};

}  // namespace imgflt
