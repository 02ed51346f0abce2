/*
 * Scans pages of known noise through an engine session and a simulated scanner, and compares what
 * arrives with the same pages cropped, mirrored or turned by helpers. Pictures come back through
 * memory buffers or as one native handle. Some tests call the engine's entry points directly to
 * probe limits, refusals, frame fitting and feeder jobs. The scanner is declared before the
 * session, so the session is destroyed first, while the scanner still exists.
 */
#include <gtest/gtest.h>

#include "scan/core/testing/api/engine_session.h"
#include "scan/core/tests/pictures.h"
#include "scan/imageproc/api/native_picture.h"
#include "sim/scanner/api/plugged_scanner.h"

namespace test {
namespace {

constexpr RotateType kTurns[] = {RotateType::kNone, RotateType::k90, RotateType::k180, RotateType::k270};

// The bit count also seeds the noise. Depths of 16 and 48 get sixteen bits a channel, 24 and 48
// get three channels, and 1 gets an 8-bit gray page that the caller must threshold.
sim::Page NoiseFor(int bits, std::uint32_t width, std::uint32_t height) {
  return sim::NoisePage(width, height, 300, bits, bits >= 24 ? 3 : 1, bits % 16 == 0 ? 16 : 8);
}

class ExactPixels : public testing::TestWithParam<int> {};

TEST_P(ExactPixels, InEveryOrientationAndBufferSize) {
  const int bits = GetParam();
  constexpr int kLeft = 8, kTop = 5, kWidth = 67, kHeight = 45;
  sim::PluggedScanner scanner;
  const sim::Page page = NoiseFor(bits, 90, 60);
  scanner.PlaceOnGlass(page);
  Picture upright = page.Image().Crop(kLeft, kTop, kWidth, kHeight);
  if (bits == 1) upright = Thresholded(upright);
  // Taken after thresholding, because a one-bit row is much shorter than the gray row it comes
  // from.
  const auto row = static_cast<std::uint32_t>(upright.RowBytes());
  EngineSession engine;
  ASSERT_EQ(engine.Open(), kScOk);

  for (const bool mirror : {false, true}) {
    for (const RotateType turn : kTurns) {
      SCOPED_TRACE(testing::Message() << "mirror " << mirror << ", quarter turns " << static_cast<int>(turn));
      ScanRequest request(kWidth, kHeight, bits);
      request.SizePara->OffsetXPixel = kLeft;
      request.SizePara->OffsetYPixel = kTop;
      request.Mirror = mirror;
      request.IPPara->OrientationPara->RotateType = turn;
      // The mirror comes before the turn. For a quarter turn the other order gives a picture that
      // is half a turn away.
      const Picture expected = Turned(mirror ? Mirrored(upright) : upright, turn);
      // The sizes mix exact rows, leftovers and a buffer larger than the picture. If each buffer
      // takes whole rows, an upright picture goes out as 1, 7, 1, 3 and 19 rows, and the sixth
      // buffer gets the remaining 14 of 45.
      EXPECT_EQ(engine.Scan(request, {row, 7 * row + 3, 2 * row - 1, 3 * row, 19 * row + 1, 99 * row}).picture,
                expected);
      EXPECT_EQ(engine.ScanNative(request).picture, expected);
    }
  }
  EXPECT_EQ(scanner.Recorded().complaints, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Bits, ExactPixels, testing::Values(1, 8, 16, 24, 48), testing::PrintToStringParamName());

TEST(Transfer, APageOfManyBandsArrivesWholeFromEveryCommandSet) {
  const sim::Page page = NoiseFor(24, 401, 333);
  for (const char* commandSet : {"wCommandType = 0", "wCommandType = 1", "wCommandType = 3"}) {
    SCOPED_TRACE(commandSet);
    sim::PluggedScanner scanner;
    scanner.PlaceOnGlass(page);
    EngineSession engine(commandSet);
    ASSERT_EQ(engine.Open(), kScOk);
    ScanRequest request(401, 333, 24);
    // A row is 401 * 3 = 1203 bytes, so these buffers hold 4, 58 and exactly 1 row. That is 63 of
    // 333 rows, so the session has to use sizes again.
    EXPECT_EQ(engine.Scan(request, {5000, 70000, 1203}).picture, page.Image());
    request.IPPara->OrientationPara->RotateType = RotateType::k90;
    EXPECT_EQ(engine.ScanNative(request).picture, Turned(page.Image(), RotateType::k90));
  }
}

class OpenEngine : public testing::Test {
 protected:
  // A fatal assertion needs a function that returns void, which a constructor is not. If it fails,
  // the test body does not run.
  void SetUp() override { ASSERT_EQ(engine.Open(), kScOk); }

  sim::PluggedScanner scanner;
  EngineSession engine;
};

TEST_F(OpenEngine, VanillaInvertsGrayButNeverColour) {
  for (const int bits : {8, 24}) {
    const Picture page = NoiseFor(bits, 33, 9).Image();
    scanner.PlaceOnGlass({page, 300});
    ScanRequest request(33, 9, bits);
    request.ColorPara->PixelFlavorType = PixelFlavorType::kVanilla;
    const Picture inverted = Paint(33, 9, 1, 8, [&](unsigned x, unsigned y, int) { return 255 - page.At(x, y); });
    EXPECT_EQ(engine.Scan(request).picture, bits == 8 ? inverted : page);
  }
}

// The handle could hold all 300 rows of 1000 bytes, so it is not what limits the call. The cap of
// 262144 bytes takes 262 whole rows, and 38 are left, so done stays false.
TEST_F(OpenEngine, FillsAHandleButNoMoreThan256Kilobytes) {
  const Picture page = NoiseFor(8, 1000, 300).Image();
  scanner.PlaceOnGlass({page, 300});
  ScanRequest request(1000, 300, 8);
  ASSERT_EQ(engine.SetUp(request), kScOk);
  const platform::OwnedHandle buffer(platform::NewHandle(1 << 20));
  TW_IMAGEMEMXFER xfer{.Memory = {TWMF_APPOWNS | TWMF_HANDLE, 1 << 20, buffer.Get()}};
  bool done = false;
  ASSERT_TRUE(engine->ISIDoMemoryTransfer(&xfer, done));
  EXPECT_FALSE(done);
  EXPECT_EQ(xfer.Rows, 262u);
  EXPECT_TRUE(std::ranges::equal(buffer.Bytes().first(262000), page.Bytes().first(262000)));
}

TEST_F(OpenEngine, RefusesWhatDoesNotFitAndThenScans) {
  const sim::Page page = NoiseFor(24, 100, 50);
  scanner.PlaceOnGlass(page);
  ScanRequest wide(4000, 10, 24, 600), request(100, 50, 24);
  EXPECT_EQ(engine.ScanNative(wide).error, kScImageTooLarge);
  // Has to come before the scans below, which would fill the record. Empty means that the wide
  // request was refused before any scanning.
  EXPECT_TRUE(scanner.Recorded().scans.empty());
  // The second buffer is a byte short of a row.
  EXPECT_EQ(engine.Scan(request, {300, 299}).error, kScImageTooLarge);
  EXPECT_EQ(engine.Scan(request).picture, page.Image());
}

TEST_F(OpenEngine, ARequestPastTheEndOfTheImageFails) {
  ScanRequest request(16, 4, 8);
  ASSERT_EQ(engine.Scan(request).error, kScOk);
  std::uint8_t buffer[64];
  // The 64 bytes hold four rows of 16, so the call fails because the image is used up and not for
  // want of room.
  TW_IMAGEMEMXFER xfer{.Memory = {TWMF_POINTER, sizeof buffer, buffer}};
  bool done = false;
  EXPECT_EQ(engine.ErrorOf(engine->ISIDoMemoryTransfer(&xfer, done)), kScInternal);
  EXPECT_TRUE(done);
}

// The request covers 20 rows while the image information promises 17 or 23. Promising 17 succeeds;
// 23 can't be filled, so the transfer must fail.
TEST_F(OpenEngine, AScanOfAnotherLengthNeitherOverrunsNorPassesForWhole) {
  for (const bool buffered : {false, true}) {
    for (const int promised : {17, 23}) {
      ScanRequest request(16, 20, 8);
      // A half turn delivers the last row first, so the image can't be passed on in the order of
      // its rows.
      if (buffered) request.IPPara->OrientationPara->RotateType = RotateType::k180;
      TW_IMAGEINFO info = request.ImageInfo();
      info.ImageLength = promised;
      Handle handle = nullptr;
      ASSERT_TRUE(engine->ISISetupTransfer(&request, &info));
      EXPECT_EQ(engine->ISIDoNativeTransfer(&handle), promised < 20) << buffered;
      platform::DisposeHandle(handle);
      engine->ISIAbortScan(true);
    }
  }
}

TEST_F(OpenEngine, FitsFramesToTheGlassAndTheFeeder) {
  using enum OptionType;
  using enum ScanAlignment;
  // On the glass, 8.5 inches wide, a frame from 8 is cut to a width of 0.5, and one that starts at
  // 8.5 or below 0 is refused. Where pixels are given, 800 for 8 inches means 100 to the inch, so
  // the width becomes 50. The feeder cuts to 8.5 by 14 instead of refusing, and a frame that lies
  // wholly off the sheet, from -2 to 0, becomes the full sheet.
  const struct {
    OptionType option;
    ScanAlignment align;
    PhysicalFrame wanted;
    ScErrCode error;
    PhysicalFrame fitted;
  } cases[] = {
      {kFlatbed, kNone, {1, 2, 3, 4}, kScOk, {1, 2, 3, 4}},
      {kFlatbed, kNone, {8, 1, 3, 4}, kScOk, {8, 1, 0.5, 4}},
      {kFlatbed, kNone, {8.5, 0, 1, 1}, kScFrameOutside},
      {kFlatbed, kNone, {-0.1, 0, 1, 1}, kScFrameOutside},
      {kFlatbed,
       kNone,
       {8, 0, 1, 1, 0, 0, 0, 0, 100, 100, 800, 0, 99, 9, 1},
       kScOk,
       {8, 0, 0.5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 50}},
      {kFeeder, kNone, {-0.5, 0, 10, 20}, kScOk, {0, 0, 8.5, 14}},
      {kFeeder, kNone, {-2, 0, 2, 1}, kScOk, {0, 0, 8.5, 14}},
      {kFeeder, kCenter, {0, 0, 4.5, 6}, kScOk, {2, 0, 4.5, 6}},
      {kFeeder, kCenter, {1, 0, 4.5, 6}, kScOk, {1, 0, 4.5, 6}},
      {kFeeder, kRight, {0, 0, 4.5, 6}, kScOk, {4, 0, 4.5, 6}},
  };
  scanner.LoadFeeder({sim::Page()});
  ScanRequest request(1, 1, 8);
  // In the aligned cases a width of 4.5 starts at (8.5 - 4.5) / 2 = 2 when centred and at 4 when
  // set right, but a requested offset of 1 is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    PhysicalFrame out;
    EXPECT_EQ(engine.ErrorOf(engine->ISIGetScanningPhysicalFrame(&c.wanted, &out, c.option, false, true, c.align,
                                                                 &request, nullptr)),
              c.error);
    if (c.error != kScOk) continue;
    EXPECT_EQ(std::tie(out.offsetX, out.offsetY, out.width, out.height, out.widthPixel),
              std::tie(c.fitted.offsetX, c.fitted.offsetY, c.fitted.width, c.fitted.height, c.fitted.widthPixel));
  }
}

TEST(Feeder, ADuplexJobEndsWithTheStackAndTurnsTheBackSides) {
  for (const char* commandSet : {"wCommandType = 1", "wCommandType = 3"}) {
    SCOPED_TRACE(commandSet);
    sim::PluggedScanner scanner;
    std::vector<sim::Page> pages;
    // Four sides make two sheets, front and back in turn. Different seeds make a lost or swapped
    // side show.
    for (std::uint32_t seed = 1; seed <= 4; ++seed) pages.push_back(sim::NoisePage(41, 30, 300, seed));
    scanner.LoadFeeder(pages);
    EngineSession engine(commandSet);
    ASSERT_EQ(engine.Open(), kScOk);
    ScanRequest request(41, 30, 24);
    request.OptionType = OptionType::kFeederDuplex;
    request.Multi = request.IPPara->OrientationPara->BackSideImgUpsideDown = true;

    for (std::size_t side = 0; side < pages.size(); ++side) {
      const ScanResult result = engine.Scan(request);
      EXPECT_EQ(result.picture, Turned(pages[side].Image(), side % 2 ? RotateType::k180 : RotateType::kNone)) << side;
      EXPECT_EQ(result.pending, side < 3 ? kMoreImagesPending : 0) << side;
    }
  }
}

TEST(Feeder, APageFedJobFeedsEachSheetAndEjectsTheLast) {
  sim::PluggedScanner scanner({.feeder = sim::FeederConfig{.duplex = false, .pageFed = true}});
  const std::vector pages{sim::NoisePage(41, 30, 300, 1), sim::NoisePage(41, 30, 300, 2)};
  scanner.LoadFeeder(pages);
  EngineSession engine;
  ASSERT_EQ(engine.Open(), kScOk);
  ScanRequest request(41, 30, 24);
  request.OptionType = OptionType::kFeeder;
  ASSERT_TRUE(engine->ISIFeedInPageTypeADF(OptionType::kFeeder, nullptr));

  const ScanResult first = engine.Scan(request), second = engine.Scan(request);
  EXPECT_EQ(first.picture, pages[0].Image());
  EXPECT_EQ(first.pending, kMoreImagesPending);
  EXPECT_EQ(second.picture, pages[1].Image());
  EXPECT_EQ(second.pending, 0);
  // Two sheets pass through, yet the command is sent once in all.
  EXPECT_EQ(std::ranges::count(scanner.Recorded().commands, "FF"), 1);
}

TEST(Feeder, TellsLetterFromLegalByScanningThePage) {
  sim::PluggedScanner scanner({.feeder = sim::FeederConfig{.sizeSensors = true, .detectsPageEnd = true}});
  // At 100 pixels to the inch this sheet is 8.5 by 11, while the request and the wanted frame ask
  // for 14 inches, or 1400 rows.
  const sim::Page page = sim::NoisePage(850, 1100, 100, 1, 1);
  scanner.LoadFeeder({page});
  EngineSession engine;
  ASSERT_EQ(engine.Open(), kScOk);
  ScanRequest request(850, 1400, 8, 100);
  request.OptionType = OptionType::kFeeder;
  const PhysicalFrame wanted{0, 0, 8.5, 14};
  PhysicalFrame fitted;
  ASSERT_TRUE(engine->ISIGetScanningPhysicalFrame(&wanted, &fitted, OptionType::kFeeder, true, true,
                                                  ScanAlignment::kNone, &request, nullptr));
  EXPECT_EQ(fitted.pixelValid, 1u);
  EXPECT_EQ(fitted.widthPixel, 850);
  EXPECT_EQ(fitted.heightPixel, 1100);
  EXPECT_EQ(fitted.height, 11);

  // The measured page is then served without a second scan.
  request.SizePara->ScanAreaYPixel = fitted.heightPixel;
  request.SizePara->AutoLayout = true;
  TW_IMAGEINFO info = request.ImageInfo();
  Handle handle = nullptr;
  ASSERT_TRUE(engine->ISISetupTransfer(&request, &info) && engine->ISIDoNativeTransfer(&handle));
  const platform::OwnedHandle picture(handle);
  EXPECT_TRUE(std::ranges::equal(ReadNativePicture(picture.Bytes())->rows, page.Image().Bytes()));
  EXPECT_EQ(scanner.Recorded().scans.size(), 1u);
}

}  // namespace
}  // namespace test
