// The plug-in's two-button alert: Return or Enter answer 1, Escape 2.
#pragma once

#include <cstdint>
#include <string>

namespace tone {

// 1 or 2, the button that ended it; 0 when the plug-in has no such alert.
std::int16_t MyAlert(std::int16_t id, const std::string& name, const std::string& message);

// A text of 'STR#' 5009 with "%s" replaced by `argument`.
std::string FormatMessage(int index, const std::string& argument);

}  // namespace tone
