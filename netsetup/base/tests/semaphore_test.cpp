#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/base/api/stop_watch.h"
#include "netsetup/base/api/semaphore.h"

namespace {

using namespace std::chrono_literals;

TEST(SemaphoreTest, CreationAndLimits) {
  COVSemaphore semaphore;
  EXPECT_EQ(semaphore.Wait(0), -1);  // never created
  EXPECT_FALSE(semaphore.Create(0, 0));
  EXPECT_FALSE(semaphore.Create(5, -1));
  EXPECT_FALSE(semaphore.IsValid());
  EXPECT_TRUE(semaphore.Create(1, 3));
  EXPECT_FALSE(semaphore.Create(1, 0));
  EXPECT_EQ(semaphore.GetTokenCount(), 3);
  EXPECT_EQ(semaphore.Post(), -1);  // above its maximum
  EXPECT_EQ(semaphore.Wait(-2), -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(semaphore.Wait(0), 0);
  EXPECT_EQ(semaphore.Wait(0), 1);
  EXPECT_EQ(semaphore.Post(), 0);
  EXPECT_EQ(semaphore.Post(), -1);
  EXPECT_EQ(semaphore.GetTokenCount(), 1);
}

TEST(SemaphoreTest, WaitersAreServedInTheirOrder) {
  COVSemaphore semaphore;
  ASSERT_TRUE(semaphore.Create(INT32_MAX, 0));
  std::vector<int> order;
  std::mutex guard;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      EXPECT_EQ(semaphore.Wait(-1), 0);
      const std::scoped_lock lock(guard);
      order.push_back(i);
    });
    std::this_thread::sleep_for(100ms);  // so that they queue in turn, even on a busy machine
  }
  for (int i = 0; i < 4; ++i) {
    semaphore.Post();
    std::this_thread::sleep_for(5ms);
  }
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(SemaphoreTest, TimedWaitsEndByTimeOrByAPost) {
  COVSemaphore semaphore;
  ASSERT_TRUE(semaphore.Create(1, 0));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(semaphore.Wait(100), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);

  std::thread poster([&] {
    std::this_thread::sleep_for(30ms);
    semaphore.Post();
  });
  EXPECT_EQ(semaphore.Wait(5000), 0);
  poster.join();

  // A waiter that gives up must not leave the one behind it asleep while a token waits.
  COVSemaphore queue;
  ASSERT_TRUE(queue.Create(10, 0));
  std::atomic<int> got = -5;
  std::thread first([&] { queue.Wait(50); });
  std::this_thread::sleep_for(10ms);
  std::thread second([&] { got = queue.Wait(3000); });
  first.join();
  queue.Post();
  second.join();
  EXPECT_EQ(got, 0);
}

TEST(StopWatchTest, SpendsItsTimeOut) {
  COVStopWatch watch(0);
  EXPECT_TRUE(watch.IsTimeout());
  watch.SetTimeout(1000);
  const double before = watch.getTime();
  watch.Start();
  std::this_thread::sleep_for(50ms);
  watch.Stop();
  const double lap = watch.getTime() - before;
  EXPECT_GE(watch.GetElapsedTime(), 45);
  EXPECT_GE(lap * 1000, watch.GetElapsedTime());
  // The same clock in the same unit; the reads around the watch may be a scheduler's turn apart on a loaded machine.
  EXPECT_LT(lap * 1000, watch.GetElapsedTime() + 1000);
  EXPECT_EQ(watch.GetTimeout(), 1000 - watch.GetElapsedTime());
  EXPECT_FALSE(watch.IsTimeout());
  watch.SetTimeout(10);
  std::this_thread::sleep_for(20ms);
  watch.Stop();
  EXPECT_EQ(watch.GetTimeout(), 0);
  EXPECT_TRUE(watch.IsTimeout());
}

}  // namespace
