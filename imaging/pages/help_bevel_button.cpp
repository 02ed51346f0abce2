/*
 * Scans a dialog's items for a reference and wraps the match in a handle that doesn't own the
 * control.
 */
#include "imaging/pages/help_bevel_button.h"

namespace pages {

std::optional<CHelpBevelButton> CHelpBevelButton::Find(platform::Dialog& dialog, std::int32_t pane) {
  for (std::int16_t item = 1; item <= dialog.ItemCount(); ++item) {
    platform::Control* control = dialog.Item(item);
    if (control && control->reference == pane) {
      // The first match settles the search: a later item with the same reference is not tried.
      if (control->Kind() != platform::ControlKind::kBevelButton) return std::nullopt;
      return CHelpBevelButton(*control);
    }
  }
  return std::nullopt;
}

}  // namespace pages
