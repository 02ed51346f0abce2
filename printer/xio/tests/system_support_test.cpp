#include "printer/xio/api/system_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace printer::xio {
namespace {

TEST(OSVersion, ReadsTheVersionTextByItsRule) {
  const std::pair<const char*, std::int32_t> kCases[] = {
      {"10.9", 100900},   {"10.4.11", 100411},  {"10.10", 101000},    {"10.10.5", 101005}, {"9.2.2", 100900},
      {"10.6.a", 100900}, {"10.4.", 100400},    {"10.4.11.", 100411}, {"10.123", 100900},  {"00.0", 100900},
      {"10.", 100900},    {"10.4.111", 100900}, {"10.4x", 100900},    {"11.2.3", 110203},  {"", 100900}};
  for (const auto& [text, number] : kCases) EXPECT_EQ(OSVersionFromProductVersion(text), number) << text;
}

TEST(OSVersion, FallsBackWithoutAVersionFile) {
  ASSERT_FALSE(std::filesystem::exists(kSystemVersionFile));
  EXPECT_EQ(OSVersion(), kFallbackOSVersion);
}

TEST(XTickCount, CountsSixtiethsFromASecondBeforeTheFirstCall) {
  // The count starts at the process's first call, so only the first run of this case sees that call; a repeated run
  // sees a count that has gone on since.
  static bool firstRun = true;
  const std::uint32_t first = XTickCount();
  if (std::exchange(firstRun, false)) {
    EXPECT_GE(first, 60u);
    EXPECT_LT(first, 120u);
  }
  EXPECT_GE(XTickCount(), first);
}

}  // namespace
}  // namespace printer::xio
