#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/base/api/stop_watch.h"
#include "netsetup/base/api/semaphore.h"
#include "tests/support/api/waiting.h"

namespace {

using namespace std::chrono_literals;

// Whether the thread `id` of this process sleeps, as the kernel says.
bool Sleeps(pid_t id) {
  std::ifstream in("/proc/self/task/" + std::to_string(id) + "/stat");
  std::string line;
  std::getline(in, line);
  // The name in brackets may hold anything; the state follows the last bracket.
  const std::size_t name = line.rfind(") ");
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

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
  const auto done = [&](std::size_t count) {
    const std::scoped_lock lock(guard);
    return order.size() >= count;
  };
  std::array<std::atomic<pid_t>, 4> ids{};
  for (int i = 0; i < 4; ++i) {
    std::atomic<pid_t>& id = ids[static_cast<std::size_t>(i)];
    waiters.emplace_back([&semaphore, &guard, &order, &id, i] {
      id = gettid();
      EXPECT_EQ(semaphore.Wait(-1), 0);
      const std::scoped_lock lock(guard);
      order.push_back(i);
    });
    // The next comes only once this one waits in the semaphore, the one place where it can fall asleep, so that they
    // queue in turn, however late a busy machine starts each thread.
    EXPECT_TRUE(test::WaitFor([&] { return id != 0 && Sleeps(id); }));
  }
  // Each is let go once the one before has noted itself: the semaphore decides who takes a token, not who then
  // reaches the list first.
  for (std::size_t i = 0; i < 4; ++i) {
    semaphore.Post();
    EXPECT_TRUE(test::WaitFor([&] { return done(i + 1); }));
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
