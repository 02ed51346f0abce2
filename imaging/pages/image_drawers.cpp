/*
 * Turns raw pages and picture resources into 32-bit pictures and draws them into a page image and
 * its mask. A raw page is read whole or reduced row by row, depending on its byte count; both ways
 * end in GetLGWorldFromBuffer, which converts rows by depth. The raw drawer does this work once,
 * in its constructor, and later only copies the result, while the resource drawer loads its
 * picture again for each drawing. Failures in building a picture are thrown.
 */
#include "imaging/pages/image_drawers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/pages/failure.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/files.h"
#include "platform/core/api/resources.h"

namespace pages {
namespace {

constexpr std::int16_t kBigPageBound = 1200;
constexpr std::int16_t kResourceNotFound = -192;
constexpr std::int16_t kDefaultPagePicture = 128;

// The level must be at most 255, or its bits spill into the neighbouring channel.
std::uint32_t Grey(std::uint32_t level) { return 0xFF000000u | level << 16 | level << 8 | level; }

// Copied bytewise, since a row of bytes need not be aligned for 16-bit access; the sample is taken
// in the machine's own byte order.
std::uint16_t Sample16(const std::uint8_t* at) {
  std::uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}

// One row of a band as picture words, by its depth.
void ConvertRow(const std::uint8_t* in, std::uint32_t* out, std::int64_t width, std::int16_t bits,
                std::int32_t pixelType) {
  for (std::int64_t x = 0; x < width; ++x) {
    switch (bits) {
      // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1. A set bit is white.
      case 1: out[x] = (in[x / 8] >> (7 - x % 8)) & 1 ? Grey(255) : Grey(0); break;
      case 8:
        if (pixelType != kPixelGray) Throw(kInvalid);
        out[x] = Grey(in[x]);
        break;
      // Scales with rounding: 32768 gives (8355840 + 32767) / 65535 = 128. The largest sum still
      // fits in 32 bits.
      case 16: out[x] = Grey((Sample16(in + 2 * x) * 255u + 32767u) / 65535u); break;
      case 24:
        out[x] = 0xFF000000u | std::uint32_t{in[3 * x]} << 16 | std::uint32_t{in[3 * x + 1]} << 8 | in[3 * x + 2];
        break;
      case 48:
        // Colour samples keep just their high byte, without rounding: 0x80FF becomes 0x80.
        out[x] = 0xFF000000u | std::uint32_t(Sample16(in + 6 * x) >> 8) << 16 |
                 std::uint32_t(Sample16(in + 6 * x + 2) >> 8) << 8 | std::uint32_t(Sample16(in + 6 * x + 4) >> 8);
        break;
      default: Throw(kInvalid);
    }
  }
}

platform::File OpenRaw(const tagMFImageInfo& page) {
  auto file = platform::File::Open(PageSpec(page.rawFile), platform::OpenMode::kRead);
  if (!file) Throw(kPageUnreadable);
  return std::move(*file);
}

std::uint8_t ResizeType(const tagMFImageInfo& page) {
  // Palette pixels are indexes, which can't be blended: halfway between entries 3 and 7 lies entry
  // 5, an unrelated colour.
  return page.pixelType == kPixelPalette ? imgflt::kNearest : imgflt::kBilinear;
}

// Into a square of `limit`: the long side becomes the limit, neither side below 1.
void FitInside(std::int32_t width, std::int32_t height, std::int32_t limit, std::int32_t& w, std::int32_t& h) {
  ZudToLimit(width, height, limit, w, h);
}

}  // namespace

std::unique_ptr<platform::Port> CUtilityFunction::GetLGWorldFromBuffer(const tagIMAGE_INFO* band,
                                                                       std::int32_t pixelType,
                                                                       const PALETTE_INFO* /*palette*/) {
  ThrowIfNull(band);
  ThrowIfNull(band->data);
  // The picture's rectangle has 16-bit sides, so a larger size would be cut by the casts below.
  if (band->width <= 0 || band->lines <= 0 || band->width > 0x7FFF || band->lines > 0x7FFF) Throw(kInvalid);
  auto picture = platform::Port::NewOffscreen(
      {0, 0, static_cast<std::int16_t>(band->lines), static_cast<std::int16_t>(band->width)});
  ThrowIfNull(picture.get());
  for (std::int64_t y = 0; y < band->lines; ++y) {
    ConvertRow(band->data + y * band->bytesPerLine, ThrowIfNull(picture->PixelRow(static_cast<std::int16_t>(y))),
               band->width, band->bitsPerPixel, pixelType);
  }
  return picture;
}

std::unique_ptr<platform::Port> CUtilityFunction::GetLGWorldFromRawFile(const tagMFImageInfo& page,
                                                                        std::int32_t maxSize) {
  ThrowIfError(CheckImageInfoValidity(page));
  // A page within twice maxSize on both sides keeps its own size. With maxSize 100, a page of 200
  // by 150 is converted as it is, and one of 400 by 300 is first reduced to 200 by 150.
  const std::int32_t limit = 2 * maxSize;
  const std::size_t bytes = std::size_t(page.height) * std::size_t(page.rowBytes);
  // The extra byte keeps the buffer from being empty, so data() is never null; the read leaves it
  // out.
  std::vector<std::uint8_t> raw(bytes + 1);
  {
    platform::File file = OpenRaw(page);
    const auto count = file.Read(std::span(raw.data(), bytes));
    // A file that ends before height times rowBytes answers kInvalid; other read errors answer
    // kPageUnreadable.
    if (!count || *count < bytes)
      Throw(count.error && count.error != platform::kEndOfFile ? kPageUnreadable : kInvalid);
    if (file.Close()) Throw(kPageUnreadable);
  }
  tagIMAGE_INFO in{.data = raw.data(),
                   .width = page.width,
                   .lines = page.height,
                   .bytesPerLine = static_cast<std::uint32_t>(page.rowBytes),
                   .bitsPerPixel = static_cast<std::int16_t>(page.bitsPerPixel)};
  if (page.width <= limit && page.height <= limit) return GetLGWorldFromBuffer(&in, page.pixelType, nullptr);

  std::int32_t w = 0, h = 0;
  FitInside(page.width, page.height, limit, w, h);
  // Black-and-white pages are reduced into 8-bit grey, so that blended pixels can take levels
  // between black and white. The conversion must then be told kPixelGray, as it refuses other
  // types at 8 bits.
  const bool bw = page.bitsPerPixel == 1;
  const std::int16_t outBits = bw ? 8 : in.bitsPerPixel;
  tagIMAGE_INFO out{.data = nullptr,
                    .width = w,
                    .lines = h,
                    .bytesPerLine = static_cast<std::uint32_t>(PackedRowBytes(w, outBits)),
                    .bitsPerPixel = outBits};
  const std::int16_t error = ZoomImage(&in, &out, ResizeType(page));
  // Takes the buffer that ZoomImage left before the error is checked, so that it is freed when the
  // check throws.
  const std::unique_ptr<std::uint8_t[]> owned(out.data);
  ThrowIfError(error);
  out.bitsPerPixel = outBits;
  return GetLGWorldFromBuffer(&out, bw ? kPixelGray : page.pixelType, nullptr);
}

std::unique_ptr<platform::Port> CUtilityFunction::GetLGWorldFromBigRawFile(const tagMFImageInfo& page) {
  ThrowIfError(CheckImageInfoValidity(page));
  // The limit is never above the page's shorter side, so the page is not enlarged: 5000 by 800
  // gets the limit 800, not 1200, and becomes 800 by 128.
  const std::int32_t bound = std::min<std::int32_t>({kBigPageBound, page.width, page.height});
  std::int32_t w = 0, h = 0;
  FitInside(page.width, page.height, bound, w, h);
  const bool bw = page.bitsPerPixel == 1;
  const std::int16_t outBits = bw ? 8 : static_cast<std::int16_t>(page.bitsPerPixel);
  const auto outRow = static_cast<std::uint32_t>(PackedRowBytes(w, outBits));

  const std::int64_t lines = GetResizeSendInLines({.inWidth = page.width,
                                                   .inLines = page.height,
                                                   .inBytesPerLine = static_cast<std::uint32_t>(page.rowBytes),
                                                   .outWidth = w,
                                                   .outLines = h,
                                                   .outBytesPerLine = outRow,
                                                   .bitsPerPixel = static_cast<std::int16_t>(page.bitsPerPixel)});
  // Holds the source rows read for one output row; memory depends on this band and the reduced
  // picture, not on the size of the file.
  std::vector<std::uint8_t> band(std::size_t(lines) * std::size_t(page.rowBytes));
  std::vector<std::uint8_t> output(std::size_t(outRow) * std::size_t(h));
  platform::File file = OpenRaw(page);
  for (std::int32_t i = 0; i < h; ++i) {
    // Output rows are spread evenly over the page: with 7000 rows reduced to 1200, row 600 starts
    // reading at 3500. The 64-bit product can't overflow.
    const std::int64_t row = std::int64_t{i} * page.height / h;
    if (file.Seek(std::uint64_t(row) * std::uint64_t(page.rowBytes))) Throw(kPageUnreadable);
    const auto count = file.Read(band);
    // Bands near the bottom may run past the end of the file, so a short read is accepted here,
    // unlike in GetLGWorldFromRawFile.
    if (!count && count.error != platform::kEndOfFile) Throw(kPageUnreadable);
    // Rounds to whole rows: with 1000 bytes a row, 2500 bytes count as 3 rows and 2499 as 2. The
    // minimum of 1 keeps ZoomImage from being given an empty band.
    const std::int64_t got = std::max<std::int64_t>(1, (std::int64_t(*count) + page.rowBytes / 2) / page.rowBytes);
    tagIMAGE_INFO in{.data = band.data(),
                     .width = page.width,
                     .lines = std::min(got, lines),
                     .bytesPerLine = static_cast<std::uint32_t>(page.rowBytes),
                     .bitsPerPixel = static_cast<std::int16_t>(page.bitsPerPixel)};
    tagIMAGE_INFO out{.data = nullptr, .width = w, .lines = 1, .bytesPerLine = outRow, .bitsPerPixel = outBits};
    const std::int16_t error = ZoomImage(&in, &out, ResizeType(page));
    const std::unique_ptr<std::uint8_t[]> owned(out.data);
    ThrowIfError(error);
    std::memcpy(output.data() + std::size_t(i) * outRow, out.data, outRow);
  }
  if (file.Close()) Throw(kPageUnreadable);
  const tagIMAGE_INFO reduced{
      .data = output.data(), .width = w, .lines = h, .bytesPerLine = outRow, .bitsPerPixel = outBits};
  return GetLGWorldFromBuffer(&reduced, bw ? kPixelGray : page.pixelType, nullptr);
}

CRawImageDrawer::CRawImageDrawer(const tagMFImageInfo& page, std::int32_t maxSize) {
  // Negative sizes must go first: a negative product would pass the test below as a small file.
  if (page.width < 0 || page.height < 0 || page.rowBytes < 0) Throw(kInvalid);
  // A 24-bit page of 7440 bytes by 3508 rows has 26099520 bytes, more than the 20971520 allowed,
  // and is reduced row by row. That way ignores maxSize and keeps to its own bound.
  picture_ = std::int64_t{page.rowBytes} * page.height <= kWholeFileBytes
                 ? CUtilityFunction::GetLGWorldFromRawFile(page, maxSize)
                 : CUtilityFunction::GetLGWorldFromBigRawFile(page);
  ThrowIfNull(picture_.get());
  valid_ = true;
  // These are the bounds of the picture, which may be smaller than the page.
  bounds_ = picture_->Bounds();
}

void CRawImageDrawer::DrawContents(const Rect& /*pageRect*/, const Rect& bandRect, LGWorld* image, LGWorld* mask) {
  if (image) {
    image->state = {};
    // Copies the whole picture unscaled at its own coordinates, whatever the band; only the mask
    // is limited to bandRect. Either target may be null.
    image->CopyFrom(*picture_, bounds_, bounds_);
  }
  if (mask) {
    mask->state = {};
    mask->PaintRect(bandRect);
  }
}

CResourceImageDrawer::CResourceImageDrawer(std::int16_t resourceID) : resourceID_(resourceID) {
  // Loaded here just for its frame. Drawing looks the resource up again by its number, so it must
  // still be found then.
  const auto picture = platform::Picture::Load(resourceID);
  if (!picture) Throw(kResourceNotFound);
  bounds_ = picture->frame;
}

void CResourceImageDrawer::DrawContents(const Rect& /*pageRect*/, const Rect& bandRect, LGWorld* image, LGWorld* mask) {
  // Both targets are needed here, unlike in the raw drawer. If the picture can't be loaded,
  // neither is touched, so the mask doesn't mark an undrawn area as opaque.
  if (!image || !mask) return;
  const auto picture = platform::Picture::Load(resourceID_);
  if (!picture) return;
  image->state = {};
  image->DrawPicture(*picture, bounds_);
  mask->state = {};
  mask->PaintRect(bandRect);
}

std::unique_ptr<CVirtualImage> MakeDefaultPageImage() {
  // A local object: the pointer handed to Setup is good only until this function returns.
  CResourceImageDrawer drawer(kDefaultPagePicture);
  auto image = std::make_unique<CVirtualImage>(kMaxReducedSize);
  image->Setup(*drawer.GetSrcBounds(), &drawer, true, 32, platform::kBlack, platform::kWhite);
  return image;
}

}  // namespace pages
