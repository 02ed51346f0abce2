/*
 * Starts real system programs as children and checks what the parent learns of them and can do to
 * them. Start gives a handle to wait on or signal, RunToEnd runs a child within a time limit and
 * can collect its output, and OpenApplicationWatched reports launch and end as notifications while
 * the run loop turns. One case speeds up the platform clock and has to set it back, since later
 * cases share the process.
 */
#include "platform/events/api/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/events/api/notification_center.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/fields.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ChildProcess, TellsHowTheChildEnded) {
  struct Case {
    std::vector<std::string> arguments;
    // The first field tells whether the child exited by itself; the second is then its exit code,
    // and otherwise the signal that ended it. So "exit 3" gives {true, 3} and the killed shell
    // {false, SIGKILL}.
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
  // A program that cannot be found is an error of Start itself, not an exit code to be read later.
  EXPECT_EQ(ChildProcess::Start({"/no/such/program"}).error, kFileNotFound);
  EXPECT_EQ(ChildProcess::Start({"no-such-program-anywhere"}).error, kFileNotFound);
  EXPECT_EQ(ChildProcess::Start({}).error, kBadParameter);
  // The explicit length keeps the zero byte in the string. A program's arguments end at their
  // first zero byte, so the child would get just "a"; Start refuses instead.
  EXPECT_EQ(ChildProcess::Start({"/bin/echo", std::string("a\0b", 3)}).error, kBadParameter);
}

TEST(ChildProcess, PassesArgumentsToNoShell) {
  const fs::path planted = test::Home() / "planted";
  // Both forms of command substitution: a shell that read this would create the planted file.
  const std::string hostile = "$(touch " + planted.string() + "); `touch " + planted.string() + "`";
  const RunResult run = RunToEnd({"/bin/echo", hostile, "two words"}, 10s, true);
  ASSERT_EQ(run.error, kNoErr);
  EXPECT_EQ(run.output, hostile + " two words\n");
  EXPECT_FALSE(fs::exists(planted));

  ChildProcess::Options options;
  options.environment = {"OLVEX_CHILD_TEST=set", "HOME=/nowhere"};
  options.workingFolder = test::Home();
  // The child's shell expands the variables, so the output shows the environment and folder it was
  // really given, with HOME replaced.
  const RunResult environment = RunToEnd({"/bin/sh", "-c", "echo $OLVEX_CHILD_TEST $HOME; pwd"}, 10s, true, options);
  EXPECT_EQ(environment.output, "set /nowhere\n" + test::Home().string() + "\n");
}

// What the process with a child's old id heard, or why the test could not get that far.
enum Heard { kNothing, kTerminate, kKill, kNoChild, kNotReaped, kNoPipe, kIdNotHandedOn };

// What becomes of a child's signals once something other than its ChildProcess has reaped it, and the kernel has given
// its id to a new process. That process starts with SIGTERM blocked, so that a SIGTERM sent to it waits where it can
// see it. Run as the first process of a namespace of processes of its own, where ids can be handed out on purpose.
int SignalsAfterAnOutsideReap() {
  auto child = ChildProcess::Start({"/bin/true"});
  if (!child) return kNoChild;
  const pid_t id = child->Id();
  // Reaps the child behind its ChildProcess, which frees the id while the object still holds it.
  if (waitpid(id, nullptr, 0) != id) return kNotReaped;
  // The kernel hands out the id after the one written here: for a child with id 2 this writes 1,
  // and the next fork gets 2. The temporary stream is closed, and so written out, before that
  // fork.
  std::ofstream("/proc/sys/kernel/ns_last_pid") << id - 1;
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  // Blocked before the fork because the new process inherits the mask. SIGKILL cannot be blocked
  // and shows as a death by signal instead.
  sigprocmask(SIG_BLOCK, &terminate, nullptr);
  int go[2];
  if (pipe(go) != 0) return kNoPipe;
  const pid_t stranger = fork();
  if (stranger == 0) {
    // Holds the new process here until both signals have had their chance to reach it.
    char byte = 0;
    (void)!read(go[0], &byte, 1);
    sigset_t pending;
    sigpending(&pending);
    _exit(sigismember(&pending, SIGTERM) ? kTerminate : kNothing);
  }
  // Covers a failed fork too. A process left waiting on the pipe ends with the namespace, once its
  // first process exits.
  if (stranger != id) return kIdNotHandedOn;
  child->Terminate();
  child->Kill();
  (void)!write(go[1], "!", 1);
  int status = 0;
  waitpid(stranger, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : kKill;
}

// The test program runs itself again for this, as a sanitizer's own thread would keep it from entering the namespace.
TEST(ChildProcess, SignalsNoProcessThatGotItsIdAfterSomethingElseReapedIt) {
  constexpr std::string_view kInside = "OLVEX_CHILD_TEST_OWN_PROCESSES";
  if (std::getenv(kInside.data())) _exit(SignalsAfterAnOutsideReap());
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  ChildProcess::Options options;
  options.environment = {std::string(kInside) + "=1"};
  // unshare makes a user namespace with this user mapped to root, and a process namespace whose
  // first process is the forked program. The link is read here because inside unshare it would
  // name unshare itself.
  const RunResult run = RunToEnd({"unshare", "-Urpf", fs::read_symlink("/proc/self/exe"),
                                  std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()},
                                 60s, true, options);
  ASSERT_TRUE(run.status && run.status->exited) << "no namespace of processes of its own";
  const int heard = run.status->code;
  ASSERT_LE(heard, kKill) << "the child's id was not handed on as planned: step " << heard;
  EXPECT_EQ(heard, kNothing) << (heard == kTerminate ? "Terminate" : "Kill") << " reached the process with the old id";
}

TEST(ChildProcess, WaitsOnThePlatformClock) {
  // The cases after this one in the same process start at the real pace.
  struct RealPace {
    // A destructor, so that the pace is restored even when an ASSERT leaves the case early.
    ~RealPace() { SetClockSpeed(1); }
  } const realPace;
  SetClockSpeed(100);
  auto child = ChildProcess::Start({"/bin/sleep", "30"});
  ASSERT_TRUE(child);
  const Duration start = Now();
  // At a hundredfold speed these 5 s pass in about 50 ms, while sleep keeps to the real clock and
  // is still running.
  EXPECT_EQ(child->Wait(5s), std::nullopt);
  EXPECT_GE(Now() - start, 5s);
  EXPECT_TRUE(child->Running());
  child->Terminate();
  // The child ends at the real pace, at which a limit in platform time would run out a hundred
  // times too soon.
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
  // Has to get through while the other thread is inside Wait; if Wait kept it out, the child would
  // sleep its full 60 s.
  child->Kill();
  waiter.join();
  EXPECT_EQ(seen, (ExitStatus{false, SIGKILL}));
}

TEST(ChildProcess, WatchesAnOpenedProgramToItsEnd) {
  std::vector<std::string> heard;
  // Different starting values, so that two ids never set cannot pass for the same one.
  std::int64_t launched = 0, ended = -1;
  // Both observers are in place before the program is opened, so its launch cannot be missed.
  const Observation onLaunch(kApplicationDidLaunchNotification, nullptr, [&](const Notification& n) {
    heard.push_back("launch " + ::test::FieldOf<std::string>(n.userInfo, "NSApplicationPath"));
    launched = ::test::FieldOf<std::int64_t>(n.userInfo, "NSApplicationProcessIdentifier");
  });
  const Observation onEnd(kApplicationDidTerminateNotification, nullptr, [&](const Notification& n) {
    heard.push_back("end " + ::test::FieldOf<std::string>(n.userInfo, "NSApplicationPath"));
    ended = ::test::FieldOf<std::int64_t>(n.userInfo, "NSApplicationProcessIdentifier");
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
