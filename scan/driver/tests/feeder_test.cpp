// Feeder jobs, driven in the order in which the scan engine does it.
#include <filesystem>
#include <fstream>
#include <thread>

#include "scan/driver/tests/fixture.h"
#include "tests/support/api/folders.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using enum OptionType;

// Values for dwADFType. The tests pass them with the one-sided kFeeder option too, where they only
// tell a page-fed feeder from a sheet-fed one.
constexpr std::uint32_t kPageFedDuplex = 3;
constexpr std::uint32_t kSheetFedDuplex = 5;

// The seed makes the pages differ, so a page served twice or out of order fails the comparison.
// Seeds start at 1 on each call, so Pages(2) equals the first two of Pages(4).
std::vector<sim::Page> Pages(std::uint32_t count) {
  std::vector<sim::Page> pages;
  for (std::uint32_t seed = 1; seed <= count; ++seed) pages.push_back(sim::NoisePage(501, 400, Bench::kDpi, seed));
  return pages;
}

// The area matches the size and resolution of Pages, so a scan can be compared with a whole page.
PMScanParameter FeederPage(OptionType option, std::uint32_t feederKind = kSheetFedDuplex) {
  PMScanParameter request = ScanOf(0, 0, 501, 400, Bench::kDpi);
  request.eOptionType = option;
  request.dwADFType = feederKind;
  return request;
}

// The driver takes colon-separated paths, and the same folder serves for both of its arguments.
// The folder is created first, so callers may name one that does not exist yet.
bool SetWorkArea(Bench& bench, const fs::path& folder) {
  fs::create_directories(folder);
  const std::string path = *platform::ColonPath(*platform::FSSpecFromPosixPath(folder));
  return bench.driver->IPMSetWorkArea(path.c_str(), path.c_str());
}

struct Feeder {
  int commandType;
  bool pageFed;
  bool ejectsByItself;
};

class FeederJob : public testing::TestWithParam<Feeder> {};
INSTANTIATE_TEST_SUITE_P(Kind, FeederJob,
                         testing::Values(Feeder{1, false, false}, Feeder{1, true, false}, Feeder{1, false, true},
                                         Feeder{0, true, false}));

TEST_P(FeederJob, ScansBothSidesUntilThePaperRunsOut) {
  const auto [commandType, pageFed, ejectsByItself] = GetParam();
  Bench bench(commandType, {.feeder = sim::FeederConfig{.pageFed = pageFed, .ejectsByItself = ejectsByItself}});
  const std::vector<sim::Page> pages = Pages(4);
  bench.scanner.LoadFeeder(pages);
  ASSERT_TRUE(bench.driver.Open());
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFeederDuplex));

  const PMScanParameter request = FeederPage(kFeederDuplex, pageFed ? kPageFedDuplex : kSheetFedDuplex);
  // For each side the order is status, feed, scan. Only a page-fed feeder needs the feed call; the
  // others take the next sheet when the scan starts.
  for (const sim::Page& page : pages) {
    ASSERT_EQ(bench.Status(kFeederDuplex), kPMStatusReady);
    ASSERT_TRUE(!pageFed || bench.driver->IPMFeed());
    EXPECT_EQ(bench.driver.Scan(request).image, page.Image());
  }
  EXPECT_EQ(bench.Status(kFeederDuplex), kPMStatusPaperEmpty);
  // With four pages, a page-fed feeder gets one EM for each. FF goes out after every page only if
  // the feeder is neither page-fed nor ejects by itself; otherwise once for the job, and with
  // command type 0 not at all.
  EXPECT_EQ(bench.Count("EM"), pageFed ? 4 : 0);
  EXPECT_EQ(bench.Count("FF"), commandType == 0 ? 0 : pageFed || ejectsByItself ? 1 : 4);
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(FeederOnAnotherThread, ASheetFedOnTheOpenersThreadIsFedWhenAnotherThreadReadsIt) {
  Bench bench(1, {.feeder = sim::FeederConfig{.pageFed = true}});
  const std::vector<sim::Page> pages = Pages(2);
  bench.scanner.LoadFeeder(pages);
  ASSERT_TRUE(bench.driver.Open());
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));
  for (const sim::Page& page : pages) {
    ASSERT_TRUE(bench.driver->IPMFeed());
    // The join keeps the two threads from using the driver at the same time: the test is about a
    // feed that crosses threads, not about concurrent calls.
    std::thread([&] { EXPECT_EQ(bench.driver.Scan(FeederPage(kFeeder, kPageFedDuplex)).image, page.Image()); }).join();
    EXPECT_TRUE(bench.driver->IPMIsSingleThreadScan());
  }
  // Two pages and two EM: the reading thread neither loses the feed made on the other thread nor
  // repeats it.
  EXPECT_EQ(bench.Count("EM"), 2);
  EXPECT_NO_COMPLAINTS(bench);
}

class FeederFault : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Type, FeederFault, testing::Values(0, 1));

TEST_P(FeederFault, JamAndPaperOutAreToldApartAndTheJobGoesOn) {
  Bench bench(GetParam());
  const std::vector<sim::Page> pages = Pages(2);
  bench.scanner.LoadFeeder(pages);
  ASSERT_TRUE(bench.driver.Open());
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));

  bench.scanner.Inject(sim::Fault::kJam, {.line = 300});
  EXPECT_EQ(bench.driver.Scan(FeederPage(kFeeder)).error, kPMErrFatal);
  // Asked twice, because the jam has to be reported for as long as it lasts and not just once.
  EXPECT_EQ(bench.Status(kFeeder), kPMStatusPaperJam);
  EXPECT_EQ(bench.Status(kFeeder), kPMStatusPaperJam);

  bench.scanner.ClearJam();
  EXPECT_EQ(bench.Status(kFeeder), kPMStatusReady);
  // The jammed sheet is gone with the jam, so the job goes on with the second page.
  EXPECT_EQ(bench.driver.Scan(FeederPage(kFeeder)).image, pages[1].Image());

  // An empty feeder ends the scan with the same error word as the jam did; only the paper status
  // tells the two apart.
  const ScannedPage none = bench.driver.Scan(FeederPage(kFeeder));
  EXPECT_EQ(none.error, kPMErrFatal);
  EXPECT_EQ(none.lines, 0u);
  std::uint32_t status = 0;
  EXPECT_TRUE(bench.driver->IPMGetPaperStatus(kFeeder, &status));
  EXPECT_EQ(status, kPMStatusPaperEmpty);
}

TEST(FeederStatus, AFatalBlockThatNothingExplainsIsReportedOnce) {
  Bench bench;
  bench.scanner.LoadFeeder(Pages(2));
  ASSERT_TRUE(bench.driver.Open());
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));
  bench.scanner.Inject(sim::Fault::kFatalBlock, {.line = 300});
  EXPECT_EQ(bench.driver.Scan(FeederPage(kFeeder)).error, kPMErrFatal);
  // The scanner gets over it by itself, so only the driver remembers the fatal block.
  bench.scanner.SetCondition(sim::Condition::kFatal, false);
  EXPECT_EQ(bench.Status(kFeeder), kPMStatusFatal);
  // The first status call used up the remembered error, so the second reports what the scanner
  // says now.
  EXPECT_EQ(bench.Status(kFeeder), kPMStatusReady);
}

// A preview of a page-fed feeder whose feed or start fails still ejects the sheet, so that the next page begins with
// an empty paper path.
TEST(FeederFault, AFailedFeedOrStartStillEjectsThePreviewSheet) {
  struct Case {
    std::string_view name;
    std::uint32_t error;
    std::vector<std::string> commands;
  };
  // A refused feed must go straight to the eject, without any FS command between. A bad header
  // comes only after FS G, so there the eject follows the start.
  const Case cases[] = {
      {"feed", kPMErrRefused, {"EM", "FF"}},
      {"start", kPMErrBadLength, {"EM", "FS W", "FS F", "FS G", "FF"}},
  };
  for (const Case& fault : cases) {
    SCOPED_TRACE(fault.name);
    Bench bench(1, {.feeder = sim::FeederConfig{.pageFed = true}});
    const std::vector<sim::Page> pages = Pages(2);
    bench.scanner.LoadFeeder(pages);
    ASSERT_TRUE(bench.driver.Open());
    ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));
    ASSERT_TRUE(bench.driver->IPMSetPreviewStatus(true));
    // The comparison below is with the complete list of commands, so those sent while opening and
    // selecting must be dropped first.
    bench.scanner.ClearRecord();
    if (fault.name == "feed") {
      bench.scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
        if (command == "EM") reply = {0x15};  // NAK
      });
    } else {
      bench.scanner.Inject(sim::Fault::kBadHeader, {.line = 0});
    }
    // There is no IPMFeed before this scan: in a preview, the scan sends the EM itself.
    const ScannedPage page = bench.driver.Scan(FeederPage(kFeeder, kPageFedDuplex));
    EXPECT_EQ(page.error, fault.error);
    EXPECT_EQ(page.lines, 0u);
    EXPECT_EQ(bench.scanner.Recorded().commands, fault.commands);

    // The filter has to go before the next scan, whose own EM would be refused otherwise.
    bench.scanner.FilterReplies(nullptr);
    bench.driver->IPMAbortScan();
    const ScannedPage next = bench.driver.Scan(FeederPage(kFeeder, kPageFedDuplex));
    EXPECT_EQ(next.error, kPMNoError);
    EXPECT_EQ(next.lines, 400u);
  }
}

TEST(PaperSize, ComesFromTheSensorsOfTheSelectedUnit) {
  for (const int commandType : {0, 1}) {
    Bench bench(commandType, {.feeder = sim::FeederConfig{.sizeSensors = true}});
    bench.scanner.LoadFeeder({sim::NoisePage(413, 585, 50)});
    ASSERT_TRUE(bench.driver.Open());
    DETECTED_PAPER_SIZE size, scanSize;
    bool byEnd = false;
    // Paper lies in the feeder, but the flatbed is still selected, so the question is refused
    // until the option changes.
    EXPECT_FALSE(bench.driver->IPMGetPaperSize(kFeeder, &size, &byEnd, &scanSize));
    EXPECT_EQ(bench.driver.Error(), kPMErrWrongUnit);
    ASSERT_TRUE(bench.driver->IPMGetPaperSize(kFlatbed, &size, &byEnd, &scanSize));
    EXPECT_THAT(size, testing::FieldsAre(kPaperCodeUnknown, 5100, 7020));

    ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));
    ASSERT_TRUE(bench.driver->IPMGetPaperSize(kFeeder, &size, &byEnd, &scanSize));
    // Sizes are in 1/600 inch. The sheet of 413 by 585 dots at 50 dpi would be 4956 by 7020, but
    // the nominal size of the paper recognised is reported, 4960 by 7015.
    EXPECT_THAT(size, testing::FieldsAre(4, 4960, 7015));  // A4
    EXPECT_FALSE(byEnd);
  }
}

TEST(PaperSize, IsMeasuredByScanningWhenTheSensorsFeelOnlyTheWidth) {
  constexpr std::int32_t kDpi = 100;
  struct Case {
    std::uint32_t lines, code, servedLines;
  };
  // At 100 dpi, 1100 lines are 11 inches and 1400 are 14. The sheet of 1050 lines matches no
  // length exactly and is served as letter, with 1100 lines.
  const Case cases[] = {{1100, 6, 1100}, {1400, 3, 1400}, {1050, 6, 1100}};  // letter, legal, short of letter
  Bench bench(1, {.feeder = sim::FeederConfig{.sizeSensors = true, .detectsPageEnd = true, .centred = true}});
  // The line count is also the seed, so the loop below can make the same page again for its
  // comparison.
  for (const Case& sheet : cases) bench.scanner.LoadFeeder({sim::NoisePage(850, sheet.lines, kDpi, sheet.lines)});
  ASSERT_TRUE(bench.driver.Open());
  ASSERT_TRUE(SetWorkArea(bench, Home() / "work"));
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));

  for (const Case& sheet : cases) {
    SCOPED_TRACE(sheet.lines);
    PMScanParameter request = FeederPage(kFeeder);
    request.lResolutionX = request.lResolutionY = kDpi;
    DETECTED_PAPER_SIZE size, scanSize;
    bool byEnd = false;
    // Before the sheet is measured only an upper bound is known, and it is the legal size for all
    // three sheets.
    ASSERT_TRUE(bench.driver->IPMGetPossibleMaxPaperSize(kFeeder, &size));
    EXPECT_EQ(size.dwPaperCode, 3u);
    ASSERT_TRUE(bench.driver->IPMInitAcquire2(&request, true, nullptr));
    // The second question must repeat the first answer without another scan; the count of FS G at
    // the end would show one.
    for (int asked = 0; asked < 2; ++asked) {
      ASSERT_TRUE(bench.driver->IPMGetPaperSize(kFeeder, &size, &byEnd, &scanSize));
      EXPECT_TRUE(byEnd);
      ASSERT_THAT(scanSize, testing::FieldsAre(sheet.code, 850, sheet.servedLines));
    }

    // The request takes on the measured size, so that Scan asks for just the lines that the driver
    // will serve.
    request.lWidth = scanSize.dwWidth;
    request.lHeight = scanSize.dwHeight;
    const picture::Picture image = bench.driver.Scan(request).image;
    EXPECT_EQ(image.Crop(0, 0, 850, sheet.lines), sim::NoisePage(850, sheet.lines, kDpi, sheet.lines).Image());
    EXPECT_TRUE(std::ranges::all_of(image.Bytes().subspan(sheet.lines * image.RowBytes()),
                                    [](std::uint8_t sample) { return sample == 0xFF; }));
    // Once the page has been read, the rows kept in the work area must be gone.
    EXPECT_FALSE(fs::exists(Home() / "work/ADFEOT.raw"));
    ASSERT_TRUE(bench.driver->IPMIsSingleThreadScan() && bench.driver->IPMEject());
  }
  // One start for each of the three sheets: the measuring scan also supplies the image that is
  // read afterwards.
  EXPECT_EQ(bench.Count("FS G"), 3);
  EXPECT_EQ(bench.Status(kFeeder), kPMStatusPaperEmpty);
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(WorkArea, AChangeRemovesOnlyTheDriversOwnFiles) {
  Bench bench;
  ASSERT_TRUE(bench.driver.Init());
  const fs::path documents = Home() / "documents", scratch = Home() / "scratch";
  ASSERT_TRUE(SetWorkArea(bench, documents));
  EXPECT_TRUE(fs::is_directory(documents / "ScanDataMappedFiles"));
  std::ofstream(documents / "thesis.txt") << "the only copy";
  // This file bears the name that the driver uses for its own rows, so it may be removed, while
  // the text file beside it must stay.
  std::ofstream(documents / "ADFEOT.raw") << "rows";

  ASSERT_TRUE(SetWorkArea(bench, scratch));
  // The exact list shows that the ScanDataMappedFiles folder went as well.
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(documents), {}),
              testing::ElementsAre(documents / "thesis.txt"));
  ASSERT_TRUE(SetWorkArea(bench, documents));
  // Nothing but the driver's own files was in this folder, so the folder itself goes too, even
  // though the test created it.
  EXPECT_FALSE(fs::exists(scratch));

  // 7 characters and 238 more make a path of 245, which must be refused and not cut short.
  const std::string tooLong = "System:" + std::string(238, 'x');
  EXPECT_FALSE(bench.driver->IPMSetWorkArea(tooLong.c_str(), tooLong.c_str()));
}

}  // namespace
}  // namespace test
