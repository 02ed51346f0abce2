// Turns a line as the scanner sent it into the line that the caller asked for.
//
// Scanners accept only certain widths, so a received line may begin early, end late or be short. Every converter drops
// `skip` pixels, takes as many of the rest as are wanted, and makes up for missing ones by repeating the last. None
// reads outside `line` or writes outside `out`.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/api/pixels.h"

namespace PMDD {

using ScanLineType = std::span<const std::uint8_t>;

enum class ColorOrderType { kAsReceived, kSwapRedAndBlue };

struct LineLayout {
  std::uint32_t pixels = 0;  // wanted
  std::uint32_t skip = 0;
  bool mirror = false;
  bool invert = false;  // line art only
  ColorOrderType order = ColorOrderType::kAsReceived;
};

// Line art, first pixel in the high bit. The spare bits of the last byte are cleared.
void Pix2Mono(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout);
// 8-bit and 16-bit gray.
void Pix1ByteMono(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout);
void Pix2ByteMono(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout);
// 24-bit and 48-bit colour.
void PixTrueColor(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout);
void PixSuperColor(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout);

using PixelFormat = imaging::PixelFormat;

// Calls the converter for `format`.
void ConvertLine(PixelFormat format, ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout);

}  // namespace PMDD
