#include "platform/events/api/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "platform/events/api/notification_center.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ChildProcess, TellsHowTheChildEnded) {
  struct Case {
    std::vector<std::string> arguments;
    ExitStatus status;
  } cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, {true, 0}},
      {{"sh", "-c", "exit 3"}, {true, 3}},
      {{"/bin/sh", "-c", "kill -KILL $$"}, {false, SIGKILL}},
  };
  for (const auto& [arguments, expected] : cases) {
    auto child = ChildProcess::Start(arguments);
    ASSERT_TRUE(child) << arguments.back();
    EXPECT_EQ(child->Wait(10s), expected) << arguments.back();
    EXPECT_FALSE(child->Running());
  }
  EXPECT_EQ(ChildProcess::Start({"/no/such/program"}).error, kFileNotFound);
  EXPECT_EQ(ChildProcess::Start({"no-such-program-anywhere"}).error, kFileNotFound);
  EXPECT_EQ(ChildProcess::Start({}).error, kBadParameter);
  EXPECT_EQ(ChildProcess::Start({"/bin/echo", std::string("a\0b", 3)}).error, kBadParameter);
}

TEST(ChildProcess, PassesArgumentsToNoShell) {
  const fs::path planted = test::Home() / "planted";
  const std::string hostile = "$(touch " + planted.string() + "); `touch " + planted.string() + "`";
  const RunResult run = RunToEnd({"/bin/echo", hostile, "two words"}, 10s, true);
  ASSERT_EQ(run.error, kNoErr);
  EXPECT_EQ(run.output, hostile + " two words\n");
  EXPECT_FALSE(fs::exists(planted));

  ChildProcess::Options options;
  options.environment = {"OLVEX_CHILD_TEST=set", "HOME=/nowhere"};
  options.workingFolder = test::Home();
  const RunResult environment = RunToEnd({"/bin/sh", "-c", "echo $OLVEX_CHILD_TEST $HOME; pwd"}, 10s, true, options);
  EXPECT_EQ(environment.output, "set /nowhere\n" + test::Home().string() + "\n");
}

TEST(ChildProcess, WaitsOnThePlatformClock) {
  SetClockSpeed(100);
  auto child = ChildProcess::Start({"/bin/sleep", "30"});
  ASSERT_TRUE(child);
  const Duration start = Now();
  EXPECT_EQ(child->Wait(5s), std::nullopt);
  EXPECT_GE(Now() - start, 5s);
  EXPECT_TRUE(child->Running());
  child->Terminate();
  EXPECT_EQ(child->Wait(test::InRealTime()), (ExitStatus{false, SIGTERM}));

  const RunResult overlong = RunToEnd({"/bin/sleep", "60"}, 2s);
  EXPECT_EQ(overlong.status, std::nullopt);
  EXPECT_NE(overlong.error, kNoErr);
}

TEST(ChildProcess, IsEndedByOneThreadWhileAnotherWaits) {
  auto child = ChildProcess::Start({"/bin/sleep", "60"});
  ASSERT_TRUE(child);
  std::optional<ExitStatus> seen;
  std::thread waiter([&] { seen = child->Wait(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  child->Kill();
  waiter.join();
  EXPECT_EQ(seen, (ExitStatus{false, SIGKILL}));
}

TEST(ChildProcess, WatchesAnOpenedProgramToItsEnd) {
  std::vector<std::string> heard;
  std::int64_t launched = 0, ended = -1;
  const Observation onLaunch(kApplicationDidLaunchNotification, nullptr, [&](const Notification& n) {
    heard.push_back("launch " + *n.userInfo.Find<std::string>("NSApplicationPath"));
    launched = *n.userInfo.Find<std::int64_t>("NSApplicationProcessIdentifier");
  });
  const Observation onEnd(kApplicationDidTerminateNotification, nullptr, [&](const Notification& n) {
    heard.push_back("end " + *n.userInfo.Find<std::string>("NSApplicationPath"));
    ended = *n.userInfo.Find<std::int64_t>("NSApplicationProcessIdentifier");
  });
  const auto id = OpenApplicationWatched("/bin/sh", {"-c", "sleep 0.2; exit 4"});
  ASSERT_TRUE(id);
  ASSERT_TRUE(RunLoop::Current()->RunUntil([&] { return heard.size() == 2; }, 10s));
  EXPECT_EQ(heard, (std::vector<std::string>{"launch /bin/sh", "end /bin/sh"}));
  EXPECT_EQ(launched, *id);
  EXPECT_EQ(ended, *id);

  EXPECT_EQ(OpenApplicationWatched("/no/such.app").error, kFileNotFound);
  EXPECT_EQ(OpenDocumentWatched((test::Home() / "nothing.opens-this").string()).error, kApplicationNotFound);
}

}  // namespace
}  // namespace platform
