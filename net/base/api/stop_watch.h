#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/api/clock.h"

// Measures laps in milliseconds, and spends them from a time-out.
class COVStopWatch {
 public:
  explicit COVStopWatch(std::int32_t timeout = 0) : remaining_(timeout) {}

  void SetTimeout(std::int32_t timeout) { remaining_ = timeout; }

  // These two do not read the clock: they tell how things stood at the last Stop().
  std::int32_t GetTimeout() const { return remaining_; }
  bool IsTimeout() const { return remaining_ <= 0; }

  void Start() { lapStart_ = platform::Now(); }
  void Stop();  // Ends a lap and begins the next.
  std::int32_t GetElapsedTime() const { return elapsed_; }

  // The clock that laps are measured by, in seconds: the suite's monotonic clock, not the time of day, so that
  // setting the system's clock neither spends nor gives back a time-out.
  static double getTime() { return std::chrono::duration<double>(platform::Now()).count(); }

 private:
  std::int32_t elapsed_ = 0;
  std::int32_t remaining_;
  std::optional<platform::Duration> lapStart_;
};
