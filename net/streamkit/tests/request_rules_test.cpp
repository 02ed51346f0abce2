#include <gtest/gtest.h>

#include "net/streamkit/send/request_rules.h"
#include "net/streamkit/stream/stream_api.h"

namespace {

TEST(RequestRules, ConvertError) {
  const struct {
    std::uint32_t result;
    int code;
  } cases[] = {{0, 0},
               {0x80000007, -52},
               {0x80001000, -53},
               {0x80002007, -53},
               {0x80003004, -53},
               {0x80004005, -53},
               {0x80004006, -54},
               {0x80000005, -101},
               {0x80003005, -101},
               {0x80000000, -101}};
  for (const auto& c : cases) EXPECT_EQ(net::convertError(static_cast<kvg::KVERR>(c.result)), c.code) << c.result;
}

// A whole decimal number, with one sign in front; a number past the 32 bits of the setting is the most it takes, or
// below its least the default, however many digits it has.
TEST(RequestRules, SettingNumbers) {
  const struct {
    const char* text;
    std::int32_t fallback, minimum;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"", 1, 0, std::nullopt},
      {"12a", 1, 0, std::nullopt},
      {"1.5", 1, 0, std::nullopt},
      {" 5", 1, 0, std::nullopt},
      {"0x10", 1, 0, std::nullopt},
      {"1e3", 1, 0, std::nullopt},
      {"+", 1, 0, std::nullopt},
      {"+-5", 1, 0, std::nullopt},
      {"++5", 1, 0, std::nullopt},
      {"-1", 1, 0, 1},  // A Retry of -1 would leave no try at all.
      {"0", 10000, 1, 10000},
      {"0", 20000, 0, 0},
      {"-0", 20000, 0, 0},
      {"+0", 20000, 0, 0},
      {"+20000", 1, 0, 20000},
      {"007", 1, 0, 7},
      {"2147483647", 1, 0, INT32_MAX},
      {"99999999999", 1, 0, INT32_MAX},
      {"99999999999999999999999", 1, 0, INT32_MAX},
      {"-99999999999999999999999", 20000, 0, 20000},
  };
  for (const auto& c : cases) EXPECT_EQ(net::SettingNumber(c.text, c.fallback, c.minimum), c.value) << c.text;
}

TEST(RequestRules, TimingSpreadsTheTimeOutOverTheTries) {
  EXPECT_EQ(net::Timing(3, 1000, 10000).portTimeout, 2500);
  EXPECT_EQ(net::Timing(3, 5000, 10000).portTimeout, 5000);
  // Out-of-range numbers neither divide by zero nor overflow.
  EXPECT_EQ(net::Timing(-1, 1000, 10000).portTimeout, 10000);
  EXPECT_EQ(net::Timing(INT32_MAX, INT32_MAX, INT32_MAX).portTimeout, INT32_MAX);
  // More resends than the library makes are sent as the most it makes, the time-out spread over those.
  EXPECT_EQ(net::Timing(1000, 10, 25600).retry, 255);
  EXPECT_EQ(net::Timing(1000, 10, 25600).portTimeout, 100);
  EXPECT_EQ(net::ReceiveWait(3, 1000, 10000), 10000);
  EXPECT_EQ(net::ReceiveWait(INT32_MAX, INT32_MAX, 0), (std::int64_t{INT32_MAX} + 1) * INT32_MAX);
}

}  // namespace
