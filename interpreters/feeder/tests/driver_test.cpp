// The feeder interpreter as the scanner driver loads it from the Sim Feeder data source, with the simulated feeder
// plugged in: the jobs as the scan engine runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/core/api/clock.h"
#include "scan/driver/testing/api/loaded_driver.h"
#include "sim/feeder/api/feeder_scanner.h"

namespace feeder {
namespace {

using testing::IsEmpty;
using enum OptionType;

// Runs whole jobs through the loaded driver and compares each picture with the page put in the
// simulated feeder. The fixture plugs in the scanner, loads the driver and builds requests; a test
// loads pages, opens the driver with a source option, then scans and checks the status. The
// simulator's record shows which commands reached the device and how many sheets it fed, and its
// list of complaints is expected to be empty in the tests that check it.
constexpr std::int32_t kDpi = 300;
constexpr std::uint32_t kSheetFed = 5;

std::vector<sim::Page> Pages(std::uint32_t count, std::uint32_t height = 400) {
  std::vector<sim::Page> pages;
  // A seed per page gives each its own picture, so a page that comes out of order or twice fails
  // the comparison.
  for (std::uint32_t seed = 1; seed <= count; ++seed) pages.push_back(sim::NoisePage(320, height, kDpi, seed));
  return pages;
}

class FeederThroughTheDriver : public testing::Test {
 protected:
  // The clock speed outlives the fixture, so the destructor sets it back to 1 for whatever test
  // runs next.
  FeederThroughTheDriver() : driver("", "Sim Feeder") { platform::SetClockSpeed(100); }
  ~FeederThroughTheDriver() override { platform::SetClockSpeed(1); }

  PMScanParameter Page(OptionType option, std::int32_t height = 400) {
    PMScanParameter request = test::ScanOf(0, 0, 320, height, kDpi);
    request.eOptionType = option;
    request.dwADFType = kSheetFed;
    request.dwGammaMode = 2;
    // The request only points at the fixture's tables, so it must not be used after the fixture is
    // gone.
    request.lpGammaTable = gamma.data();
    return request;
  }

  bool Open(OptionType option) { return driver.Open() && driver->IPMSelectOption(option); }

  std::uint32_t Status(OptionType option) {
    // A value that stands out if the call fails without writing a status.
    std::uint32_t status = 0xBAD;
    EXPECT_TRUE(driver->IPMGetScannerStatus(option, &status)) << std::hex << driver.Error();
    return status;
  }

  long Count(std::string_view command) const { return std::ranges::count(scanner.Recorded().commands, command); }

  std::array<std::uint8_t, 3 * 256> gamma = [] {
    std::array<std::uint8_t, 3 * 256> identity{};
    // The cast wraps at 256, so the array holds three identity ramps in a row: index 300 gets 44.
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(i);
    return identity;
  }();
  // Declared before driver, so the scanner is plugged in before the driver is loaded and stays
  // until the driver has been destroyed.
  sim::Plugged<sim::FeederScanner> scanner;
  test::LoadedDriver driver;
};

TEST_F(FeederThroughTheDriver, ScansBothSidesOfEverySheetInOrder) {
  const std::vector<sim::Page> pages = Pages(4);
  scanner.LoadFeeder(pages);
  ASSERT_TRUE(Open(kFeederDuplex));
  for (const sim::Page& page : pages) {
    // Ready is expected before a back side too, although its sheet has already left the feeder:
    // the empty status may come only after the fourth page.
    ASSERT_EQ(Status(kFeederDuplex), kPMStatusReady);
    const test::ScannedPage scanned = driver.Scan(Page(kFeederDuplex));
    EXPECT_EQ(scanned.error, kPMNoError);
    EXPECT_EQ(scanned.image, page.Image());
  }
  EXPECT_EQ(scanner.Recorded().sheetsFed, 2);
  EXPECT_EQ(Status(kFeederDuplex), kPMStatusPaperEmpty);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(FeederThroughTheDriver, FillsTheFootOfAShortSheet) {
  const std::vector<sim::Page> pages = Pages(2, 250);
  scanner.LoadFeeder(pages);
  ASSERT_TRUE(Open(kFeeder));
  for (const sim::Page& page : pages) {
    const test::ScannedPage scanned = driver.Scan(Page(kFeeder));
    ASSERT_EQ(scanned.error, kPMNoError);
    ASSERT_EQ(scanned.image.Height(), 400u);
    EXPECT_EQ(scanned.image.Crop(0, 0, 320, 250), page.Image());
    // With identity gamma tables the fill is 240.
    const picture::Picture foot = scanned.image.Crop(0, 250, 320, 150);
    EXPECT_TRUE(std::ranges::all_of(foot.Bytes(), [](std::uint8_t b) { return b == 240; }));
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(FeederThroughTheDriver, ReportsAJamAndScansTheNextSheetOnceItIsCleared) {
  const std::vector<sim::Page> pages = Pages(2);
  scanner.LoadFeeder(pages);
  ASSERT_TRUE(Open(kFeeder));
  scanner.Inject(sim::FeederFault::kJam, 0, 100);
  const test::ScannedPage jammed = driver.Scan(Page(kFeeder));
  EXPECT_NE(jammed.error, kPMNoError);
  EXPECT_LT(jammed.lines, 400u);
  EXPECT_EQ(Status(kFeeder), kPMStatusPaperJam);
  scanner.ClearFault();
  EXPECT_EQ(Status(kFeeder), kPMStatusReady);
  const test::ScannedPage next = driver.Scan(Page(kFeeder));
  EXPECT_EQ(next.error, kPMNoError);
  // The jammed sheet is not scanned again: after the fault is cleared, the next scan must give the
  // second page.
  EXPECT_EQ(next.image, pages[1].Image());
}

// Read on a thread other than the opener's, the driver reads the blocks itself and asks after each whether to go on.
TEST_F(FeederThroughTheDriver, CancelAbortsTheDeviceAndTheNextSheetScans) {
  for (const OptionType option : {kFeeder, kFeederDuplex}) {
    SCOPED_TRACE(option == kFeeder ? "one-sided" : "duplex");
    // Both rounds share one simulator, so the record is cleared to let the count of 20/7 below
    // cover a single round.
    scanner.ClearRecord();
    const std::vector<sim::Page> pages = Pages(option == kFeeder ? 2 : 4, 1000);
    scanner.LoadFeeder(pages);
    ASSERT_TRUE(Open(option));
    // Returning true cancels. Waiting for a percentage above 0 makes the cancel land after the
    // scan has begun to deliver.
    const auto cancelOnceUnderWay = [](DialogType, std::int32_t percent) { return percent > 0; };
    // Joined at once, so the scan is over before the checks below look at the simulator.
    std::thread([&] { EXPECT_EQ(driver.Scan(Page(option, 1000), cancelOnceUnderWay).error, kPMErrCancelled); }).join();
    EXPECT_EQ(Count("20/7"), 1);
    EXPECT_FALSE(scanner.Scanning());
    // An abort with no scan running must still succeed.
    EXPECT_TRUE(driver->IPMAbortScan());
    // The cancelled sheet has gone; the next one comes out whole, both sides in duplex.
    for (std::size_t page = option == kFeeder ? 1 : 2; page < pages.size(); ++page) {
      std::thread([&] {
        const test::ScannedPage next = driver.Scan(Page(option, 1000));
        EXPECT_EQ(next.error, kPMNoError);
        EXPECT_EQ(next.image, pages[page].Image());
      }).join();
    }
    EXPECT_THAT(scanner.Complaints(), IsEmpty());
  }
}

}  // namespace
}  // namespace feeder
