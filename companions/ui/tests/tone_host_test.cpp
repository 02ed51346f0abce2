// The scan window's arithmetic of ToneStudio's blocks, and what it answers the plug-in.
#include <gtest/gtest.h>

#include <cmath>

#include "companions/ui/tone_host.h"
#include "platform/core/api/fsspec.h"

namespace scanui {
namespace {

// Levels are counted in 16 bits, a byte times 257, and gamma in hundredths, so a full range at
// gamma 100 maps each byte to itself.
TEST(ToneTables, StartAsTheIdentityAndFollowEachBlock) {
  UILevelAdjData levels{};
  levels.Red = levels.Green = levels.Blue = {65535, 0, 65535, 0, 100};
  const ToneTables identity = LevelTables(levels, false);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(identity[0][i], i);

  // Byte 125 lies halfway between shadow 50 and highlight 200, so it becomes 127.5, which rounds
  // up to 128. Green keeps the full range and stays the identity.
  levels.Red = {200 * 257, 50 * 257, 255 * 257, 0, 100};
  levels.Blue.lGamma = 200;
  const ToneTables set = LevelTables(levels, false);
  EXPECT_EQ(set[0][50], 0);
  EXPECT_EQ(set[0][200], 255);
  EXPECT_EQ(set[0][125], 128);
  EXPECT_EQ(set[1][125], 125);
  EXPECT_EQ(set[2][64], static_cast<int>(std::lround(255 * std::pow(64 / 255.0, 0.5))));
  // Red alone would give 128 here; 125 shows that green's untouched levels were used for the first
  // table.
  EXPECT_EQ(LevelTables(levels, true)[0][125], 125) << "a grey image takes the green channel";

  // The spline passes through its points, so the master sends 128 to 64, and the straight channel
  // curves leave that as it is.
  tab_UIToneCurve curves{};
  curves.Master = {3, {{0, 0}, {128, 64}, {255, 255}}};
  curves.Red = curves.Green = curves.Blue = {2, {{0, 0}, {255, 255}}};
  const ToneTables curve = CurveTables(curves);
  EXPECT_EQ(curve[0][128], 64);
  EXPECT_EQ(curve[2][0], 0);
  EXPECT_EQ(curve[1][255], 255);

  // Brightness 50 adds 50 * 1.28 = 64, so 100 becomes 164. Contrast 100 doubles the distance from
  // 128, so 100 becomes 128 - 56 = 72.
  UIImageCtlData control{{50, 0, 0, 0, 0, 0}};
  EXPECT_EQ(ImageControlTables(control)[0][100], 164);
  control = {{0, 100, 0, 0, 0, 0}};
  EXPECT_EQ(ImageControlTables(control)[0][100], 72);
  EXPECT_EQ(Chain(set, ImageControlTables(control))[0][125], ImageControlTables(control)[0][128]);
}

TEST(ToneTables, ApplyToEverySample) {
  picture::Picture image(2, 1, 3, 8);
  image.Set(0, 0, 0, 10);
  image.Set(1, 0, 2, 200);
  ToneTables tables{};
  for (auto& table : tables) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  }
  const picture::Picture out = Apply(image, tables);
  EXPECT_EQ(out.At(0, 0, 0), 245);
  EXPECT_EQ(out.At(1, 0, 2), 55);
  EXPECT_EQ(out.At(1, 0, 1), 255);
  // A 16-bit sample is looked up by its high byte: 0x0A00 gives entry 10, which is 245, and 245 *
  // 257 = 62965 is stored.
  picture::Picture deep(1, 1, 1, 16);
  deep.Set(0, 0, 0, 0x0A00);
  EXPECT_EQ(Apply(deep, tables).At(0, 0, 0), (255 - 0x0A) * 257);
}

TEST(ToneHost, AnswersAsTheWindow) {
  ToneHost host;
  UIFilmData film{};
  ASSERT_EQ(host.GetParameter(tone::kParamFilm, &film), 0);
  EXPECT_EQ(film.nFilmType, 2);
  EXPECT_EQ(film.wCode, 0);
  EXPECT_EQ(film.lScreenGamma, 22);
  tag_RGBRatio ratio{};
  ASSERT_EQ(host.GetParameter(tone::kParamRGBRatio, &ratio), 0);
  EXPECT_EQ(ratio.wRed, 299);
  EXPECT_EQ(ratio.wGreen, 587);
  EXPECT_EQ(ratio.wBlue, 114);
  EXPECT_EQ(ratio.wTotal, 1000);
  FSSpec file{};
  ASSERT_EQ(host.GetParameter(tone::kParamUserFile, &file), 0);
  EXPECT_EQ(file.name.String(), "Olvex Tone Curves");

  host.SetPreview(picture::Picture(4, 4, 1, 8));
  // Both variables start with the opposite of the expected answer, so the checks fail if nothing
  // is written.
  std::int32_t gray = 0;
  std::uint8_t palette = 1;
  host.GetParameter(tone::kParamGrayScale, &gray);
  host.GetParameter(tone::kParamPaletteAvailable, &palette);
  EXPECT_EQ(gray, 1);
  EXPECT_EQ(palette, 0);
  Glimra3_BmpInfo* info = nullptr;
  ASSERT_EQ(host.GetImageData(&info, tone::kInputImage), 0);
  EXPECT_EQ(info->wPixelOrder, 2);
  EXPECT_EQ(info->lRight, 3);

  UILevelAdjData levels{};
  // With the highlight at 128, byte 128 already reaches full white. The table is read at 256 + 128
  // because green's 256 entries follow red's.
  levels.Red = levels.Green = levels.Blue = levels.Master = {128 * 257, 0, 65535, 0, 100};
  int changes = 0;
  host.changed = [&] { ++changes; };
  ASSERT_EQ(host.SetParameter(tone::kParamLevels, &levels), 0);
  EXPECT_EQ(changes, 1);
  std::uint8_t table[768];
  ASSERT_EQ(host.GetLUT(table, tone::kInputImage), 0);
  EXPECT_EQ(table[256 + 128], 255) << "the levels table";
  EXPECT_EQ(host.GetParameter(tone::kParamPipettePoint, nullptr), 1);
}

TEST(ToneHost, GivesThePipettePointTheChosenColour) {
  ToneHost host;
  host.SetPreview(picture::Picture(2, 2, 3, 8));
  UIColorPaletteParameter parameter{};
  // The gains come out as 150 / 100 = 1.5, 50 / 50 = 1 and 100 / 200 = 0.5, and each table carries
  // its point's value to the target.
  std::int32_t point[3] = {100, 50, 200};
  std::int32_t target[3] = {150, 50, 100};
  ASSERT_EQ(host.AdjustColorPaletteParam(&parameter.Para, point, target, parameter.Area4, parameter.Area5, 0), 0);
  const ToneTables tables = host.Tables();
  EXPECT_EQ(tables[0][100], 150);
  EXPECT_EQ(tables[1][50], 50);
  EXPECT_EQ(tables[2][200], 100);
  // Handing back the block as it was before the adjustment undoes it.
  UIColorPaletteParameter before{};
  ASSERT_EQ(host.SetParameter(tone::kParamPaletteParameter, &before), 0);
  EXPECT_EQ(host.Tables()[0][100], 100);
}

}  // namespace
}  // namespace scanui
