/*
 * Runs the current test case again through the shell, in a new process of the same program
 * filtered to that case.
 */
#include "tests/support/api/alone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test {
namespace {

constexpr char kAlone[] = "OLVEX_TEST_ALONE";

// Quoted for the shell, which sees the case's name and the program's path whole.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // A quote ends the quoted text, follows escaped, then reopens it: a'b becomes 'a'\''b'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool RunsAlone() {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  // The child's command sets the variable, so the child never starts another.
  if (std::getenv(kAlone) || unit.test_to_run_count() == 1) return true;
  // Null outside a running case, so this must be called from within one.
  const testing::TestInfo& current = *unit.current_test_info();
  const std::string name = std::string(current.test_suite_name()) + "." + current.name();
  const std::string command = std::string(kAlone) + "=1 " + Quoted(std::filesystem::read_symlink("/proc/self/exe")) +
                              " " + Quoted("--gtest_filter=" + name);
  EXPECT_EQ(std::system(command.c_str()), 0) << name << " failed in a process of its own";
  return false;
}

}  // namespace test
