#include "imaging/pages/thumbnail.h"

#include <algorithm>
#include <vector>

#include "imaging/pages/failure.h"
#include "platform/core/api/files.h"

namespace pages {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000;

std::uint32_t Grey(std::uint32_t level) { return kOpaque | level << 16 | level << 8 | level; }

std::uint16_t Sample16(const std::uint8_t* at) {
  std::uint16_t value;
  std::copy_n(at, 2, reinterpret_cast<std::uint8_t*>(&value));
  return value;
}

// One row of a page, by its depth, as opaque words.
void ConvertRow(const std::uint8_t* in, std::uint32_t* out, std::int32_t width, std::int32_t bits) {
  for (std::int32_t x = 0; x < width; ++x) {
    switch (bits) {
      case 1: out[x] = (in[x / 8] >> (7 - x % 8)) & 1 ? Grey(255) : Grey(0); break;
      case 8: out[x] = Grey(in[x]); break;
      case 16: out[x] = Grey((Sample16(in + 2 * x) * 255u + 32767u) / 65535u); break;
      case 24:
        out[x] = kOpaque | std::uint32_t{in[3 * x]} << 16 | std::uint32_t{in[3 * x + 1]} << 8 | in[3 * x + 2];
        break;
      case 48:
        out[x] = kOpaque | std::uint32_t(Sample16(in + 6 * x) >> 8) << 16 |
                 std::uint32_t(Sample16(in + 6 * x + 2) >> 8) << 8 | std::uint32_t(Sample16(in + 6 * x + 4) >> 8);
        break;
      default: Throw(kInvalid);
    }
  }
}

}  // namespace

std::unique_ptr<platform::Port> PictureOfPage(const tagMFImageInfo& page) {
  if (page.width <= 0 || page.height <= 0 || page.width > 4096 || page.height > 4096) Throw(kInvalid);
  if (page.bitsPerPixel == 8 && page.pixelType != kPixelGray) Throw(kInvalid);
  const auto rowBytes = static_cast<std::size_t>(page.rowBytes);
  if (rowBytes < static_cast<std::size_t>((std::int64_t{page.width} * page.bitsPerPixel + 7) / 8)) Throw(kInvalid);
  auto file = platform::File::Open(PageSpec(page.rawFile), platform::OpenMode::kRead);
  if (!file) Throw(kPageUnreadable);
  auto picture = platform::Port::NewOffscreen(
      {0, 0, static_cast<std::int16_t>(page.height), static_cast<std::int16_t>(page.width)});
  ThrowIfNull(picture.get());
  std::vector<std::uint8_t> row(rowBytes);
  for (std::int16_t y = 0; y < page.height; ++y) {
    const auto count = file->Read(row);
    if (!count || *count < rowBytes) Throw(kPageUnreadable);
    ConvertRow(row.data(), ThrowIfNull(picture->PixelRow(y)), page.width, page.bitsPerPixel);
  }
  return picture;
}

std::unique_ptr<platform::Port> Turned(platform::Port& picture, std::int16_t degrees) {
  const Rect bounds = picture.Bounds();
  const std::int16_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  const bool across = degrees == 90 || degrees == 270;
  auto turned = platform::Port::NewOffscreen({0, 0, across ? width : height, across ? height : width});
  ThrowIfNull(turned.get());
  for (std::int16_t y = 0; y < height; ++y) {
    const std::uint32_t* in = ThrowIfNull(picture.PixelRow(static_cast<std::int16_t>(bounds.top + y)));
    for (std::int16_t x = 0; x < width; ++x) {
      std::int16_t tx = x, ty = y;
      if (degrees == 90) tx = static_cast<std::int16_t>(height - 1 - y), ty = x;
      if (degrees == 180) tx = static_cast<std::int16_t>(width - 1 - x), ty = static_cast<std::int16_t>(height - 1 - y);
      if (degrees == 270) tx = y, ty = static_cast<std::int16_t>(width - 1 - x);
      turned->PixelRow(ty)[tx] = in[x];
    }
  }
  return turned;
}

Rect FitCentred(std::int32_t width, std::int32_t height, const Rect& outer) {
  const std::int32_t outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
  width = std::max(1, width);
  height = std::max(1, height);
  std::int32_t w = outerWidth, h = static_cast<std::int32_t>(std::int64_t{height} * outerWidth / width);
  if (h > outerHeight) {
    h = outerHeight;
    w = static_cast<std::int32_t>(std::int64_t{width} * outerHeight / height);
  }
  w = std::max(1, w);
  h = std::max(1, h);
  const auto left = static_cast<std::int16_t>(outer.left + (outerWidth - w) / 2);
  const auto top = static_cast<std::int16_t>(outer.top + (outerHeight - h) / 2);
  return {top, left, static_cast<std::int16_t>(top + h), static_cast<std::int16_t>(left + w)};
}

}  // namespace pages
