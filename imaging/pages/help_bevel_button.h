// A bevel button of the arrangement dialog, which gives it a help tag. It is found among the dialog's items by its
// reference; an item of another kind is not one.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/api/control.h"
#include "platform/ui/api/dialog.h"

namespace pages {

class CHelpBevelButton {
 public:
  // The item whose reference is `pane`, when it is a bevel button.
  static std::optional<CHelpBevelButton> Find(platform::Dialog& dialog, std::int32_t pane);

  platform::Control& Control() const { return *control_; }

 private:
  explicit CHelpBevelButton(platform::Control& control) : control_(&control) {}

  platform::Control* control_;
};

}  // namespace pages
