/*
 * Checks the platform clock, waits that a signal, a user cancel or a stopped task may interrupt,
 * and the current resource file of each thread. The clock speed and the user cancel outlive the
 * call that sets them, so a test that changes them sets the speed back to 1 and clears the cancel
 * before it ends. Tasks report through their exit status, which the test reads after waiting for
 * their end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "platform/core/api/resources.h"
#include "platform/core/api/tasks.h"
#include "platform/core/api/user_cancel.h"
#include "platform/core/tests/helpers.h"
#include "tests/support/api/files.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Clock, AdvancesWhileItIsOnlyPolled) {
  const std::uint32_t start = TickCount();
  const auto realStart = std::chrono::steady_clock::now();
  // The body is empty on purpose: polling alone has to see time pass. The unsigned difference
  // stays right if the counter wraps. The first tick may be nearly over at the start, so four
  // ticks of 1/60 s promise only three whole ones, 50 ms.
  while (TickCount() - start < 4) {
  }
  EXPECT_GE(std::chrono::steady_clock::now() - realStart, 50ms);
}

TEST(Clock, RunsFastHereAndInChildren) {
  // At 65536 times real speed, 30 minutes last about 27 ms. The sleep and the semaphore wait below
  // together use up the hour of the deadline.
  SetClockSpeed(1 << 16);
  const Duration start = Now();
  const Deadline deadline(1h);
  EXPECT_TRUE(SleepFor(30min));
  EXPECT_FALSE(Semaphore(1, 0).Wait(30min));
  EXPECT_TRUE(deadline.Passed());
  EXPECT_FALSE(Deadline(kForever).Passed());
  EXPECT_EQ(RealMilliseconds(kForever), -1);

  SetClockSpeed(64);
  // Slowing the clock must not take back the hour that has already passed on it.
  EXPECT_GE(Now() - start, 1h);
  EXPECT_EQ(ClockDuration(1s), 64s);
  EXPECT_EQ(RealDuration(ClockDuration(1s)), 1s);
  EXPECT_EQ(ClockDuration(kForever), kForever);
  // A minute at speed 64 is 60000 / 64 = 937.5 real milliseconds, rounded up to 938.
  EXPECT_EQ(AskPeer("minute"), "938");
  SetClockSpeed(1);
}

TEST(Poll, WaitsOnThePlatformClockThroughSignalsUntilTheUserCancels) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  pollfd waiting{ends[0], POLLIN, 0};

  // Signals that come meanwhile do not start the wait afresh.
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  // Without a handler the first SIGUSR2 would end the process.
  sigaction(SIGUSR2, &quiet, nullptr);
  const pthread_t self = pthread_self();
  std::jthread interrupter([self](std::stop_token stop) {
    while (!stop.stop_requested()) {
      pthread_kill(self, SIGUSR2);
      std::this_thread::sleep_for(5ms);
    }
  });
  SetClockSpeed(100);
  const auto start = std::chrono::steady_clock::now();
  // Ten seconds at speed 100 are 100 ms of real time. With a signal about every 5 ms, a wait that
  // began afresh each time would not end while the signals last.
  EXPECT_EQ(Poll({&waiting, 1}, 10s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  SetClockSpeed(1);
  interrupter.request_stop();
  interrupter.join();

  ASSERT_EQ(write(ends[1], "x", 1), 1);
  EXPECT_EQ(Poll({&waiting, 1}, kForever), 1);
  EXPECT_TRUE(waiting.revents & POLLIN);

  // Ready or not, a cancel ends every wait until it is cleared.
  std::jthread canceller([] {
    std::this_thread::sleep_for(20ms);
    RequestUserCancel();
  });
  waiting.fd = ends[1];  // never readable
  EXPECT_EQ(Poll({&waiting, 1}, kForever), -1);
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_TRUE(UserCancelRequested());
  waiting.fd = ends[0];
  // The byte written above is still unread, so the pipe is ready, yet the pending cancel wins.
  // Once it is cleared, the same poll gives 1.
  EXPECT_EQ(Poll({&waiting, 1}, kForever), -1);
  ClearUserCancel();
  EXPECT_FALSE(UserCancelRequested());
  EXPECT_EQ(Poll({&waiting, 1}, 10ms), 1);
  close(ends[0]);
  close(ends[1]);
}

TEST(Semaphore, CountsUpToItsMaximum) {
  // Starts at 1 of at most 2: one signal fits, the next is refused, and two waits then empty it. A
  // negative timeout fails like one that has run out.
  Semaphore semaphore(2, 1);
  EXPECT_TRUE(semaphore.Signal());
  EXPECT_FALSE(semaphore.Signal());
  EXPECT_TRUE(semaphore.Wait(0s) && semaphore.Wait(0s));
  EXPECT_FALSE(semaphore.Wait(-1s));
}

TEST(Task, HasAnIdentityAStateAndAResult) {
  // Holds the task in its body, so that the short wait must time out and the task must still be
  // running.
  Semaphore go(1, 0);
  TaskId seen = 0;
  const Task task = Task::Start([&] {
    seen = CurrentTaskId();
    return go.Wait() ? 7 : 0;
  });
  EXPECT_FALSE(task.WaitForEnd(1ms));
  EXPECT_TRUE(task.IsRunning());
  go.Signal();
  EXPECT_TRUE(task.WaitForEnd());
  EXPECT_FALSE(task.IsRunning());
  EXPECT_EQ(task.ExitStatus(), 7);
  EXPECT_EQ(task.Id(), seen);
  EXPECT_NE(CurrentTaskId(), seen);

  const Task thrower = Task::Start([]() -> OSStatus { throw std::runtime_error("lost"); });
  thrower.WaitForEnd();
  EXPECT_EQ(thrower.ExitStatus(), kTaskAborted);
}

TEST(Task, StoppingEndsItsWaits) {
  Semaphore never(1, 0);
  int cutShort = 0;
  Task sleeper = Task::Start([&] { return cutShort += !SleepFor(1h) && StopRequested(); });
  sleeper.Stop();
  EXPECT_FALSE(sleeper);
  // The temporary Task is destroyed at the end of this statement, which must stop the wait and let
  // the body finish before the count is read. The first task has ended by then, so the plain int
  // is not shared by two running tasks.
  Task::Start([&] { return cutShort += !never.Wait(); });
  EXPECT_EQ(cutShort, 2);
}

TEST(Resources, EachThreadHasItsOwnCurrentFile) {
  const auto reader = [](std::uint8_t mark) {
    return Task::Start([mark] {
      const FSSpec spec = *FSSpecFromPosixPath(InHome(std::to_string(mark)));
      CreateResFile(spec, 'oStW', 'Pref');
      const ResFileRef file = *OpenResFile(spec, ::test::kFileMostBytes);
      OSStatus mistakes = WriteResource(file, {'MARK', 1, "", {mark}}) != kNoErr;
      for (int i = 0; i < 2000; ++i) {
        const ResFileGuard guard(file);
        // Each file holds its own mark under the same type and number, so a lookup that strayed
        // into another thread's file would give a different byte.
        mistakes += *GetResource('MARK', 1) != Bytes{mark};
      }
      CloseResFile(file);
      return mistakes;
    });
  };
  // The list builds all three tasks before the loop waits for the first, so they run side by side.
  for (const Task& task : {reader(1), reader(2), reader(3)}) {
    task.WaitForEnd();
    EXPECT_EQ(task.ExitStatus(), 0);
  }
}

// A thread that never chose a file looks resources up from the newest, whoever opened it. A guard on that thread
// must leave it so, and not tie it to the file that happened to be newest during the guard.
TEST(Resources, AGuardPutsBackAThreadThatHadChosenNoFile) {
  // Each file is opened on a task of its own, so that the follower does not choose a file by
  // opening one.
  const auto open = [](const std::string& name) {
    return Task::Start([name] {
      CreateResFile(InHome(name), 'oStW', 'Pref');
      return OSStatus{*OpenResFile(InHome(name), ::test::kFileMostBytes)};
    });
  };
  const auto opened = [](const Task& task) {
    task.WaitForEnd();
    return static_cast<ResFileRef>(task.ExitStatus());
  };
  const ResFileRef older = opened(open("older"));
  const Task follower = Task::Start([&] {
    OSStatus mistakes = CurResFile() != older;
    {
      const ResFileGuard guard(older);
      mistakes += CurResFile() != older;
    }
    const ResFileRef newer = opened(open("newer"));
    // Had the guard put back `older` as a choice, this would still give `older` and not the newest
    // file.
    mistakes += CurResFile() != newer;
    CloseResFile(newer);
    return mistakes;
  });
  follower.WaitForEnd();
  EXPECT_EQ(follower.ExitStatus(), 0);
  CloseResFile(older);
}

}  // namespace
}  // namespace platform
