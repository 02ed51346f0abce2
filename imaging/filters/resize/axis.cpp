/*
 * Maps output positions to input ones in fixed point. The constructor derives the step and, for
 * cubic, a table of weights by phase; At looks up a position's taps, and OutputsWithin runs the
 * mapping backwards to count outputs.
 */
#include "imaging/filters/resize/axis.h"

#include <algorithm>

namespace imgflt {
namespace {

constexpr int kCubicBits = 7;
constexpr int kCubicUnit = 1 << kCubicBits;

// Keys' cubic convolution kernel at the distance `d`, from 0 to 2.
double Keys(double a, double d) {
  if (d <= 1) return (a + 2) * d * d * d - (a + 3) * d * d + 1;
  return d < 2 ? a * d * d * d - 5 * a * d * d + 8 * a * d - 4 * a : 0;
}

}  // namespace

Axis::Axis(Method method, std::int64_t in, std::int64_t out, bool deep)
    : method_(method),
      in_(in),
      out_(out),
      // Two passes over 16-bit samples leave room for only 8 bits of fraction in 32.
      fractionBits_(method == Method::kCubic              ? kCubicBits
                    : method == Method::kBilinear && deep ? 8
                                                          : 10),
      step_((in << fractionBits_) / out) {
  if (method == Method::kCubic) MakeCubicWeights();
}

void Axis::MakeCubicWeights() {
  const bool reduces = out_ < in_;
  const double a = reduces ? -0.8 : -0.8 * in_ / out_;
  for (int phase = 0; phase <= kPhases / 2; ++phase) {
    const double t = static_cast<double>(phase) / kPhases;
    // The outer taps are never positive and next never negative, so these halves round to nearest.
    // own takes the remainder to make 128: a = -0.8 at phase 32 gives -13, 77, 77, -13.
    int before = static_cast<int>(kCubicUnit * Keys(a, 1 + t) - 0.5);
    int next = static_cast<int>(kCubicUnit * Keys(a, 1 - t) + 0.5);
    int after = static_cast<int>(kCubicUnit * Keys(a, 2 - t) - 0.5);
    int own = kCubicUnit - before - next - after;

    if (reduces) {
      // A three-tap smoothing, stronger the greater the reduction, keeps fine patterns from aliasing.
      const int keep = 2 * (kCubicUnit / 2 * out_ / in_);
      const auto smoothed = [&](int left, int centre, int right) {
        return static_cast<int>((left + right) * (kCubicUnit - keep) * 0.5 + centre * keep) >> kCubicBits;
      };
      // Here before takes the remainder. At half size keep is 64, and phase 32 becomes 8, 54, 54,
      // 12.
      const std::array weights = {smoothed(before, own, next), smoothed(own, next, after), smoothed(next, after, 0)};
      own = weights[0];
      next = weights[1];
      after = weights[2];
      before = kCubicUnit - own - next - after;
    }
    // Phases past the middle mirror the others. At phase 32 both lines write one entry, and the
    // second stands.
    cubicWeights_[kPhases - phase] = {after, next, own, before};
    cubicWeights_[phase] = {before, own, next, after};
  }
}

Taps Axis::At(std::int64_t position) const {
  const std::int32_t unit = 1 << fractionBits_;
  switch (method_) {
    // Rounding can pass the end: from 100 to 300 the step is 341, and position 299 gives 100, cut
    // to 99.
    case Method::kNearest: return {std::min((position * step_ + unit / 2) >> fractionBits_, in_ - 1), {}};
    case Method::kBilinear: {
      const auto fraction = static_cast<std::int32_t>(position * step_ % unit);
      return {position * step_ >> fractionBits_, {unit - fraction, fraction}};
    }
    default: {
      // The corners of the two images coincide.
      const std::int64_t scaled = position * (in_ - 1);
      const std::int64_t span = out_ - 1;
      // The remainder rounds to the nearest phase and can reach 64 itself, hence the table's extra
      // entry.
      return {scaled / span - 1, cubicWeights_[(scaled % span * kPhases + span / 2) / span]};
    }
  }
}

std::int64_t Axis::OutputsWithin(std::int64_t inputs) const {
  if (inputs < 1) return 0;
  if (method_ == Method::kCubic) return std::min((out_ - 1) * (inputs - 1) / (in_ - 1) + 1, out_);
  const std::int64_t rounding = method_ == Method::kNearest ? 1 << (fractionBits_ - 1) : 0;
  // The division rounds up, and step_ must not be 0 (see Stalls). With the step rounded down,
  // bilinear from 100 to 300 would give 301 without the cap.
  return std::min(((inputs << fractionBits_) - rounding + step_ - 1) / step_, out_);
}

}  // namespace imgflt
