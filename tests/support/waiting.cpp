#include "tests/support/api/waiting.h"

#include <algorithm>
#include <thread>

#include "platform/events/api/run_loop.h"

namespace test {
namespace {

using RealClock = std::chrono::steady_clock;

// How long one turn of the loop may wait before the real time is looked at again, in case the clock's speed changed
// meanwhile. The loop wakes at once for what it has to do.
constexpr std::chrono::milliseconds kTurn{50};

}  // namespace

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto loop = platform::RunLoop::Current();
  const auto end = RealClock::now() + limit;
  while (!done()) {
    const auto left = end - RealClock::now();
    if (left <= RealClock::duration::zero()) return done();
    loop->RunOnce(platform::ClockDuration(std::min<platform::Duration>(left, kTurn)));
  }
  return true;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = RealClock::now() + limit;
  while (!condition()) {
    if (RealClock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace test
