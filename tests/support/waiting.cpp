#include "tests/support/api/waiting.h"

#include <algorithm>
#include <thread>

#include "platform/events/api/run_loop.h"

namespace test {
namespace {

using RealClock = std::chrono::steady_clock;

// How long one turn of the loop may wait before `done` is asked again. The loop wakes at once for what is posted to
// it, but a condition may also turn on another thread with nothing posted, and the clock's speed may change.
constexpr std::chrono::milliseconds kTurn{5};

}  // namespace

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto loop = platform::RunLoop::Current();
  const auto end = RealClock::now() + limit;
  for (;;) {
    if (done()) return true;
    // Runs at least once, also with no time at all: what is due then still runs.
    const auto left = std::max<platform::Duration>(end - RealClock::now(), platform::Duration::zero());
    loop->RunOnce(platform::ClockDuration(std::min<platform::Duration>(left, kTurn)));
    if (RealClock::now() >= end) return done();
  }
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
