/*
 * Pins the bands and filter settings to exact numbers, with tone tables that rise, fall or
 * saturate to reach the different branches.
 */
#include "scan/imageproc/api/usm_parameters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "scan/core/api/records.h"

namespace {

using testing::ElementsAre;

const auto kRising = GammaStruct::Identity().channel[0];

TEST(UsmParameters, TheScannersBandFollowsTheScreenGamma) {
  const tagREVISE_BASE_PARMS base{{}, {2, 20, 900, 1000}, 77};
  const std::uint8_t* lut = kRising.data();
  tagREVISE_PARMS out{};
  MakeReviseParmsForLUT(2, 1.0, 0, lut, lut, lut, &base, &out);
  // A gamma of 0 must leave `out` alone, so the levels checked next are still those of the call
  // before.
  MakeReviseParmsForLUT(2, 0.0, 0, lut, lut, lut, &base, &out);
  EXPECT_THAT(out.levels[2], ElementsAre(1, 5, 230, 255));
  EXPECT_EQ(out.gain, 77);
  // The root of 0.002 is 0.0447; times 255 plus 0.5 that is 11.9, cut to 11.
  MakeReviseParmsForLUT(2, 2.0, 0, lut, lut, lut, &base, &out);
  EXPECT_THAT(out.levels[0], ElementsAre(11, 36, 242, 255));
}

TEST(UsmParameters, TheBuiltInBandGoesThroughTheToneTables) {
  auto falling = kRising, bright = kRising;
  std::ranges::reverse(falling);
  for (std::uint8_t& level : bright) level = std::min(255, level * 6);
  const auto band = [](std::int16_t kind, const auto& lut) {
    tagREVISE_PARMS out{};
    MakeRevisePamrs(&out, 0, kind, 1.0, 0, lut.data(), lut.data(), lut.data());
    return std::to_array(out.levels[1]);
  };
  EXPECT_THAT(band(1, kRising), ElementsAre(22, 40, 230, 255));
  // The falling table maps x to 255 - x, so 190, 130, 73, 40 become 65, 125, 182, 215.
  EXPECT_THAT(band(0, falling), ElementsAre(65, 125, 182, 215));
  EXPECT_THAT(band(3, falling), ElementsAre(1, 5, 215, 233));
  // A rising table leaves both edges in the wrong order; they are opened and the base band
  // remains.
  EXPECT_THAT(band(0, kRising), ElementsAre(1, 5, 230, 255));
  // The table lifts 40 to 240, above the base's 230, so the upper edge gives way to 255.
  EXPECT_THAT(band(2, bright), ElementsAre(132, 240, 255, 255));
}

TEST(UsmParameters, DefaultsByResolutionKindAndLevel) {
  const auto setting = [](std::uint32_t resolution, std::int16_t kind, std::int16_t tableSet, std::int32_t level) {
    tagFILTER_SETTING out{};
    EXPECT_TRUE(SetUSMParms(&out, resolution, kind, tableSet, level));
    return std::array{out.amount, out.filterSize, out.threshold};
  };
  EXPECT_THAT(setting(1200, 2, 1, 1), ElementsAre(250, 8, 3));
  // 100 is past the row that ends at 99, so the amount is 137 * 0.7 = 95.9, cut to 95.
  EXPECT_THAT(setting(100, 2, 1, 0), ElementsAre(95, 8, 3));
  EXPECT_THAT(setting(5000, 1, 1, 2), ElementsAre(471, 30, 3));
  EXPECT_THAT(setting(2399, 0, 1, 1), ElementsAre(232, 16, 5));
  EXPECT_THAT(setting(2499, 0, 0, 1), ElementsAre(112, 29, 5));
  EXPECT_THAT(setting(800, 1, 0, 1), ElementsAre(140, 13, 3));
}

}  // namespace
