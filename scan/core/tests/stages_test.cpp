// Each correction changes the picture as it should, alone and together with others.

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

#include "scan/core/testing/api/engine_session.h"
#include "scan/core/tests/pictures.h"
#include "scan/imageproc/api/libraries/glimra.h"
#include "scan/imageproc/api/libraries/varto2.h"
#include "scan/imageproc/api/pix_map.h"
#include "sim/scanner/api/plugged_scanner.h"

namespace test {
namespace {

// 203 is no multiple of 8, so a row of one-bit pixels ends within a byte, and a row of 24 bits has
// an odd 609 bytes.
constexpr int kWidth = 203, kHeight = 150;
constexpr std::uint32_t kDropRed = 32;
constexpr double kDegree = std::numbers::pi / 180;

// The scanner knows only 300, 600 and 1200 dpi, and has the tables that Sim Office lacks.
constexpr char kDescription[] = R"(
  Resolution[0..5] = 300 300; 600 600; 1200 1200
  GrainReduction = 1200 5
  ColorSmoothing = 16 8 2 1 1
)";

// Dark bars, 20 pixels wide and high, in every other cell of a grid.
bool InBar(unsigned x, unsigned y) { return x / 20 % 2 && y / 20 % 2; }

// All channels get the same value, so the bars are gray even in a colour picture. The point (30,
// 30) lies in a bar and (50, 10) on paper, which is where many tests below measure.
Picture Bars(int channels, int ink = 60, int paper = 200) {
  return Paint(kWidth, kHeight, channels, 8, [&](unsigned x, unsigned y, int) { return InBar(x, y) ? ink : paper; });
}

// Lines of hollow letters at 150 dpi, which descend to the right by `degrees`.
Picture Text(unsigned width, unsigned height, double degrees) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  return Paint(width, height, 1, 8, [&](unsigned x, unsigned y, int) {
    const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
    // Each pixel is turned back about the centre of the page, and (u, v) is where it falls on the
    // upright text. Floor is needed because a plain cast would cut negative values towards zero
    // and fold the outside over the edge.
    const int u = std::floor(dx * c + dy * s + width / 2.0), v = std::floor(dy * c - dx * s + height / 2.0);
    // Leaves a white margin of 48 pixels at the sides and 64 at the top and bottom, measured on
    // the upright page.
    if (u < 48 || v < 64 || u >= int(width) - 48 || v >= int(height) - 64) return 255;
    // The letters of different lines do not stand in columns.
    const int line = v / 32, place = u + line * line * 7 % 109, column = place % 16, row = v % 32;
    // Every seventh place stays empty and parts the words.
    if (place / 16 % 7 == 0) return 255;
    // A letter is 12 by 16 pixels with strokes of 4, which leaves a hollow of 4 by 8 in its
    // middle.
    return column < 12 && row < 16 && (column < 4 || column >= 8 || row < 4 || row >= 12) ? 0 : 255;
  });
}

// Wraps a 24-bit picture as a QuickDraw handle, that is, a pointer to a pointer to a PixMap. The
// members point at one another, so picture_ must be declared before map_, and the object must stay
// where it is while its handle is in use: a copy would still point into the original.
class Preview {
 public:
  explicit Preview(Picture picture) : picture_(std::move(picture)) {}
  void* Handle() { return &pointer_; }

 private:
  Picture picture_;
  // The high bit of the row length marks the record as a PixMap rather than a BitMap, and the
  // bounds are in the order top, left, bottom, right.
  PixMap map_{picture_.Bytes().data(),
              static_cast<std::uint16_t>(picture_.RowBytes() | 0x8000),
              {0, 0, static_cast<std::int16_t>(picture_.Height()), static_cast<std::int16_t>(picture_.Width())},
              24};
  PixMap* pointer_ = &map_;
};

class Stages : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(engine.Open(), kScOk); }

  // The picture must not depend on how it is cut into strips.
  Picture Scan(ScanRequest& request, const Picture& original, std::uint32_t dpi = 300) {
    scanner.PlaceOnGlass({original, dpi});
    // The first scan uses the session's own strips; the second repeats the request with strips of
    // changing size, one of which ends a byte into a row. Every call therefore adds two scans to
    // the scanner's record.
    const ScanResult whole = engine.Scan(request);
    EXPECT_EQ(whole.error, kScOk);
    // An ASSERT cannot be used in a function that returns a value, so the exception is what ends
    // the test here.
    if (whole.error != kScOk) throw std::runtime_error("no picture");
    const auto row = static_cast<std::uint32_t>(whole.picture.RowBytes());
    EXPECT_EQ(engine.Scan(request, {row, 5 * row + 1, 2 * row, 37 * row}).picture, whole.picture);
    return whole.picture;
  }

  // Declared before the engine, so the scanner is plugged in when the session starts and is
  // removed only after the session has ended.
  sim::PluggedScanner scanner;
  EngineSession engine{kDescription};
};

TEST_F(Stages, ResizeGivesAResolutionThatTheScannerLacks) {
  for (const int bits : {1, 8, 24, 48}) {
    // 101 by 75 pixels at 150 dpi cover the original of 203 by 150 at 300 dpi, so a pixel (x, y)
    // of the result stands for (2x, 2y).
    ScanRequest request(101, 75, bits, 150);
    const Picture half = Scan(request, Bars(3, 0, 255));
    // The middle of every cell, which is now ten pixels wide.
    for (unsigned y = 5; y < 75; y += 10)
      for (unsigned x = 5; x < 101; x += 10) ASSERT_EQ(Level(half, x, y), InBar(2 * x, 2 * y) ? 0 : 255) << bits;
    // The scanner was asked for 300 dpi, a resolution from its table, and the engine did the
    // halving.
    EXPECT_EQ(scanner.Recorded().scans.back().resolutionX, 300u);
  }
}

// The checkerboard of 108 and 148 has a mean of 128, from which each pixel is 20 away. An
// unfiltered scan would thus differ by 20, well above both limits.
TEST_F(Stages, DescreeningAndGrainReductionFlattenAFinePattern) {
  const Picture screen =
      Paint(kWidth, kHeight, 3, 8, [](unsigned x, unsigned y, int) { return (x + y) % 2 ? 108 : 148; });
  const Picture flat = Paint(kWidth, kHeight, 3, 8, [](auto...) { return 128; });
  ScanRequest descreened(kWidth, kHeight, 24), degrained(kWidth, kHeight, 24);
  descreened.IPPara->MoirePara->Moire = true;
  degrained.IPPara->GrainReductionPara->GrainReduction = true;
  EXPECT_LT(MeanDifference(Scan(descreened, screen), flat), 6);
  // Descreening works from a scan at twice the 300 dpi that were asked for.
  EXPECT_EQ(scanner.Recorded().scans.back().resolutionX, 600u);
  EXPECT_LT(MeanDifference(Scan(degrained, screen), flat), 10);
}

TEST_F(Stages, TheUnsharpMaskSteepensEdgesAndLeavesAreas) {
  for (const int bits : {8, 24, 48}) {
    ScanRequest request(kWidth, kHeight, bits);
    *request.IPPara->USMPara = {true, USMLevel::kHigh};
    const Picture sharp = Scan(request, Bars(3));
    // Columns 19 and 20 are the two sides of a bar's edge. The paper must overshoot its 200 and
    // the ink fall below its 60, while the middle of the bar, ten pixels from any edge, stays at
    // 60.
    EXPECT_GT(Level(sharp, 19, 30), 210) << bits;
    EXPECT_LT(Level(sharp, 20, 30), 50) << bits;
    EXPECT_NEAR(Level(sharp, 30, 30), 60, 0.5) << bits;
  }
}

TEST_F(Stages, ColourMatchingConvertsBetweenProfiles) {
  for (const int bits : {24, 48}) {
    // In a gamma of 1.8, 60 is a light of (60 / 255) ^ 1.8 = 0.074, which sRGB writes as 77. In
    // the same way 200 becomes 210.
    ScanRequest request(kWidth, kHeight, bits);
    *request.IPPara->CMMPara = {true, {"OW-RGB18"}, {"OW-sRGB"}};
    // The same light in a gamma of 1.8 and in sRGB.
    EXPECT_LT(MeanDifference(Scan(request, Bars(3, 60, 200)), Bars(3, 77, 210)), 1.5) << bits;
  }
}

TEST_F(Stages, ColourSmoothingMakesNearColoursOne) {
  // The remainder less 2 strays from -2 to 2 about the base colour: red bars of (200, 40, 40) on
  // paper of 200.
  const Picture noisy = Paint(kWidth, kHeight, 3, 8, [](unsigned x, unsigned y, int c) {
    return (InBar(x, y) && c != 0 ? 40 : 200) + (x * 7 + y * 3 + c) % 5 - 2;
  });
  Preview preview(noisy);
  const ColorSmoothingPara smoothing{preview.Handle()};
  // The colours are learnt from the preview before the scan, and the request below only switches
  // their use on.
  ASSERT_TRUE(engine->ISISetColorSmoothing(&smoothing));
  ScanRequest request(kWidth, kHeight, 24);
  request.ColorPara->ColorSmooth = true;
  const Picture smooth = Scan(request, noisy);
  // The two areas must each be of exactly one colour, whichever that is, so the expected picture
  // takes it from one point of each. The limit below then keeps those colours near the original.
  EXPECT_EQ(smooth, Paint(kWidth, kHeight, 3, 8, [&](unsigned x, unsigned y, int c) {
              return InBar(x, y) ? smooth.At(30, 30, c) : smooth.At(0, 0, c);
            }));
  EXPECT_LT(MeanDifference(smooth, noisy), 3);
}

TEST_F(Stages, DustRemovalFillsASpeckAndKeepsThePicture) {
  Picture dusty = Bars(3);
  // One dark pixel in the middle of a paper cell, 180 levels below what surrounds it.
  for (int c = 0; c < 3; ++c) dusty.Set(50, 10, c, 20);
  ScanRequest request(kWidth, kHeight, 24);
  *request.IPPara->DustRemovePara = {true, DustRemoveLevel::kHigh};
  request.IPPara->OrientationPara->RotateType = RotateType::k270;
  // 270 and 90 degrees make a full turn, so the speck is again at (50, 10) and the result can be
  // compared with clean bars.
  const Picture clean = Turned(Scan(request, dusty), RotateType::k90);
  EXPECT_NEAR(Level(clean, 50, 10), 200, 5);
  EXPECT_LT(MeanDifference(clean, Bars(3)), 1);
}

TEST_F(Stages, TextEnhancementWhitensThePaper) {
  for (const int bits : {8, 24}) {
    ScanRequest request(kWidth, kHeight, bits);
    request.IPPara->KemriPara->KemriType = 1;
    const Picture enhanced = Scan(request, Bars(3));
    EXPECT_GT(Level(enhanced, 50, 10), 245) << bits;
    EXPECT_LT(Level(enhanced, 30, 30), 100) << bits;
  }
}

TEST_F(Stages, BlackAndWhiteIsMadeFromGrayAndThenMirroredAndTurned) {
  // The text as 235 on 135: a plain cut at 128 would make both white and lose the letters, so the
  // enhancement has to tell them apart first.
  const Picture text = Text(kWidth, 200, 0);
  // Too pale for the scanner's own threshold.
  const Picture pale = Paint(kWidth, 200, 1, 8, [&](unsigned x, unsigned y, int) { return text.At(x, y) ? 235 : 135; });
  for (const bool segmented : {false, true}) {
    ScanRequest request(kWidth, 200, 1);
    (segmented ? request.IPPara->AASPara->AASMode : request.IPPara->KemriPara->KemriType) = 1;
    request.Mirror = true;
    request.IPPara->OrientationPara->RotateType = RotateType::k90;
    // The order matters: mirroring and then turning a page by 90 degrees is not the same as
    // turning it first.
    EXPECT_LT(MeanDifference(Scan(request, segmented ? text : pale), Turned(Mirrored(text), RotateType::k90)), 3)
        << segmented;
    // The scanner delivers gray although one bit was requested, since the engine needs the levels
    // for its own threshold.
    EXPECT_EQ(scanner.Recorded().scans.back().depth, 8);
  }
}

TEST_F(Stages, TheColourFilterDropsRedInk) {
  // Red bars on the left, black ones on the right.
  const Picture form = Paint(kWidth, kHeight, 3, 8, [](unsigned x, unsigned y, int c) {
    // A bar on the left is (230, 30, 30) and one on the right 30 in all channels, on paper of 250.
    // Seen through red alone, the left bars nearly vanish into the paper.
    return !InBar(x, y) ? 250 : x < 100 && c == 0 ? 230 : 30;
  });
  for (const int bits : {1, 8}) {
    ScanRequest request(kWidth, kHeight, bits);
    request.ColorPara->CEType = kDropRed;
    const Picture filtered = Scan(request, form);
    // (30, 30) is in a red bar and must come out light; (150, 30) is in a black one and must stay
    // dark.
    EXPECT_GT(Level(filtered, 30, 30), 200) << bits;
    EXPECT_LT(Level(filtered, 150, 30), 70) << bits;
  }
}

TEST_F(Stages, AKnownTiltIsTakenOutBandByBand) {
  ScanRequest request(400, 400, 8);
  *request.IPPara->SkewPara = {.SKSkew = true, .SKActualImgW = 320, .SKActualImgH = 300, .SKTheta = 4 * kDegree};
  // The result is the 320 by 300 pixels around the centre of the page: (400 - 320) / 2 = 40 and
  // (400 - 300) / 2 = 50 are cut off at each side. The angle is passed in radians.
  EXPECT_LT(MeanDifference(Scan(request, Text(400, 400, 4)), Text(400, 400, 0).Crop(40, 50, 320, 300)), 12);
}

TEST_F(Stages, SeveralAtOnce) {
  ScanRequest request(101, 75, 24, 150);
  *request.IPPara->USMPara = {true, USMLevel::kLow};
  *request.IPPara->CMMPara = {true, {"OW-RGB18"}, {"OW-sRGB"}};
  request.IPPara->MoirePara->Moire = request.IPPara->DustRemovePara->DustRemove = true;
  const Picture upright = Scan(request, Bars(3));
  // At half the resolution (15, 15) is the bar at (30, 30) and (25, 5) the paper at (50, 10). The
  // profile takes 60 to 77 and 200 to 210, and the other steps may shift that by no more than 4.
  EXPECT_NEAR(Level(upright, 15, 15), 77, 4);
  EXPECT_NEAR(Level(upright, 25, 5), 210, 4);

  request.Mirror = true;
  request.IPPara->OrientationPara->RotateType = RotateType::k90;
  // Mirroring and turning may only move pixels, so the limit is far closer than the one for the
  // corrections.
  EXPECT_LT(MeanDifference(Scan(request, Bars(3)), Turned(Mirrored(upright), RotateType::k90)), 0.1);
}

TEST_F(Stages, ImpossibleRequestsAreRefusedBeforeTheScannerMoves) {
  using Change = void (*)(ScanRequest&);
  // Each row holds the bits per pixel, the resolution, a change to an otherwise plain request of
  // 100 by 100 pixels, and the error expected. One session serves them all, so every request after
  // the first also shows that a refusal leaves the engine able to judge the next.
  const std::tuple<int, int, Change, ScErrCode> cases[] = {
      // Beyond the resolution table: the driver refuses, and says no more.
      {24, 2400, [](ScanRequest&) {}, kScInternal},
      {24, 1200, [](ScanRequest& r) { r.IPPara->MoirePara->Moire = true; }, kScResolutionTooHighForDescreening},
      {24, 1200, [](ScanRequest& r) { r.IPPara->KemriPara->KemriType = 1; }, kScResolutionTooHighForTextEnhancement},
      {1, 1200, [](ScanRequest& r) { r.IPPara->AASPara->AASMode = 1; }, kScResolutionTooHighForSegmentation},
      {24, 300, [](ScanRequest& r) { r.IPPara->AASPara->AASMode = 1; }, kScBadValue},
      {24, 300, [](ScanRequest& r) { r.ColorPara->CEType = kDropRed; }, kScBadValue},
      {16, 300, [](ScanRequest& r) { r.AutoDeskew = true; }, kScCancelled},
      {8, 601, [](ScanRequest& r) { r.AutoDeskew = true; }, kScCancelled},
      {24, 300,
       [](ScanRequest& r) {
         r.IPPara->CMMPara->CMM = true;
         // Fills the name to its end, so it has no terminator and cannot be read as a string.
         std::fill_n(r.IPPara->CMMPara->CMMSource.begin(), 64, 'x');
       },
       kScInternal},
  };
  for (const auto& [bits, dpi, change, code] : cases) {
    ScanRequest request(100, 100, bits, dpi);
    change(request);
    EXPECT_EQ(engine.Scan(request).error, code);
  }
  // Checked once after all cases: none of them got as far as a scan.
  EXPECT_TRUE(scanner.Recorded().scans.empty());
}

TEST(MissingTable, IsAFailureAndNotAnUnfilteredScan) {
  sim::PluggedScanner scanner;
  // Opened without a description of its own, so the table for grain reduction that the other tests
  // supply is absent here.
  EngineSession engine;
  ASSERT_EQ(engine.Open(), kScOk);
  ScanRequest request(100, 100, 24);
  request.IPPara->GrainReductionPara->GrainReduction = true;
  EXPECT_EQ(engine.Scan(request).error, kScInternal);
}

TEST(RedCorrection, ShapesTheTablesForTextEnhancementUnlessItsExponentIsAbsurd) {
  sim::PluggedScanner scanner;
  // The first number of each row shows in that channel's table. 2 gives red a gamma of 2, which
  // takes 64 to 255 * sqrt(64 / 255), about 128. The -1 for green and the 0 for blue are no usable
  // exponents, and those tables stay the identity.
  EngineSession engine("RedProfileMatrix[0] = 2 0 0; 0 -1 0; 0 0 0");
  ASSERT_EQ(engine.Open(), kScOk);
  ScanRequest request(64, 64, 24);
  request.IPPara->KemriPara->KemriType = 1;
  ASSERT_EQ(engine.Scan(request).error, kScOk);
  const auto tables = scanner.Recorded().gammaTables;
  EXPECT_EQ(tables.at('R')[64], 128);
  EXPECT_EQ(tables.at('G'), GammaStruct::Identity().channel[1]);
  EXPECT_EQ(tables.at('B'), GammaStruct::Identity().channel[2]);
}

TEST(Deskew, ATiltedTextPageComesBackStraight) {
  sim::PluggedScanner scanner;
  EngineSession engine;
  ASSERT_EQ(engine.Open(), kScOk);
  const struct {
    int width, height, bits;
    double degrees;
    bool straightened;
  } cases[] = {
      {701, 600, 8, 3, true},   {701, 600, 24, -2, true}, {701, 600, 1, 3, true},
      {701, 600, 24, 0, false}, {701, 600, 8, 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.degrees << " degrees");
    const Picture tilted = Text(c.width, c.height, c.degrees), straight = Text(c.width, c.height, 0);
    scanner.PlaceOnGlass({tilted, 150});
    ScanRequest request(c.width, c.height, c.bits, 150);
    request.AutoDeskew = true;
    // The strips do not follow the rows: 5000 bytes are about seven rows in gray and less than two
    // and a half in colour.
    const Picture scanned = engine.Scan(request, {5000, 64000}).picture;
    if (c.straightened) {
      // Measured against the tilt itself: at least three quarters of the difference it caused must
      // be gone.
      EXPECT_LT(MeanDifference(scanned, straight), MeanDifference(tilted, straight) / 4);
    } else {
      // A page that is already straight, and one tilted by 12 degrees, must come back exactly as
      // they were scanned. In colour, the gray original is compared with each of the three
      // channels.
      EXPECT_EQ(MeanDifference(scanned, tilted), 0);
    }
  }
}

// Turned, such a strip is shorter than it was.
TEST_F(Stages, DeskewTakesALongNarrowPage) {
  // The strip is the middle 250 columns of a page 1000 wide, so its text runs over both long
  // edges.
  const auto strip = [](double degrees) { return Text(1000, 3400, degrees).Crop(375, 0, 250, 3400); };
  // Only the 150 by 400 pixels around the centre are compared, which leaves out the edges and ends
  // that the turn moves or cuts off.
  const auto middle = [](const Picture& page) { return page.Crop(50, 1500, 150, 400); };
  scanner.PlaceOnGlass({strip(9), 300});
  ScanRequest request(250, 3400, 8);
  request.AutoDeskew = true;
  EXPECT_LT(MeanDifference(middle(engine.Scan(request).picture), middle(strip(0))), 20);
}

TEST_F(Stages, DeskewRunsBetweenResizingAndTheRest) {
  ScanRequest request(701, 600, 1, 150);
  request.AutoDeskew = true;
  request.IPPara->KemriPara->KemriType = 1;
  request.IPPara->OrientationPara->RotateType = RotateType::k90;
  request.ColorPara->PixelFlavorType = PixelFlavorType::kVanilla;
  const Picture straight = Turned(Text(701, 600, 0), RotateType::k90);
  // The vanilla flavour inverts the result, so it must be nearly the opposite of the straight
  // text: a difference above 240 means it is within 15 of the exact negative.
  EXPECT_GT(MeanDifference(Scan(request, Text(701, 600, 3), 150), straight), 255 - 15);
}

TEST_F(Stages, AutoExposureStretchesTheSampleAreaEvenWhenItReachesOutside) {
  Preview preview(Bars(3));
  Glimra3_PARA last;
  // Before the first exposure has been worked out there is no result to hand over, and the call
  // says so.
  EXPECT_FALSE(engine->ISIGetLastAutoExposureResult(&last));
  // The area runs from -500 to far beyond the 203 by 150 pixels of the preview, so only the part
  // inside can be sampled.
  const AutoExposurePara request{preview.Handle(), -500, -500, 30000, 30000, glimra::kReflective,
                                 glimra::kCmmOff,  0,    1.8,  1.8};
  GammaStruct table;
  ASSERT_TRUE(engine->ISIMakeGlimra3LUT(&request, table.data(), 0));
  // The ink of 60 must move towards black and the paper of 200 towards white.
  EXPECT_LT(table.channel[1][60], 30);
  EXPECT_GT(table.channel[1][200], 235);
  ASSERT_TRUE(engine->ISIGetLastAutoExposureResult(&last));
  // The gamma of 1.8 from the request is kept in tenths.
  EXPECT_EQ(last.screenGamma10, 18);
}

TEST_F(Stages, APrintIsFoundInAPreviewAndCutOut) {
  Picture preview = Paint(
      200, 200, 3, 8, [](unsigned x, unsigned y, int) { return x >= 40 && x < 160 && y >= 60 && y < 140 ? 90 : 255; });
  // 600 is the length of a row in bytes, three for each of the 200 pixels.
  TWOL_DETECTIMAGEINFO search{{preview.Bytes().data(), 0, 200, 200, 600, 50}};
  ColorStruct matrix = kIdentityMatrix;
  ASSERT_TRUE(engine->ISIDetectImageInfo(&search, matrix.data()));
  // Takes over the handle that the search has allocated, so it is released even if an assertion
  // below ends the test.
  const platform::OwnedHandle answer(search.detections);
  struct {
    std::int32_t count;
    TWOL_DETECTIONINFO print;
  } found;
  // The answer is a count followed by that many records. The struct has room for one, so the size
  // is checked before the bytes are copied into it.
  ASSERT_EQ(answer.Bytes().size(), sizeof found);
  std::memcpy(&found, answer.Bytes().data(), sizeof found);
  EXPECT_EQ(found.count, 1);

  const TWOL_LOCATIONDATA& place = found.print.location;
  Picture print(place.actualWidth, place.actualHeight, 3, 8);
  // The source begins at the print's own first pixel, three bytes for each column to its left, but
  // its rows are still 600 bytes apart, as in the whole preview.
  TWOL_EXTRACTIMAGE cut{place,
                        {&preview.Row(found.print.top)[3 * found.print.left], 0, std::uint32_t(place.frameWidth),
                         std::uint32_t(place.frameHeight), 600, 50},
                        std::uint32_t(print.RowBytes()),
                        std::uint32_t(print.Bytes().size()),
                        {print.Bytes().data()}};
  ASSERT_TRUE(engine->ISIExtractImage(&cut));
  // The print was painted from (40, 60) to just before (160, 140), which is 120 by 80 pixels.
  EXPECT_LT(MeanDifference(print, preview.Crop(40, 60, 120, 80)), 2);
  EXPECT_EQ(cut.target.width, 120u);

  // One byte less than the print needs: the cut that has just succeeded must now be refused, with
  // the status set as well as the error.
  --cut.targetSize;
  EXPECT_EQ(engine.ErrorOf(engine->ISIExtractImage(&cut)), kScBadValue);
  EXPECT_EQ(cut.status, -1);
}

}  // namespace
}  // namespace test
