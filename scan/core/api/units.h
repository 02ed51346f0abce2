// Conversions between inches, centimetres and pixels. The TWAIN layer and the engine must arrive at
// the same pixel counts, so the order of operations and the places of truncation are deliberate.
//
// `res` is in dots per inch and `scale` in percent. `frac` is a fractional resolution that stands
// in for `res` unless it is 0. `phys` is the extent of the scan area in pixels at `maxRes`.
#pragma once

#include <cstdint>

// Truncate toward zero. Values out of range give the nearest bound, not-a-number gives 0.
std::int32_t TruncateToInt32(double value);
std::uint32_t TruncateToUint32(double value);

// Mode 0 rounds half up, mode 1 rounds up, any other truncates.
std::int32_t Round10(double value, std::int32_t mode);

double InchesReflectZoom(double inches, std::int32_t scale);
double InchesToCenti(double inches, std::int32_t scale);
double CentiToInches(double cm, std::int32_t scale);

double InchesTodPixels(double inches, std::int32_t res, std::int32_t scale);
std::int32_t InchesToPixels(double inches, std::int32_t res, double scale);
std::int32_t InchesToPixels(double inches, std::int32_t res, std::int32_t scale, double frac);

// The size of a frame in pixels, cut so that the frame ends inside the scan area.
std::int32_t InchesToPixels(double offset, double size, double limit, std::int32_t res, std::int32_t scale);
std::int32_t InchesToPixels(double offset, double size, std::int32_t phys, std::int32_t maxRes, std::int32_t res,
                            std::int32_t scale, double frac);
std::int32_t MatchPixelSize(std::int32_t offPx, std::int32_t sizePx, std::int32_t phys, std::int32_t maxRes,
                            std::int32_t res, std::int32_t scale, double frac);

double PixelsToInches(std::int32_t px, std::int32_t res, std::int32_t scale);
double PixelsToInches(std::int32_t px, double res, std::int32_t scale);
double lPixelsTodInches(std::int32_t px, double res, double scale);
double dPixelsToInches(double px, std::int32_t res, std::int32_t scale);
