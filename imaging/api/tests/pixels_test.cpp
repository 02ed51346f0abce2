/*
 * Checks row sizes, formats derived from a depth, the typed visit and band geometry against
 * literal figures. The first two tests walk tables of cases and print the failing one's input; the
 * others build one value and query it. No test shares state with another, so they run in any
 * order.
 */
#include "imaging/api/pixels.h"

#include <gtest/gtest.h>

#include <array>

namespace imaging {
namespace {

TEST(RowBytes, RoundsToBytesOrWords) {
  struct Case {
    std::int64_t width, bits;
    RowAlignment alignment;
    std::int64_t bytes;
  };
  // Three pixels of 48 bits are 18 bytes, which word alignment rounds up to 20. The last case
  // exceeds 32 bits both in its bit count and in its result.
  for (const Case& c : {Case{0, 24, RowAlignment::kByte, 0},
                        {1, 1, RowAlignment::kByte, 1},
                        {9, 1, RowAlignment::kByte, 2},
                        {9, 1, RowAlignment::kFourBytes, 4},
                        {33, 1, RowAlignment::kFourBytes, 8},
                        {5, 24, RowAlignment::kByte, 15},
                        {5, 24, RowAlignment::kFourBytes, 16},
                        {3, 48, RowAlignment::kFourBytes, 20},
                        {-3, 24, RowAlignment::kByte, 0},
                        {std::int64_t{1} << 31, 48, RowAlignment::kByte, std::int64_t{6} << 31}}) {
    EXPECT_EQ(RowBytes(c.width, c.bits, c.alignment), c.bytes) << c.width << " x " << c.bits;
  }
}

TEST(PixelFormat, ComesFromADepthAndMeasuresItsRows) {
  struct Case {
    int bitsPerPixel;
    PixelFormat format;
    std::uint64_t rowOf10;
  };
  // Samples of 12 and 14 bits take two bytes each, so ten colour pixels need 10 × 3 × 2 = 60
  // bytes, as at 16 bits.
  for (const Case& c : {Case{1, {.bits = 1, .channels = 1}, 2},
                        {8, {.bits = 8, .channels = 1}, 10},
                        {12, {.bits = 12, .channels = 1}, 20},
                        {24, {.bits = 8, .channels = 3}, 30},
                        {36, {.bits = 12, .channels = 3}, 60},
                        {42, {.bits = 14, .channels = 3}, 60},
                        {48, {.bits = 16, .channels = 3}, 60}}) {
    const PixelFormat format = PixelFormat::FromBitsPerPixel(c.bitsPerPixel);
    EXPECT_EQ(format, c.format) << c.bitsPerPixel;
    EXPECT_EQ(format.RowBytes(10), c.rowOf10) << c.bitsPerPixel;
    EXPECT_TRUE(format.Fits(10, c.rowOf10));
    EXPECT_FALSE(format.Fits(10, c.rowOf10 - 1));
  }
  for (const int unknown : {0, 2, 4, 9, 32, 64}) EXPECT_FALSE(PixelFormat::FromBitsPerPixel(unknown).Known());
  EXPECT_FALSE(PixelFormat::FromBitsPerPixel(8).Fits(0, 100));
  // The width times 48 bits would exceed 64 bits; `Fits` divides the bytes instead, 1000 / 6 = 166
  // pixels.
  EXPECT_FALSE(PixelFormat::FromBitsPerPixel(48).Fits(std::int64_t{1} << 62, 1000));  // no overflow
  // An unknown format has zero bytes per unit, so `Fits` must answer before it divides by that.
  EXPECT_FALSE(PixelFormat::FromBitsPerPixel(5).Fits(1, 1000));
}

TEST(PixelFormat, VisitsTheSampleTypeAndChannels) {
  std::size_t sampleBytes = 0;
  int channels = 0;
  const auto visit = [&]<class Sample, int kChannels>() {
    sampleBytes = sizeof(Sample);
    channels = kChannels;
  };
  PixelFormat::FromBitsPerPixel(36).Visit(visit);
  EXPECT_EQ(sampleBytes, 2u);
  EXPECT_EQ(channels, 3);
  PixelFormat::FromBitsPerPixel(8).Visit(visit);
  EXPECT_EQ(sampleBytes, 1u);
  EXPECT_EQ(channels, 1);
}

TEST(Band, FindsItsRowsAndTellsWhetherTheyHoldAFormat) {
  std::array<std::uint8_t, 40> bytes{};
  const Band band{.data = bytes.data(), .stride = 10, .rows = 4, .width = 3};
  EXPECT_EQ(band.Row(2), bytes.data() + 20);
  // The span covers the three pixels' 9 bytes and leaves out the stride's spare tenth.
  EXPECT_EQ(band.RowSpan(1, PixelFormat::FromBitsPerPixel(24)).size(), 9u);
  EXPECT_TRUE(band.Holds(PixelFormat::FromBitsPerPixel(24)));
  EXPECT_FALSE(band.Holds(PixelFormat::FromBitsPerPixel(48)));
  // An unknown format's row measures zero bytes and would fit any stride, so `Holds` has to ask
  // `Known` as well.
  EXPECT_FALSE(band.Holds(PixelFormat::FromBitsPerPixel(5)));
  // Zero width fits a zero stride and the default format is known; the null data alone makes this
  // false.
  EXPECT_FALSE(Band{}.Holds(PixelFormat{}));
}

}  // namespace
}  // namespace imaging
