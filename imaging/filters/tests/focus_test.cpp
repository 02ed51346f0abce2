/*
 * Checks the focus filter against slow definitions computed sample by sample, and against fixed
 * numbers. TryFocus creates the filter, lets an optional Tune adjust it, sends the image in the
 * given bands and closes it; Focused adds the check for success. The exported calls carry no
 * handle here and reach the filter created last, so that order matters. ForEachTap takes its
 * weights and margins from the filter's own headers, so the definitions test how the weights are
 * applied, while the tests with fixed numbers pin the values themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "imaging/filters/focus/unsharp_curves.h"
#include "imaging/filters/focus/weights.h"
#include "imaging/filters/tests/kit.h"

namespace {

using namespace imgflt;
using kit::Image;
using Tune = std::function<void()>;

// One channel at 8, 12, 14 and 16 bits, then three channels at the same depths.
constexpr int kFormats[] = {8, 12, 14, 16, 24, 36, 42, 48};

std::int32_t TryFocus(const Image& in, Image& out, std::uint8_t mode, tagFILTER_SETTING filter,
                      const kit::Bands& bands = kit::kWhole, const Tune& tune = {}) {
  const tagIMAGE_SETTING setting = kit::Setting(in, in);
  EXPECT_EQ(KIT(IMGFLT_InitFocus)(&setting, &filter, mode, nullptr), 0);
  // Tuning acts on the filter that now exists, so it has to come after the creation and before the
  // first band.
  if (tune) tune();
  const std::int32_t result =
      kit::Run({KIT(IMGFLT_Focus_FocusFilter), KIT(IMGFLT_Focus_GetSendInLine)}, in, out, bands);
  KIT(IMGFLT_CloseFocus)(nullptr);
  return result;
}

Image Focused(const Image& in, std::uint8_t mode, tagFILTER_SETTING filter, const kit::Bands& bands = kit::kWhole,
              const Tune& tune = {}) {
  Image out = in;
  EXPECT_EQ(TryFocus(in, out, mode, filter, bands, tune), 0);
  return out;
}

Tune Limit(std::uint32_t factor) {
  return [=] {
    // With both sizes at 0, every window lies beyond the last point and takes the final factor,
    // counted in ten-thousandths: 5000 limits to 0.5.
    const std::uint32_t points[] = {0, 0, 0, 0, 0, factor};
    KIT(IMGFLT_Focus_MakeLimitParam)(points, 1);
  };
}

// Calls `visit(sample, weight)` for every tap of the square window around a sample.
template <class Visit>
void ForEachTap(const Image& in, int size, int x, int y, int c, Visit visit) {
  const int margin = MarginLines(size);
  const std::uint16_t* const weights = WeightsFor(size).data();
  for (int dy = -margin; dy <= margin; ++dy) {
    for (int dx = -margin; dx <= margin; ++dx) {
      const int a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
      // Taps that belong to no group keep weight 0 but are still visited, because the bilateral
      // definition takes its variance over the whole square. The sums need 64 bits, since a 16-bit
      // sample times a 16-bit weight can already exceed an int.
      std::int64_t weight = 0;
      for (int k = 0; const auto [near, far] : kTapGroups) {
        // One group covers all mirrored positions, so (1, 2) also stands for (2, 1) and for every
        // combination of signs.
        if ((near == a && far == b) || (near == b && far == a)) weight = weights[k];
        ++k;
      }
      visit(std::int64_t{in.At(x + dx, y + dy, c)}, weight);
    }
  }
}

int PlainBlur(const Image& in, int size, int x, int y, int c) {
  std::int64_t sum = 0;
  ForEachTap(in, size, x, y, c, [&](std::int64_t sample, std::int64_t weight) { sum += sample * weight; });
  return sum >> 16;
}

class FocusWindow : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Size, FocusWindow, testing::Values(3, 8, 12, 15, 26, 40, 50));

TEST_P(FocusWindow, SmoothingEqualsTheTapByTapSumHoweverItIsBanded) {
  const int size = GetParam(), margin = MarginLines(size);
  for (const int bits : kFormats) {
    // The wide image spans several of the kernel's stretches.
    // 16 lines ask, at the widest window, for a band that the held lines more than cover.
    for (const auto& [width, lines] :
         {std::pair{19, 24}, {5, 16}, {1, 5}, {7, 4}, {bits == 24 || bits == 16 ? 1030 : 2, 4}}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " x " << lines);
      const Image in = kit::Speckled({width, lines, bits, 2});
      const Image expected = kit::Painted(in, [&](int x, int y, int c) {
        // A column with too few neighbours on both sides is copied. With a margin of 2 and a width
        // of 3 that is only column 1; columns 0 and 2 lack neighbours on one side and are still
        // smoothed.
        return x < margin && x >= width - margin ? in.At(x, y, c) : PlainBlur(in, size, x, y, c);
      });
      for (const kit::Bands& bands : kit::kBandings) {
        EXPECT_TRUE(Focused(in, kSmoothing, {0, std::uint32_t(size), 0}, bands) == expected);
      }
    }
  }
}

TEST_P(FocusWindow, UnsharpMaskEqualsItsDefinition) {
  const std::uint32_t size = GetParam();
  for (const int bits : kFormats) {
    SCOPED_TRACE(bits);
    const Image in = kit::Speckled({bits == 8 ? 3 : 20, 17, bits});
    // The threshold of 6 is in 8-bit levels, so at 16 bits it becomes 6 << 8 = 1536.
    const int clip = 6 << (in.Bits() - 8);
    const Image expected = kit::Painted(in, [&](int x, int y, int c) -> int {
      const int sample = in.At(x, y, c), blur = PlainBlur(in, size, x, y, c);
      // An amount of 200 doubles the difference: 10 gives 10 * 256 >> 7 = 20. From level 255 up
      // the factor is 255, and 10 gives 19.
      const int edge = std::abs(sample - blur) * (sample < 255 ? 256 : 255) >> 7;
      const int top = in.Bits() == 8 ? 255 : 65535;
      // Beyond the threshold only the excess sharpens: sample 100 over blur 90 has edge 20 and
      // becomes 100 + 14 = 114.
      if (edge > clip) return std::clamp(sample + (sample >= blur ? 1 : -1) * (edge - clip), 0, top);
      // Up to the threshold the sample is mixed with its blur, and the limit of 5000 keeps at
      // least half of the sample. Sample 100 over blur 98 has edge 4, a share of 2/3, and ends at
      // 99.
      const double share = std::max(0.5, double(edge) / clip);
      return sample * share + blur * (1 - share) + 0.5;
    });
    for (const kit::Bands& bands : kit::kBandings) {
      EXPECT_TRUE(Focused(in, kUnsharpMask, {200, size, 6}, bands, Limit(5000)) == expected);
    }
  }
}

class BilateralWindow : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Size, BilateralWindow, testing::Values(5, 14, 21, 22, 31, 41, 51, 52));

TEST_P(BilateralWindow, EqualsItsDefinition) {
  const std::uint32_t size = GetParam();
  const std::int64_t taps = std::pow(2 * MarginLines(size) + 1, 2);
  std::int64_t range[256];
  for (int d = 0; d < 256; ++d) range[d] = std::lround(100 / std::sqrt(2 * std::numbers::pi) * std::exp(-d * d / 2e4));
  // Pins the computed table to known numbers, so that a slip in the formula shows up here and not
  // as a mismatch of pixels.
  ASSERT_EQ(std::tuple(range[0], range[64], range[128], range[255]), std::tuple(40, 33, 18, 2));

  for (const int bits : kFormats) {
    SCOPED_TRACE(bits);
    const Image in = kit::Speckled({21, 14, bits});
    const int shift = in.Bits() - 8;
    // Variance grows with the square of the sample scale, hence two shifts in all. At 16 bits 900
    // becomes 230400 here and 58982400 in the comparison.
    const std::int64_t threshold = 900 << shift;  // Focus scales it by the depth once more.
    const Image expected = kit::Painted(in, [&](int x, int y, int c) -> int {
      bool edge = false;
      for (int channel = 0; channel < in.Channels(); ++channel) {
        std::int64_t sum = 0, squares = 0;
        ForEachTap(in, size, x, y, channel, [&](std::int64_t p, std::int64_t) { sum += p, squares += p * p; });
        // This is variance >= threshold with both sides multiplied by taps squared, which keeps it
        // in whole numbers. An edge in one channel makes the pixel an edge in all of them.
        edge |= taps * squares - sum * sum >= (threshold << shift) * taps * taps;
      }
      if (!edge) return PlainBlur(in, size, x, y, c);
      std::int64_t total = 0, weights = 0;
      ForEachTap(in, size, x, y, c, [&](std::int64_t p, std::int64_t weight) {
        // Differences are rounded to 8-bit steps before the lookup: at 16 bits 300 becomes 1. The
        // largest, 65535, would round to 256, past the end of the table, and so is held at 255.
        weight *= range[std::min<int>((std::abs(p - in.At(x, y, c)) + (1 << shift) / 2) >> shift, 255)];
        total += weight * p;
        weights += weight;
      });
      return total / weights;
    });
    for (const kit::Bands& bands : kit::kBandings) {
      EXPECT_TRUE(Focused(in, kBilateral, {10, size, std::uint32_t(threshold)}, bands) == expected);
    }
  }
}

// The unsharp row with amount 0 and limit 0 shows the bare blur: 124, 112 and 106. With amount 100
// each sample moves away from it by the full difference: 200 + 76 is clamped to 255, 100 - 12
// gives 88, and 100 - 6 gives 94.
TEST(Focus, OneBrightSampleGivesTheWorkedNumbers) {
  const struct {
    std::uint8_t mode;
    tagFILTER_SETTING filter;
    int bits, ground, spot;
    std::uint32_t limit;
    std::array<int, 3> centreSideCorner;
  } kCases[] = {
      {kSmoothing, {0, 8, 0}, 8, 0, 255, 0, {63, 31, 16}},
      {kSmoothing, {0, 3, 0}, 8, 0, 255, 0, {251, 0, 0}},
      {kSmoothing, {0, 4, 0}, 12, 0, 4095, 0, {3460, 152, 6}},
      {kUnsharpMask, {100, 8, 0}, 8, 100, 200, 10000, {255, 88, 94}},
      {kUnsharpMask, {100, 3, 0}, 8, 100, 200, 10000, {202, 100, 100}},
      {kUnsharpMask, {0, 8, 0}, 8, 100, 200, 0, {124, 112, 106}},
      {kBilateral, {40, 8, 0}, 8, 100, 162, 0, {162, 100, 100}},
  };
  for (const auto& c : kCases) {
    const Image in =
        kit::Painted({5, 5, c.bits}, [&](int x, int y, int) { return x == 2 && y == 2 ? c.spot : c.ground; });
    const Image out = Focused(in, c.mode, c.filter, kit::kWhole, Limit(c.limit));
    EXPECT_EQ((std::array{out.At(2, 2), out.At(2, 1), out.At(3, 3)}), c.centreSideCorner);
  }
}

// Each odd pixel has even direct neighbours and odd diagonal ones.
kit::Painter Checked(int centre, int side, int corner) {
  return [=](int x, int y, int) { return std::array{corner, side, centre}[x % 2 + y % 2]; };
}

// In the first row the window takes about a quarter of the centre, half from the sides and a
// quarter from the corners: 2.5 + 10 + 10, cut to 22. In the first unsharp row the repeated edge
// column brings the blur to 174, so 200 + 26 = 226; one column further it is 125, so 100 - 25 =
// 75.
TEST(Focus, NeighbourhoodsGiveTheWorkedNumbers) {
  const struct {
    std::uint8_t mode;
    tagFILTER_SETTING filter;
    int bits;
    kit::Painter paint;
    std::uint32_t limit;
    int x, y, expected;
  } kCases[] = {
      {kSmoothing, {0, 8, 0}, 8, Checked(10, 20, 40), 0, 3, 3, 22},
      {kSmoothing, {0, 4, 0}, 12, Checked(1000, 2000, 4000), 0, 3, 3, 1168},
      // The left edge counts the first column again.
      {kUnsharpMask, {100, 8, 0}, 8, [](int x, int, int) { return x == 0 ? 200 : 100; }, 10000, 0, 2, 226},
      {kUnsharpMask, {100, 8, 0}, 8, [](int x, int, int) { return x == 0 ? 200 : 100; }, 10000, 1, 2, 75},
      // A step that the range weights of level 40 do not reach across.
      {kBilateral, {40, 8, 0}, 8, [](int x, int, int) { return x < 3 ? 100 : 162; }, 0, 2, 2, 100},
      {kBilateral, {40, 8, 0}, 8, [](int x, int, int) { return x < 3 ? 100 : 162; }, 0, 3, 2, 162},
  };
  for (const auto& c : kCases) {
    const Image out = Focused(kit::Painted({7, 7, c.bits}, c.paint), c.mode, c.filter, kit::kWhole, Limit(c.limit));
    EXPECT_EQ(out.At(c.x, c.y), c.expected) << &c - kCases;
  }
}

// Table entries lie 257 levels apart, since 255 * 257 = 65535, and the result is cut down: level
// 300 gives 1000 + 300 * 10 / 257 = 1011.
TEST(Focus, DeepThresholdsFollowTheLevel) {
  ClipTable table;
  for (int i = 0; i < 256; ++i) table[i] = 1000 + 10 * i;
  for (const auto& [level, clip] :
       {std::pair{0u, 1000u}, {1, 1000}, {256, 1009}, {257, 1010}, {300, 1011}, {514, 1020}, {65535, 3550}}) {
    EXPECT_EQ(ClipLevel(table, level), clip) << level;
  }
}

TEST(Focus, GainFollowsTheRevisedRamp) {
  const struct {
    int bits, level, gain;
  } kCases[] = {{8, 20, 0},  {8, 21, 2},      {8, 40, 63},      {8, 100, 128},   {8, 180, 127}, {8, 205, 63},
                {8, 230, 0}, {16, 10280, 62}, {16, 46260, 127}, {16, 52685, 63}, {16, 59000, 0}};
  for (const auto [bits, level, gain] : kCases) {
    // The ground is placed on the side that keeps it within range, far enough from the spot for
    // the gain to show in the output.
    const int ground = level + (level < 128 ? 100 : -100) * (bits == 16 ? 50 : 1);
    const int spot = level;
    const Image in = kit::Painted({5, 5, bits}, [&](int x, int y, int) { return x == 2 && y == 2 ? spot : ground; });
    const Image out = Focused(in, kUnsharpMask, {100, 5, 0}, kit::kWhole, [] {
      // The gain rises from level 20 to 60, stays full up to 180 and falls to 0 at 230. Level 40
      // is halfway up and 205 halfway down, so both give 63 of 128. The deep levels are the same
      // points times 257, so 40 becomes 10280.
      const tagREVISE_PARMS revise{{{20, 60, 180, 230}}};
      KIT(IMGFLT_Focus_ReviseUSM)(&revise);
    });
    EXPECT_EQ(std::abs(out.At(2, 2) - level), std::abs(level - PlainBlur(in, 5, 2, 2, 0)) * gain >> 7) << level;
  }
}

// The threshold is divided by the slope of the tone curve relative to the 1.8 reference. At level
// 60 that reference has a slope of about 0.57, which turns 20 into about 35 for a linear curve.
// Threshold 0 still gives 1.
TEST(Focus, ClippingFollowsEachChannelsToneCurve) {
  std::array<std::uint8_t, 256> flat{}, reference, linear;
  std::iota(linear.begin(), linear.end(), 0);
  for (int i = 0; i < 256; ++i) reference[i] = std::lround(255 * std::pow(i / 255.0, 1.8));
  EXPECT_EQ(MakeClipTable(flat, 20)[77], 20u);
  EXPECT_EQ(MakeClipTable(linear, 0)[77], 1u);
  EXPECT_NEAR(MakeClipTable(reference, 20)[128], 21, 2);
  EXPECT_NEAR(MakeClipTable(linear, 20)[60], 20 / (1.8 * std::pow(60 / 255.0, 0.8)), 15);
  EXPECT_GT(MakeClipTable(linear, 20)[60], 2 * MakeClipTable(linear, 20)[240]);

  // Flat curves give the threshold itself, in the image's units; a refused call changes nothing.
  for (const int bits : {8, 24, 48}) {
    const Image in = kit::Speckled({9, 9, bits});
    const Image clipped = Focused(in, kUnsharpMask, {100, 9, 0}, kit::kWhole, [] {
      const std::uint8_t curves[3 * 256] = {};
      EXPECT_EQ(KIT(IMGFLT_Focus_MakeClippingTable)(curves, 20000, 10000, 10), 0);
      EXPECT_EQ(KIT(IMGFLT_Focus_MakeClippingTable)(curves, 1, 0, 10), kBadParameter);
    });
    EXPECT_TRUE(clipped == Focused(in, kUnsharpMask, {100, 9, 20})) << bits;
  }
}

// Size 20 lies halfway between 5000 and 10000 and gives 0.75. Below the first size the factor is
// 1, beyond the second it is the last number, and values over 10000 are capped. Two equal sizes
// must not lead to a division by zero.
TEST(Focus, LimitFactorInterpolatesBySize) {
  const LimitPoints points{10, 5000, 30, 10000, 2000};
  for (const auto& [size, factor] : {std::pair{5, 1.0}, {20, 0.75}, {30, 1.0}, {40, 0.2}}) {
    EXPECT_DOUBLE_EQ(LimitFactor(points, size), factor);
  }
  EXPECT_EQ(LimitFactor({10, 20000, 30, 0, 0}, 10), 1.0);
  EXPECT_EQ(LimitFactor({10, 0, 10, 0, 0}, 10), 1.0);
}

TEST(Focus, AnImageOfThreeLinesIsCopied) {
  const Image in = kit::Speckled({9, 3, 24});
  for (const kit::Bands& bands : kit::kBandings) {
    // The output starts out blank, so only a real copy can make it equal.
    Image out(9, 3, 24);
    EXPECT_EQ(TryFocus(in, out, kSmoothing, {0, 50, 0}, bands), 0);
    EXPECT_TRUE(out == in);
  }
}

TEST(Focus, RefusesBadParameters) {
  // Most rows sit next to a limit: amount 801 fails where 800 passes, and threshold 256 where 255
  // passes. 1 << 24 would wrap to 0 in 32 bits if it were shifted by the 8 extra bits before the
  // check.
  const struct {
    std::uint8_t mode;
    tagFILTER_SETTING filter;
    int bits, result;
  } kCases[] = {{kSmoothing, {0, 2, 0}, 8, 4},
                {kSmoothing, {0, 51, 0}, 8, 4},
                {kUnsharpMask, {0, 52, 0}, 8, 4},
                {kBilateral, {1, 53, 0}, 8, 4},
                {kBilateral, {0, 8, 0}, 8, 4},
                {kBilateral, {41, 8, 0}, 8, 4},
                {kUnsharpMask, {801, 8, 0}, 8, 4},
                {kUnsharpMask, {800, 8, 255}, 16, 0},
                {kUnsharpMask, {1, 8, 256}, 16, 4},
                {kUnsharpMask, {1, 8, 1 << 24}, 16, 4},
                {4, {1, 8, 0}, 8, 4},
                {kSmoothing, {0, 8, 0}, 1, 1},
                {kBilateral, {1, 8, 0}, 1, 2}};
  for (const auto& c : kCases) {
    Image image(16, 20, c.bits);
    EXPECT_EQ(TryFocus(image, image, c.mode, c.filter), c.result) << &c - kCases;
  }
}

TEST(Focus, HoldsSurplusLinesAndChecksItsBands) {
  Image image = kit::Painted({4, 100, 8}, [](int, int, int) { return 99; }), out = image;
  const tagIMAGE_SETTING setting = kit::Setting(image, image);
  const tagFILTER_SETTING filter{0, 8, 0};
  vFocus* focus = nullptr;
  ASSERT_EQ(KIT(IMGFLT_InitFocus)(&setting, &filter, kSmoothing, &focus), 0);
  // Folds both outcomes into one number: the lines delivered, or the negated result code.
  const auto call = [&](std::int64_t sent, std::int64_t wanted, std::uint32_t bytesPerLine = 4) {
    // A drain comes as the processing chain sends it: with no data and no layout.
    tagIMAGE_INFO from{sent ? image.bytes.data() : nullptr, sent ? 4 : 0, sent, sent ? bytesPerLine : 0, 8};
    tagIMAGE_INFO to{out.bytes.data(), 4, wanted, 4, 8};
    const std::int32_t result = focus->FocusFilter(&from, &to);
    return result != 0 ? -result : to.lines;
  };
  EXPECT_EQ(focus->GetSendInLine(10), 11);
  EXPECT_EQ(call(2, 10), -kBadSize);
  EXPECT_EQ(call(20, 10, 8), -kBadParameter);
  // With a margin of one line, 50 lines in make 49 out, so 39 stay held after these 10. The next
  // call takes 30 of them, and the 9 left are one short of 10, hence the request for a single line
  // further down.
  EXPECT_EQ(call(50, 10), 10);
  EXPECT_EQ(focus->GetSendInLine(39), 0);
  EXPECT_EQ(call(50, 30), 30);  // From the held lines: this band is not taken.
  EXPECT_EQ(focus->GetSendInLine(10), 1);
  EXPECT_EQ(call(50, 10), 10);
  // Cleared so that the check of the last line below proves that the drain wrote it. Fifty lines
  // are out by now, and the drain delivers the other 50.
  out.bytes.assign(out.bytes.size(), 0);
  EXPECT_EQ(call(0, 100), 50);
  EXPECT_NE(out.bytes[49 * 4], 0);  // At the output's stride.
  EXPECT_EQ(call(0, 100), 0);
  KIT(IMGFLT_CloseFocus)(focus);
}

// The windows of 3 and 20 need margins of 1 and 3 lines, so the answers 101 and 103 tell which
// filter replied. Closing with a null handle ends the filter created last and leaves the first one
// working through its own pointer.
TEST(FilterKit, DispatchReachesOnlyTheFilterCreatedLast) {
  EXPECT_EQ(KIT(IMGFLT_GetVersion)(), 1088);
  const tagIMAGE_SETTING setting{8, 1000, 8, 8, 1000, 8, 8};
  const tagFILTER_SETTING small{0, 3, 0}, large{0, 20, 0};
  vFocus* first = nullptr;
  KIT(IMGFLT_InitFocus)(&setting, &small, kSmoothing, &first);
  KIT(IMGFLT_InitFocus)(&setting, &large, kSmoothing, nullptr);
  EXPECT_EQ(KIT(IMGFLT_Focus_GetSendInLine)(100), 103);
  KIT(IMGFLT_CloseFocus)(nullptr);
  EXPECT_EQ(first->GetSendInLine(100), 101);
  KIT(IMGFLT_CloseFocus)(first);

  // With both filters closed, the exported calls must answer with a plain result and not reach for
  // a filter that is gone.
  EXPECT_EQ(KIT(IMGFLT_Focus_GetSendInLine)(100), 0);
  EXPECT_EQ(KIT(IMGFLT_Focus_FocusFilter)(nullptr, nullptr), 4);
  EXPECT_EQ(KIT(IMGFLT_Focus_ReviseUSM)(nullptr), 1);
  EXPECT_EQ(KIT(IMGFLT_Moire_RemoveMoire)(nullptr, nullptr), 4);
  EXPECT_EQ(KIT(IMGFLT_Resize_Zoom)(nullptr, nullptr), 4);
}

}  // namespace
