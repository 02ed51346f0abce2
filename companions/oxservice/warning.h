#pragma once

#include <string>

namespace oxd {

// Tells the person that the item will not be installed, and why; returns when they have read it. Unattended, the
// text goes to standard error and it returns at once.
void ShowWarning(const std::string& item, const std::string& reason);

}  // namespace oxd
