/*
 * Wraps the platform clock in sleeps, waits and a tick count that starts from its first use.
 */
#include "interpreters/frame/api/timing.h"

#include "platform/core/api/clock.h"

namespace interpreter {

void Sleep(std::uint32_t milliseconds) { platform::SleepFor(std::chrono::milliseconds(milliseconds)); }

std::uint32_t TickCount2() {
  static const std::uint32_t base = platform::TickCount();
  return platform::TickCount() - base;
}

void Delay2(std::uint32_t ticks, std::uint32_t* out) {
  platform::Delay(ticks);
  // Read after the wait, so the wait is included.
  if (out) *out = TickCount2();
}

}  // namespace interpreter
