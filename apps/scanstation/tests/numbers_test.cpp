/*
 * Checks the helpers that turn numbers into text for the dialogs, read a number back from text and
 * look for special characters. Results arrive in caller-provided buffers as Pascal strings, a
 * length byte and up to 255 characters, and Out converts them for comparison. The cases share no
 * state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "apps/scanstation/dialogs/numbers.h"
#include "platform/core/api/pascal_string.h"

namespace {

std::string Out(const unsigned char* text) { return std::string(platform::PascalView(text)); }

TEST(Numbers, PutTheDecimalPointWhereTheCountSays) {
  struct Case {
    std::int32_t value, decimals;
    const char* text;
  };
  // Short numbers are padded with zeros and the sign stays in front: -5 with 3 decimals gives
  // "-0.005".
  for (const Case& c : {Case{1234, 2, "12.34"}, Case{5, 3, "0.005"}, Case{25, 2, "0.25"}, Case{7, 0, "7"},
                        Case{-5, 3, "-0.005"}, Case{-1234, 2, "-12.34"}, Case{-25, 2, "-0.25"}, Case{100, 2, "1.00"}}) {
    unsigned char out[256]{};
    LongToFloatString(c.value, out, c.decimals);
    EXPECT_EQ(Out(out), c.text) << c.value << " " << c.decimals;
  }
}

TEST(Numbers, NeverWriteMoreThan255Characters) {
  Str255 digits{};
  for (const std::size_t length : {1u, 100u, 250u, 255u}) {
    digits.Assign(std::string(length, '9'));
    for (const std::int32_t decimals : {1, 3, 200, 252, 253, 254, 255, 1000}) {
      unsigned char out[300];
      std::fill(std::begin(out), std::end(out), 0xEE);
      StringToFloatString(digits.data(), out, decimals);
      // The length byte and 255 characters fill out[0] to out[255], so out[256] is the first byte
      // that must keep its 0xEE.
      EXPECT_EQ(out[256], 0xEE) << length << " " << decimals;
      const std::string text = Out(out);
      // A result of 255 characters may have been cut, so the digits are counted only in shorter
      // ones, where none may be lost.
      if (text.size() < 255) {
        EXPECT_EQ(std::count(text.begin(), text.end(), '9'), length) << decimals;
      }
    }
  }
}

TEST(Numbers, FormatFloatsAndFixedPoint) {
  unsigned char out[256]{};
  FloatToString(3.14159f, out, 2);
  EXPECT_EQ(Out(out), "3.14");
  // Both 7 and -1 decimals come out with eight places.
  FloatToString(3.14159f, out, 7);
  EXPECT_EQ(Out(out), "3.14159012");
  FloatToString(2.5f, out, -1);
  EXPECT_EQ(Out(out), "2.50000000");
  // Fixed point has 16 fraction bits: 98304 / 65536 = 1.5.
  FixedToString(98304, out, 1);
  EXPECT_EQ(Out(out), "1.5");

  Str255 text("  12.5kg");
  double value = 0;
  StringToFloat(text.data(), &value);
  EXPECT_DOUBLE_EQ(value, 12.5);
  text.Assign("kg");
  // The variable still holds 12.5, so text without a number must store 0.
  StringToFloat(text.data(), &value);
  EXPECT_DOUBLE_EQ(value, 0);
}

TEST(Numbers, KnowTheSixSpecialCharacters) {
  for (const char* name : {"a;b", "a^b", "a!b", "a<b", "a/b", "a(b"})
    EXPECT_TRUE(IsContainMetaChar(Str255(name).data()));
  for (const char* name : {"a:b", "a)b", "plain"}) EXPECT_FALSE(IsContainMetaChar(Str255(name).data()));
}

}  // namespace
