#include "imaging/filters/resize/resampler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include "imaging/api/pixels.h"
namespace imgflt {
namespace {

// The cubic taps reach one pixel before the line and two behind it.
constexpr int kLeadPixels = 1;
constexpr int kTailPixels = 2;

// One colour pixel, and a spare lane, as a vector. Sums with negative weights wrap, and come right in the end.
using Pixel = std::uint32_t __attribute__((vector_size(16)));
using SignedPixel = std::int32_t __attribute__((vector_size(16)));

template <class Sample, int kTaps>
IMGFLT_VECTORISED void BlendLines(const Resampler::Lines lines, const Taps vertical, std::size_t samples,
                                  std::uint32_t* __restrict out) {
  for (std::size_t x = 0; x < samples; ++x) {
    std::int32_t sum = 0;
    for (int tap = 0; tap < kTaps; ++tap) {
      sum += static_cast<std::int16_t>(vertical.weights[tap]) * reinterpret_cast<const Sample*>(lines[tap])[x];
    }
    out[x] = sum;
  }
}

// Bilinear sums are truncated; cubic ones are rounded, and can overshoot.
template <class Sample, int kTaps, class Sum>
[[gnu::always_inline]] inline Sum Finish(Sum sum, int shift) {
  if constexpr (kTaps == 2) {
    return sum >> shift;
  } else {
    using Signed = std::conditional_t<std::is_scalar_v<Sum>, std::int32_t, SignedPixel>;
    Signed rounded = reinterpret_cast<Signed&>(sum += 1u << (shift - 1)) >> shift;
    constexpr std::int32_t kTop = std::numeric_limits<Sample>::max();
    rounded = rounded < 0 ? 0 : rounded;
    rounded = rounded > kTop ? kTop : rounded;
    return reinterpret_cast<Sum&>(rounded);
  }
}

// The horizontal pass, which narrows each sum to a sample as it goes.
template <class Sample, int kChannels, int kTaps>
IMGFLT_VECTORISED void BlendColumns(const std::uint32_t* line, std::span<const Taps> columns, int shift,
                                    Sample* __restrict out) {
  using Sum = std::conditional_t<kChannels == 1, std::uint32_t, Pixel>;
  const auto blend = [&](const Taps& column) IMGFLT_INLINE {
    Sum sum{}, pixel;
    for (int tap = 0; tap < kTaps; ++tap) {
      std::memcpy(&pixel, line + (column.first + tap) * kChannels, sizeof pixel);
      sum += pixel * static_cast<std::uint32_t>(column.weights[tap]);
    }
    return Finish<Sample, kTaps>(sum, shift);
  };
  if constexpr (kChannels == 1) {
    for (const Taps& column : columns) *out++ = blend(column);
  } else {
    // The low bytes of the lanes, gathered to the front; each pixel is stored with one spare sample, which the next
    // pixel overwrites, and the last one without.
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    const auto store = [&](Pixel pixel, Sample* to, std::size_t samples) IMGFLT_INLINE {
      const Bytes wide = reinterpret_cast<Bytes&>(pixel);
      Bytes narrowed;
      if constexpr (sizeof(Sample) == 1) {
        narrowed = __builtin_shufflevector(wide, wide, 0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      } else {
        narrowed = __builtin_shufflevector(wide, wide, 0, 1, 4, 5, 8, 9, 12, 13, 0, 0, 0, 0, 0, 0, 0, 0);
      }
      std::memcpy(to, &narrowed, samples * sizeof(Sample));
    };
    const std::size_t last = columns.size() - 1;
    for (std::size_t x = 0; x < last; ++x) store(blend(columns[x]), out + 3 * x, 4);
    store(blend(columns[last]), out + 3 * last, 3);
  }
}

}  // namespace

Resampler::Resampler(Method method, int bitsPerPixel, std::int64_t inWidth, std::int64_t outWidth)
    : method_(method), bilevel_(bitsPerPixel == 1), format_(FormatOf(bitsPerPixel)), inWidth_(inWidth) {
  const Axis horizontal(method, inWidth, outWidth, format_.Deep());
  shift_ = 2 * horizontal.FractionBits();
  columns_.reserve(outWidth);
  for (std::int64_t x = 0; x < outWidth; ++x) columns_.push_back(horizontal.At(x));
  if (method == Method::kNearest) return;
  afterVertical_.resize((kLeadPixels + inWidth + kTailPixels) * format_.channels + 1);
}

void Resampler::PickBits(const std::uint8_t* line, std::uint8_t* out) const {
  std::fill_n(out, imaging::RowBytes(std::ssize(columns_), 1), 0);
  for (std::size_t x = 0; x < columns_.size(); ++x) {
    const std::size_t from = columns_[x].first;
    out[x / 8] |= (line[from / 8] << from % 8 & 0x80) >> x % 8;
  }
}

template <std::size_t kPixelBytes>
void Resampler::PickPixels(const std::uint8_t* line, std::uint8_t* out) const {
  for (const Taps& column : columns_) out = std::copy_n(line + column.first * kPixelBytes, kPixelBytes, out);
}

// Nothing is shifted between the two passes, so the result is exactly that of the full two-dimensional sum.
template <class Sample, int kChannels, int kTaps>
void Resampler::Interpolate(const Lines& lines, const Taps& vertical, Sample* out) {
  std::uint32_t* const line = afterVertical_.data() + kLeadPixels * kChannels;
  std::uint32_t* const end = line + inWidth_ * kChannels;
  BlendLines<Sample, kTaps>(lines, vertical, end - line, line);
  std::copy_n(line, kChannels, line - kChannels);
  for (int i = 0; i < kTailPixels; ++i) std::copy_n(end - kChannels, kChannels, end + i * kChannels);

  BlendColumns<Sample, kChannels, kTaps>(line, columns_, shift_, out);
}

void Resampler::Run(const Lines& lines, const Taps& vertical, std::uint8_t* out) {
  if (bilevel_) return PickBits(lines[0], out);
  format_.Visit([&]<class Sample, int kChannels>() {
    Sample* const samples = reinterpret_cast<Sample*>(out);
    switch (method_) {
      case Method::kNearest: return PickPixels<sizeof(Sample) * kChannels>(lines[0], out);
      case Method::kBilinear: return Interpolate<Sample, kChannels, 2>(lines, vertical, samples);
      case Method::kCubic: return Interpolate<Sample, kChannels, 4>(lines, vertical, samples);
    }
  });
}

}  // namespace imgflt
