/*
 * Mirrors rows and changes their padding, in the caller's buffer and without a second one. The
 * order in which bytes and rows are visited therefore matters: nothing may be overwritten before
 * it has been read.
 */
#include "scan/core/scanner/rows.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/api/pixels.h"
namespace {

// Each byte with its bits in reverse, worked out at compile time: 0x01 becomes 0x80, and 0x16
// becomes 0x68.
constexpr auto kReversedBits = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte)
    for (unsigned bit = 0; bit < 8; ++bit) table[byte] |= (byte >> bit & 1) << (7 - bit);
  return table;
}();

// A pixel is moved as one block of bytes, so its samples keep their order: red still comes before
// blue.
template <std::size_t kPixelBytes>
bool MirrorPixels(std::uint8_t* band, std::size_t width, std::size_t rows, std::size_t rowBytes) {
  for (std::size_t y = 0; y < rows; ++y) {
    auto* row = reinterpret_cast<std::array<std::uint8_t, kPixelBytes>*>(band + y * rowBytes);
    std::reverse(row, row + width);
  }
  return true;
}

ScErrCode CheckAlignment(const std::uint8_t* band, std::size_t rawRowBytes, std::size_t alignedRowBytes) {
  if (alignedRowBytes % 4 != 0 || alignedRowBytes < rawRowBytes) return kScBadLength;
  return band ? kScOk : kScInternal;
}

}  // namespace

bool MirrorProcess(std::uint8_t* band, std::size_t width, std::size_t rows, std::size_t rowBytes, int bitsPerPixel) {
  if (!band) return false;
  // Depths of 12 and 14 bits are stored like 16, in two bytes, and 36 and 42 like 48, in six.
  switch (bitsPerPixel) {
    case 1: return MirrorProcessForMono(band, width, rows, rowBytes);
    case 8: return MirrorPixels<1>(band, width, rows, rowBytes);
    case 12:
    case 14:
    case 16: return MirrorPixels<2>(band, width, rows, rowBytes);
    case 24: return MirrorPixels<3>(band, width, rows, rowBytes);
    case 36:
    case 42:
    case 48: return MirrorPixels<6>(band, width, rows, rowBytes);
    default: return false;
  }
}

bool MirrorProcessForMono(std::uint8_t* band, std::size_t width, std::size_t rows, std::size_t rowBytes) {
  const auto bytes = static_cast<std::size_t>(imaging::RowBytes(static_cast<std::int64_t>(width), 1));
  const std::size_t padding = bytes * 8 - width;
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = band + y * rowBytes;
    std::reverse(row, row + bytes);
    // Reversed, the row begins with its padding bits: shift them out.
    for (std::size_t x = 0; x < bytes; ++x) {
      // Going left to right, row[x + 1] is still unshifted when it is read. For 13 pixels the
      // padding is 3: a row 80 00, with just its first pixel set, becomes 00 01 once reversed, and
      // the shift by 5 makes it 00 08, the thirteenth pixel.
      const unsigned pair = kReversedBits[row[x]] << 8 | (x + 1 < bytes ? kReversedBits[row[x + 1]] : 0);
      row[x] = static_cast<std::uint8_t>(pair >> (8 - padding));
    }
  }
  return true;
}

ScErrCode AlignImageData(std::uint8_t* band, std::size_t rows, std::size_t rawRowBytes, std::size_t alignedRowBytes) {
  if (const ScErrCode code = CheckAlignment(band, rawRowBytes, alignedRowBytes)) return code;
  // Starts with the last row, because a widened row reaches into the packed rows after it. The
  // buffer must have room for `rows` times `alignedRowBytes`.
  for (std::size_t y = rows; y-- > 0;) {
    std::uint8_t* row = band + y * alignedRowBytes;
    std::memmove(row, band + y * rawRowBytes, rawRowBytes);
    std::fill(row + rawRowBytes, row + alignedRowBytes, 0);
  }
  return kScOk;
}

ScErrCode UnAlignImageData(std::uint8_t* band, std::size_t rows, std::size_t rawRowBytes, std::size_t alignedRowBytes) {
  if (const ScErrCode code = CheckAlignment(band, rawRowBytes, alignedRowBytes)) return code;
  // Narrowing moves rows towards the start, so here the first row has to come first.
  for (std::size_t y = 0; y < rows; ++y) std::memmove(band + y * rawRowBytes, band + y * alignedRowBytes, rawRowBytes);
  return kScOk;
}
