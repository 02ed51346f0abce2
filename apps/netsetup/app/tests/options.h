// Start options as a test writes them: a flat list of text values by key.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/core/api/property_list.h"

namespace netsetup_test {

inline platform::PropertyList Options(std::initializer_list<std::pair<const char*, const char*>> entries) {
  platform::PropertyList list;
  for (const auto& [key, value] : entries) list.Set(key, platform::PropertyList(std::string(value)));
  return list;
}

}  // namespace netsetup_test
