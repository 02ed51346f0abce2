// Binarisation at the one threshold that best parts a page's ink from its paper.
#include "scan/imageproc/api/libraries/binarizer.h"

#include <array>
#include <cstring>

#include "platform/core/api/export.h"

namespace {

// Tones that lie closer together than this are one, such as the grain of a blank page.
constexpr double kLeastContrast = 32;
constexpr int kMiddle = 128;

// The first level that is white: where the variance between the two classes is greatest.
int ChooseThreshold(const std::array<double, 256>& histogram) {
  double pixels = 0, sum = 0;
  for (int level = 0; level < 256; ++level) {
    pixels += histogram[level];
    sum += level * histogram[level];
  }
  int threshold = kMiddle;
  double best = 0, dark = 0, darkSum = 0;
  for (int level = 0; level < 255; ++level) {
    dark += histogram[level];
    darkSum += level * histogram[level];
    if (dark == 0 || dark == pixels) continue;
    const double contrast = (sum - darkSum) / (pixels - dark) - darkSum / dark;
    const double variance = dark * (pixels - dark) * contrast * contrast;
    if (variance <= best) continue;
    best = variance;
    threshold = contrast >= kLeastContrast ? level + 1 : kMiddle;
  }
  return threshold;
}

}  // namespace

// The threshold comes from the page alone, so there is nothing to keep between the three calls.
std::int32_t DDEBinNew(const DDEBinParm* parm, std::int32_t) {
  return platform::ExportGuard(dde::kNoMemory,
                               [&]() -> std::int32_t { return parm ? dde::kDone : dde::kBadParameter; });
}

std::int32_t DDEBinDelete() {
  return platform::ExportGuard(dde::kNoMemory, [&]() -> std::int32_t { return dde::kDone; });
}

std::int32_t DDEBinDo(const std::uint8_t* in, std::uint8_t* out, const DDEBinInDataInfo* info) {
  return platform::ExportGuard(dde::kNoMemory, [&]() -> std::int32_t {
    if (!in || !out || !info || info->inBitsPerPixel != 8 || info->outBitsPerPixel != 1 ||
        info->inWidth != info->outWidth || info->inHeight != info->outHeight || info->inRowBytes < info->inWidth ||
        std::uint64_t{info->outRowBytes} * 8 < info->outWidth) {
      return dde::kBadParameter;
    }
    std::array<double, 256> histogram{};
    for (std::size_t y = 0; y < info->inHeight; ++y) {
      for (std::size_t x = 0; x < info->inWidth; ++x) ++histogram[in[y * info->inRowBytes + x]];
    }
    const int threshold = ChooseThreshold(histogram);
    for (std::size_t y = 0; y < info->inHeight; ++y, in += info->inRowBytes, out += info->outRowBytes) {
      std::memset(out, 0, info->outRowBytes);
      for (std::size_t x = 0; x < info->inWidth; ++x) out[x / 8] |= (in[x] >= threshold) << (7 - x % 8);
    }
    return dde::kDone;
  });
}
