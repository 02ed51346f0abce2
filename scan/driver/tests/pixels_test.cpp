// The arithmetic that a scan of the simulator does not pin down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan/driver/error_handler.h"
#include "scan/driver/pixels/color_matrix.h"
#include "scan/driver/pixels/sharpness.h"
#include "scan/driver/protocol/line_span.h"

namespace PMDD {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

// The output starts out as 0x55, so a byte that ConvertLine leaves unwritten shows up in the
// comparison.
Bytes Converted(PixelFormat format, const Bytes& line, const LineLayout& layout) {
  Bytes out(format.RowBytes(layout.pixels), 0x55);
  ConvertLine(format, line, out, layout);
  return out;
}

TEST(Converters, SkipSwapInvertAndFill) {
  constexpr auto kSwap = ColorOrderType::kSwapRedAndBlue;
  // Skipping one pixel leaves only 10, 20, 30. It is swapped, then repeated, because the line ends
  // before the second pixel.
  EXPECT_THAT(Converted({8, 3}, {9, 9, 9, 10, 20, 30}, {.pixels = 2, .skip = 1, .order = kSwap}),
              ElementsAre(30, 20, 10, 30, 20, 10));
  EXPECT_THAT(Converted({16, 3}, {1, 2, 3, 4, 5, 6}, {.pixels = 1, .order = kSwap}), ElementsAre(5, 6, 3, 4, 1, 2));
  // Mirroring covers the two pixels received. The third is filled in afterwards with a copy of the
  // last one written.
  EXPECT_THAT(Converted({16, 1}, {1, 2, 3, 4}, {.pixels = 3, .mirror = true}), ElementsAre(3, 4, 1, 2, 1, 2));
  EXPECT_THAT(Converted({1, 1}, {0x01}, {.pixels = 11}), ElementsAre(0x01, 0xE0));
  // From bit 11 on, the nine bits are 111111010, inverted 000000101. The unused low bits of the
  // last byte stay zero.
  EXPECT_THAT(Converted({1, 1}, {0x00, 0x1F, 0xA0}, {.pixels = 9, .skip = 11, .invert = true}),
              ElementsAre(0x02, 0x80));
}

TEST(LineSpans, AreAlignedWhereverThereIsRoom) {
  EXPECT_EQ(PreScanParamProcess({5, 13}, 8, 100), (LineSpan{5, 16}));
  // Sixteen pixels from 5 would end at 21, past 18, so the start moves left to 2.
  EXPECT_EQ(PreScanParamProcess({5, 13}, 8, 18), (LineSpan{2, 16}));
  EXPECT_EQ(PreScanParamProcess({2, 13}, 8, 17), (LineSpan{0, 16}));
  // Sixteen pixels exceed the whole line, so the width drops to 8 and the start stays.
  EXPECT_EQ(PreScanParamProcess({2, 13}, 8, 15), (LineSpan{2, 8}));
}

TEST(ColorMatrices, KeepEachRowsSumWhenRounded) {
  constexpr double kThird = 1.0 / 3;
  // Plain rounding of the first row gives 10, 10, 11, one short of 32, and 10.45 is the entry that
  // takes the difference. The third row would give 33, so 5.6 goes down to 5.
  EXPECT_THAT(RoundCCT(32, {10.4 / 32, 10.45 / 32, 11.15 / 32, kThird, kThird, kThird, 20.7 / 32, 5.6 / 32, 5.7 / 32}),
              ElementsAre(10, 11, 11, 11, 10, 11, 21, 5, 6));
  EXPECT_THAT((std::array{IntToCPT(5), IntToCPT(-5), IntToCPT(128), IntToCPT(-128)}), ElementsAre(5, 0x85, 0x7F, 0xFF));
}

TEST(ColorMatrices, ClampAndFollowTheChannelOrder) {
  constexpr RoundedMatrix kMoreRedLessBlue = {64, 0, 0, 0, 32, 0, -32, 0, 32};
  Bytes pixels = {10, 20, 200, 50, 20, 30};
  // A factor of 32 stands for 1.0. With blue first, the first pixel has red 200 and blue 10: red
  // doubles to 400 and stops at 255, blue becomes 10 - 200 and stops at 0.
  ColorCorrect(pixels, kMoreRedLessBlue, ColorOrderType::kSwapRedAndBlue);
  EXPECT_THAT(pixels, ElementsAre(0, 20, 255, 20, 20, 60));
  Bytes deep = {0x00, 0x90, 1, 2, 0x01, 0x91};
  HifiColorCorrect(deep, kMoreRedLessBlue, ColorOrderType::kAsReceived);
  EXPECT_THAT(deep, ElementsAre(0xFF, 0xFF, 1, 2, 1, 1));
}

TEST(Sharpness, GrowsTowardsBothEndsOfTheLine) {
  const std::vector<double> table = MakeSharpnessTable(0, 2560, 300, 600, 54, 0.1f);
  EXPECT_NEAR(table[0], 2.7, 0.001);  // at half the optical resolution, half the strength
  EXPECT_GT(table[637], 0);
  EXPECT_EQ(table[638] + table[1913] + table[2552], 0);
  EXPECT_NEAR(table[2551], 2.7, 0.01);

  Bytes out(5);
  // Each sample moves away from its neighbours: 100 + 0.5 * (2 * 100 - 40 - 40) = 160. At the ends
  // the missing neighbour counts as equal to the sample.
  DoSharpness(Bytes{40, 40, 100, 40, 200}, out, std::vector(5, 0.5), 1);
  EXPECT_THAT(out, ElementsAre(40, 10, 160, 0, 255));
}

TEST(NetworkResults, BecomeErrorWordsAndEvents) {
  EXPECT_EQ(CErrorHandler::MapOldNetError(CErrorHandler::GetPMErrorCode(12)), kPMErrNetSessionFailed);
  EXPECT_EQ(CErrorHandler::MapOldNetError(146), kPMNoError);
  EXPECT_EQ(CErrorHandler::MapOldNetTrigger(146), kPMEventStartButton);
  EXPECT_EQ(CErrorHandler::MapOldNetTrigger(0), kPMEventNone);
  EXPECT_EQ(CErrorHandler::GetPMErrorCode(16), net::kClosed);
  EXPECT_EQ(CErrorHandler::GetPMErrorCode(17) + CErrorHandler::GetPMErrorCode(-1), 0u);
}

}  // namespace
}  // namespace PMDD
