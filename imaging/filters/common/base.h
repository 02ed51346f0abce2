// What all filters share: the image's description and pixel formats. No exception gets out of a filter: each runs
// its work through platform::ExportGuard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>

#include "imaging/api/pixels.h"
#include "imaging/filters/api/filter_kit.h"
#include "platform/core/api/export.h"

// Compiles a pixel loop once for each generation of vector unit; the loader picks one. The loops are integer
// arithmetic, so every variant gives the same bytes. Sanitized builds keep to the portable one, which tests it too.
// Where the clones are made, IMGFLT_HAS_AVX2 also lets a loop carry a hand-written variant, chosen at run time.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define IMGFLT_VECTORISED [[gnu::target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")]]
#define IMGFLT_HAS_AVX2 1
#else
#define IMGFLT_VECTORISED
#define IMGFLT_HAS_AVX2 0
#endif

// For the lambdas inside a pixel loop, which must melt into it.
#define IMGFLT_INLINE __attribute__((always_inline))

namespace imgflt {

using PixelFormat = imaging::PixelFormat;

// The format of a depth code: grey or colour of 8, 12, 14 or 16 bits a channel. Any other code, line art among them,
// is not known to the filters; such a format keeps one channel for 0 and three otherwise, as the codes always had.
constexpr PixelFormat FormatOf(int bitsPerPixel) {
  const PixelFormat format = PixelFormat::FromBitsPerPixel(bitsPerPixel);
  if (format.Known() && !format.IsLineArt()) return format;
  return {.bits = 0, .channels = std::uint8_t(bitsPerPixel == 0 ? 1 : 3)};
}

// 0 for a code that is neither grey nor colour.
constexpr int BitsPerChannel(int bitsPerPixel) { return FormatOf(bitsPerPixel).bits; }

struct CBase : tagIMAGE_SETTING {
  explicit CBase(const tagIMAGE_SETTING& setting)
      : tagIMAGE_SETTING(setting),
        lineRatio(inLines == 0 ? 0.0f : static_cast<float>(outLines) / static_cast<float>(inLines)) {}

  bool KeepsSize() const { return inWidth == outWidth && inLines == outLines; }

  float lineRatio;
};

inline std::uint8_t* LineOf(const tagIMAGE_INFO& band, std::int64_t line) {
  return band.data + line * band.bytesPerLine;
}

inline void CopyLayout(const tagIMAGE_INFO& from, tagIMAGE_INFO& to) {
  to.width = from.width;
  to.bytesPerLine = from.bytesPerLine;
  to.bitsPerPixel = from.bitsPerPixel;
}

}  // namespace imgflt
