// Auto exposure: stretches the levels that the histogram shows to the whole scale.
#include "scan/imageproc/api/libraries/glimra.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>

#include "platform/core/api/export.h"

namespace {

using Histogram = std::array<std::uint64_t, 256>;

// This share of the pixels is ignored at either end, so that a few stray ones do not set the
// range: 500 of 100000.
constexpr double kClippedShare = 0.005;

// A flat picture is not blown up beyond this many levels for the whole scale.
constexpr int kNarrowestRange = 64;

// Gives the first level at which the running count exceeds pixels. With counts of 3, 4 and 5 and a
// limit of 5, the count goes from 3 to 7 and the answer is 1.
int LevelBelow(const Histogram& histogram, double pixels) {
  int level = 0;
  for (double seen = static_cast<double>(histogram[0]); seen <= pixels && level < 255;) {
    seen += static_cast<double>(histogram[++level]);
  }
  return level;
}

// The darker flank of the commonest light tone, so that all of the paper becomes white.
int PaperLevel(const Histogram& histogram) {
  // Only levels from 128 up are searched, and the darkest wins a tie.
  auto level = static_cast<int>(std::max_element(histogram.begin() + 128, histogram.end()) - histogram.begin());
  // From the peak the level moves down while the next darker one holds more than an eighth as many
  // pixels. A peak of 800 stops at a neighbour with 100 or fewer.
  const std::uint64_t peak = histogram[level];
  if (peak == 0) return 255;
  while (level > 128 && histogram[level - 1] > peak / 8) --level;
  return level;
}

// MakeGlimra3LUT turns the scale round for these films.
bool IsNegative(const Glimra3_PARA& para) {
  return para.filmCode == glimra::kColorNegative || para.filmCode == glimra::kMonoNegative;
}

// Exposing each channel by itself removes a cast: the mask of a negative, faded dyes, tinted paper.
bool BalancesChannels(const Glimra3_PARA& para) {
  return para.filmCode == glimra::kColorNegative || para.restorationCode != glimra::kNoRestoration;
}

// Every shadow must lie below its highlight, so the functions that divide by the difference never
// divide by zero.
bool IsAnalysed(const Glimra3_PARA* para) {
  return para && para->shadow[0] >= 0 && std::ranges::equal(para->shadow, para->highlight, std::ranges::less());
}

}  // namespace

std::int32_t Glimra3(const Glimra3_BmpInfo* image, Glimra3_PARA* para, const double*) {
  return platform::ExportGuard(glimra::kNotAnalysed, [&]() -> std::int32_t {
    if (!image || !para || !image->pixels || image->bitsPerPixel != 24 || image->width < 1 || image->height < 1 ||
        image->rowBytes / 3 < image->width) {
      return 0;
    }
    const auto range = [&](std::int32_t a, std::int32_t b, std::int32_t size) {
      // Outside the sample mode the whole picture counts. Otherwise the corners may come in either
      // order or lie outside the picture, and both are included in the area.
      if (image->areaMode != glimra::kSampleArea) return std::pair(0, size - 1);
      return std::pair(std::clamp(std::min(a, b), 0, size - 1), std::clamp(std::max(a, b), 0, size - 1));
    };
    const auto [left, right] = range(image->first.x, image->opposite.x, image->width);
    const auto [top, bottom] = range(image->first.y, image->opposite.y, image->height);

    std::array<Histogram, 3> histograms{};
    for (std::int64_t y = top; y <= bottom; ++y) {
      const std::uint8_t* row = image->pixels + y * image->rowBytes;
      for (std::int64_t x = left; x <= right; ++x) {
        for (int c = 0; c < 3; ++c) ++histograms[c][row[3 * x + c]];
      }
    }

    // The 1.0 makes the product a double, so large areas do not overflow an int.
    const double pixels = (right - left + 1.0) * (bottom - top + 1.0);
    const bool paper = para->restorationCode == glimra::kRemoveBackground;
    for (int c = 0; c < 3; ++c) {
      // PaperLevel gives at least 128 and the shadow is then 0, so a page with its background
      // removed never counts as flat.
      const int highlight = paper ? PaperLevel(histograms[c]) : LevelBelow(histograms[c], pixels * (1 - kClippedShare));
      const int shadow = paper ? 0 : LevelBelow(histograms[c], pixels * kClippedShare);
      // A range from 120 to 130 becomes 88 to 162. Even a picture of a single tone gets a shadow
      // below its highlight this way, as IsAnalysed demands.
      const bool flat = highlight - shadow < kNarrowestRange;
      para->shadow[c] = flat ? std::max(0, shadow - kNarrowestRange / 2) : shadow;
      para->highlight[c] = flat ? std::min(255, highlight + kNarrowestRange / 2) : highlight;
    }
    // With one common range for all channels the exposure changes but the balance between the
    // colours does not.
    if (!BalancesChannels(*para)) {
      para->shadow.fill(std::ranges::min(para->shadow));
      para->highlight.fill(std::ranges::max(para->highlight));
    }
    para->saturation = 0;
    para->tableFromAnalysis = 1;
    return 1;
  });
}

std::int32_t GetGrayBalance(Glimra3_GrayBalance color, Glimra3_PARA* para) {
  return platform::ExportGuard(glimra::kNotAnalysed, [&]() -> std::int32_t {
    if (!IsAnalysed(para)) return 0;
    const std::array levels{color.red, color.green, color.blue};
    // Levels above their shadows make the green share positive, so the division by it is valid.
    if (!std::ranges::equal(para->shadow, levels, std::ranges::less()) || std::ranges::max(levels) > 255) return 0;
    const double green = static_cast<double>(levels[1] - para->shadow[1]) / (para->highlight[1] - para->shadow[1]);
    for (int c = 0; c < 3; ++c) {
      // Red and blue get the highlight that puts them at green's share of the range. With all
      // shadows at 10, a green of 110 under a highlight of 210 is at 0.5, so a red of 90 gets a
      // highlight of 170. Rounding up keeps each highlight above its shadow.
      para->highlight[c] = para->shadow[c] + static_cast<int>(std::ceil((levels[c] - para->shadow[c]) / green));
    }
    return 1;
  });
}

std::int32_t MakeGlimra3LUT(Glimra3_PARA* para, std::uint8_t* table) {
  return platform::ExportGuard(glimra::kNotAnalysed, [&]() -> std::int32_t {
    // The table needs room for 768 bytes, 256 for each channel in turn.
    if (!IsAnalysed(para) || !table) return 0;
    const double lift = std::clamp(para->brightness, -1000, 1000) / 2000.0;
    // Contrast runs from half to double the slope, and brightness shifts the tone by up to half
    // the scale.
    const double slope = std::exp2(std::clamp(para->contrast, -1000, 1000) / 1000.0);
    // Each step of backlight correction lightens the middle tones.
    const double exponent = 1 / (1 + 0.15 * std::clamp(para->blcLevel, 0, 3));
    for (int c = 0; c < 3; ++c) {
      for (int level = 0; level < 256; ++level) {
        double tone = static_cast<double>(level - para->shadow[c]) / (para->highlight[c] - para->shadow[c]);
        // Clamped before the power, because a negative tone under a fractional exponent is not a
        // number.
        tone = std::clamp(IsNegative(*para) ? 1 - tone : tone, 0.0, 1.0);
        // Contrast turns about the middle, so a tone of 0.5 keeps its place. With no backlight
        // correction, a brightness of 200 lifts it to 0.6, which is written as 153.
        tone = (std::pow(tone, exponent) - 0.5) * slope + 0.5 + lift;
        *table++ = static_cast<std::uint8_t>(std::lround(255 * std::clamp(tone, 0.0, 1.0)));
      }
    }
    return 1;
  });
}

std::int32_t MakeGlimra3LUTEx(Glimra3_PARA* para, const double*, std::uint8_t* table) {
  return platform::ExportGuard(glimra::kNotAnalysed, [&]() -> std::int32_t { return MakeGlimra3LUT(para, table); });
}

std::int32_t ValueOfScreenGammaConv(std::int32_t level, Glimra3_PARA* para) {
  return platform::ExportGuard(glimra::kNotAnalysed, [&]() -> std::int32_t {
    // Without a usable gamma the level comes back as it was, not even clamped.
    if (!para || para->screenGamma10 <= 0) return level;
    // The field holds ten times the gamma: 20 gives an exponent of 0.5 and takes level 64 to 128.
    const double tone = std::pow(std::clamp(level, 0, 255) / 255.0, 10.0 / para->screenGamma10);
    return static_cast<std::int32_t>(std::lround(255 * tone));
  });
}

// The tone tables do all of the correction, so the scanner's matrix stays as it is.
std::int32_t ColorMatrixConv(Glimra3_PARA* para, const double* in, double* out) {
  return platform::ExportGuard(glimra::kNotAnalysed, [&]() -> std::int32_t {
    if (!para || !in || !out) return 0;
    // The caller may pass the same nine values as input and output, and then there is nothing to
    // copy.
    if (in != out) std::ranges::copy(std::span(in, 9), out);
    return 1;
  });
}

std::int32_t GetGlimra3Version(std::int32_t* major, std::int32_t* minor) {
  return platform::ExportGuard(glimra::kNotAnalysed, [&]() -> std::int32_t {
    if (!major || !minor) return 0;
    *major = 3;
    *minor = 0;
    return 1;
  });
}
