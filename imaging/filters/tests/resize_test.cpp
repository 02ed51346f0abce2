/*
 * Checks the bundle's resizing and descreening exports against results worked out independently or
 * by hand. Zoom and Descreen each set up a filter, drive it through kit::Run and close it, and the
 * code they return is the one from the run. PlainResize computes the expected image pixel by pixel
 * without any bands, so a comparison shows both wrong sums and errors at band borders. Descreening
 * is checked by composition instead: it has to equal its own smoothing at unchanged size followed
 * by a cubic Zoom.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/filters/resize/axis.h"
#include "imaging/filters/tests/kit.h"

namespace {

using namespace imgflt;
using kit::Image;

std::int32_t Zoom(const Image& in, Image& out, std::uint8_t method, const kit::Bands& bands = kit::kWhole) {
  const tagIMAGE_SETTING setting = kit::Setting(in, out);
  // The setup is expected to return 0 even for settings that the filter refuses; the refusal
  // arrives as the result of the first band. No handle passes between the calls, so the bundle
  // itself holds the state until the close.
  EXPECT_EQ(KIT(IMGFLT_InitResize)(&setting, method, nullptr), 0);
  const std::int32_t result = kit::Run({KIT(IMGFLT_Resize_Zoom), KIT(IMGFLT_Resize_GetSendInLine)}, in, out, bands);
  KIT(IMGFLT_CloseResize)(nullptr);
  return result;
}

std::int32_t Descreen(const Image& in, Image& out, std::uint8_t mode, tagFILTER_SETTING filter,
                      const kit::Bands& bands = kit::kWhole, int resolution = 600) {
  const tagIMAGE_SETTING setting = kit::Setting(in, out);
  // Only the first of the two resolutions can be varied by a test; the second stays at 600.
  EXPECT_EQ(KIT(IMGFLT_InitMoire)(&setting, &filter, mode, resolution, 600, nullptr), 0);
  const std::int32_t result =
      kit::Run({KIT(IMGFLT_Moire_RemoveMoire), KIT(IMGFLT_Moire_GetSendInLine)}, in, out, bands);
  KIT(IMGFLT_CloseMoire)(nullptr);
  return result;
}

// Each method as one two-dimensional sum.
Image PlainResize(const Image& in, const Image& out, int method) {
  // A side of one pixel turns every method into nearest neighbour. This also keeps out.width - 1
  // and out.lines - 1 from being 0 in the cubic divisions below.
  if (std::min({in.width, in.lines, out.width, out.lines}) == 1) method = kNearest;
  const int bits = method == kBilinear && in.Bits() > 8 ? 8 : 10;
  // Steps are fixed-point and rounded down: from 21 to 15 columns, hstep is 21 * 1024 / 15 = 1433.
  // Nearest neighbour then takes column 5 from (7165 + 512) >> 10 = 7.
  const std::int64_t unit = 1 << bits, hstep = in.width * unit / out.width, vstep = in.lines * unit / out.lines;
  const Axis across(Method::kCubic, in.width, out.width, false), down(Method::kCubic, in.lines, out.lines, false);
  return kit::Painted(out, [&](int j, int k, int c) -> int {
    if (method == kNearest) return in.At((j * hstep + 512) >> 10, (k * vstep + 512) >> 10, c);
    if (method == kBilinear) {
      const std::int64_t x = j * hstep / unit, fx = j * hstep % unit, y = k * vstep / unit, fy = k * vstep % unit;
      const auto line = [&](int row) { return in.At(x, row, c) * (unit - fx) + in.At(x + 1, row, c) * fx; };
      // The weights add up to unit in each direction, so the sum carries a factor of unit squared,
      // which the shift by 2 * bits removes. Nothing is added for rounding, so the result is
      // rounded down.
      return (line(y) * (unit - fy) + line(y + 1) * fy) >> 2 * bits;
    }
    // Cubic maps the first and last pixels onto each other, unlike the steps above: from 21 to 15
    // columns, column 7 lies at 7 * 20 / 14 = 10 and column 14 at 20.
    const int x = j * (in.width - 1) / (out.width - 1), y = k * (in.lines - 1) / (out.lines - 1);
    const Taps h = across.At(j), v = down.At(k);
    // Each direction's weights add up to 128, so the products add up to 16384, or 1 << 14, and
    // 8192 is the half that rounds. Negative weights can push the sum out of range, hence the
    // clamp.
    std::int64_t sum = 8192;
    for (int i = 0; i < 16; ++i) sum += h.weights[i % 4] * v.weights[i / 4] * in.At(x - 1 + i % 4, y - 1 + i / 4, c);
    return std::clamp<std::int64_t>(sum >> 14, 0, in.Bits() > 8 ? 65535 : 255);
  });
}

class ResizeMethod : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Method, ResizeMethod, testing::Values(kNearest, kBilinear, kCubic, kCubicForMoire));

TEST_P(ResizeMethod, EqualsThePlainSumHoweverItIsBanded) {
  constexpr int kSizes[][4] = {{21, 100, 15, 75}, {5, 100, 11, 200}, {40, 97, 3, 9}, {3, 3, 20, 50},
                               {9, 30, 23, 30},   {9, 1, 4, 6},      {1, 9, 4, 1},   {2, 2, 8, 3},
                               {4, 900, 3, 899},  {4, 333, 4, 700}};
  for (const int bits : {1, 8, 12, 14, 16, 24, 36, 42, 48}) {
    if (bits == 1 && GetParam() != kNearest) continue;
    for (const auto& [inWidth, inLines, outWidth, outLines] : kSizes) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << inWidth << " x " << inLines);
      // The paddings differ so that input and output line lengths cannot stand in for each other.
      const Image in = kit::Speckled({inWidth, inLines, bits, 4}), blank(outWidth, outLines, bits, 2);
      const Image expected = PlainResize(in, blank, GetParam());
      // The last banding leaves a short final band where it can: 75 lines are taken as 73 and 2.
      // The max keeps the height positive for outputs of one or two lines.
      for (const kit::Bands& bands : {kit::kWhole, {1}, {7}, {1, 9, 2, 20, 3}, {std::max(outLines - 2, 1)}}) {
        Image out = blank;
        EXPECT_EQ(Zoom(in, out, GetParam(), bands), 0);
        EXPECT_TRUE(out == expected) << bands[0];
      }
    }
  }
}

TEST(Resize, CubicWeightsAreTheWorkedOnes) {
  const struct {
    int in, out, phase;
    std::array<std::int32_t, 4> weights;
  } kCases[] = {{200, 200, 0, {0, 128, 0, 0}},        {6400, 6401, 16, {-14, 113, 34, -5}},
                {6400, 6401, 32, {-13, 77, 77, -13}}, {500, 1000, 32, {-6, 70, 70, -6}},
                {1000, 500, 0, {32, 64, 32, 0}},      {1000, 500, 16, {17, 61, 44, 6}},
                {1000, 500, 32, {8, 54, 54, 12}},     {1000, 500, 48, {6, 44, 61, 17}},
                {1000, 500, 64, {0, 32, 64, 32}},     {900, 300, 0, {43, 42, 43, 0}}};
  // Searches for the first output position whose fraction, rounded to 64ths, is the wanted phase.
  // For 500 to 1000, position 1 gives (499 * 64 + 499) / 999 = 32. Rounding can reach 64, where
  // the weights are those of phase 0 moved on by one tap. A case whose phase never occurs would
  // not end.
  for (const auto& c : kCases) {
    int position = 0;
    while ((position * (c.in - 1) % (c.out - 1) * 64 + (c.out - 1) / 2) / (c.out - 1) != c.phase) ++position;
    EXPECT_EQ(Axis(Method::kCubic, c.in, c.out, false).At(position).weights, c.weights) << &c - kCases;
  }
}

TEST(Resize, NearestNeighbourTakesTheWorkedColumns) {
  // Columns 6 and 7 map to column 2, past the line, and take its last.
  for (const int bits : {1, 8}) {
    const Image in = kit::Painted({2, 2, bits}, [](int x, int, int) { return x; });
    Image out(8, 2, bits);
    ASSERT_EQ(Zoom(in, out, kNearest, {1}), 0);
    // The step is 2 * 1024 / 8 = 256, so column 1 gives (256 + 512) >> 10 = 0 and column 2 gives
    // (512 + 512) >> 10 = 1.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out.At(x, 1), x < 2 ? 0 : 1) << bits << " bits, column " << x;
  }
}

TEST(Resize, RefusesWhatItCannotDo) {
  // The empty image has no width but keeps 8 lines, because with no lines Run would return 0
  // without calling the filter.
  Image gray(8, 8, 8), bilevel(8, 8, 1), tall(8, 9000, 8), empty(0, 8, 8);
  EXPECT_EQ(Zoom(gray, gray, 5), kBadParameter);
  EXPECT_EQ(Zoom(bilevel, bilevel, kBilinear), kBadFormat);
  EXPECT_EQ(Zoom(gray, empty, kNearest), kBadSize);
  EXPECT_EQ(Zoom(gray, tall, kNearest, {5}), kBadSize);

  const tagIMAGE_SETTING setting = kit::Setting(gray, gray);
  KIT(IMGFLT_InitResize)(&setting, kCubic, nullptr);
  // The input claims 16 bytes a line where the setup was told 8. Its 4 lines still fit exactly
  // into gray's 64 bytes.
  tagIMAGE_INFO longLines{gray.bytes.data(), 8, 4, 16, 8}, out{tall.bytes.data(), 8, 4, 8, 8};
  EXPECT_EQ(KIT(IMGFLT_Resize_Zoom)(&longLines, &out), kBadParameter);
  KIT(IMGFLT_CloseResize)(nullptr);
}

TEST(Moire, FlattensAHalftone) {
  const Image screen = kit::Painted({80, 80, 24}, [](int x, int y, int) { return (x / 2 + y / 2) % 2 ? 230 : 30; });
  Image out(53, 53, 24);
  ASSERT_EQ(Descreen(screen, out, kSmoothing, {0, 25, 0}), 0);
  for (int y = 5; y < 48; ++y) {
    // The screen is half 230 and half 30, so its mean is 130. Five pixels along each edge are left
    // out of the check.
    for (int x = 5; x < 48; ++x) ASSERT_NEAR(out.At(x, y, 1), 130, 8) << x << ", " << y;
  }
}

TEST(Moire, IsSmoothingThenResizingHoweverItIsBanded) {
  for (const int bits : {8, 12, 14, 16, 24, 36, 42, 48}) {
    for (const std::uint8_t mode : {kSmoothing, kBilateral}) {
      for (const auto& [inLines, outLines] : {std::pair{60, 41}, {60, 130}, {60, 60}, {9, 20}, {3, 7}}) {
        for (const std::uint32_t size : {0, 8, 35}) {
          SCOPED_TRACE(testing::Message() << bits << " bits, size " << size << ", to " << outLines << " lines");
          const Image in = kit::Speckled({14, inLines, bits});
          Image smoothed(14, inLines, bits), expected(14, outLines, bits);
          ASSERT_EQ(Descreen(in, smoothed, mode, {10, size, 50}), 0);
          // Smoothing must change the image except with size 0 or only three lines. Without this
          // check, a filter that did nothing would pass the comparison below.
          EXPECT_EQ(smoothed == in, size == 0 || inLines == 3);
          ASSERT_EQ(Zoom(smoothed, expected, kCubic), 0);
          for (const kit::Bands& bands : kit::kBandings) {
            Image out(14, outLines, bits);
            EXPECT_EQ(Descreen(in, out, mode, {10, size, 50}, bands), 0);
            EXPECT_TRUE(out == expected);
          }
        }
      }
    }
  }
}

TEST(Moire, ReportsAFaultOfItsConstructionWithTheFirstBand) {
  Image gray(8, 8, 8), bilevel(8, 8, 1);
  EXPECT_EQ(Descreen(gray, gray, kSmoothing, {0, 8, 0}, kit::kWhole, 601), kBadSize);
  EXPECT_EQ(Descreen(gray, gray, kUnsharpMask, {0, 8, 0}), kBadParameter);
  EXPECT_EQ(Descreen(bilevel, bilevel, kSmoothing, {0, 8, 0}), kBadFormat);
}

}  // namespace
