#include "netsetup/base/api/semaphore.h"

#include <algorithm>
#include <chrono>

#include "platform/core/api/clock.h"

COVSemaphore::~COVSemaphore() {
  valid_ = false;
  queue_.clear();
}

bool COVSemaphore::Create(std::int32_t maximum, std::int32_t initial) {
  if (valid_ || initial < 0 || maximum < 1) return false;
  count_ = initial;
  maximum_ = maximum;
  valid_ = true;
  return true;
}

void COVSemaphore::Leave(std::uint64_t ticket) {
  std::erase(queue_, ticket);
  // The next in the queue may take a token that the one who left could not.
  if (count_ > 0 && !queue_.empty()) changed_.notify_all();
}

std::int32_t COVSemaphore::Wait(std::int32_t timeout) {
  if (timeout < -1 || !valid_) return -1;
  std::unique_lock lock(mutex_);
  if (count_ > 0) {
    --count_;
    if (count_ > 0 && !queue_.empty()) changed_.notify_all();
    return 0;
  }
  if (timeout == 0) return 1;

  const std::uint64_t ticket = nextTicket_++;
  queue_.push_back(ticket);
  const auto mayTake = [&] { return MayTake(ticket); };
  if (timeout == -1) {
    changed_.wait(lock, mayTake);
  } else {
    const auto real = platform::RealDuration(std::chrono::milliseconds(timeout));
    if (!changed_.wait_for(lock, real, mayTake)) {
      Leave(ticket);
      return 1;
    }
  }
  --count_;
  Leave(ticket);
  return 0;
}

std::int32_t COVSemaphore::Post() {
  if (!valid_) return -1;
  const std::scoped_lock lock(mutex_);
  if (count_ >= maximum_) return -1;
  ++count_;
  changed_.notify_all();
  return 0;
}
