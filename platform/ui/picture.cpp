/*
 * Decodes picture resources through Qt's image readers. Load decodes once, to prove the data
 * readable and to learn its frame, but keeps the file's bytes, so that each later rendering starts
 * from them at the size wanted.
 */
#include "platform/ui/picture.h"

#include <QBuffer>
#include <QImageReader>

#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/qt_types.h"

namespace platform {

// An invalid size stands for the picture's own.
QImage RenderPicture(const Picture& picture, QSize size) {
  QBuffer file;
  file.setData(AsText(picture.file).data(), static_cast<int>(picture.file.size()));
  QImageReader reader(&file);
  reader.setScaledSize(size);
  return reader.read();
}

std::optional<Picture> Picture::Load(std::int16_t id, OSType type) {
  auto resource = GetResource(type, id);
  if (!resource || !StartWindowSystem()) return std::nullopt;
  Picture picture{.file = std::move(*resource)};
  const QImage image = RenderPicture(picture, QSize());
  if (image.isNull()) return std::nullopt;
  picture.frame = FromQt(image.rect());
  return picture;
}

// Gives exactly `width` times `height` pixels, row after row from the top, or none at all.
std::vector<std::uint32_t> PicturePixels(const Picture& picture, std::int16_t width, std::int16_t height) {
  if (width <= 0 || height <= 0 || !StartWindowSystem()) return {};
  const QImage image = RenderPicture(picture, QSize(width, height)).convertToFormat(QImage::Format_ARGB32);
  if (image.isNull() || image.width() != width || image.height() != height) return {};
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // Copied a line at a time as 0xAARRGGBB words: 3 by 2 gives six, the second row starting at
    // index 3.
    pixels.insert(pixels.end(), row, row + width);
  }
  return pixels;
}

}  // namespace platform
