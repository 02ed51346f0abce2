#include "imaging/pages/arrange_dialog.h"

#include "platform/ui/api/desktop.h"

namespace pages {

std::int32_t RunArrangeDialog(const ArrangeArguments&) {
  // Nobody can arrange pages that nobody sees: unattended the dialog ends at once, as cancelled.
  if (platform::IsUnattended()) return kCancelled;
  return kCancelled;
}

}  // namespace pages
