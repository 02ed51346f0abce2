// A receiver that records what reaches it, and waits, bounded, for a report.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "netsetup/framework/api/callback.h"
#include "platform/core/api/clock.h"

namespace framework_test {

class Recorder : public IOVEFWCallbackIF {
 public:
  void OnInitialize(_OVEFW_RESULT result) override { Note("Initialize " + std::to_string(result)); }
  void OnTerminate() override { Note("Terminate"); }
  void OnInternalError(_OVEFW_ERROR error) override { Note("InternalError " + std::to_string(error)); }

  std::vector<std::string> Events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }
  // True once `count` reports have come, within a bound that no healthy run reaches.
  bool WaitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }
  std::vector<std::string> Since(std::size_t from) const {
    const std::vector<std::string> all = Events();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
  // When the first report, from the `from`th on, that begins with `start` came, on the platform clock; a zero time if
  // none has. A wait measured between reports counts their sender's time and not the test thread's way to them.
  platform::Duration CameAt(const std::string& start, std::size_t from) const {
    const std::lock_guard lock(mutex_);
    for (std::size_t at = from; at < events_.size(); ++at) {
      if (events_[at].rfind(start, 0) == 0) return times_[at];
    }
    return {};
  }
  // The first report, from the `from`th on, that `matches` accepts; "" if none has come within `limit`.
  template <class Match>
  std::string WaitForMatch(std::size_t from, std::chrono::milliseconds limit, Match matches) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (std::size_t seen = from;; ++seen) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds(0) || !WaitFor(seen + 1, left)) return "";
      std::string line = Events()[seen];
      if (matches(line)) return line;
    }
  }

 protected:
  void Note(std::string event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    times_.push_back(platform::Now());
    arrived_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> events_;
  std::vector<platform::Duration> times_;  // when each of events_ came
};

}  // namespace framework_test
