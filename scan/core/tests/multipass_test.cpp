// Frames that are corrected as a whole, through work files: infrared cleaning, fringe correction and MBC. Each runs
// its passes on the simulated scanner, warns when the disk is too small for its work files, and leaves the work
// folder empty whether it succeeds, is cancelled or fails.

#include <gmock/gmock.h>
#include <sys/statvfs.h>

#include <atomic>
#include <filesystem>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/ui/testing/scripted_user.h"
#include "scan/core/testing/api/engine_session.h"
#include "scan/core/tests/pictures.h"
#include "sim/scanner/api/plugged_scanner.h"

// The work area's volume has as much room as the test says.
namespace {
std::atomic<std::uint64_t> g_freeBytes = UINT64_MAX;
}

[[gnu::visibility("default")]] platform::Result<platform::VolumeInfo> platform::GetVolumeInfo(const FileRef&) {
  struct statvfs volume {};
  statvfs(FolderPath(Folder::kTemporaryItems).c_str(), &volume);
  const std::uint64_t free = std::uint64_t{volume.f_bavail} * volume.f_frsize;
  return {{.freeBytes = std::min(free, g_freeBytes.load()), .blockSize = 4096, .locked = false, .remote = false}};
}

namespace test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int kWidth = 120, kHeight = 90;
constexpr std::uint32_t kDpi = 300;
// Where dust lies on the film.
constexpr unsigned kSpeckX = 50, kSpeckY = 40, kSpeck = 3;

// A scanner with a film unit that sees infrared, and that offers all three corrections.
constexpr char kDescription[] = R"(
  wCap11 = 1                  # infrared cleaning
  wCap24 = 1                  # fringe correction
  wCap30 = 1                  # MBC
  dwResolution5 = 1200
  dwResolution6 = 1200
  DICEResolution[0..3] = 300 300; 600 600; 1200 1200
)";

sim::ScannerConfig FilmScanner() {
  sim::ScannerConfig config;
  config.feeder.reset();
  config.filmUnit = sim::FilmUnitConfig{};
  return config;
}

bool InSpeck(unsigned x, unsigned y) {
  return x >= kSpeckX && x < kSpeckX + kSpeck && y >= kSpeckY && y < kSpeckY + kSpeck;
}

// A smooth film frame, and the same with dust that the infrared pass sees as well.
Picture CleanFilm() {
  return Paint(kWidth, kHeight, 3, 8, [](unsigned x, unsigned y, int c) { return 60 + x + y / 2 + 20 * c; });
}
Picture DustyFilm() {
  const Picture clean = CleanFilm();
  return Paint(kWidth, kHeight, 3, 8,
               [&](unsigned x, unsigned y, int c) { return InSpeck(x, y) ? 10 : clean.At(x, y, c); });
}
Picture Infrared() {
  return Paint(kWidth, kHeight, 1, 8, [](unsigned x, unsigned y, int) { return InSpeck(x, y) ? 0 : 255; });
}

// The largest difference inside the speck, on a scale of 0 to 255.
double SpeckDifference(const Picture& a, const Picture& b) {
  double largest = 0;
  for (unsigned y = kSpeckY; y < kSpeckY + kSpeck; ++y)
    for (unsigned x = kSpeckX; x < kSpeckX + kSpeck; ++x)
      for (int c = 0; c < a.Channels(); ++c)
        largest = std::max(largest, std::abs(Level(a, x, y, c) - Level(b, x, y, c)));
  return largest;
}

// How far the speck lies below the line between the pixels on either side of it.
double HoleDepth(const Picture& in) {
  double deepest = 0;
  const unsigned left = kSpeckX - 2, right = kSpeckX + kSpeck + 1;
  for (unsigned y = kSpeckY; y < kSpeckY + kSpeck; ++y)
    for (unsigned x = kSpeckX; x < kSpeckX + kSpeck; ++x)
      for (int c = 0; c < in.Channels(); ++c) {
        const double t = double(x - left) / (right - left);
        const double line = Level(in, left, y, c) + t * (Level(in, right, y, c) - Level(in, left, y, c));
        deepest = std::max(deepest, line - Level(in, x, y, c));
      }
  return deepest;
}

// The multi-pass work files left anywhere in the user's temporary items.
std::vector<std::string> WorkFiles() {
  std::vector<std::string> files;
  const std::filesystem::path root = platform::FolderPath(platform::Folder::kTemporaryItems);
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".raw") files.push_back(entry.path().filename());
  return files;
}

class FilmRequest : public ScanRequest {
 public:
  explicit FilmRequest(int bits = 24, std::uint32_t cleaning = 2) : ScanRequest(kWidth, kHeight, bits, kDpi) {
    OptionType = ::OptionType::kFilm;
    FilmType = ::FilmType::kPositive;
    IPPara->DICEPara->DICEType = cleaning;
  }
};

class MultiPass : public testing::Test {
 protected:
  void SetUp() override {
    g_freeBytes = UINT64_MAX;
    ASSERT_EQ(engine.Open(), kScOk);
    scanner.PlaceFilm({DustyFilm(), kDpi}, {Infrared(), kDpi});
  }
  void TearDown() override { g_freeBytes = UINT64_MAX; }

  std::vector<sim::Unit> Units() const {
    std::vector<sim::Unit> units;
    for (const sim::ScanSettings& scan : scanner.Recorded().scans) units.push_back(scan.unit);
    return units;
  }

  sim::PluggedScanner scanner{FilmScanner()};
  EngineSession engine{kDescription};
};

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

// A failure in either pass, and a cancel, each leave nothing behind, and the next frame is cleaned.
TEST_F(MultiPass, AFailedOrCancelledFrameLeavesNoWorkFiles) {
  for (const int scans : {0, 1}) {
    scanner.Inject(sim::Fault::kFatalBlock, {.afterScans = scans, .line = 20});
    FilmRequest cleaned;
    EXPECT_NE(engine.Scan(cleaned).error, kScOk) << scans;
    EXPECT_THAT(WorkFiles(), IsEmpty()) << scans;
  }
  {
    ScriptedUser user;
    user.Click(2);
    FilmRequest cleaned;
    cleaned.Indicator = true;
    EXPECT_EQ(engine.Scan(cleaned).error, kScCancelled);
    EXPECT_TRUE(user.IsDone());
  }
  EXPECT_THAT(WorkFiles(), IsEmpty());
  FilmRequest again;
  EXPECT_LT(SpeckDifference(engine.Scan(again).picture, CleanFilm()), 6);
}

TEST_F(MultiPass, EachCorrectionWarnsOfASmallDisk) {
  // Two colour passes of 8 bits would fit; the work files of either correction would not.
  g_freeBytes = 2 * kWidth * kHeight * 3;
  ScriptedUser user;
  std::vector<std::string> alerts;
  const auto read = [&](platform::Dialog& alert) { alerts.push_back(alert.Item(4)->Text().value_or("")); };
  user.Then(read).Click(1).Then(read).Click(1).Then(read).Click(1);

  FilmRequest cleaned;
  ASSERT_TRUE(engine->ISISetAllFrameInformation(&cleaned, true));
  // The user went on, and the frame is scanned without infrared cleaning.
  EXPECT_EQ(cleaned.IPPara->DICEPara->DICEType, 0u);
  ASSERT_EQ(engine.Scan(cleaned).error, kScOk);
  EXPECT_TRUE(engine->ISIEndAllFrameTransfer());

  ScanRequest page(kWidth, kHeight, 24, kDpi);
  page.IPPara->VBIPara->VBI = true;
  EXPECT_EQ(engine.ErrorOf(engine->ISISetAllFrameInformation(&page, false)), kScCancelled);
  EXPECT_TRUE(user.IsDone());
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_THAT(alerts[0], HasSubstr("disk"));
  EXPECT_THAT(alerts[1], HasSubstr("without"));
  EXPECT_THAT(alerts[2], HasSubstr("disk"));
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

}  // namespace
}  // namespace test
