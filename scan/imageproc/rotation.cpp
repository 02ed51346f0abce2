/*
 * Turns a page by quarter turns, one band of rows of the turned page per call. DoRotation checks
 * the request and sends depths of whole bytes to ExeRotation and one-bit pages to ExeRotMono; both
 * ask WalkOf where the band starts in the source and which way to step. A page that lies in the
 * work file is read through a window kept in its store. That window outlives the call, so the next
 * bands can use it, and it is dropped after the page's last band.
 */
#include "scan/imageproc/api/rotation.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/api/pixels.h"
#include "scan/imageproc/api/file_mapping.h"

namespace {

// A rectangle of source pixels.
struct Area {
  std::int64_t left, top, width, height;
};

// How a band lies in the source: the place of its first pixel, and the steps along a row and to the next row.
struct Walk {
  struct Offset {
    std::int64_t x, y;
  };
  Offset first, along, down;
};

// For a source 37 wide and 75 high and firstRow 20, k90 starts at (20, 74), goes up the column and
// takes column 21 for the next row. The default case is k270, as DoRotation lets no other type
// through: it starts at (16, 0), goes down and takes column 15 next.
Walk WalkOf(RotationType type, const ROTIMAGEINFO& source, std::int64_t firstRow) {
  const std::int64_t right = source.width - 1, bottom = source.height - 1;
  switch (type) {
    case RotationType::k90: return {{firstRow, bottom}, {0, -1}, {1, 0}};
    case RotationType::k180: return {{right, bottom - firstRow}, {-1, 0}, {0, -1}};
    default: return {{right - firstRow, 0}, {0, 1}, {-1, 0}};
  }
}

// Where `rows` rows of the turned page come from.
Area SourceArea(RotationType type, const ROTIMAGEINFO& source, std::int64_t firstRow, std::int64_t rows) {
  // With a source 37 wide, rows 20 to 22 of a k270 page come from columns 14 to 16: 37 - 20 - 3 =
  // 14.
  switch (type) {
    case RotationType::k90: return {firstRow, 0, rows, source.height};
    case RotationType::k180: return {0, source.height - firstRow - rows, source.width, rows};
    default: return {source.width - firstRow - rows, 0, rows, source.height};
  }
}

std::int64_t PageRows(RotationType type, const ROTIMAGEINFO& source) {
  return type == RotationType::k180 ? source.height : source.width;
}

// 0 for a depth that does not come in whole bytes.
int BytesPerPixel(int bits) {
  if (bits == 8) return 1;
  // Samples of 12 and 14 bits take two bytes each, as 16 do, so 36 and 42 bits per pixel take six
  // like 48.
  if (bits == 12 || bits == 14 || bits == 16) return 2;
  if (bits == 24) return 3;
  return bits == 36 || bits == 42 || bits == 48 ? 6 : 0;
}

// A quarter turn touches every source row for each band. Taking the band in narrow strips keeps those rows in the
// cache while all of the band's rows are served, and leaves time to fetch the next strip's.
template <int kBytes>
void CopyPixels(const std::uint8_t* first, std::ptrdiff_t along, std::ptrdiff_t down, const ROTIMAGEINFO& band) {
  constexpr std::int64_t kStrip = 32;
  const std::int64_t width = band.width, rows = band.height, rowBytes = band.rowBytes;
  std::uint8_t* const target = band.image;
  // A half turn walks backwards along a single source row, so it gains nothing from strips and
  // takes the whole width at once. The strip changes the speed, not the result.
  const std::int64_t strip = along == -kBytes ? width : kStrip;
  for (std::int64_t left = 0; left < width; left += strip) {
    const std::int64_t right = std::min(left + strip, width);
    // For the next strip, both ends of the piece that this band takes from each source row are
    // fetched.
    for (std::int64_t x = right; x < std::min(right + strip, width); ++x) {
      __builtin_prefetch(first + x * along);
      __builtin_prefetch(first + x * along + (rows - 1) * down);
    }
    for (std::int64_t y = 0; y < rows; ++y) {
      const std::uint8_t* from = first + y * down;
      std::uint8_t* to = target + y * rowBytes;
#pragma GCC unroll 4
      for (std::int64_t x = left; x < right; ++x) std::memcpy(to + x * kBytes, from + x * along, kBytes);
    }
  }
  // Clears the padding, so nothing stale stays behind the pixels: 37 pixels of 3 bytes fill 111
  // bytes, and in a row of 112 the last becomes 0.
  for (std::int64_t y = 0; y < rows; ++y) {
    std::memset(target + y * rowBytes + width * kBytes, 0, rowBytes - width * kBytes);
  }
}

bool Covers(const CFileMapping::Window& window, const Area& area, int pixelBytes) {
  return window.bytes && window.firstRow <= area.top && area.top + area.height <= window.firstRow + window.rows &&
         window.firstByte <= area.left * pixelBytes &&
         (area.left + area.width) * pixelBytes <= window.firstByte + window.rowBytes;
}

// Reads the band's part of the work file. A quarter turn reads a piece of every row, so it also takes what the next
// bands will need, as far as an eighth of the memory holds it.
std::int32_t FillWindow(const ROTIMAGEINFO& source, const ROTIMAGEINFO& band, RotationType type, int pixelBytes) {
  CFileMapping::Window& window = source.store->GetWindow();
  // Emptied before the new block is allocated, so two windows are not held at once, and a failure
  // below leaves a window that covers nothing.
  window = {};
  const std::int64_t pageRowBytes = std::int64_t{band.width} * pixelBytes;
  std::int64_t rows = type == RotationType::k180 ? 0 : PhysicalMemorySize() / 8 / pageRowBytes;
  // A half turn asks for 0 rows and is raised to just the band. The upper limit is not below the
  // lower one because DoRotation has checked that the band fits the page.
  rows = std::clamp<std::int64_t>(rows, band.height, PageRows(type, source) - band.firstRow);
  std::unique_ptr<std::uint8_t[]> bytes;
  // When memory is short the wish is halved down to the band itself: 100 rows for a band of 30
  // become 50, then 30, and only then is it given up.
  while (bytes.reset(new (std::nothrow) std::uint8_t[rows * pageRowBytes]), !bytes) {
    if (rows == band.height) return CRotation::kNothingDone;
    rows = std::max<std::int64_t>(rows / 2, band.height);
  }

  const Area area = SourceArea(type, source, band.firstRow, rows);
  const std::int64_t firstByte = area.left * pixelBytes, rowBytes = area.width * pixelBytes;
  // The rows are packed without the source's padding, so the window's own rowBytes is its stride.
  for (std::int64_t y = 0; y < area.height; ++y) {
    if (!source.store->ReadAll((area.top + y) * source.rowBytes + firstByte, &bytes[y * rowBytes], rowBytes)) {
      return CRotation::kReadFailed;
    }
  }
  window = {area.top, area.height, firstByte, rowBytes, std::move(bytes)};
  return CRotation::kDone;
}

std::int32_t ExeRotation(const ROTIMAGEINFO& source, const ROTIMAGEINFO& band, RotationType type, int pixelBytes) {
  const Walk walk = WalkOf(type, source, band.firstRow);
  const std::uint8_t* pixels = source.image;
  std::int64_t stride = source.rowBytes, row = walk.first.y, byte = walk.first.x * pixelBytes;

  const bool inFile = source.store && !source.store->UseMemoryAlloated();
  if (inFile) {
    const CFileMapping::Window& window = source.store->GetWindow();
    if (!Covers(window, SourceArea(type, source, band.firstRow, band.height), pixelBytes)) {
      // The test relies on kDone being zero; other results end the band before a pixel is written.
      if (const std::int32_t result = FillWindow(source, band, type, pixelBytes)) return result;
    }
    pixels = window.bytes.get();
    stride = window.rowBytes;
    // From here the place counts from the window's corner: column 20 at 3 bytes is byte 60, and in
    // a window that begins at byte 54 it is byte 6.
    row -= window.firstRow;
    byte -= window.firstByte;
  }
  if (!pixels) return CRotation::kNothingDone;

  // Turns a step in pixels into one in bytes, with the stride of the window if there is one: {0,
  // -1} becomes one row back.
  const auto step = [&](Walk::Offset offset) { return offset.y * stride + offset.x * pixelBytes; };
  const auto copy = pixelBytes == 1   ? CopyPixels<1>
                    : pixelBytes == 2 ? CopyPixels<2>
                    : pixelBytes == 3 ? CopyPixels<3>
                                      : CopyPixels<6>;
  copy(pixels + row * stride + byte, step(walk.along), step(walk.down), band);

  if (inFile && band.firstRow + band.height == PageRows(type, source)) source.store->GetWindow() = {};
  return CRotation::kDone;
}

// Column of bytes by column of bytes, for the same reason as in CopyPixels.
void ExeRotMono(const ROTIMAGEINFO& source, const ROTIMAGEINFO& band, RotationType type) {
  const Walk walk = WalkOf(type, source, band.firstRow);
  // Also clears the padding, as the loop below stops at the last byte that holds pixels.
  std::memset(band.image, 0, static_cast<std::size_t>(band.height) * band.rowBytes);
  for (std::int64_t column = 0; column < band.width; column += 8) {
    const int count = static_cast<int>(std::min<std::int64_t>(8, band.width - column));
    for (std::int64_t row = 0; row < band.height; ++row) {
      std::int64_t x = walk.first.x + column * walk.along.x + row * walk.down.x;
      std::int64_t y = walk.first.y + column * walk.along.y + row * walk.down.y;
      unsigned bits = 0;
      for (int i = 0; i < count; ++i, x += walk.along.x, y += walk.along.y) {
        // Source pixel 10 is in byte 1; shifting by 2 brings it to 0x80, and as the fourth of its
        // group (i = 3) it lands on 0x10.
        bits |= (source.image[y * source.rowBytes + (x >> 3)] << (x & 7) & 0x80) >> i;
      }
      band.image[row * band.rowBytes + column / 8] = static_cast<std::uint8_t>(bits);
    }
  }
}

}  // namespace

// The target describes the band alone: its image points at the band's first row, and firstRow
// tells where that row lies in the turned page. Results other than kDone leave the band untouched.
std::int32_t CRotation::DoRotation(const ROTIMAGEINFO* source, const ROTIMAGEINFO* target, RotationType type) {
  if (!source || !target || !target->image || type == RotationType::kNone || type > RotationType::k270) {
    return kNothingDone;
  }
  const int pixelBytes = BytesPerPixel(source->bitsPerPixel);
  const std::int64_t width = type == RotationType::k180 ? source->width : source->height;
  // A depth that is neither whole bytes nor one bit is measured as one bit here and refused
  // further down.
  const std::int64_t rowBytes = imaging::RowBytes(width, pixelBytes != 0 ? 8 * pixelBytes : 1);
  if (width < 1 || target->width != width || target->rowBytes < rowBytes || target->firstRow < 0 ||
      target->height < 1 || target->height > PageRows(type, *source) - target->firstRow) {
    return kNothingDone;
  }
  if (pixelBytes != 0) return ExeRotation(*source, *target, type, pixelBytes);
  // One-bit pages are turned from memory only; ExeRotMono does not look at the store.
  if (source->bitsPerPixel != 1 || !source->image) return kNothingDone;
  ExeRotMono(*source, *target, type);
  return kDone;
}
