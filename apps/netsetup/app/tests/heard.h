// What an object posts, kept in order until a test takes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/waiting.h"

namespace netsetup_test {

struct Heard {
  std::string name;
  platform::PropertyList info;
};

// The result a completion carries, or -1000 when it carries none.
inline std::int64_t Result(const Heard& heard) {
  const std::int64_t* result = heard.info.Find<std::int64_t>("Result");
  return result != nullptr ? *result : -1000;
}

class Hearing {
 public:
  void Listen(const void* sender) {
    observation_ = platform::Observation("", sender, [this](const platform::Notification& n) {
      heard_.push_back({n.name, n.userInfo});
    });
  }
  void Stop() { observation_ = {}; }
  void Clear() { heard_.clear(); }
  // How many of that name are waiting to be taken.
  std::size_t Count(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(heard_.begin(), heard_.end(), [&](const Heard& heard) { return heard.name == name; }));
  }

  // The next notification of that name, running the main loop for it up to `limit` of real time; those before it are
  // dropped with it.
  std::optional<Heard> Next(const std::string& name, std::chrono::milliseconds limit = test::kPatience) {
    std::optional<Heard> found;
    test::RunUntil(
        [&] {
          for (auto it = heard_.begin(); it != heard_.end(); ++it) {
            if (it->name != name) continue;
            found = *it;
            heard_.erase(heard_.begin(), std::next(it));
            return true;
          }
          return false;
        },
        limit);
    return found;
  }

 private:
  platform::Observation observation_;
  std::vector<Heard> heard_;
};

}  // namespace netsetup_test
