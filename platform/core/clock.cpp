/*
 * Runs the platform's clock at a settable multiple of the steady clock, and converts durations
 * between the two. One mutex-guarded clock object serves every function here; its first speed
 * comes from the environment, where SetClockSpeed also writes a new one, so that programs started
 * later inherit it. kForever passes through the conversions unscaled.
 */
#include "platform/core/api/clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/posix.h"
#include "platform/core/waiting.h"

namespace platform {
namespace {

constexpr const char* kSpeedVariable = "OLVEX_CLOCK_SPEED";
constexpr double kSlowest = 1e-3;
constexpr double kFastest = 1e6;

Duration RealNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

// Rounded up, so that no wait comes out short.
Duration Scaled(Duration duration, double factor) {
  // Going through long double lets a product too large for Duration be seen and become kForever
  // instead of overflowing.
  const long double scaled = std::ceil(static_cast<long double>(duration.count()) * factor);
  return scaled < kForever.count() ? Duration(static_cast<Duration::rep>(scaled)) : kForever;
}

class ScaledClock {
 public:
  ScaledClock() {
    const std::string text = Environment(kSpeedVariable);
    double speed = 1;
    std::from_chars(text.data(), text.data() + text.size(), speed);
    SetSpeed(speed);
  }

  Duration Now() {
    const std::lock_guard lock(mutex_);
    return At(RealNow());
  }

  double Speed() {
    const std::lock_guard lock(mutex_);
    return speed_;
  }

  void SetSpeed(double speed) {
    const std::lock_guard lock(mutex_);
    const Duration real = RealNow();
    // The time so far is fixed at the old speed before the new one applies, so the clock never
    // jumps: 2 s at speed 10 make 20 s, and speed 1 goes on from there. A speed of 0, below it or
    // NaN counts as 1.
    start_ = At(real);
    realStart_ = real;
    speed_ = speed > 0 ? std::clamp(speed, kSlowest, kFastest) : 1;
  }

 private:
  Duration At(Duration real) const { return start_ + Scaled(real - realStart_, speed_); }

  std::mutex mutex_;
  double speed_ = 1;
  Duration start_{};  // When the speed last changed, by this clock and by the real one.
  Duration realStart_{};
};

ScaledClock& TheClock() { return Immortal<ScaledClock>(); }

}  // namespace

Duration Now() { return TheClock().Now(); }

std::uint32_t TickCount() {
  // By way of microseconds, so that the conversion cannot overflow on a clock that runs fast.
  const auto now = std::chrono::floor<std::chrono::microseconds>(Now());
  return static_cast<std::uint32_t>(std::chrono::floor<Ticks>(now).count());
}

bool SleepFor(Duration duration) {
  const std::stop_token stop = CurrentStopToken();
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  // The condition is never true and nobody notifies, so only the time or a stop request ends the
  // wait.
  WaitFor(never, lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

Duration RealDuration(Duration duration) {
  return duration == kForever ? kForever : Scaled(std::max(duration, Duration::zero()), 1 / TheClock().Speed());
}

Duration ClockDuration(Duration real) {
  return real == kForever ? kForever : Scaled(std::max(real, Duration::zero()), TheClock().Speed());
}

int RealMilliseconds(Duration duration) {
  if (duration == kForever) return -1;
  constexpr Duration kLongest = std::chrono::milliseconds(std::numeric_limits<int>::max());
  // Rounded up, so that a poll does not wake early: 25 ms at speed 10 are 2.5 real ms, and give 3.
  return static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(std::min(RealDuration(duration), kLongest)).count());
}

Duration Deadline::Remaining() const {
  if (timeout_ == kForever) return kForever;
  const Duration elapsed = Now() - start_;
  return elapsed < timeout_ ? timeout_ - elapsed : Duration::zero();
}

void SetClockSpeed(double factor) {
  TheClock().SetSpeed(factor);
  char text[32]{};
  // to_chars writes no terminator; the byte held back stays zero and ends the text for setenv.
  std::to_chars(text, text + sizeof text - 1, factor);
  setenv(kSpeedVariable, text, 1);
}

}  // namespace platform
