#include "platform/ui/api/file_icon.h"

#include <sys/xattr.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {
namespace {

constexpr char kIconAttribute[] = "user.olvex.icon";
// The size that file views draw in lists, and small enough for an attribute.
constexpr int kIconSide = 32;

}  // namespace

bool SetFileIcon(const std::string& item, const std::string& pictureFile) {
  QImage image;
  if (!image.load(QString::fromStdString(pictureFile))) return false;
  if (image.width() > kIconSide || image.height() > kIconSide) {
    image = image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  return ::lsetxattr(item.c_str(), kIconAttribute, png.constData(), static_cast<std::size_t>(png.size()), 0) == 0;
}

}  // namespace platform
