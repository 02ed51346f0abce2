/*
 * Rejecting a sheet clicks its cancel button if that is visible and enabled.
 */
#include "platform/ui/api/sheet.h"

#include <QAbstractButton>

namespace platform {

void Sheet::reject() {
  if (cancel_ && cancel_->isVisibleTo(this) && cancel_->isEnabled()) cancel_->click();
}

}  // namespace platform
