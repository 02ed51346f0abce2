/*
 * Estimates how many minutes an install still needs from how fast free disk space falls, and posts
 * the figure as a notification. While enabled, a two-second timer passes the clock and the free
 * megabytes to checkHD, which compares them with a baseline and the last sample. initValue comes
 * before enableRemainingTime(true, ...), since it zeroes the baseline and the capacity that
 * enabling sets up. Samples that cannot be judged only move the last one on.
 */
#include "install/actions/api/remaining_time.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "install/actions/api/util.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"

namespace install::actions {
namespace {

constexpr auto kCheckInterval = std::chrono::seconds(2);
constexpr std::uint64_t kMostMinutes = 30;
constexpr std::uint32_t kMostSpecifiedMinutes = 60;
constexpr std::uint32_t kSettlingChecks = 2;

std::uint64_t FreeMegabytes() { return CFileUtil::GetHDSpace(nullptr) >> 20; }

double Seconds(platform::Duration duration) { return std::chrono::duration<double>(duration).count(); }

}  // namespace

struct NCRemainingTime::Check {
  std::unique_ptr<platform::Timer> timer;
};

NCRemainingTime::NCRemainingTime(std::uint64_t (*freeMegabytes)())
    : freeMegabytes_(freeMegabytes ? freeMegabytes : FreeMegabytes) {
  initValue(0, 0);
}

NCRemainingTime::~NCRemainingTime() = default;

void NCRemainingTime::initValue(std::uint64_t allCapacity, std::uint32_t allTime) {
  startHDSpace_ = prevHDSpace_ = curMaxCapacity_ = 0;
  allCapacity_ = allCapacity;
  minRemainingTime_ = allTime;
  allTime_ = allTime;
  idlingTime_ = 0;
  enableUpdate_ = false;
  prevRemainingTime_ = 0;
  noDecRemainingTimeCount_ = 0;
}

void NCRemainingTime::enableRemainingTime(bool on, std::uint64_t addCapacity) {
  if (!on) {
    check_.reset();
    return;
  }
  if (!started_) {
    startHDSpace_ = prevHDSpace_ = freeMegabytes_();
    startDate_ = prevDate_ = platform::Now();
    started_ = true;
    check_ = std::make_unique<Check>();
    check_->timer = std::make_unique<platform::Timer>(kCheckInterval, kCheckInterval, [this] { checkHD(); });
  } else {
    // Counts everything announced so far as fully used, whatever it really took. With 1000 MB
    // announced and 9100 free the baseline becomes 10100; the new capacity is added only
    // afterwards, so none of it counts as used.
    startHDSpace_ = freeMegabytes_() + curMaxCapacity_;
  }
  curMaxCapacity_ += addCapacity;
}

void NCRemainingTime::setMinRemainingTime(std::uint32_t minutes) { minRemainingTime_ = minutes; }

void NCRemainingTime::decrementMinRemainingTime(std::uint32_t minutes) { minRemainingTime_ -= minutes; }

void NCRemainingTime::checkHD() { checkHD(platform::Now(), freeMegabytes_()); }

void NCRemainingTime::checkHD(platform::Duration now, std::uint64_t free) {
  // Time without any change in free space is idle and is later taken off the elapsed time, so a
  // pause does not make the rate look slower.
  if (free == prevHDSpace_) {
    idlingTime_ += Seconds(now - prevDate_);
    prevDate_ = now;
    return;
  }
  const double elapsed = Seconds(now - startDate_);
  const std::uint64_t used = free > startHDSpace_ ? 0 : startHDSpace_ - free;
  // Space above the baseline, or more used than was announced, says nothing about the rate, and a
  // use of 0 would divide by zero below.
  if (free > startHDSpace_ || used > curMaxCapacity_ || used == 0) {
    prevHDSpace_ = free;
    prevDate_ = now;
    return;
  }
  const double active = elapsed - idlingTime_;
  // With 1000 MB in all and 100 used in 60 active seconds: 1000 * 60 / 100 - 60 = 540 seconds, or
  // 9 minutes.
  const double minutes = (static_cast<double>(allCapacity_) * active / static_cast<double>(used) - active) / 60.0;
  // More used than the whole run needs gives a negative figure, which wraps to a huge one.
  std::uint64_t estimate = 0;
  if (minutes >= 0) {
    estimate = minutes >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(minutes);
  } else {
    estimate = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::max(minutes, -9.2e18)));
  }
  // Nothing is posted until three estimates in a row have not risen. The first positive one counts
  // as a rise from 0, so 9, 8, 7, 6 settles on the last, which goes on to be posted.
  if (!enableUpdate_) {
    if (estimate <= prevRemainingTime_) {
      if (++noDecRemainingTimeCount_ > kSettlingChecks) enableUpdate_ = true;
    } else {
      noDecRemainingTimeCount_ = 0;
    }
    if (!enableUpdate_) {
      prevRemainingTime_ = estimate;
      prevHDSpace_ = free;
      prevDate_ = now;
      return;
    }
  }
  estimate = std::clamp<std::uint64_t>(estimate, 1, kMostMinutes);
  // An estimate that at least doubles is held back once, yet becomes the next one's yardstick:
  // after 5, a 10 is not posted, but an 11 after it is.
  if (free < prevHDSpace_ && estimate < prevRemainingTime_ * 2) {
    std::uint64_t specified = std::max<std::uint64_t>(estimate, minRemainingTime_);
    specified = std::min<std::uint64_t>(specified, kMostSpecifiedMinutes);
    platform::PropertyList info;
    info.Set("NotifiULongRemainingTime", platform::PropertyList(static_cast<std::int64_t>(estimate)));
    info.Set("NotifiULongRemainingSpecifiedTime", platform::PropertyList(static_cast<std::int64_t>(specified)));
    platform::NotificationCenter::Default().Post("NotifiSetRemainingTime", this, info);
  }
  prevRemainingTime_ = estimate;
  prevHDSpace_ = free;
  prevDate_ = now;
}

}  // namespace install::actions
