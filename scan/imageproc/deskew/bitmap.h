// Device-independent bitmaps as the deskew library passes them around.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "scan/imageproc/api/dib.h"

namespace deskew {

// Header, palette and rows in one block. An empty one stands for a failure.
using Dib = std::vector<std::uint8_t>;
using DibView = std::span<const std::uint8_t>;

// Called now and then during long work, to keep a window alive. May be empty.
using EventPump = std::function<void()>;

// A rectangle of pixels, all four sides included.
struct Region {
  std::int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;

  bool Contains(std::int64_t x, std::int64_t y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
};

// Where a bitmap's rows lie in its block.
struct DibLayout {
  explicit DibLayout(DibView dib);

  std::size_t Row(std::int64_t y) const { return bitsOffset + y * stride; }

  std::int32_t width, height, bitCount;  // The height is positive for either order of rows.
  std::int64_t stride;
  std::size_t bitsOffset;
};

// Whether the block holds a header and a palette and, unless it is compressed, all of its rows.
bool IsWhole(DibView dib);

tagBITMAPINFOHEADER InfoHeader(DibView dib);

// Of an index that the palette does not have: black.
tagRGBQUAD PaletteEntry(DibView dib, std::uint32_t index);

// All zero, with a palette that is not yet filled. The bit count is rounded up to 1, 4, 8, 16 or 24; above that it
// is 4.
Dib CreateDIB(std::int32_t width, std::int32_t height, std::uint16_t bitCount);
Dib CreateDIB(const tagBITMAPINFOHEADER& header, std::span<const tagRGBQUAD> palette);

// Pixels of 1, 4 or 8 bits; the leftmost is in the highest bits.
template <int kBits>
unsigned PixelAt(const std::uint8_t* row, std::int64_t x) {
  constexpr unsigned kPerByte = 8 / kBits;
  const auto at = static_cast<std::uint64_t>(x);
  return row[at / kPerByte] >> (kPerByte - 1 - at % kPerByte) * kBits & ((1u << kBits) - 1);
}

template <int kBits>
void SetPixel(std::uint8_t* row, std::int64_t x, unsigned value) {
  constexpr unsigned kPerByte = 8 / kBits;
  const auto at = static_cast<std::uint64_t>(x);
  const unsigned shift = (kPerByte - 1 - at % kPerByte) * kBits;
  std::uint8_t& byte = row[at / kPerByte];
  byte = static_cast<std::uint8_t>((byte & ~(((1u << kBits) - 1) << shift)) | value << shift);
}

// These decode the run-length formats of 8 and 4 bits into a plain bitmap. What runs outside it is dropped.
Dib ColorDecompress8to1(DibView dib);
Dib ColorDecompress4to1(DibView dib);

}  // namespace deskew
