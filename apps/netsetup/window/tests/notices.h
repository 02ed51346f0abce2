// The notifications that the window's and the pages' tests post and listen for: a counter of one name, a user
// information built from its entries, and a post from nobody in particular.
#pragma once

#include <initializer_list>
#include <utility>

#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"

namespace window_test {

// Counts one notification, and keeps the last one's user information, for as long as it lives.
struct Heard {
  explicit Heard(const char* name)
      : observation(name, nullptr, [this](const platform::Notification& n) {
          ++count;
          last = n.userInfo;
        }) {}
  int count = 0;
  platform::PropertyList last;
  platform::Observation observation;
};

inline platform::PropertyList Info(std::initializer_list<std::pair<const char*, platform::PropertyList>> entries) {
  platform::PropertyList info;
  for (const auto& [key, value] : entries) info.Set(key, value);
  return info;
}

inline void Post(const char* name, const platform::PropertyList& info = {}) {
  platform::NotificationCenter::Default().Post(name, nullptr, info);
}

}  // namespace window_test
