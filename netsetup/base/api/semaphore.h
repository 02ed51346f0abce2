// A counting semaphore whose waiters are served in the order they came.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class COVSemaphore {
 public:
  COVSemaphore() = default;
  COVSemaphore(const COVSemaphore&) = delete;
  COVSemaphore& operator=(const COVSemaphore&) = delete;
  virtual ~COVSemaphore();

  // False for a semaphore made already, a maximum below 1 or a count below 0. The count may start above the maximum.
  virtual bool Create(std::int32_t maximum, std::int32_t initial);

  // 0: a token was taken; 1: the time passed; -1: not created, or a time-out below -1. -1 waits for ever, 0 not at
  // all. The milliseconds are those of the platform clock.
  virtual std::int32_t Wait(std::int32_t timeout);

  // 0, or -1 when the count is at its maximum: the token is then lost.
  virtual std::int32_t Post();

  virtual bool IsValid() const { return valid_; }
  virtual std::int32_t GetTokenCount() const { return count_; }

 private:
  bool MayTake(std::uint64_t ticket) const { return count_ > 0 && !queue_.empty() && queue_.front() == ticket; }
  void Leave(std::uint64_t ticket);

  bool valid_ = false;
  std::atomic<std::int32_t> count_ = 0;  // Read without the lock.
  std::int32_t maximum_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint64_t> queue_;  // Tickets of the waiters, first come first.
  std::uint64_t nextTicket_ = 0;
};
