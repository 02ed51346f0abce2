// A push button that has the keyboard's focus shows a ring inside its frame. The desktop's style draws a focused
// button and the default button with the same frame, so Tab onto a dialog's default button (or from it) changed
// nothing that a person could see. Only focus that the keyboard moved is marked, as the style marks it. The text of
// an item (a label's, a button's, a table cell's, a menu's or a pop-up's row) is drawn without direction controls, as
// plain_text.h says.
#include "platform/ui/platform_style.h"

#include "platform/ui/windows.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace platform {
namespace {

constexpr qreal kRingInset = 3.5;
constexpr qreal kRingRadius = 2;

// Once the application is whole: its style is chosen while it is made.
void InstallPlatformStyle() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { ThePlatformStyle(); }, Qt::QueuedConnection);
}

}  // namespace

int PlatformStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* data) const {
  if (hint == SH_ToolTip_WakeUpDelay && tagDelay) return *tagDelay;
  return QProxyStyle::styleHint(hint, option, widget, data);
}

void PlatformStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
      element == CE_ItemViewItem && item && HoldsDirectionControls(item->text)) {
    QStyleOptionViewItem plain(*item);
    plain.text = WithoutDirectionControls(item->text);
    QProxyStyle::drawControl(element, &plain, painter, widget);
    return;
  }
  // A menu's item, and so each row of a pop-up's list, which the style draws as a menu.
  if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      element == CE_MenuItem && item && HoldsDirectionControls(item->text)) {
    QStyleOptionMenuItem plain(*item);
    plain.text = WithoutDirectionControls(item->text);
    QProxyStyle::drawControl(element, &plain, painter, widget);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
  const State focused = State_HasFocus | State_KeyboardFocusChange;
  if (element != CE_PushButton || (option->state & focused) != focused) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1, Qt::DotLine));
  painter->setBrush(Qt::NoBrush);
  painter->drawRoundedRect(QRectF(option->rect).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset), kRingRadius,
                           kRingRadius);
  painter->restore();
}

void PlatformStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                                 const QString& text, QPalette::ColorRole role) const {
  QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, WithoutDirectionControls(text), role);
}

PlatformStyle* ThePlatformStyle() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  if (auto* style = dynamic_cast<PlatformStyle*>(QApplication::style())) return style;
  auto* style = new PlatformStyle(QApplication::style()->name());
  QApplication::setStyle(style);
  return style;
}

}  // namespace platform

namespace {
void InstallPlatformStyleAtStart() { platform::InstallPlatformStyle(); }
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallPlatformStyleAtStart)
