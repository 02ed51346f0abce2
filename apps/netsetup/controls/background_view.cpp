/*
 * Fills a view with a colour and a picture stretched over it, and gives a second view that accepts
 * the mouse and wheel events it gets, so that Qt does not pass them on to its parent.
 */
#include "apps/netsetup/controls/background_view.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <utility>

namespace netsetup {

OVBackgroundView::OVBackgroundView(QWidget* parent) : QWidget(parent) {}

void OVBackgroundView::SetColor(std::optional<QColor> color) {
  color_ = std::move(color);
  // Worked out anew at each change: were it still set with neither colour nor picture left,
  // paintEvent would return early and Qt would not clear the area for it.
  setAttribute(Qt::WA_OpaquePaintEvent, IsOpaque());
  update();
}

void OVBackgroundView::SetImage(QImage image) {
  image_ = std::move(image);
  setAttribute(Qt::WA_OpaquePaintEvent, IsOpaque());
  update();
}

void OVBackgroundView::paintEvent(QPaintEvent* event) {
  if (!IsOpaque() || !event->rect().intersects(rect())) return;
  QPainter painter(this);
  if (color_) painter.fillRect(rect(), *color_);
  if (!image_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image_);
  }
}

OVMovieView::OVMovieView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void OVMovieView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void OVMovieView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void OVMovieView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void OVMovieView::wheelEvent(QWheelEvent* event) { event->accept(); }
void OVMovieView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace netsetup
