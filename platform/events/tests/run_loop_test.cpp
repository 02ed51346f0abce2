/*
 * Runs real loops to check timers and posted tasks: on a sped-up clock, inside a GLib main loop
 * and between two threads. Callbacks change locals that the wait conditions read, and the long
 * time-outs only bound a case that fails.
 */
#include "platform/events/api/run_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Timer, FollowsThePlatformClockAndMayRemoveItself) {
  // The cases after this one in the same process start at the real pace.
  struct RealPace {
    // A destructor, since a failed ASSERT returns from the test early.
    ~RealPace() { SetClockSpeed(1); }
  } const realPace;
  SetClockSpeed(1000);
  const Duration start = Now();
  std::vector<Duration> firings;
  std::optional<Timer> timer;
  timer.emplace(20s, 1s, [&] {
    firings.push_back(Now() - start);
    if (firings.size() == 3) timer.reset();
  });
  int once = 0;
  const Timer immediate(0s, 0s, [&] { ++once; });

  ASSERT_TRUE(RunLoop::Current()->RunUntil([&] { return !timer; }, 10'000s));
  // Five more seconds would show a fourth firing if the timer had survived its own reset.
  RunLoop::Current()->RunFor(5s);
  ASSERT_EQ(firings.size(), 3u);
  EXPECT_GE(firings[0], 20s);
  // The first delay of 20s and two intervals of 1s.
  EXPECT_GE(firings[2], 22s);
  EXPECT_EQ(once, 1);
}

TEST(Timer, FiresInAHostsGLibLoopAndIsNotReentered) {
  GMainLoop* loop = g_main_loop_new(nullptr, false);
  int firings = 0;
  const Timer timer(1ms, 1ms, [&] {
    ++firings;
    // Runs the loop for ten intervals inside the callback; a reentered timer would count past 1.
    RunLoop::Current()->RunFor(10ms);
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_EQ(firings, 1);
}

TEST(RunLoop, RunsTasksOfOtherThreadsOnItsOwnInOrder) {
  const auto main = RunLoop::Current();
  std::shared_ptr<RunLoop> workers;
  std::vector<int> order;
  bool answered = false;
  std::thread worker([&] {
    workers = RunLoop::Current();
    // The first task waits for the second.
    main->Post([&] {
      order.push_back(1);
      main->RunUntil([&] { return order.size() == 2; }, 30s);
      // The worker set workers before it posted this task, so it can be read here.
      workers->Post(
          [&, mainThread = std::this_thread::get_id()] { answered = mainThread != std::this_thread::get_id(); });
    });
    main->Post([&] { order.push_back(2); });
    workers->RunUntil([&] { return answered; }, 30s);
  });
  main->RunUntil([&] { return !order.empty(); }, 30s);
  worker.join();
  EXPECT_EQ(order, (std::vector{1, 2}));
  EXPECT_TRUE(answered);
  workers->Post([] { ADD_FAILURE() << "ran after its thread ended"; });
  main->RunFor(1ms);
}

}  // namespace
}  // namespace platform
