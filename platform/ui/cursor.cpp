/*
 * Sets the program's mouse cursor, from a built-in shape or a resource, and remembers which it is.
 * Both setters hand the shape to Show and then record it in Current. The record is kept even where
 * nothing can be shown, so CurrentCursor answers there too.
 */
#include "platform/ui/api/cursor.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include "platform/core/api/bytes.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/picture.h"

namespace platform {
namespace {

CursorShape& Current() {
  static CursorShape shape;
  return shape;
}

// The program's shape lies over every window's own, as one override that is changed rather than stacked.
void Show(const QCursor* cursor) {
  if (!StartWindowSystem() || IsUnattended()) return;
  if (!cursor) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  } else if (QApplication::overrideCursor()) {
    QApplication::changeOverrideCursor(*cursor);
  } else {
    QApplication::setOverrideCursor(*cursor);
  }
}

}  // namespace

void SetCursor(CursorKind kind) {
  switch (kind) {
    case CursorKind::kCross: {
      const QCursor cross(Qt::CrossCursor);
      Show(&cross);
      break;
    }
    case CursorKind::kWatch: {
      const QCursor watch(Qt::WaitCursor);
      Show(&watch);
      break;
    }
    // Kinds without a case here end as the arrow and are recorded as such.
    default: Show(nullptr); kind = CursorKind::kArrow;
  }
  Current() = {kind, 0};
}

OSErr SetCursor(std::int16_t id) {
  const Result<Bytes> resource = GetResource('CURS', id);
  if (!resource) return kResourceNotFound;
  ByteReader in(*resource, std::endian::big);
  const std::int16_t down = in.I16(), across = in.I16();
  // The subspan(4) below needs the four bytes that this check ensures.
  if (in.Overran()) return kDamagedFile;
  const std::span<const std::uint8_t> file = std::span(*resource).subspan(4);
  if (StartWindowSystem() && !IsUnattended()) {
    const QImage image = RenderPicture(Picture{.file = {file.begin(), file.end()}}, QSize());
    if (image.isNull()) return kDamagedFile;
    // The resource has the vertical coordinate first, QCursor the horizontal: bytes 00 08 00 03
    // give the hot spot (3, 8).
    const QCursor cursor(QPixmap::fromImage(image), across, down);
    Show(&cursor);
  }
  // Reached only on success, so a failure leaves the former shape shown and recorded.
  Current() = {CursorKind::kResource, id};
  return kNoErr;
}

CursorShape CurrentCursor() { return Current(); }

}  // namespace platform
