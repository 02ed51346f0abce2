#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr char kBreak[] = "OLVEX_TEST_BREAK_SET_UP";

class BreaksItsSetUp : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv(kBreak)) FAIL() << "the suite's set-up failed";
  }
};

TEST_F(BreaksItsSetUp, RunsWhereItsSetUpHeld) {}

// The test runner takes a case that lists itself as skipped for a skip, whatever the status: a suite whose set-up
// fails must end its run as failed before its cases are listed so.
TEST(Main, ASuiteWhoseSetUpFailsFailsItsRunAndSkipsNothing) {
  const std::string command = std::string(kBreak) + "=1 '" + std::filesystem::read_symlink("/proc/self/exe").string() +
                              "' --gtest_filter='BreaksItsSetUp.*' 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  std::array<char, 4096> block{};
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), child)) > 0;) output.append(block.data(), got);
  const int status = pclose(child);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find("the suite's set-up failed"), std::string::npos) << output;
  EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
