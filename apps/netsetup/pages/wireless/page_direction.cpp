/*
 * Gives a page's view its reading direction and, for pages that start with a message, the column
 * below it.
 */
#include "apps/netsetup/pages/wireless/page_direction.h"

#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/window/base_view_controller.h"

namespace netsetup {

void LayInPageDirection(QWidget* view, const std::string& layout, std::string_view name) {
  const bool mirrored = IsRightToLeftLayout(layout.empty() ? LayoutName(name) : layout);
  // Left to right is set explicitly too, so the view does not inherit its parent's direction.
  view->setLayoutDirection(mirrored ? Qt::RightToLeft : Qt::LeftToRight);
}

QVBoxLayout* MessageColumn(OVBaseViewController& page, const std::string& layout, std::string_view name,
                           QLabel*& message) {
  QWidget* view = page.ContentView();
  LayInPageDirection(view, layout, name);
  auto* column = new QVBoxLayout(view);
  // The view owns the label and the column; callers delete neither.
  message = new QLabel(view);
  message->setWordWrap(true);
  column->addWidget(message);
  return column;
}

}  // namespace netsetup
