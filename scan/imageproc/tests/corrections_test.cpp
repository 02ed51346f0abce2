// The shipped correction libraries, through their bindings. Varto is exercised by the chain's tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan/imageproc/api/correction_libraries.h"
#include "scan/imageproc/tests/support.h"

namespace {

using test::Image;
using testing::ElementsAre;

// Checks the order of calls on a fresh library: before Glimra3 has measured the image there is
// neither a last result nor a table, afterwards there are both. The pixel fields of area are
// overwritten from image, so a caller sets only the corners and the mode. para is a copy, which
// keeps one call's measurement out of the next.
GammaStruct Expose(const Image& image, Glimra3_PARA para, Glimra3_BmpInfo area = {}) {
  CWxGlimra3 glimra;
  EXPECT_TRUE(glimra.LoadGlimra3());
  area.pixels = image.bytes.data();
  area.width = image.width;
  area.height = image.height;
  area.rowBytes = image.RowBytes();
  Glimra3_PARA last;
  GammaStruct table;
  EXPECT_FALSE(glimra.GetLastAutoExposureResult(&last));
  EXPECT_FALSE(glimra.MakeGlimra3LUT(&para, table.data()));
  EXPECT_TRUE(glimra.Glimra3(&area, &para, kIdentityMatrix.data()));
  EXPECT_TRUE(glimra.GetLastAutoExposureResult(&last) && last.highlight == para.highlight);
  EXPECT_TRUE(glimra.MakeGlimra3LUTEx(&para, kIdentityMatrix.data(), table.data()));
  return table;
}

TEST(Glimra, StretchesTheSampledTones) {
  Image image(20, 20, 24, 180);
  image.Fill(0, 0, 20, 5, 60);
  image.Fill(0, 0, 5, 20, 0);
  // The corners come in the wrong order and beyond the image. Put in order and cut to it, they
  // leave columns 5 to 19 and all rows, so the black strip on the left is not sampled.
  const Glimra3_BmpInfo area{.first = {999, 999}, .opposite = {5, -7}, .areaMode = glimra::kSampleArea};
  const auto tones = [](const GammaStruct& t) {
    return std::array{t.channel[2][60], t.channel[2][90], t.channel[2][180]};
  };
  // Sampled tones run from 60 to 180, so 90 becomes (90 - 60) / 120 * 255 = 63.75, rounded to 64.
  // A negative gets the mirror image, 255 - 64 = 191. Without the area the black strip counts too,
  // and 60 becomes 60 / 180 * 255 = 85.
  EXPECT_THAT(tones(Expose(image, {}, area)), ElementsAre(0, 64, 255));
  EXPECT_THAT(tones(Expose(image, {.filmCode = glimra::kColorNegative}, area)), ElementsAre(255, 191, 0));
  EXPECT_THAT(tones(Expose(image, {})), ElementsAre(85, 128, 255));
}

TEST(Glimra, WhitensTintedPaperAndKeepsInkDark) {
  Image page = test::Noise(60, 60, 24, 215, 225);
  // Lowering every third byte tints the paper: channel 2 now starts at 175 while the others start
  // at 215. The ink is drawn afterwards, since 30 - 40 would wrap round to a bright value.
  for (std::size_t i = 2; i < page.bytes.size(); i += 3) page.bytes[i] -= 40;
  page.Fill(0, 0, 60, 6, 30);
  const GammaStruct table = Expose(page, {.restorationCode = glimra::kRemoveBackground});
  EXPECT_EQ(table.channel[0][215], 255);
  EXPECT_EQ(table.channel[2][175], 255);
  EXPECT_LT(table.channel[2][30], 50);
}

TEST(Varto2, FindsFramesInAHolder) {
  Image strip(200, 120, 24, 5);
  strip.Fill(10, 20, 60, 40, 150);
  strip.Fill(90, 24, 50, 40, 200);
  strip.Fill(30, 80, 40, 30, 90);
  strip.Fill(170, 100, 2, 2, 255);
  const TWOL_DETECTIONDATA preview{strip.bytes.data(), 0, 200, 120, 600, 100};
  CWxExtVarto2 library;
  std::uint16_t condition = 99;
  ASSERT_EQ(library.Initialize(&condition, 1, false), 0);

  TWOL_DETECTIMAGEINFO request{preview};
  std::int32_t count = 0;
  ASSERT_EQ(library.DetectImageInfo(&condition, &request, nullptr, &count), 0);
  std::vector<TWOL_DETECTIONINFO> found(count);
  ASSERT_EQ(library.GetImageLocation(&condition, count, found.data()), 0);
  std::vector<varto2::Area> areas;
  for (const auto& one : found) areas.push_back({one.left, one.top, one.location.frameWidth, one.location.frameHeight});
  EXPECT_EQ(areas, (std::vector<varto2::Area>{{10, 20, 60, 40}, {90, 24, 50, 40}, {30, 80, 40, 30}}));
  // The count must be the one that DetectImageInfo gave; asking for one more is refused.
  EXPECT_EQ(library.GetImageLocation(&condition, count + 1, found.data()), 1);
  EXPECT_EQ(condition, varto2::kBadValue);

  TWOL_AUTOLOCATE locate{preview};
  ASSERT_EQ(library.DoAutoLocate(&condition, &locate), 0);
  // The box around the three frames, without the 2 x 2 spot: from 10 to 90 + 50 = 140 across and
  // from 20 to 80 + 30 = 110 down.
  EXPECT_EQ(locate.area, (varto2::Area{10, 20, 130, 90}));
  const TW_FIX32 wanted{15, 0};
  TWOL_CALCMARGIN margin{.position = {10, 20},
                         .wanted = {wanted, wanted, wanted, wanted},
                         .location = {.frameWidth = 130, .frameHeight = 90}};
  ASSERT_EQ(library.CalcMargin(&condition, &margin, 200, 120), 0);
  // Only 10 pixels are free on the left and 120 - 110 = 10 at the bottom, so these margins are cut
  // from 15 to 10. The area grows to 130 + 10 + 15 = 155 by 90 + 15 + 10 = 115.
  EXPECT_EQ(margin.margins, (TW_FRAME{{10, 0}, wanted, wanted, {10, 0}}));
  EXPECT_EQ(std::pair(margin.location.frameWidth, margin.location.frameHeight), std::pair(155, 115));

  TWOL_DETECTFILMHOLDER holder{.preview = preview, .holderKind = 4};
  EXPECT_TRUE(library.DetectFilmHolder(&condition, &holder) == 0 && holder.detected == 4);
  // preview points at the strip's own bytes, so both requests now see an evenly bright page.
  // Finding nothing is still a success; the outcome is in the result fields.
  strip.Fill(0, 0, 200, 120, 250);
  EXPECT_TRUE(library.DetectFilmHolder(&condition, &holder) == 0 && holder.detected == 0);
  EXPECT_TRUE(library.DoAutoLocate(&condition, &locate) == 0 && locate.result == varto2::kNothingFound);
}

ScErrCode RemoveDust(Image& page, DDCProgressProc progress = nullptr) {
  CExtDustRemove library(progress);
  EXPECT_TRUE(library.Initialize() && library.IsFileExist());
  const DDC_IMAGE_INFO image{.pixels = page.bytes.data(),
                             .width = 80,
                             .height = 80,
                             .rowBytes = static_cast<std::uint32_t>(page.RowBytes()),
                             .resolution = 600,
                             .bitsPerPixel = static_cast<std::uint16_t>(page.bits),
                             .right = 79,
                             .bottom = 79};
  const DDC_PARM_INFO parm{.contrast = 10, .speckSize = 125};
  return library.RemoveDust(&image, &parm);
}

TEST(Dust, FillsSpecksAndKeepsLinesAndDots) {
  for (const int bits : {8, 16, 24, 48}) {
    Image clean(80, 80, bits, 150);
    clean.Fill(10, 40, 60, 1, 20);
    clean.Fill(50, 10, 8, 8, 20);
    Image dusty = clean;
    dusty.Fill(20, 15, 3, 4, 20);
    dusty.Fill(30, 60, 2, 2, 255);

    Image cancelled = dusty;
    // Stopping halfway is no error. The dark speck in row 15 is already filled by then, the bright
    // one in row 60 is not.
    EXPECT_EQ(RemoveDust(cancelled, [](DDC_PROGRESS_INFO* info) { return info->percent >= 50; }), kScOk);
    EXPECT_TRUE(*cancelled.At(20, 15) == 150 && *cancelled.At(30, 60) == 255);
    EXPECT_EQ(RemoveDust(dusty), kScOk);
    EXPECT_TRUE(dusty == clean) << bits;
  }
  Image bilevel(80, 80, 1);
  EXPECT_EQ(RemoveDust(bilevel), kScInternal);
}

TEST(Binarizer, PartsFaintInkFromPaperAndLeavesABlankPageWhite) {
  CExtDDEManager library;
  ASSERT_TRUE(library.InitializeDDE());
  Image page = test::Noise(21, 10, 8, 225, 245), expected(21, 10, 1), out(21, 10, 1, 0xA5);
  expected.Fill(0, 0, 21, 10, 1);
  const DDEBinParm parm;
  const DDEBinInDataInfo info{21, 10, 21, 8, 21, 10, 3, 1};
  // A width of 0 draws nothing, so the first round is the blank page; the second adds ink at 160
  // to the same page and the same expectation.
  for (const int inkColumns : {0, 9}) {
    page.Fill(3, 2, inkColumns, 5, 160);
    expected.Fill(3, 2, inkColumns, 5, 0);
    ASSERT_EQ(library.DDEBinarization(page.bytes.data(), out.bytes.data(), &parm, &info), 0);
    EXPECT_TRUE(out == expected) << inkColumns;
  }
}

}  // namespace
