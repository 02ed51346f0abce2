// Frames that are corrected as a whole, through work files: infrared cleaning, fringe correction and MBC. Each runs
// its passes on the simulated scanner and leaves the work folder empty whether it succeeds, is cancelled or fails.

#include "scan/core/tests/multipass_fixture.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST_F(MultiPass, InfraredCleaningTakesTheSpeckOutOfTheFilm) {
  FilmRequest plain(24, 0);
  const ScanResult dusty = engine.Scan(plain);
  ASSERT_EQ(dusty.error, kScOk);
  EXPECT_GT(SpeckDifference(dusty.picture, CleanFilm()), 40);

  FilmRequest cleaned;
  const auto row = static_cast<std::uint32_t>(3 * kWidth);
  const ScanResult result = engine.Scan(cleaned, {7 * row, row, 30 * row + 5});
  ASSERT_EQ(result.error, kScOk);
  EXPECT_LT(SpeckDifference(result.picture, CleanFilm()), 6);
  // Away from the speck the frame is as it was.
  EXPECT_LT(MeanDifference(result.picture, CleanFilm()), 0.5);
  EXPECT_THAT(Units(), ElementsAre(sim::Unit::kFilm, sim::Unit::kFilm, sim::Unit::kFilmInfrared));
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

TEST_F(MultiPass, InfraredCleaningDeliversGreyAndSixteenBits) {
  for (const int bits : {8, 48}) {
    FilmRequest plain(bits, 0), cleaned(bits);
    EXPECT_GT(HoleDepth(engine.Scan(plain).picture), 40) << bits;
    const ScanResult result = engine.Scan(cleaned);
    ASSERT_EQ(result.error, kScOk) << bits;
    EXPECT_LT(HoleDepth(result.picture), 6) << bits;
  }
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

// The scanner cleans at no less than 300 dpi, so a frame wanted at 150 dpi is scanned at 300 and then halved.
TEST_F(MultiPass, AFrameCleanedAtAHigherResolutionIsResizedAfterwards) {
  ScanRequest half(kWidth / 2, kHeight / 2, 24, kDpi / 2);
  half.OptionType = OptionType::kFilm;
  half.FilmType = FilmType::kPositive;
  half.IPPara->DICEPara->DICEType = 2;
  const ScanResult cleaned = engine.Scan(half);
  ASSERT_EQ(cleaned.error, kScOk);
  EXPECT_EQ(scanner.Recorded().scans.back().resolutionX, kDpi);

  scanner.PlaceFilm({CleanFilm(), kDpi});
  half.IPPara->DICEPara->DICEType = 0;
  const ScanResult clean = engine.Scan(half);
  ASSERT_EQ(clean.error, kScOk);
  // The last row and column take in some of the white around the film, at the higher resolution.
  const auto inside = [](const Picture& in) {
    return Paint(in.Width() - 1, in.Height() - 1, 3, 8, [&](unsigned x, unsigned y, int c) { return in.At(x, y, c); });
  };
  EXPECT_LT(MeanDifference(inside(cleaned.picture), inside(clean.picture)), 1.5);
}

// A tilted frame is cleaned within its mask, and then straightened by the chain.
TEST_F(MultiPass, ATiltedFrameIsCleanedWithinItsMask) {
  const auto tilted = [](std::uint32_t cleaning) {
    auto request = std::make_unique<FilmRequest>(24, cleaning);
    *request->IPPara->SkewPara = {.SKSkew = true, .SKActualImgW = 100, .SKActualImgH = 70, .SKTheta = 0.03};
    return request;
  };
  const auto largest = [](const Picture& a, const Picture& b) {
    double most = 0;
    for (unsigned y = 0; y < a.Height(); ++y)
      for (unsigned x = 0; x < a.Width(); ++x)
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(Level(a, x, y, c) - Level(b, x, y, c)));
    return most;
  };
  const ScanResult dusty = engine.Scan(*tilted(0)), cleaned = engine.Scan(*tilted(2));
  ASSERT_EQ(cleaned.error, kScOk);
  EXPECT_THAT(WorkFiles(), IsEmpty());
  scanner.PlaceFilm({CleanFilm(), kDpi});
  const ScanResult clean = engine.Scan(*tilted(0));
  ASSERT_EQ(clean.error, kScOk);
  EXPECT_GT(largest(dusty.picture, clean.picture), 40);
  EXPECT_LT(largest(cleaned.picture, clean.picture), 8);
}

TEST_F(MultiPass, FringeCorrectionHandsTheFilmOnThroughItsWorkFiles) {
  scanner.PlaceFilm({CleanFilm(), kDpi});
  FilmRequest color(24, 0), gray(8, 0);
  const ScanResult result = engine.Scan(color, {3 * kWidth * 11});
  ASSERT_EQ(result.error, kScOk);
  EXPECT_EQ(result.picture, CleanFilm());

  // The library takes colour only, so grey is made afterwards, weighted as the scanner weighs its channels.
  const ScanResult grey = engine.Scan(gray);
  ASSERT_EQ(grey.error, kScOk);
  EXPECT_EQ(scanner.Recorded().scans.back().colorMode, scanner.Recorded().scans.front().colorMode);
  const Picture film = CleanFilm();
  const Picture expected = Paint(kWidth, kHeight, 1, 8, [&](unsigned x, unsigned y, int) {
    return std::lround((30 * film.At(x, y, 0) + 59 * film.At(x, y, 1) + 11 * film.At(x, y, 2)) / 100.0);
  });
  EXPECT_LT(MeanDifference(grey.picture, expected), 0.01);
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

TEST_F(MultiPass, MBCHandsThePageOnInSixteenBits) {
  const Picture page = sim::NoisePage(kWidth, kHeight, kDpi).Image();
  scanner.PlaceOnGlass({page, kDpi});
  ScanRequest request(kWidth, kHeight, 24, kDpi);
  request.IPPara->VBIPara->VBI = true;
  const ScanResult result = engine.Scan(request);
  ASSERT_EQ(result.error, kScOk);
  EXPECT_LT(MeanDifference(result.picture, page), 1.0);
  ASSERT_EQ(scanner.Recorded().scans.size(), 1u);
  EXPECT_EQ(scanner.Recorded().scans[0].depth, 16);
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

TEST_F(MultiPass, MBCThresholdsABlackAndWhitePage) {
  const Picture page = Paint(kWidth, kHeight, 1, 8, [](unsigned x, unsigned, int) { return x < 60 ? 127 : 128; });
  scanner.PlaceOnGlass({page, kDpi});
  ScanRequest request(kWidth, kHeight, 1, kDpi);
  request.IPPara->VBIPara->VBI = true;
  const ScanResult result = engine.Scan(request);
  ASSERT_EQ(result.error, kScOk);
  EXPECT_EQ(result.picture, Thresholded(page));
  EXPECT_EQ(scanner.Recorded().scans.at(0).depth, 16);
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

// MBC takes the page whole, so a request for print cleaning as well changes nothing: the page is scanned once, and
// the chain is the page's own, descreening included.
TEST_F(MultiPass, MBCTakesAPageThatAsksForPrintCleaningToo) {
  const Picture screen =
      Paint(kWidth, kHeight, 3, 8, [](unsigned x, unsigned y, int) { return (x + y) % 2 ? 108 : 148; });
  scanner.PlaceOnGlass({screen, kDpi});
  ScanRequest mbc(kWidth, kHeight, 24, kDpi), both(kWidth, kHeight, 24, kDpi);
  for (ScanRequest* request : {&mbc, &both}) {
    request->IPPara->VBIPara->VBI = true;
    request->IPPara->MoirePara->Moire = true;
  }
  both.IPPara->DICEPara->DICEType = 1;
  const ScanResult alone = engine.Scan(mbc);
  ASSERT_EQ(alone.error, kScOk);
  const ScanResult together = engine.Scan(both);
  ASSERT_EQ(together.error, kScOk);
  ASSERT_EQ(scanner.Recorded().scans.size(), 2u);
  EXPECT_EQ(scanner.Recorded().scans[1].lampMode, scanner.Recorded().scans[0].lampMode);
  EXPECT_EQ(scanner.Recorded().scans[1].resolutionX, scanner.Recorded().scans[0].resolutionX);
  EXPECT_EQ(together.picture, alone.picture);
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

TEST_F(MultiPass, APrintIsScannedUnderEachLamp) {
  const Picture page = sim::NoisePage(kWidth, kHeight, kDpi).Image();
  scanner.PlaceOnGlass({page, kDpi});
  ScanRequest request(kWidth, kHeight, 24, kDpi);
  request.IPPara->DICEPara->DICEType = 1;
  const ScanResult result = engine.Scan(request);
  ASSERT_EQ(result.error, kScOk);
  std::vector<int> lamps;
  for (const sim::ScanSettings& scan : scanner.Recorded().scans) lamps.push_back(scan.lampMode);
  EXPECT_THAT(lamps, ElementsAre(1, 2));
  // The two lamps see the same page, so nothing counts as damage.
  EXPECT_LT(MeanDifference(result.picture, page), 0.5);
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

// The resolution delivered is the request's times its scale: 300 dpi at 113 percent is 339 dpi, above a maximum of
// 338, even though 300 x 1.13 falls a little short of 339 in floating point.
TEST(MultiPassLimits, AFrameAboveTheCleaningMaximumIsRefusedBeforeAnyScan) {
  sim::PluggedScanner scanner(FilmScanner());
  EngineSession engine(std::string(kDescription) + "dwResolution6 = 338\n");
  ASSERT_EQ(engine.Open(), kScOk);
  for (const auto& [resolution, scale] : {std::pair(339u, 100u), {300u, 113u}, {100u, 339u}}) {
    FilmRequest request;
    request.SizePara->ResolutionX = request.SizePara->ResolutionY = resolution;
    request.SizePara->ScaleX = request.SizePara->ScaleY = scale;
    EXPECT_EQ(engine.Scan(request).error, kScCleaningUnavailable) << resolution << " at " << scale;
  }
  EXPECT_THAT(scanner.Recorded().scans, IsEmpty());
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

// A scanner that offers a correction does not open without its libraries; one that does not, needs none of them.
TEST(MultiPassLibraries, AreRequiredByTheScannerThatOffersThem) {
  sim::PluggedScanner scanner(FilmScanner());
  for (const char* bundle : {"DICE.bundle", "ICELut.bundle", "ICEMaskFile.bundle", "WxFC.bundle", "WxMBC.bundle"}) {
    EngineSession offered(kDescription), plain;
    offered.Source().RemovePlugIn(bundle);
    plain.Source().RemovePlugIn(bundle);
    EXPECT_EQ(offered.Open(), kScLibraryMissing) << bundle;
    EXPECT_EQ(plain.Open(), kScOk) << bundle;
  }
}

// The host that shows its own progress stops a fringe-corrected scan through its callback.
bool StopAtOnce(DialogType, std::int32_t) { return true; }

TEST_F(MultiPass, AFailedOrCancelledFrameLeavesNoWorkFiles) {
  for (const int scans : {0, 1}) {
    scanner.Inject(sim::Fault::kFatalBlock, {.afterScans = scans, .line = 20});
    FilmRequest cleaned;
    EXPECT_NE(engine.Scan(cleaned).error, kScOk) << scans;
    EXPECT_THAT(WorkFiles(), IsEmpty()) << scans;
  }
  // Fringe correction and MBC fail as cleanly.
  scanner.Inject(sim::Fault::kFatalBlock, {.line = 20});
  FilmRequest fringe(24, 0);
  EXPECT_NE(engine.Scan(fringe).error, kScOk);
  EXPECT_THAT(WorkFiles(), IsEmpty());
  scanner.PlaceOnGlass({CleanFilm(), kDpi});
  scanner.Inject(sim::Fault::kFatalBlock, {.line = 20});
  ScanRequest page(kWidth, kHeight, 24, kDpi);
  page.IPPara->VBIPara->VBI = true;
  EXPECT_NE(engine.Scan(page).error, kScOk);
  EXPECT_THAT(WorkFiles(), IsEmpty());

  FilmRequest stopped(24, 0);
  stopped.ProgressCallback = StopAtOnce;
  EXPECT_EQ(engine.Scan(stopped).error, kScCancelled);
  EXPECT_THAT(WorkFiles(), IsEmpty());

  FilmRequest again;
  EXPECT_LT(SpeckDifference(engine.Scan(again).picture, CleanFilm()), 6);
}

}  // namespace
}  // namespace test
