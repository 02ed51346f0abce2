/*
 * Sets the wait before a tool tip through the platform's style, and reads it back from the
 * application's style.
 */
#include "platform/ui/api/help_tags.h"

#include <QApplication>
#include <algorithm>

#include "platform/ui/platform_style.h"

namespace platform {

void HMSetTagDelay(std::int32_t milliseconds) {
  if (PlatformStyle* style = ThePlatformStyle()) style->tagDelay = std::max(milliseconds, 0);
}

std::int32_t HMGetTagDelay() {
  // A program without a QApplication has no widget style to ask.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
}

}  // namespace platform
