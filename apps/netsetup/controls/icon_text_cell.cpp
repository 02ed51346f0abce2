#include "apps/netsetup/controls/icon_text_cell.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace netsetup {

OVIconTextCell::OVIconTextCell(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

QSize OVIconTextCell::sizeHint() const {
  QStyleOptionButton option;
  option.initFrom(this);
  const QSize icon = this->icon().isNull() ? QSize() : iconSize();
  const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
  const QSize content(icon.width() + (icon.isEmpty() || text.isEmpty() ? 0 : 4) + text.width(),
                      std::max(icon.height(), text.height()));
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

void OVIconTextCell::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.features = QStyleOptionButton::Flat;
  option.icon = icon();
  option.iconSize = iconSize();
  // Drawn as it stands: never as markup, and an "&" is not taken for the mark of a shortcut.
  option.text = text().replace(QLatin1Char('&'), QLatin1String("&&"));
  option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_HasFocus);
  painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

// Inside the cell a press draws it anew and brings it into view; nothing is tracked to the release, so no click comes
// of it.
void OVIconTextCell::mousePressEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) return QAbstractButton::mousePressEvent(event);
  update();
  for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(above)) {
      area->ensureWidgetVisible(this, 0, 0);
      break;
    }
  }
  event->accept();
}

void OVIconTextCell::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void OVIconTextCell::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

bool OVIconTextCell::hitButton(const QPoint&) const { return false; }

// An "&" in the text gives the button a shortcut of its own; the cell answers no key either.
bool OVIconTextCell::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) return true;
  return QAbstractButton::event(event);
}

}  // namespace netsetup
