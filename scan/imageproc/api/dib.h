// The device-independent bitmap: a header, a palette, and rows from the bottom up, each padded to four bytes. These
// never leave the process, so their numbers are in the machine's byte order.
#pragma once

#include <cstdint>

#include "imaging/api/pixels.h"

struct tagBITMAPINFOHEADER {
  std::uint32_t biSize = sizeof(tagBITMAPINFOHEADER);
  std::int32_t biWidth = 0, biHeight = 0;  // A negative height says that the rows run from the top.
  std::uint16_t biPlanes = 1, biBitCount = 0;
  std::uint32_t biCompression = 0, biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0, biClrImportant = 0;
};
static_assert(sizeof(tagBITMAPINFOHEADER) == 40);

// The old, short header. Its palette entries have three bytes.
struct tagBITMAPCOREHEADER {
  std::uint32_t bcSize = sizeof(tagBITMAPCOREHEADER);
  std::uint16_t bcWidth = 0, bcHeight = 0, bcPlanes = 1, bcBitCount = 0;
};

struct tagRGBQUAD {
  std::uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;

  bool operator==(const tagRGBQUAD&) const = default;
};

// These take the start of a bitmap with either header.
std::int32_t DIBWidth(const void* dib);
std::int32_t DIBHeight(const void* dib);
std::uint16_t DIBBitCount(const void* dib);
std::uint32_t DIBCompression(const void* dib);
std::uint32_t DIBNumColors(const void* dib);
std::uint64_t PaletteSize(const void* dib);
std::uint64_t DIBBitsOffset(const void* dib);
std::uint64_t DIBSize(const void* dib);

inline std::uint8_t* FindDIBBits(void* dib) { return static_cast<std::uint8_t*>(dib) + DIBBitsOffset(dib); }

// The depth that the palette's length implies.
std::uint32_t DIBNumBitPerPixel(const tagBITMAPINFOHEADER* header);

// The length of a padded row.
constexpr std::int64_t WidthBytes(std::int64_t bits) {
  return imaging::RowBytes(bits, 1, imaging::RowAlignment::kFourBytes);
}
