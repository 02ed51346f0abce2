// What every service view uses: the framework's texts, and the button list that a view sends the navigator in the
// wide layout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace servicekit {

// The framework bundle's text for the key; the key itself without one.
std::string LocalizedStringForKey(std::string_view key);

struct ButtonState {
  std::string_view buttonType;  // "Next", "Finish" or "Back"
  bool display;
  bool enable;
};

// "SetupServiceKitChangeButtonControlNotification" from `view` with the list.
void PostButtonControl(const void* view, const std::vector<ButtonState>& buttons);

}  // namespace servicekit
