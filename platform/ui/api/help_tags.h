// Help tags are the short texts that show while the mouse rests over a control (Control::SetHelpTag).
#pragma once

#include <cstdint>

namespace platform {

// How long the mouse must rest before a tag shows, for the whole program; the desktop's own delay until it is set.
// Without a Qt application it does nothing.
void HMSetTagDelay(std::int32_t milliseconds);
// The delay in force, in milliseconds.
std::int32_t HMGetTagDelay();

}  // namespace platform
