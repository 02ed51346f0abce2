// What all filters share: the image's description and pixel formats. No exception gets out of a filter: each runs
// its work through platform::ExportGuard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>

#include "imaging/filters/api/filter_kit.h"
#include "platform/core/api/export.h"

// Compiles a pixel loop once for each generation of vector unit; the loader picks one. The loops are integer
// arithmetic, so every variant gives the same bytes. Sanitized builds keep to the portable one, which tests it too.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define IMGFLT_VECTORISED [[gnu::target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")]]
#else
#define IMGFLT_VECTORISED
#endif

// For the lambdas inside a pixel loop, which must melt into it.
#define IMGFLT_INLINE __attribute__((always_inline))

namespace imgflt {

// 0 for a code that is neither grey nor colour.
constexpr int BitsPerChannel(int bitsPerPixel) {
  for (const int bits : {8, 12, 14, 16}) {
    if (bitsPerPixel == bits || bitsPerPixel == 3 * bits) return bits;
  }
  return 0;
}

struct PixelFormat {
  constexpr explicit PixelFormat(int bitsPerPixel)
      : bits(BitsPerChannel(bitsPerPixel)), channels(bitsPerPixel == bits ? 1 : 3) {}

  bool operator==(const PixelFormat&) const = default;
  constexpr bool Known() const { return bits != 0; }
  constexpr bool Deep() const { return bits > 8; }
  constexpr std::size_t PixelBytes() const { return channels * (Deep() ? 2 : 1); }

  // Whether a line of `bytes` has room for `width` pixels, which must be at least one.
  constexpr bool Fits(std::int64_t width, std::uint32_t bytes) const {
    return width > 0 && static_cast<std::size_t>(width) <= bytes / PixelBytes();
  }

  // Calls `visit.operator()<Sample, kChannels>()` for this format.
  template <class Visitor>
  void Visit(Visitor&& visit) const {
    if (Deep()) {
      channels == 1 ? visit.template operator()<std::uint16_t, 1>() : visit.template operator()<std::uint16_t, 3>();
    } else {
      channels == 1 ? visit.template operator()<std::uint8_t, 1>() : visit.template operator()<std::uint8_t, 3>();
    }
  }

  int bits;  // Of one channel.
  int channels;
};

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
