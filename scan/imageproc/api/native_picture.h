// What the handle of a native transfer holds: an uncompressed TIFF file of one strip in the machine's byte order, as
// TWAIN hosts on Linux expect. Any TIFF reader takes it; this one needs no library and takes only ours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/api/pixels.h"

struct NativePicture {
  std::uint32_t width = 0, height = 0;
  std::uint16_t samplesPerPixel = 0;  // 1, or 3 for red, green and blue.
  std::uint16_t bitsPerSample = 0;    // 1, 4, 8 or 16.
  bool zeroIsWhite = false;
  std::uint32_t xResolution = 0, yResolution = 0;  // Dots per inch.
  std::span<const std::uint8_t> rows;              // From the top, each padded to a whole byte.

  std::uint64_t RowBytes() const {
    return static_cast<std::uint64_t>(imaging::RowBytes(width, std::int64_t{samplesPerPixel} * bitsPerSample));
  }
};

// All that precedes the rows.
std::vector<std::uint8_t> NativePictureHeader(const NativePicture& picture);

// The result refers to `bytes`.
std::optional<NativePicture> ReadNativePicture(std::span<const std::uint8_t> bytes);
