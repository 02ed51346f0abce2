// Notices between the programs of one user: a name and a dictionary, posted to every observer of that name in this
// user's running programs, this one included. They travel over sockets in the user's private runtime folder, so no
// other user's program ever hears one, and each end checks that the other is this user.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace platform {

// How many observers' programs took the notice; a notice that does not fit one packet (64 KB) reaches none.
int PostDistributedNotice(std::string_view name, const PropertyList& userInfo);

// Hears notices of `name` on the creating thread's run loop for as long as it lives. Destroy it on that thread.
class DistributedNoticeObserver {
 public:
  DistributedNoticeObserver(std::string name, std::function<void(const PropertyList& userInfo)> handler);
  ~DistributedNoticeObserver();
  DistributedNoticeObserver(const DistributedNoticeObserver&) = delete;
  DistributedNoticeObserver& operator=(const DistributedNoticeObserver&) = delete;
  bool IsListening() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
