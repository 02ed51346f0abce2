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

}  // namespace platform
