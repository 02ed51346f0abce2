/*
 * Converts lengths between inches, centimetres and pixels and cuts frames to the scan area.
 * Conversions to whole pixels cut twice: once to an integer while the percent is still multiplied
 * in, and again when it is divided away. The frame versions convert offset, size and limit
 * separately, then let FitInside shorten the size.
 */
#include "scan/core/api/units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

template <typename Int>
Int Truncate(double value) {
  using Limits = std::numeric_limits<Int>;
  // Not-a-number is caught first because clamp lets it through, and the clamp precedes the cast
  // because casting a value out of range is undefined. Both 32-bit bounds are exact in double; a
  // 64-bit maximum would not be.
  return std::isnan(value) ? 0 : static_cast<Int>(std::clamp<double>(value, Limits::min(), Limits::max()));
}

std::int32_t FitInside(std::int64_t offPx, std::int32_t sizePx, std::int32_t maxPx) {
  // The sum is 64-bit, so it cannot overflow. Offset 300, size 2400 and limit 2550 give 2250.
  return sizePx + offPx > maxPx ? static_cast<std::int32_t>(maxPx - offPx) : sizePx;
}

}  // namespace

std::int32_t TruncateToInt32(double value) { return Truncate<std::int32_t>(value); }

std::uint32_t TruncateToUint32(double value) { return Truncate<std::uint32_t>(value); }

std::int32_t Round10(double value, std::int32_t mode) {
  // Narrowing to float lifts 2.99999999 to 3 before the cut, so a tiny shortfall does not cost a
  // unit.
  const auto throughFloat = [](double v) { return TruncateToInt32(static_cast<float>(v)); };
  if (mode == 0) return throughFloat(value + 0.5);
  if (mode == 1 && value > throughFloat(value)) return throughFloat(value + 1.0);
  return throughFloat(value);
}

double InchesReflectZoom(double inches, std::int32_t scale) { return scale * inches / 100.0; }

double InchesToCenti(double inches, std::int32_t scale) { return 2.54 * inches * scale / 100.0; }

double CentiToInches(double cm, std::int32_t scale) { return cm * 100.0 / (2.54 * scale); }

double InchesTodPixels(double inches, std::int32_t res, std::int32_t scale) { return res * inches * scale / 100.0; }

std::int32_t InchesToPixels(double inches, std::int32_t res, double scale) {
  return TruncateToInt32(res * inches * scale) / 100;
}

std::int32_t InchesToPixels(double inches, std::int32_t res, std::int32_t scale, double frac) {
  // 8.5 inches at 300 dpi and 50 percent: 127500 / 100 = 1275.
  return TruncateToInt32((frac == 0.0 ? res * inches : inches * frac) * scale) / 100;
}

std::int32_t InchesToPixels(double offset, double size, double limit, std::int32_t res, std::int32_t scale) {
  const auto pixels = [&](double inches) { return InchesToPixels(inches, res, scale, 0.0); };
  return FitInside(pixels(offset), pixels(size), pixels(limit));
}

std::int32_t InchesToPixels(double offset, double size, std::int32_t phys, std::int32_t maxRes, std::int32_t res,
                            std::int32_t scale, double frac) {
  return MatchPixelSize(InchesToPixels(offset, res, scale, frac), InchesToPixels(size, res, scale, frac), phys, maxRes,
                        res, scale, frac);
}

std::int32_t MatchPixelSize(std::int32_t offPx, std::int32_t sizePx, std::int32_t phys, std::int32_t maxRes,
                            std::int32_t res, std::int32_t scale, double frac) {
  if (maxRes == 0) return sizePx;
  // A `phys` of 2550 at 300 dpi is 8.5 inches, which then becomes the limit at `res`.
  return FitInside(offPx, sizePx, InchesToPixels(static_cast<double>(phys) / maxRes, res, scale, frac));
}

double PixelsToInches(std::int32_t px, std::int32_t res, std::int32_t scale) { return dPixelsToInches(px, res, scale); }

double PixelsToInches(std::int32_t px, double res, std::int32_t scale) { return lPixelsTodInches(px, res, scale); }

double lPixelsTodInches(std::int32_t px, double res, double scale) { return px * 100.0 / (res * scale); }

double dPixelsToInches(double px, std::int32_t res, std::int32_t scale) {
  return px * 100.0 / static_cast<std::int32_t>(std::int64_t{res} * scale);
}
