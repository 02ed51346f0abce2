// Histograms of a recorded host's preview, their pictures, and the lookup-table picture.
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/tone/core/dialog_utils.h"

#include "imaging/tone/tests/plugin_fixture.h"
#include "imaging/tone/widgets/draw_guards.h"
#include "imaging/tone/widgets/image.h"
#include "platform/core/api/resources.h"

namespace tone::test {
namespace {

class Histogram : public PlugInTest {
 protected:
  CHistogramTable& Table() { return Data().HistogramTable(); }
};

TEST_F(Histogram, UniformGreyLandsInOneBinAndIsSmoothedByTheTriangle) {
  host.SetPreview(16, 16, 0, {128, 128, 128});
  ASSERT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, true), 1);
  // 16 x 16 counted less the right column and bottom row: 15 x 15.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(Table().Table(t)[128].y, 225.0) << "table " << t;
  EXPECT_EQ(Table().MaxCount(), static_cast<std::int32_t>(std::ceil(8.0 * (16 * 16 / 256.0))));
  const tagDoublePOINT* display = Table().Table(4);
  EXPECT_DOUBLE_EQ(display[128].y, 225.0 * 6 / 36);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_DOUBLE_EQ(display[128 - k].y, 225.0 * (6 - k) / 36) << k;
    EXPECT_DOUBLE_EQ(display[128 + k].y, 225.0 * (6 - k) / 36) << k;
  }
  EXPECT_EQ(display[122].y, 0.0);
  EXPECT_EQ(display[134].y, 0.0);
}

TEST_F(Histogram, CountsEachPixelOrder) {
  const struct {
    std::uint16_t order;
    std::vector<std::uint8_t> pixel;
  } cases[] = {{0, {10, 20, 30}}, {1, {30, 20, 10}}, {2, {99, 10, 20, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    host.SetPreview(5, 4, c.order, c.pixel);
    ASSERT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, true), 1);
    EXPECT_EQ(Table().Table(1)[10].y, 12.0);
    EXPECT_EQ(Table().Table(2)[20].y, 12.0);
    EXPECT_EQ(Table().Table(3)[30].y, 12.0);
    EXPECT_EQ(Table().Table(0)[20].y, 12.0) << "the mean of 10, 20, 30";
  }
  host.SetPreview(5, 4, 3, {1, 2, 3});
  ASSERT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, true), 1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Table().Table(1)[i].y, 0.0) << "an unknown order counts nothing";
}

TEST_F(Histogram, WeighsGreyByTheHostsRatio) {
  SetGray(true);
  const struct {
    tag_RGBRatio ratio;
    std::vector<std::uint8_t> pixel;
    int bin;
  } cases[] = {
      {{299, 587, 114, 1000}, {100, 200, 50}, (100 * 299 + 200 * 587 + 50 * 114) / 1000},
      {{1, 1, 1, 0}, {100, 200, 50}, 0},                 // no divisor: bin 0
      {{1000, 1000, 1000, 1000}, {200, 200, 200}, 255},  // weights above the divisor stay in the table
  };
  for (const auto& c : cases) {
    host.Answer(kParamRGBRatio, c.ratio);
    Data().GetRGBRatioData();
    host.SetPreview(3, 3, 0, c.pixel);
    ASSERT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, true), 1);
    EXPECT_EQ(Table().Table(0)[c.bin].y, 4.0) << c.bin;
  }
}

TEST_F(Histogram, KnowsWhenThereIsNoImage) {
  host.SetPreview(1, 64, 0, {1, 2, 3});
  host.preview.lRight = host.preview.lLeft;  // one pixel wide
  ASSERT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, true), 1);
  EXPECT_EQ(Table().MaxCount(), 2);  // ceil(8 * 64 / 256)
  for (int t = 0; t < 8; ++t) ASSERT_EQ(Table().Table(t)[1].y, 0.0);

  host.preview.lRight = host.preview.lLeft - 1;
  EXPECT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, true), 0) << "an inverted area";
  EXPECT_FALSE(Table().IsValid());
  host.refuseImage = true;
  EXPECT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, true), 0);
  CImage picture;
  picture.CreateImage(237, 107);
  EXPECT_FALSE(Table().DrawHistogram(&picture, 0));
  EXPECT_EQ(picture.Pixel(100, 50), kWhite);
  EXPECT_EQ(picture.Pixel(236, 50), 0x404040u) << "framed all the same";
}

TEST_F(Histogram, DrawsBarsOfTheChannelsColour) {
  host.SetPreview(16, 16, 0, {128, 0, 255});
  ASSERT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, true), 1);
  CImage picture;
  picture.CreateImage(237, 107);
  ASSERT_TRUE(Table().DrawHistogram(&picture, 1));
  const tagPOINT bar = Table().DrawPoints(1)[128];
  EXPECT_EQ(bar.x, static_cast<std::int32_t>(std::floor(235 * (128 / 255.0))));
  EXPECT_EQ(bar.y, static_cast<std::int32_t>(std::floor(Table().Scale() * 225.0 * 6 / 36)));
  EXPECT_EQ(picture.Pixel(bar.x + 1, 105), 0x0000FFu);
  EXPECT_EQ(picture.Pixel(bar.x + 1, 1), 0x0000FFu) << "a bar above the full scale runs past the top";
  EXPECT_EQ(picture.Pixel(200, 50), kWhite);
  // A bar below the full scale ends at its height.
  const tagPOINT low = Table().DrawPoints(1)[123];
  ASSERT_GT(low.y, 0);
  ASSERT_LT(low.y, 106);
  EXPECT_EQ(picture.Pixel(low.x + 1, 106 - low.y), 0x0000FFu);
  EXPECT_EQ(picture.Pixel(low.x + 1, 105 - low.y), kWhite);
}

TEST_F(Histogram, TheDisplayAxisMovesCountsAndScalesThem) {
  SetScreen(22);
  host.SetPreview(9, 9, 0, {128, 128, 128});
  ASSERT_EQ(Table().CreateHistogramTableFromImageData(kInputImage, false), 1);
  // Bin 128 lands on display bin floor(145.0887 + 0.5), with 64 pixels divided by the slope there.
  EXPECT_DOUBLE_EQ(Table().Table(1)[128].x, ConvertedXAxis(128, 22, 2));
  double total = 0;
  for (int i = 0; i < 256; ++i) total += Table().Table(5)[i].y;
  EXPECT_NEAR(total, ConvertedYAxis(128, 64.0, 22), 1e-9);
  EXPECT_GT(Table().Table(5)[145].y, 0.0);
  EXPECT_EQ(Table().Table(5)[128].y, 0.0);
}

TEST_F(Histogram, LookupTablesComeFromTheHostAndCarryGuideLines) {
  SetScreen(18);
  CLockupTable& lookup = Data().LookupTable();
  ASSERT_TRUE(lookup.UpdateLookupTable(kOutputImage));
  EXPECT_EQ(host.CallsOf("GetLUT").back().id, kOutputImage);
  UILevelChannel& red = Data().LevelAdj().Red;
  red = {65535, 0, 65535, 0, 100};
  CImage picture;
  picture.CreateImage(130, 130);
  lookup.DrawLookupTable(&picture, kRed, false);
  EXPECT_EQ(picture.Pixel(128, 60), 0xDE2DFAu) << "the input highlight's guide at x 128";
  EXPECT_EQ(picture.Pixel(60, 1), 0xDE2DFAu) << "the output highlight's guide at y 1";
  EXPECT_EQ(picture.Pixel(33, 96), 0x0050FAu) << "the red curve, drawn last";
  lookup.DrawLookupTable(&picture, kRed, true);
  EXPECT_NE(picture.Pixel(128, 60), 0xDE2DFAu);
}

TEST(Image, DrawsAsAnOffscreenWorld) {
  CImage image;
  EXPECT_EQ(image.FillSolidRect(0, 0, 1, 1, kBlack), 0);
  ASSERT_EQ(image.CreateImage(10, 5), 1);
  EXPECT_EQ(image.GetImageWidth(), 10);
  EXPECT_EQ(image.Pixel(9, 4), kWhite);
  ASSERT_EQ(image.CreateImage(10, 10), 1);
  image.Rectangle(0, 0, 10, 10, 0x0000FF, 0x00FF00);
  EXPECT_EQ(image.Pixel(0, 5), 0x0000FFu);
  EXPECT_EQ(image.Pixel(9, 9), 0x0000FFu);
  EXPECT_EQ(image.Pixel(5, 5), 0x00FF00u);
  Rect rect{0, 0, 10, 10};
  EXPECT_EQ(image.DrawEdge(&rect, 1, 15), 0);
  EXPECT_EQ(rect, (Rect{0, 0, 9, 9}));
  EXPECT_EQ(image.Pixel(9, 3), 0x404040u);
  EXPECT_EQ(image.Pixel(3, 9), 0x404040u);
  EXPECT_EQ(image.Pixel(3, 0), 0xC0C0C0u);
  EXPECT_EQ(Convert8BitColorTo16BitColor(0x00FF8000), (RGBColor{0x0000, 0x8080, 0xFFFF}));
}

// The world's pixel map gives its rows' address only while it is locked, and locks count; without a world there is
// nothing to lock, and a new world starts unlocked.
TEST(Image, LocksItsPixelMapForThoseThatReachItsRows) {
  CImage image;
  EXPECT_EQ(image.GetHDC(), nullptr);
  EXPECT_EQ(image.GetPixMapHandle(), nullptr);
  EXPECT_FALSE(image.LockPixMap());
  image.UnlockPixMap();
  ASSERT_EQ(image.CreateImage(4, 3), 1);
  PixMap* map = image.GetPixMapHandle();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(image.GetPortBitMapForCopyBits(), map);
  EXPECT_EQ(map->bounds, (Rect{0, 0, 3, 4}));
  EXPECT_EQ(map->baseAddr, nullptr) << "unlocked";
  ASSERT_TRUE(image.LockPixMap());
  ASSERT_TRUE(image.LockPortBits());
  EXPECT_EQ(image.GetHDC()->locks, 2);
  map->baseAddr[2 * map->rowPixels + 3] = 0x123456;
  image.FillSolidRect(0, 0, 1, 1, kBlack);
  EXPECT_EQ(image.GetHDC()->locks, 2) << "a drawing gives back only its own lock";
  image.UnlockPortBits();
  EXPECT_NE(map->baseAddr, nullptr) << "one lock still holds it";
  image.UnlockPixMap();
  EXPECT_EQ(map->baseAddr, nullptr);
  image.UnlockPixMap();
  EXPECT_EQ(image.GetHDC()->locks, 0);
  EXPECT_EQ(image.Pixel(3, 2), 0x123456u);
  EXPECT_EQ(image.Pixel(0, 0), kBlack);
  image.LockPixMap();
  image.DeleteImage();
  EXPECT_EQ(image.GetHDC(), nullptr) << "the world goes, locked or not";
  ASSERT_EQ(image.CreateImage(2, 2), 1);
  EXPECT_EQ(image.GetHDC()->locks, 0);
  EXPECT_EQ(image.GetPixMapHandle()->baseAddr, nullptr);
}

// Each mode, from a black and a mid-grey source pixel onto a coloured one, between images and into a port, and from a
// port back into an image.
TEST(Image, CopiesInEachTransferMode) {
  constexpr std::uint32_t kUnder = 0x3366CC;
  const struct {
    std::int16_t mode;
    std::uint32_t fromBlack, fromGrey, fromWhite;
  } cases[] = {
      {srcCopy, 0x000000, 0x808080, kWhite},    {srcOr, 0x000000, 0x000080, kUnder},
      {srcXor, 0xCC9933, 0x4C19B3, kUnder},     {srcBic, kWhite, 0x7F7FFF, kUnder},
      {notSrcCopy, kWhite, 0x7F7F7F, 0x000000}, {notSrcOr, kUnder, 0x33664C, 0x000000},
      {notSrcXor, kUnder, 0xB3E64C, 0xCC9933},  {notSrcBic, kUnder, 0xB3E6CC, kWhite},
      {36, 0x000000, 0x808080, kWhite},  // a mode of no meaning here copies
  };
  CImage source;
  ASSERT_EQ(source.CreateImage(3, 1), 1);
  source.FillSolidRect(0, 0, 1, 1, kBlack);
  source.FillSolidRect(1, 0, 1, 1, 0x808080);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::uint32_t expected[] = {c.fromBlack, c.fromGrey, c.fromWhite};
    CImage target;
    ASSERT_EQ(target.CreateImage(5, 1), 1);
    target.FillSolidRect(0, 0, 5, 1, kUnder);
    ASSERT_EQ(source.DrawTo(&target, 1, 0, 3, 1, 0, 0, c.mode), 1);
    EXPECT_EQ(target.Pixel(0, 0), kUnder) << "outside the destination";
    for (int x = 0; x < 3; ++x) EXPECT_EQ(target.Pixel(x + 1, 0), expected[x]) << "image, pixel " << x;
    EXPECT_EQ(target.Pixel(4, 0), kUnder);

    const auto port = platform::Port::NewOffscreen({0, 0, 1, 5});
    port->state.foreColor = {0xCCCC, 0x6666, 0x3333};  // 0x3366CC
    port->PaintRect({0, 0, 1, 5});
    ASSERT_EQ(source.DrawTo(port.get(), 1, 0, 3, 1, 0, 0, c.mode), 1);
    CImage back;
    ASSERT_EQ(back.CreateImage(5, 1), 1);
    ASSERT_EQ(back.DrawFrom(*port, 0, 0, 5, 1, 0, 0), 1);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back.Pixel(x + 1, 0), expected[x]) << "port, pixel " << x;

    CImage into;
    ASSERT_EQ(into.CreateImage(3, 1), 1);
    into.FillSolidRect(0, 0, 3, 1, kUnder);
    ASSERT_EQ(into.DrawFrom(*port, 1, 0, 3, 1, 0, 0, c.mode), 1);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(into.Pixel(x, 0), TransferPixel(back.Pixel(x + 1, 0), kUnder, c.mode)) << "from the port, " << x;
    }
  }
}

TEST(Image, StretchesOnlyWhatLiesInsideBoth) {
  CImage source, target;
  ASSERT_EQ(source.CreateImage(2, 2), 1);
  source.FillSolidRect(1, 0, 1, 2, kBlack);  // white left column, black right one
  ASSERT_EQ(target.CreateImage(8, 4), 1);
  ASSERT_EQ(source.StretchDrawTo(&target, 0, 0, 8, 4, 0, 0, 2, 2, srcCopy), 1);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(target.Pixel(x, 3), x < 4 ? kWhite : kBlack) << x;
  target.FillSolidRect(0, 0, 8, 4, 0x00FF00);
  // A source area reaching past the image's right edge leaves the destination under it alone.
  ASSERT_EQ(source.DrawTo(&target, 0, 0, 4, 1, 1, 0, srcCopy), 1);
  EXPECT_EQ(target.Pixel(0, 0), kBlack);
  EXPECT_EQ(target.Pixel(1, 0), 0x00FF00u);
  EXPECT_EQ(source.DrawTo(static_cast<CImage*>(nullptr), 0, 0, 1, 1, 0, 0, srcCopy), 0);
  EXPECT_EQ(source.DrawTo(static_cast<platform::Port*>(nullptr), 0, 0, 1, 1, 0, 0, srcCopy), 0);
  CImage empty;
  EXPECT_EQ(empty.DrawTo(&target, 0, 0, 1, 1, 0, 0, srcCopy), 0) << "no world";
}

using Images = PlugInTest;

// Through the plug-in's own resource file, which the controller makes current for each load.
TEST_F(Images, LoadsThePlugInsIconsAndPicturesAndCopiesAPort) {
  CImage icon;
  ASSERT_EQ(icon.LoadIconFromResource(4011), 1);
  EXPECT_TRUE(icon.HasIcon());
  EXPECT_FALSE(icon.HasWorld()) << "an icon is no world to draw into";
  EXPECT_EQ(icon.FillSolidRect(0, 0, 1, 1, kBlack), 0);
  EXPECT_GE(icon.GetImageWidth(), 7);
  EXPECT_EQ(icon.GetResourceId(), 4011);
  CImage target;
  ASSERT_EQ(target.CreateImage(20, 20), 1);
  target.FillSolidRect(0, 0, 20, 20, 0x123456);
  ASSERT_EQ(icon.DrawIcon(&target, 5, 5), 1);
  EXPECT_EQ(target.Pixel(5, 5), 0x123456u) << "the icon's transparent corner";
  EXPECT_EQ(target.Pixel(5 + icon.GetImageWidth() / 2, 5 + icon.GetImageHeight() - 3), kWhite);
  EXPECT_EQ(icon.LoadIconFromResource(4999), 0);
  EXPECT_FALSE(icon.HasIcon());

  CImage picture;
  ASSERT_EQ(picture.LoadBitmapFromResource(3023), 1);
  EXPECT_TRUE(picture.HasWorld());
  EXPECT_GT(picture.GetImageWidth(), 0);
  EXPECT_EQ(picture.LoadBitmapFromResource(3999), 0);
  EXPECT_TRUE(picture.HasWorld()) << "a missing picture leaves the image as it was";

  const auto port = platform::Port::NewOffscreen({0, 0, 4, 4});
  port->state.foreColor = {0xFFFF, 0, 0};
  port->PaintRect({1, 1, 3, 3});
  CImage copy;
  ASSERT_EQ(copy.CreateImage(4, 4), 1);
  ASSERT_EQ(copy.DrawFrom(*port, 1, 1, 2, 2, 0, 0), 1);
  EXPECT_EQ(copy.Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(copy.Pixel(2, 2), kWhite);
}

TEST(Guards, PutBackWhatTheySaved) {
  const auto port = platform::Port::NewOffscreen({0, 0, 4, 4});
  const auto other = platform::Port::NewOffscreen({0, 0, 4, 4});
  port->state.foreColor = {1, 2, 3};
  { CAutoSetColor unused(*port); }
  EXPECT_EQ(port->state.foreColor, (platform::RGBColor{1, 2, 3})) << "never set, nothing put back";
  {
    CAutoSetColor colours(*port);
    colours.SetColor({9, 9, 9}, {8, 8, 8});
    EXPECT_EQ(port->state.backColor, (platform::RGBColor{8, 8, 8}));
  }
  EXPECT_EQ(port->state.foreColor, (platform::RGBColor{1, 2, 3}));
  EXPECT_EQ(port->state.backColor, platform::kWhite);

  port->state.penSize = {3, 3};
  {
    CAutoSetPenState pen(*port);
    pen.PenNormal();
    EXPECT_EQ(port->state.penSize, (Point{1, 1}));
  }
  EXPECT_EQ(port->state.penSize, (Point{3, 3}));

  platform::Port::SetCurrent(port.get());
  {
    CAutoSetGWorld world(other.get());
    world.SetGWorld(nullptr);
    EXPECT_EQ(platform::Port::Current(), other.get()) << "a guard switches once";
  }
  EXPECT_EQ(platform::Port::Current(), port.get());
}

}  // namespace
}  // namespace tone::test
