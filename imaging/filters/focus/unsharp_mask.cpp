#include "imaging/filters/focus/unsharp_mask.h"

#include <algorithm>
#include <cstdlib>

#if IMGFLT_HAS_AVX2
#include <immintrin.h>
#endif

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

#if IMGFLT_HAS_AVX2
namespace {

// Four samples that stay within the clip: drawn from the blur towards the sample by their share.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i Smoothed(__m256d limits, __m128i sample32, __m128i blur32,
                                                                    __m128i edge32, __m128i clip32) {
  const __m256d ones = _mm256_set1_pd(1.0), halves = _mm256_set1_pd(0.5);
  const __m256d sample = _mm256_cvtepi32_pd(sample32), blurred = _mm256_cvtepi32_pd(blur32);
  const __m256d edge = _mm256_cvtepi32_pd(edge32), clip = _mm256_cvtepi32_pd(clip32);
  // Where the limit covers the edge the share is the limit; elsewhere edge / clip, whose clip is then above 0.
  const __m256d byLimit = _mm256_cmp_pd(_mm256_mul_pd(clip, limits), edge, _CMP_GE_OQ);
  const __m256d divisor = _mm256_blendv_pd(clip, ones, byLimit);
  const __m256d share = _mm256_blendv_pd(_mm256_div_pd(edge, divisor), limits, byLimit);
  const __m256d mixed = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(sample, share), _mm256_mul_pd(blurred, _mm256_sub_pd(ones, share))), halves);
  return _mm256_cvttpd_epi32(mixed);
}

// Eight samples at a time of what Combine does for one, with the same integer and double steps, so that every
// result is the same to the bit. Returns how many samples it did, a multiple of eight.
template <int kChannels>
[[gnu::target("avx2")]] std::size_t SharpenDeepEights(const std::uint16_t* samples, std::uint16_t* blur,
                                                      std::size_t count, const std::uint32_t* gains,
                                                      const std::uint32_t* clips, double limit) {
  // The channel of each lane, as an offset into the clip table; eight lanes move the pattern on by 8 mod 3.
  __m256i offsets[kChannels];
  for (int phase = 0; phase < kChannels; ++phase) {
    alignas(32) std::int32_t lanes[8];
    for (int i = 0; i < 8; ++i) lanes[i] = ((phase + i) % kChannels) << 16;
    offsets[phase] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
  }
  const __m256i top = _mm256_set1_epi32(65535);
  const __m256d limits = _mm256_set1_pd(limit);

  std::size_t x = 0;
  for (int phase = 0; x + 8 <= count; x += 8, phase = (phase + 8) % kChannels) {
    const __m256i sample = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x)));
    const __m256i blurred = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blur + x)));
    const __m256i gain = _mm256_i32gather_epi32(reinterpret_cast<const int*>(gains), sample, 4);
    const __m256i clip =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(clips), _mm256_add_epi32(offsets[phase], blurred), 4);
    const __m256i edge =
        _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(_mm256_sub_epi32(sample, blurred)), gain), 7);

    // Past the clip, the sample moves away from the blur by the excess.
    const __m256i excess = _mm256_sub_epi32(edge, clip);
    const __m256i below = _mm256_cmpgt_epi32(blurred, sample);
    const __m256i pushed =
        _mm256_blendv_epi8(_mm256_add_epi32(sample, excess), _mm256_sub_epi32(sample, excess), below);
    const __m256i sharp = _mm256_min_epi32(_mm256_max_epi32(pushed, _mm256_setzero_si256()), top);

    const __m128i low = Smoothed(limits, _mm256_castsi256_si128(sample), _mm256_castsi256_si128(blurred),
                                 _mm256_castsi256_si128(edge), _mm256_castsi256_si128(clip));
    const __m128i high = Smoothed(limits, _mm256_extracti128_si256(sample, 1), _mm256_extracti128_si256(blurred, 1),
                                  _mm256_extracti128_si256(edge, 1), _mm256_extracti128_si256(clip, 1));
    const __m256i smoothed = _mm256_set_m128i(high, low);

    // Edges and clips stay far below 2^31, so a signed comparison orders them as unsigned ones.
    const __m256i result = _mm256_blendv_epi8(smoothed, sharp, _mm256_cmpgt_epi32(edge, clip));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(result, result), 0b1000);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blur + x), _mm256_castsi256_si128(packed));
  }
  return x;
}

}  // namespace
#endif

template <int kChannels>
void CUnsharpMask::Sharpen(const std::uint16_t* samples, std::uint16_t* blur, std::size_t count) const {
  std::size_t start = 0;
#if IMGFLT_HAS_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) start = SharpenDeepEights<kChannels>(samples, blur, count, gains_.data(), clips_.data(), limit_);
#endif
  for (std::size_t x = start; x < count; ++x) {
    const std::size_t c = x % kChannels;
    const std::uint16_t sample = samples[x];
    blur[x] = Combine(blur[x], sample, 65535, gains_[sample], clips_[c << 16 | blur[x]]);
  }
}

void CUnsharpMask::Run(const LineWindow& window, std::uint8_t* out) const {
  Blur(window, weights_, out);
  window.Format().Visit([&]<class Sample, int kChannels>() {
    Sharpen<kChannels>(window.Line<Sample>(0), reinterpret_cast<Sample*>(out), window.Samples());
  });
}

}  // namespace imgflt
