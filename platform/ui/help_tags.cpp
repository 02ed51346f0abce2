#include "platform/ui/api/help_tags.h"

#include <QApplication>
#include <QProxyStyle>
#include <algorithm>

namespace platform {
namespace {

// The program's style with one hint changed. It is built on a fresh copy of the style in use, so that the look stays
// and the old style can go when the application replaces it.
class TagDelayStyle final : public QProxyStyle {
 public:
  explicit TagDelayStyle(const QString& base) : QProxyStyle(base) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return delay;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }

  std::int32_t delay = 0;
};

}  // namespace

void HMSetTagDelay(std::int32_t milliseconds) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  auto* style = dynamic_cast<TagDelayStyle*>(QApplication::style());
  if (!style) {
    style = new TagDelayStyle(QApplication::style()->name());
    QApplication::setStyle(style);
  }
  style->delay = std::max(milliseconds, 0);
}

std::int32_t HMGetTagDelay() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
}

}  // namespace platform
