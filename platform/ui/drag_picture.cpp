/*
 * Shows a copied picture in a translucent, frameless window that its holder moves about the
 * screen; it takes neither input nor focus, so the mouse still reaches the windows beneath.
 */
#include "platform/ui/api/drag_picture.h"

#include <QPainter>
#include <QWidget>

#include "platform/ui/api/desktop.h"
#include "platform/ui/image_port.h"
#include "platform/ui/qt_types.h"

namespace platform {
namespace {

// Translucency needs a compositing desktop; without one the window is simply opaque, which is still a picture.
constexpr qreal kOpacity = 0.6;

class PictureWindow final : public QWidget {
 public:
  explicit PictureWindow(QImage image)
      : QWidget(nullptr,
                Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
        image_(std::move(image)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // An image of 200 by 100 pixels with a device pixel ratio of 2 gets a window of 100 by 50,
    // which the painting fills exactly.
    setFixedSize(image_.deviceIndependentSize().toSize());
    setWindowOpacity(kOpacity);
    setWindowTitle("Drag picture");
  }

 private:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QPoint(), image_); }

  QImage image_;
};

class QtDragPicture final : public DragPicture {
 public:
  explicit QtDragPicture(QImage image) : window_(std::move(image)) {}

  void MoveTo(Point topLeft) override { window_.move(ToQt(topLeft)); }
  void Show() override {
    window_.show();
    window_.raise();
  }
  void Hide() override { window_.hide(); }
  bool IsVisible() const override { return window_.isVisible(); }
  Rect Bounds() const override { return FromQt(window_.geometry()); }

 private:
  PictureWindow window_;
};

}  // namespace

std::unique_ptr<DragPicture> DragPicture::Create(const Port& picture) {
  // Comes first because Qt cannot build a widget without its application object.
  if (!StartWindowSystem()) return nullptr;
  const auto* offscreen = dynamic_cast<const ImagePort*>(&picture);
  // Null also answers a port of another kind, for which the cast gives null.
  if (!offscreen || offscreen->Image().isNull()) return nullptr;
  // A deep copy, so later drawing in the port leaves the picture unchanged.
  return std::make_unique<QtDragPicture>(offscreen->Image().copy());
}

}  // namespace platform
