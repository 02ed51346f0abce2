/*
 * Tests matching with the installed OW and Sim profiles, comparing pixels with values worked out
 * from the gamma formulas. Small tolerances allow for rounding in the transforms. The last test
 * checks which error Create() gives for a bad file and for an absent one.
 */
#include "platform/color/api/color.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "tests/support/api/folders.h"

namespace platform {
namespace {

std::string Installed(const std::string& name) { return SystemPath("/Library/ColorSync/Profiles/" + name); }

std::unique_ptr<ColorWorld> World(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(Installed(name));
  return *ColorWorld::Create(paths);
}

// Undoes the 1.8 gamma, then applies the upper part of the sRGB curve, which does not hold near
// black. Level 100 of 255 becomes about 0.468, or 119 of 255.
double Gamma18ToSrgb(double level) { return 1.055 * std::pow(std::pow(level, 1.8), 1 / 2.4) - 0.055; }

TEST(ColorWorld, MatchesEveryPixelFormatInPlace) {
  const auto rgb = World({"OW-RGB18", "OW-sRGB"});
  const auto gray = World({"OW-GRAY18", "OW-GRAY22"});
  const double color = Gamma18ToSrgb(100 / 255.0), shade = std::pow(100 / 255.0, 1.8 / 2.2);

  // Two rows of one pixel, each with a padding byte of 7 that must survive.
  std::uint8_t padded[] = {100, 100, 100, 7, 100, 0, 0, 7};
  ASSERT_EQ(rgb->Match({padded, 1, 2, 4, ColorSpace::kRgb24}), kNoErr);
  EXPECT_NEAR(padded[0], color * 255, 1);
  EXPECT_NEAR(padded[4], color * 255, 1);
  EXPECT_NEAR(padded[5], 0, 1);
  EXPECT_EQ(padded[3], 7);

  std::uint8_t wide[] = {9, 100, 100, 100};
  ASSERT_EQ(rgb->Match({wide, 1, 1, 4, ColorSpace::kRgb32}), kNoErr);
  EXPECT_EQ(wide[0], 9);
  EXPECT_NEAR(wide[3], color * 255, 1);

  // 25700 is 100 * 257, the same level as 100 in 8 bits. The first three samples are one RGB
  // pixel, the fourth a grey one.
  std::uint16_t deep[] = {25700, 25700, 25700, 25700};
  auto* bytes = reinterpret_cast<std::uint8_t*>(deep);
  ASSERT_EQ(rgb->Match({bytes, 1, 1, 6, ColorSpace::kRgb48}), kNoErr);
  ASSERT_EQ(gray->Match({bytes + 6, 1, 1, 2, ColorSpace::kGray16}), kNoErr);
  EXPECT_NEAR(deep[1], color * 65535, 100);
  EXPECT_NEAR(deep[3], shade * 65535, 100);

  std::uint8_t level = 100;
  ASSERT_EQ(gray->Match({&level, 1, 1, 1, ColorSpace::kGray8}), kNoErr);
  EXPECT_NEAR(level, shade * 255, 1);
  // Grey pixels do not fit RGB profiles, so no transform can be linked.
  EXPECT_EQ(rgb->Match({&level, 1, 1, 1, ColorSpace::kGray8}), kCannotMatch);
}

TEST(ColorWorld, LeadsThroughAProfileOnTheWay) {
  std::uint8_t pixel[] = {100, 100, 100};
  // Sim Film has other primaries, but it is entered and left again, so the result is that of the
  // direct way, within 2.
  ASSERT_EQ(World({"OW-RGB18", "Sim Film", "OW-sRGB"})->Match({pixel, 1, 1, 3, ColorSpace::kRgb24}), kNoErr);
  EXPECT_NEAR(pixel[0], Gamma18ToSrgb(100 / 255.0) * 255, 2);
}

TEST(ColorWorld, RefusesMissingAndDamagedProfiles) {
  const std::string damaged = test::Home() / "damaged";
  ASSERT_EQ(SaveFile(damaged, AsBytes("no profile")), kNoErr);
  // The good profile comes first, so the error must stem from the second.
  EXPECT_EQ(ColorWorld::Create(std::vector{SystemProfile(), damaged}).error, kBadProfile);
  EXPECT_EQ(ColorWorld::Create(std::vector{SystemProfile(), Installed("missing")}).error, kFileNotFound);
}

}  // namespace
}  // namespace platform
