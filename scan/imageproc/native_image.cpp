/*
 * Builds images in memory blocks for handing over, in two forms. CNativeImage puts a TIFF header
 * from NativePictureHeader in front of the rows and takes the rows in order through CopyImage.
 * CNativeImageEx builds a Windows bitmap: header, palette, then rows, with helpers to flip the
 * rows and exchange red and blue. In both, rowsOffset_ marks where the rows start in the block,
 * and LockImage depends on it.
 */
#include "scan/imageproc/api/native_image.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "scan/imageproc/api/native_picture.h"

namespace {

// Room behind a bitmap for routines that read a little beyond its last row.
constexpr std::uint64_t kSlack = 16;

// Red, green, blue.
constexpr std::uint8_t kSixteenColors[16][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},     {255, 255, 0},
                                                {0, 0, 255},   {255, 0, 255}, {0, 255, 255},   {255, 255, 255},
                                                {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},
                                                {128, 0, 128}, {0, 128, 128}, {128, 128, 128}, {64, 64, 64}};

// An inch is 0.0254 m, so 300 dots per inch give 3000000 / 254 = 11811. The fraction of the
// resolution is ignored.
std::int32_t PixelsPerMeter(const TW_FIX32& resolution) { return resolution.Whole * 10000 / 254; }

}  // namespace

bool CNativeImage::CreateMemory(const TW_IMAGEINFO& info, PixelDepthType, PixelFlavorType flavor) {
  // Has to be set first, because CreateHeader reads it to choose between black and white for zero.
  flavor_ = flavor;
  return CreateHeader(info);
}

bool CNativeImage::CreateHeader(const TW_IMAGEINFO& info) {
  info_ = info;
  image_ = {};
  rowsCopied_ = 0;
  finished_ = false;
  // 24 bits give three samples of 8 and 48 give three of 16, while 32 give three of 10 and are
  // refused below. Anything under 24 is a single sample.
  const int samples = info.BitsPerPixel >= 24 ? 3 : 1, bits = info.BitsPerPixel / samples;
  if (info.ImageWidth < 1 || info.ImageLength < 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16)) return false;

  const NativePicture picture{.width = static_cast<std::uint32_t>(info.ImageWidth),
                              .height = static_cast<std::uint32_t>(info.ImageLength),
                              .samplesPerPixel = static_cast<std::uint16_t>(samples),
                              .bitsPerSample = static_cast<std::uint16_t>(bits),
                              .zeroIsWhite = flavor_ == PixelFlavorType::kVanilla,
                              .xResolution = static_cast<std::uint32_t>(info.XResolution.Whole),
                              .yResolution = static_cast<std::uint32_t>(info.YResolution.Whole)};
  const std::vector<std::uint8_t> header = NativePictureHeader(picture);
  // Header and rows together must fit in 32 bits. Dividing avoids a product that might overflow,
  // and the height is known to be at least 1 here.
  if (picture.RowBytes() > (std::numeric_limits<std::uint32_t>::max() - header.size()) / picture.height) return false;
  rowsOffset_ = header.size();
  image_ = platform::OwnedHandle(platform::NewHandle(rowsOffset_ + picture.RowBytes() * picture.height));
  if (image_) std::ranges::copy(header, image_.Bytes().begin());
  return static_cast<bool>(image_);
}

// Appends rows behind those of earlier calls, so bands must come in order. Bytes that do not fill
// a row are dropped: with rows of 100 bytes, 250 bytes count as 2 rows.
bool CNativeImage::CopyImage(const std::uint8_t* rows, std::uint64_t byteCount) {
  if (!image_ || finished_ || !rows) return false;
  const std::int64_t rowBytes = CalcRowBytes(info_.ImageWidth, info_.BitsPerPixel);
  const auto count = static_cast<std::int64_t>(byteCount / rowBytes);
  // A band with more rows than are still missing is refused whole, before anything is written.
  if (count > info_.ImageLength - rowsCopied_) return false;
  std::memcpy(LockImage() + rowsCopied_ * rowBytes, rows, count * rowBytes);
  rowsCopied_ += count;
  return true;
}

std::uint8_t* CNativeImage::LockImage() const { return image_ ? image_.Bytes().data() + rowsOffset_ : nullptr; }

bool CNativeImageEx::CreateMemory(const TW_IMAGEINFO& info, PixelDepthType depth, PixelFlavorType flavor) {
  // The header is made first in a small block, which then grows to hold the rows. The slack is
  // included again, since this size replaces the earlier one.
  if (CreateHeader(info, depth, flavor) && GlobalReAlloc(image_.Get(), rowsOffset_ + imageSize_ + kSlack, 0)) {
    return true;
  }
  FreeImage();
  return false;
}

bool CNativeImageEx::CreateHeader(const TW_IMAGEINFO& info, PixelDepthType depth, PixelFlavorType flavor) {
  info_ = info;
  if (info.ImageWidth < 1 || info.ImageLength < 1) return false;
  // Widened to 64 bits before multiplying, so that a wide image does not overflow an int.
  imageSize_ = WidthBytes(std::int64_t{info.ImageWidth} * info.BitsPerPixel) * info.ImageLength;
  tagBITMAPINFOHEADER header{.biWidth = info.ImageWidth,
                             .biHeight = info.ImageLength,
                             .biBitCount = static_cast<std::uint16_t>(info.BitsPerPixel),
                             .biSizeImage = static_cast<std::uint32_t>(imageSize_),
                             .biXPelsPerMeter = PixelsPerMeter(info.XResolution),
                             .biYPelsPerMeter = PixelsPerMeter(info.YResolution)};
  // GetNumColors reads the header, and the offset of the rows is taken after the colour count is
  // in place.
  header.biClrUsed = GetNumColors(&header);
  rowsOffset_ = DIBBitsOffset(&header);

  tagRGBQUAD palette[256];
  // The palette is filled according to `depth` but copied below by the size that the header gives.
  // The two must agree, or entries that were not filled would be copied.
  CDibPalette(palette).MakePalette(depth, flavor);
  image_ = platform::OwnedHandle(platform::NewHandle(rowsOffset_ + kSlack));
  if (!image_) return false;
  std::memcpy(image_.Bytes().data(), &header, sizeof header);
  std::memcpy(image_.Bytes().data() + sizeof header, palette, PaletteSize(&header));
  return true;
}

// Takes over the description alone; the header and rows in the block stay as they are.
CNativeImageEx& CNativeImageEx::operator=(const TW_IMAGEINFO& info) {
  info_ = info;
  return *this;
}

bool CNativeImageEx::GetDibInfo(tagBITMAPINFOHEADER* header) const {
  if (!header || !image_) return false;
  std::memcpy(header, image_.Bytes().data(), sizeof *header);
  return true;
}

// Exchanges rows from both ends towards the middle. Of 5 rows, 0 and 4 change places, then 1 and
// 3, and row 2 stays; with 0 or 1 rows nothing happens.
bool CNativeImageEx::UpsideDown(std::uint8_t* rows, std::int64_t rowBytes, std::int64_t rowCount) {
  for (std::int64_t top = 0, bottom = rowCount - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(rows + top * rowBytes, rows + (top + 1) * rowBytes, rows + bottom * rowBytes);
  }
  return true;
}

// Goes by whole triples within each row, so with 8 bytes per row the last two are left alone. A
// second call undoes the first.
void CNativeImageEx::RGBToBGR(std::uint8_t* rows, std::int64_t rowBytes, std::int64_t rowCount) {
  for (std::int64_t y = 0; y < rowCount; ++y, rows += rowBytes) {
    for (std::int64_t i = 0; i + 3 <= rowBytes; i += 3) std::swap(rows[i], rows[i + 2]);
  }
}

std::uint16_t GeneralPalette::PaletteSize(PixelDepthType depth) {
  switch (depth) {
    case PixelDepthType::kBilevel: return 2;
    case PixelDepthType::kGray4:
    case PixelDepthType::kColor4: return 16;
    case PixelDepthType::kGray8: return 256;
    default: return 0;
  }
}

void GeneralPalette::MakePalette(PixelDepthType depth, PixelFlavorType flavor) {
  const std::uint16_t size = PaletteSize(depth);
  for (std::uint16_t i = 0; i < size; ++i) {
    if (depth == PixelDepthType::kColor4) {
      // The table is red first, and the entry is given blue first.
      SetEntry(i, kSixteenColors[i][2], kSixteenColors[i][1], kSixteenColors[i][0]);
      continue;
    }
    // Four-bit grey climbs in steps of 16, from 0 to 240, whatever the flavor. The other depths
    // span 0 to 255, so bilevel gets 0 and 255, and they are inverted below unless the flavor is
    // chocolate.
    auto gray = static_cast<std::uint8_t>(depth == PixelDepthType::kGray4 ? i * 16 : i * 255 / (size - 1));
    if (depth != PixelDepthType::kGray4 && flavor != PixelFlavorType::kChocolate) gray = 255 - gray;
    SetEntry(i, gray, gray, gray);
  }
}

// Returns the handle it was given, or null on failure; the caller owns the handle either way.
Handle GlobalReAlloc(Handle handle, std::uint64_t size, int) {
  return handle && platform::SetHandleSize(handle, size) ? handle : nullptr;
}
