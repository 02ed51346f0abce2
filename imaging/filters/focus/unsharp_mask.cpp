#include "imaging/filters/focus/unsharp_mask.h"

#include <algorithm>
#include <cstdlib>

namespace imgflt {
namespace {

// A straight line from level to percent, in 16.16 fixed point.
struct ZudLine {
  ZudLine() = default;

  // Through 0 percent at `zero` and 100 at `full`; level at 100 when the two coincide.
  ZudLine(double zero, double full) {
    if (zero == full) return;
    const double exactSlope = -100 / (zero - full);
    slope = static_cast<std::int64_t>(exactSlope * 65536);
    intercept = static_cast<std::int64_t>(-exactSlope * zero * 65536);
  }

  std::int64_t PercentAt(std::int64_t level) const { return (level * slope + intercept) >> 16; }

  std::int64_t slope = 0;
  std::int64_t intercept = 100 << 16;
};

// The gain by level: a trapezium that spares the deepest shadows and the highlights.
class GainCurve {
 public:
  GainCurve(std::uint32_t amount, const std::array<std::uint16_t, 4>& ramp, PixelFormat format)
      : fullGain_(amount * 1.28),
        rampGain_(amount * 1.28 * 1.28),
        upFrom_(ramp[0]),
        upTo_(ramp[1]),
        downFrom_(ramp[2]),
        downTo_(ramp[3]) {
    const bool rises = upTo_ != 0;
    const bool falls = downFrom_ != 255;
    if (!rises) upFrom_ = 0;
    if (!falls) downTo_ = 255;
    const bool shaped = (rises || falls) && (!rises || upFrom_ < upTo_) && (!falls || downFrom_ < downTo_) &&
                        (!rises || !falls || upTo_ < downFrom_);
    if (!shaped) return;

    const int scale = format.bits == 16 ? 257 : 1 << (format.bits - 8);
    for (std::uint16_t* point : {&upFrom_, &upTo_, &downFrom_, &downTo_}) *point *= scale;
    rising_ = ZudLine(upFrom_, upTo_);
    falling_ = ZudLine(downTo_, downFrom_);
  }

  std::uint32_t Gain(int level) const {
    if (level >= upTo_ && level < downFrom_) return fullGain_;
    if (level < upTo_ && level <= upFrom_) return 0;
    const std::int64_t percent = (level < upTo_ ? rising_ : falling_).PercentAt(level);
    return std::max<std::int64_t>(rampGain_ * percent >> 7, 0);
  }

 private:
  std::uint32_t fullGain_;
  std::uint32_t rampGain_;
  std::uint16_t upFrom_, upTo_, downFrom_, downTo_;
  ZudLine rising_, falling_;
};

}  // namespace

CUnsharpMask::CUnsharpMask(std::uint32_t filterSize, std::uint32_t amount, const Tuning& tuning, PixelFormat format)
    : weights_(WeightsFor(filterSize)), limit_(static_cast<std::uint32_t>(tuning.limitFactor * 10000) / 10000.0) {
  const int levels = format.Deep() ? 65536 : 256;

  const GainCurve curve(amount, tuning.ramp, format);
  for (int level = 0; level < levels; ++level) gains_.push_back(curve.Gain(level));

  for (int channel = 0; channel < format.channels; ++channel) {
    const ClipTable& table = tuning.clipTables[format.channels == 1 ? 1 : channel];  // Grey goes by green.
    for (int blur = 0; blur < levels; ++blur) clips_.push_back(format.Deep() ? ClipLevel(table, blur) : table[blur]);
  }

  if (format.Deep()) return;
  results_.reserve(clips_.size() * levels);
  for (std::size_t row = 0; row < clips_.size(); ++row) {
    for (int sample = 0; sample < levels; ++sample) {
      results_.push_back(Combine(row % levels, sample, 255, gains_[sample], clips_[row]));
    }
  }
}

inline std::uint16_t CUnsharpMask::Combine(int blur, int sample, int maximum, std::uint32_t gain,
                                           std::uint32_t clip) const {
  const std::uint32_t edge = std::abs(sample - blur) * gain >> 7;
  if (edge > clip) {
    const int excess = edge - clip;
    return std::clamp(sample >= blur ? sample + excess : sample - excess, 0, maximum);
  }
  // The share of the sample grows from the limit to all of it at the threshold, so the result has no step.
  const double share = clip * limit_ >= edge ? limit_ : static_cast<double>(edge) / clip;
  return static_cast<std::uint16_t>(sample * share + blur * (1 - share) + 0.5);
}

template <int kChannels>
void CUnsharpMask::Sharpen(const std::uint8_t* samples, std::uint8_t* blur, std::size_t count) const {
  const std::uint8_t* const results = results_.data();
  // The indices are put together first, in a loop that vectorises, which leaves the lookups less to do.
  std::uint16_t indices[kChannels * 256];
  for (std::size_t start = 0; start < count; start += std::size(indices)) {
    const std::size_t stretch = std::min(std::size(indices), count - start);
    std::uint8_t* const out = blur + start;
    for (std::size_t x = 0; x < stretch; ++x) indices[x] = out[x] << 8 | samples[start + x];
#pragma GCC unroll 4
    for (std::size_t x = 0; x < stretch; x += kChannels) {
      for (std::size_t c = 0; c < kChannels; ++c) out[x + c] = (results + (c << 16))[indices[x + c]];
    }
  }
}

template <int kChannels>
void CUnsharpMask::Sharpen(const std::uint16_t* samples, std::uint16_t* blur, std::size_t count) const {
  for (std::size_t x = 0; x < count; x += kChannels) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      const std::uint16_t sample = samples[x + c];
      blur[x + c] = Combine(blur[x + c], sample, 65535, gains_[sample], clips_[c << 16 | blur[x + c]]);
    }
  }
}

void CUnsharpMask::Run(const LineWindow& window, std::uint8_t* out) const {
  Blur(window, weights_, out);
  window.Format().Visit([&]<class Sample, int kChannels>() {
    Sharpen<kChannels>(window.Line<Sample>(0), reinterpret_cast<Sample*>(out), window.Samples());
  });
}

}  // namespace imgflt
