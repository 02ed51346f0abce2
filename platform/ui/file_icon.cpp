#include "platform/ui/api/file_icon.h"

#include <sys/xattr.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/core/api/files.h"

namespace platform {
namespace {

constexpr char kIconAttribute[] = "user.olvex.icon";
// The size that file views draw in lists, and small enough for an attribute.
constexpr int kIconSide = 32;
// An icon's picture is small, even one drawn for the largest views; what is larger is no icon of ours.
constexpr std::uint64_t kMostPictureBytes = 8 << 20;

}  // namespace

bool SetFileIcon(const std::string& item, const std::string& pictureFile) {
  // Read with the suite's own reader: it stops past the bound, and never waits on a pipe put in the picture's place.
  const Result<Bytes> picture = ReadFile(FileRef(pictureFile), kMostPictureBytes);
  if (!picture) return false;
  QImage image;
  if (!image.loadFromData(picture->data(), static_cast<int>(picture->size()))) return false;
  if (image.width() > kIconSide || image.height() > kIconSide) {
    image = image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  return ::lsetxattr(item.c_str(), kIconAttribute, png.constData(), static_cast<std::size_t>(png.size()), 0) == 0;
}

}  // namespace platform
