// Waiting on the platform's clock.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "platform/core/api/clock.h"

namespace platform {

// That of the calling Task; in any other thread, one that is never triggered.
std::stop_token CurrentStopToken();

// The last result of `done`, when it holds, the time is up or `stop` is triggered.
template <class Predicate>
bool WaitFor(std::condition_variable_any& change, std::unique_lock<std::mutex>& lock, std::stop_token stop,
             Duration timeout, Predicate done) {
  // Longer waits would overflow when they are added to the time of day.
  constexpr Duration kLongestWait = kForever / 2;
  const Duration real = RealDuration(timeout);
  return real > kLongestWait ? change.wait(lock, stop, done) : change.wait_for(lock, stop, real, done);
}

}  // namespace platform
