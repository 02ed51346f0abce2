#include "net/base/api/stop_watch.h"

#include <algorithm>

void COVStopWatch::Stop() {
  if (!lapStart_) Start();

  // The fraction of a millisecond stays for the next lap, or a stream of quick laps would never spend the time-out.
  const auto lap = std::chrono::floor<std::chrono::milliseconds>(platform::Now() - *lapStart_);
  *lapStart_ += lap;
  elapsed_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(lap.count(), 0, INT32_MAX));
  remaining_ = remaining_ > elapsed_ ? remaining_ - elapsed_ : 0;
}
