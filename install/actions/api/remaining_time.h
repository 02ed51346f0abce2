// The remaining-time estimate of a run: from the free space of the target volume, checked by a timer, against
// the sizes of the items started so far.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/api/clock.h"

namespace install::actions {

class NCRemainingTime {
 public:
  // The free space is that of "/", unless a test gives another source of megabytes.
  explicit NCRemainingTime(std::uint64_t (*freeMegabytes)() = nullptr);
  ~NCRemainingTime();
  void initValue(std::uint64_t allCapacity, std::uint32_t allTime);
  void enableRemainingTime(bool on, std::uint64_t addCapacity);
  void setMinRemainingTime(std::uint32_t minutes);
  void decrementMinRemainingTime(std::uint32_t minutes);  // wraps modulo 2^32
  void checkHD();                                         // one tick of the timer
  // A tick at `now` that sees `freeMegabytes` free on the start-up volume.
  void checkHD(platform::Duration now, std::uint64_t freeMegabytes);

 private:
  struct Check;
  std::uint64_t (*freeMegabytes_)() = nullptr;
  std::uint64_t startHDSpace_ = 0, prevHDSpace_ = 0, curMaxCapacity_ = 0, allCapacity_ = 0;
  std::uint32_t minRemainingTime_ = 0, allTime_ = 0;
  platform::Duration startDate_{}, prevDate_{};
  double idlingTime_ = 0;
  bool enableUpdate_ = false;
  bool started_ = false;
  std::unique_ptr<Check> check_;  // the timer, while switched on
  std::uint64_t prevRemainingTime_ = 0;
  std::uint32_t noDecRemainingTimeCount_ = 0;
};

}  // namespace install::actions
