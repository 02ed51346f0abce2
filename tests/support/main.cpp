#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/api/folders.h"

namespace {

// A failure outside any case (in a suite's or the whole run's set-up) ends the run at once, with the failure told.
// Left to go on, the run would list the suite's cases as skipped, and the test runner takes any skipped case for a
// skip, not a failure, whatever the status.
class FailureOutsideACaseEnds : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { inCase_ = true; }
  void OnTestEnd(const testing::TestInfo&) override { inCase_ = false; }
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.failed() || inCase_) return;
    std::fflush(stdout);
    std::_Exit(1);
  }

  bool inCase_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // No test touches the user's settings, screen or session bus. With no address of a bus at all, a program on a
  // test's own display would have the bus library start a session bus for that display, a daemon that nobody ends,
  // while the program goes on; a test that needs a bus starts its own and names it.
  const std::filesystem::path home = test::Home();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-session-bus").string()).c_str(), 1);

  testing::InitGoogleTest(&argc, argv);
  // After the printer, which tells the failure first.
  testing::UnitTest::GetInstance()->listeners().Append(new FailureOutsideACaseEnds);
  return RUN_ALL_TESTS();
}
