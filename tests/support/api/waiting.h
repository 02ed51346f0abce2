// Waits of the tests themselves, bounded in real time.
//
// The platform clock runs fast in tests, so a bound on that clock shrinks with it: "ten seconds" at a hundred times
// is a tenth of a real second, which a loaded machine under a sanitizer can miss. A wait that only has to be long
// enough for something to happen uses these instead; each returns as soon as its condition holds. A bound that the
// test proves (no answer within the device's time-out, say) stays on the platform clock.
#pragma once

#include <chrono>
#include <functional>

#include "platform/core/api/clock.h"

namespace test {

// Long enough in real time that only a fault makes a wait run out.
inline constexpr std::chrono::seconds kPatience{30};

// Runs the calling thread's run loop, at least once, until `done` holds; false when `limit` of real time passed
// first, however fast the clock runs meanwhile.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

// Asks `condition` every 10 ms, without running a loop, for what another thread or process brings about; false when
// `limit` of real time passed first.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);

// The clock's time that `real` takes at its present speed: for a time-out that a test hands to the code under test
// and that only has to be long enough.
inline platform::Duration InRealTime(std::chrono::milliseconds real = kPatience) {
  return platform::ClockDuration(real);
}

}  // namespace test
