#include "interpreters/film/calibration_math.h"

#include <gtest/gtest.h>

#include <vector>

namespace film::calibration {
namespace {

TEST(CalibrationMath, ReducesLinesAndStaysWithinThem) {
  const std::vector<std::uint8_t> words = {1, 0, 2, 0, 3, 0, 0, 1};  // 1, 2, 3, 256
  EXPECT_EQ(Sum_16_data(words, 4), 262u);
  EXPECT_EQ(Sum_16_data_Odd(words, 4), 4u);     // positions 0 and 2
  EXPECT_EQ(Sum_16_data_Even(words, 4), 258u);  // positions 1 and 3
  EXPECT_EQ(Max_16_data(words, 4), 256u);
  EXPECT_EQ(Min_16_data(words, 0), 65535u);
  EXPECT_EQ(Min_8_data(words, 0), 255u);
  EXPECT_EQ(Max_8_data(words, 100), 3u);  // a count beyond the data reads no further
  EXPECT_EQ(Sum_8_data(words, 3), 3u);

  std::vector<std::uint16_t> acc(2, 65535);
  Sum_8_to_16(acc, words, 2);
  EXPECT_EQ(acc[0], 0);  // wraps
  std::vector<std::uint32_t> wide(4);
  Sum_16_to_32(wide, words, 4);
  Sum_16_to_32(wide, words, 4);
  std::vector<std::uint16_t> mean(4);
  Ave_32_to_16(mean, wide, 4, 2);
  EXPECT_EQ(mean, (std::vector<std::uint16_t>{1, 2, 3, 256}));
}

TEST(CalibrationMath, BlackShadingLeavesSpecksOutOfEachRow) {
  constexpr std::uint32_t kPixels = 60;
  std::vector<std::uint16_t> black(kPixels * 3, 1000);
  black[10 * 3] = 20000;
  Black_Shading_average(kPixels, black, 2);
  for (std::uint32_t j = 0; j < kPixels; ++j) EXPECT_EQ(black[j * 3], 1000) << j;

  // Mode 1 smooths even and odd pixels apart.
  std::vector<std::uint16_t> rows(kPixels * 3);
  for (std::uint32_t j = 0; j < kPixels; ++j) rows[j * 3 + 1] = j % 2 == 0 ? 500 : 900;
  Black_Shading_average(kPixels, rows, 1);
  EXPECT_EQ(rows[4 * 3 + 1], 500);
  EXPECT_EQ(rows[5 * 3 + 1], 900);

  // All too bright: the first pixel of the row has nothing to average, and the row stays at 0.
  std::vector<std::uint16_t> bright(kPixels * 3, 15000);
  Black_Shading_average(kPixels, bright, 2);
  EXPECT_EQ(bright[0], 0);
  EXPECT_EQ(bright[(kPixels - 1) * 3], 0);
}

}  // namespace
}  // namespace film::calibration
