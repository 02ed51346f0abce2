#include "platform/events/api/single_copy.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/alone.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr OSType kSignature = 'sct1';

// Whether a second process could claim the copy while this one holds what it holds.
bool AnotherProcessClaims() {
  const pid_t child = fork();
  if (child == 0) _exit(ClaimSingleCopy(kSignature) ? 1 : 0);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(SingleCopy, TheSecondCopyIsRefusedAndRaisesTheFirst) {
  // A process listens for events under one signature for good, and is listed while it runs.
  if (!test::RunsAlone()) return;
  ASSERT_EQ(ListenForEvents(kSignature), kNoErr);
  std::optional<SingleCopy> first = ClaimSingleCopy(kSignature);
  ASSERT_TRUE(first);
  EXPECT_FALSE(AnotherProcessClaims());

  ASSERT_TRUE(RunLoop::Current()->RunUntil(IsAppleEventWaiting, 10s));
  int reopened = 0;
  InstallAppleEventHandler(kCoreEventClass, kReopenApplicationEvent, [&](const AppleEvent&, AppleEvent&) {
    ++reopened;
    return kNoErr;
  });
  EXPECT_EQ(ProcessAppleEvent(), kNoErr);
  EXPECT_EQ(reopened, 1);

  first.reset();
  EXPECT_TRUE(AnotherProcessClaims());
  EXPECT_TRUE(ClaimSingleCopy('sct2'));
}

}  // namespace
}  // namespace platform
