// The clock behind every wait and time-out of the suite. It is monotonic, and tests can make it run fast.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

using Duration = std::chrono::nanoseconds;
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 60>>;

// A time-out that never comes.
inline constexpr Duration kForever = Duration::max();

constexpr Duration FromTicks(std::int64_t ticks) { return std::chrono::ceil<Duration>(Ticks(ticks)); }

// Time since the machine started, as long as the clock has not been sped up.
Duration Now();

// Now() in sixtieths of a second. It wraps, so compare differences.
std::uint32_t TickCount();

// False when the wait was cut short, because the calling Task has been asked to stop.
bool SleepFor(Duration duration);
inline bool Delay(std::uint32_t ticks) { return SleepFor(FromTicks(ticks)); }

// How long `duration` of this clock really takes: for timers, sockets and condition variables.
Duration RealDuration(Duration duration);

// The same for poll() and its like: rounded up, and -1 for kForever.
int RealMilliseconds(Duration duration);

// The other way round: how much of this clock passes in `real` time, rounded up; kForever stays so.
Duration ClockDuration(Duration real);

class Deadline {
 public:
  explicit Deadline(Duration timeout) : timeout_(timeout) {}

  // Never negative; kForever stays so.
  Duration Remaining() const;
  bool Passed() const { return Remaining() == Duration::zero(); }

 private:
  Duration start_ = Now();
  Duration timeout_;
};

// Makes the clock run `factor` times as fast as real time, without a jump, in this process and in those that it starts
// from now on. Call it while no other thread reads the environment. OLVEX_CLOCK_SPEED=factor does the same for a whole
// command.
void SetClockSpeed(double factor);

}  // namespace platform
