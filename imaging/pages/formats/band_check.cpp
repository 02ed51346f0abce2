/*
 * Decides which page descriptions and bands are fit to be written. RunCommand lets
 * CheckDescription pass a page before LayoutOf turns it into a layout, and CheckBand holds a band
 * against such a layout and the rows before it.
 */
#include "imaging/pages/formats/band_check.h"

namespace pages::formats {

std::int16_t CheckDescription(const tagMFImageInfo& description) {
  if (description.compression != 0) return kInvalid;
  if (description.width <= 0 || description.height <= 0) return kInvalid;
  switch (description.bitsPerPixel) {
    case 1: return description.pixelType == kPixelBW ? kDone : kInvalid;
    case 8:
    case 16: return description.pixelType == kPixelGray ? kDone : kInvalid;
    case 24:
    case 48: return description.pixelType == kPixelRGB ? kDone : kInvalid;
    default: return kInvalid;
  }
}

// A resolution of zero or less becomes 72, so a layout's resolutions are positive.
PageLayout LayoutOf(const tagMFImageInfo& description) {
  return {.width = description.width,
          .height = description.height,
          .bitsPerPixel = description.bitsPerPixel,
          .pixelType = description.pixelType,
          .hResolution = description.hResolution > 0 ? description.hResolution : 72,
          .vResolution = description.vResolution > 0 ? description.vResolution : 72};
}

std::int16_t CheckBand(const BandRecord& band, const PageLayout& page, std::uint32_t rowsSoFar) {
  // The sum and product are taken in 64 bits, so a huge row count cannot wrap round to a fitting
  // one. At height 100 with 64 rows so far, 36 more rows pass and 37 do not.
  const bool fits = band.compression == 0 && band.data != nullptr && band.rows > 0 &&
                    band.width == static_cast<std::uint32_t>(page.width) && band.rowBytes == page.RowBytes() &&
                    band.firstRow == rowsSoFar &&
                    std::uint64_t{band.firstRow} + band.rows <= static_cast<std::uint64_t>(page.height) &&
                    std::uint64_t{band.rowBytes} * band.rows == band.byteCount;
  return fits ? kDone : kBadRecord;
}

}  // namespace pages::formats
