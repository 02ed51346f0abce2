/*
 * Reduces 24-bit colour lines to grey or to one bit a pixel. Construction loads a parameter set,
 * and Filter does no work unless Usable accepts it. Each pixel goes through Gray, which asks
 * MatrixFor whether its hue falls in a selected class, recolours it by the matrix found, and takes
 * a weighted mean of the three channels. Nothing is carried from one pixel or band to the next, so
 * bands may come in any order.
 */
#include "imaging/filters/document/color_filter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "imaging/api/pixels.h"
namespace imgflt {
namespace {

constexpr std::uint8_t kBilevelOutput = 0;

constexpr int kHueClasses = 6;
// The matrix of each hue class, by colour mode: the one that drops a hue out makes its opposite stand out.
constexpr int kMatrixOfClass[2][kHueClasses] = {{0, 1, 2, 3, 4, 5}, {3, 5, 4, 0, 2, 1}};

// In degrees, from 0 up to 360.
double HueAngle(double cr, double cb) {
  if (cr == 0) return cb == 0 ? 0 : cb > 0 ? 90 : 270;
  // The arctangent alone covers only -90 to 90 degrees, so the signs settle the quadrant: cr = -1,
  // cb = 1 gives -45, then 135.
  const double angle = std::atan(cb / cr) * 57.29577951308232;
  return cr < 0 ? angle + 180 : cb < 0 ? angle + 360 : angle;
}

}  // namespace

// The threshold is bent by a 1/1.8 power to match the grey values it is compared with: 128 becomes
// 173. Only the low byte of the set's number counts.
DDEColor::DDEColor(const tagIMAGE_SETTING& setting, const tagCOLOR_SETTING& color, const CDDE_Param& reader)
    : CBase(setting),
      color_(color),
      threshold_(static_cast<std::uint32_t>(255 * std::pow(color.threshold / 255.0, 1 / 1.8))),
      parameters_(reader.Load(color.paramId & 0xFF)) {}

// Must pass before Gray runs: it keeps the mode and weight set within their two-entry tables, and
// the divisor there from being zero.
bool DDEColor::Usable() const {
  if (!parameters_ || color_.colorMode > 1 || color_.grayWeightSet > 1 || color_.outputMode > 1) return false;
  const auto& weights = parameters_->grayWeights[color_.grayWeightSet];
  return std::accumulate(weights.begin(), weights.end(), 0) != 0;
}

// Null for a pixel that keeps its colour. Where selected ranges overlap, the first holds.
const tagDDECOLORPARAM::Matrix* DDEColor::MatrixFor(const Rgb& pixel) const {
  const auto [red, green, blue] = pixel;
  const double cr = 0.5 * red - 0.4187 * green - 0.0813 * blue;
  const double cb = -0.1687 * red - 0.3313 * green + 0.5 * blue;
  // Pixels this close to grey have no dependable hue, so they are left alone.
  if (parameters_->chromaThreshold > std::sqrt(cb * cb + cr * cr)) return nullptr;

  const double angle = HueAngle(cr, cb);
  const unsigned mask = color_.colorMode == 0 ? color_.hueMask0 : color_.hueMask1;
  for (int hue = 0; hue < kHueClasses; ++hue) {
    const auto [low, high] = parameters_->hueRanges[hue];
    // The last class spans 0 degrees, so its low end is the larger number: a range of 330 to 30
    // takes in both 340 and 10.
    const bool wraps = hue == kHueClasses - 1;
    const bool inside = wraps ? angle >= low || angle <= high : angle >= low && angle <= high;
    if (inside && (mask >> hue & 1)) return &parameters_->matrices[kMatrixOfClass[color_.colorMode][hue]];
  }
  return nullptr;
}

std::uint8_t DDEColor::Gray(const std::uint8_t* pixel) const {
  Rgb rgb = {pixel[0], pixel[1], pixel[2]};
  if (const tagDDECOLORPARAM::Matrix* matrix = MatrixFor(rgb)) {
    // Each row reads the untouched source pixel, because rgb is being overwritten channel by
    // channel.
    std::ranges::transform(*matrix, rgb.begin(), [&](const std::array<double, 3>& row) {
      // The product is clamped as a 16-bit number, so a wild matrix wraps before it is clamped.
      const double product = row[0] * pixel[0] + row[1] * pixel[1] + row[2] * pixel[2];
      return std::clamp<int>(static_cast<std::int16_t>(static_cast<std::int64_t>(product)), 0, 255);
    });
  }
  const auto [w1, w2, w3] = parameters_->grayWeights[color_.grayWeightSet];
  return (rgb[0] * w1 + rgb[1] * w2 + rgb[2] * w3) / (w1 + w2 + w3);
}

std::int32_t DDEColor::Filter(tagIMAGE_INFO* in, tagIMAGE_INFO* out) {
  if ((out->bitsPerPixel != 1 && out->bitsPerPixel != 8) || in->bitsPerPixel != 24) return kBadFormat;
  if (!Usable() || in->width != out->width || in->lines != out->lines) return kBadParameter;
  if (in->lines <= 0) return kDone;
  if (!FormatOf(24).Fits(in->width, in->bytesPerLine)) return kBadParameter;
  const bool bilevel = color_.outputMode == kBilevelOutput;
  const std::int64_t lineBytes = imaging::RowBytes(in->width, bilevel ? 1 : 8);
  if (lineBytes > out->bytesPerLine) return kBadFormat;

  for (std::int64_t y = 0; y < in->lines; ++y) {
    const std::uint8_t* const from = LineOf(*in, y);
    std::uint8_t* const to = LineOf(*out, y);
    // The bilevel branch only sets bits, so the line has to start out clear.
    std::fill_n(to, lineBytes, 0);
    for (std::int64_t x = 0; x < in->width; ++x) {
      const std::uint8_t gray = Gray(from + 3 * x);
      if (!bilevel) {
        to[x] = gray;
      } else if (gray > threshold_) {
        // The leftmost pixel takes the top bit: x = 10 sets 0x20 in byte 1. Light pixels become 1.
        to[x / 8] |= 0x80 >> x % 8;
      }
    }
  }
  return kDone;
}

}  // namespace imgflt
