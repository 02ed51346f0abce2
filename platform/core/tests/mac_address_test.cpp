// The one rule for a device's MAC address: what it is read from, the form it is kept in, and which it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "platform/core/api/mac_address.h"

namespace platform {
namespace {

std::string Written(const std::array<std::uint8_t, 6>& bytes, const char* separator, bool upper) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", bytes[i]);
    if (i != 0) text += separator;
    text += pair;
  }
  return text;
}

// Over generated addresses in every accepted writing: the kept form is the upper-case digits of the bytes, and only a
// station's address is kept.
TEST(MacAddress, KeepsEveryWritingOfAnAddressInOneFormAndOnlyAStationsAddress) {
  std::mt19937 random(58);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::array<std::uint8_t, 6> bytes{};
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
    // Every few rounds the corner cases that random bytes seldom give.
    if (round % 50 == 0) bytes.fill(0);
    if (round % 50 == 1) bytes.fill(0xFF);
    const std::string kept = Written(bytes, "", true);
    const bool station = (bytes[0] & 0x01) == 0 && kept != "000000000000";
    for (const char* separator : {"", ":", "-"}) {
      for (const bool upper : {true, false}) {
        const std::string text = Written(bytes, separator, upper);
        ASSERT_EQ(MacDigits(text), kept) << text;
        ASSERT_EQ(IsStationMac(*MacDigits(text)), station) << text;
        ASSERT_EQ(StationMac(text), station ? std::optional(kept) : std::nullopt) << text;
      }
    }
  }
}

TEST(MacAddress, RefusesWhatIsNoAddressAndEveryAddressThatNamesNoSingleStation) {
  for (const char* text : {"", "0123456789A", "0123456789ABC", "00:1b:a9:01:02", "00:1B-A9:01:02:0F",
                           "00.1B.A9.01.02.0F", "00:1B:A9:01:02:0G", "00 1B A9 01 02 0F", "001BA901020 ",
                           "+01BA901020F", "00:1B:A9:01:02:0F:", "001B:A9:01:02:0F"}) {
    EXPECT_EQ(MacDigits(text), std::nullopt) << text;
    EXPECT_EQ(StationMac(text), std::nullopt) << text;
  }
  for (const char* text : {"000000000000", "FFFFFFFFFFFF", "ff:ff:ff:ff:ff:ff", "01005E000001", "01-00-5e-00-00-01",
                           "333300000001", "0180C2000000"}) {
    EXPECT_TRUE(MacDigits(text).has_value()) << text;
    EXPECT_EQ(StationMac(text), std::nullopt) << text;
  }
  // A locally administered address names one station.
  EXPECT_EQ(StationMac("02:00:00:00:00:01"), "020000000001");
  EXPECT_FALSE(IsStationMac("00000000000G"));
  EXPECT_FALSE(IsStationMac("001ba901020"));
}

}  // namespace
}  // namespace platform
