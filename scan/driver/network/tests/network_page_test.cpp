// A network page as the scan task reads it: the warm-up that its start meets, and the cancels that end it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "scan/driver/network/tests/net_bench.h"
#include "scan/driver/protocol/protocol.h"

namespace test {
namespace {

std::atomic<int> g_warmUpReports = 0;
std::atomic<bool> g_cancelAtWarmUp = false;

bool CountWarmUp(DialogType kind, std::int32_t) {
  if (kind != DialogType::kWarmUp) return false;
  ++g_warmUpReports;
  return g_cancelAtWarmUp;
}

// The threaded extended set over both protocols.
class ThreadedPage : public testing::TestWithParam<sim::NetProtocol> {
 protected:
  void SetUp() override {
    g_warmUpReports = 0;
    g_cancelAtWarmUp = false;
  }
  Variant Threaded() const { return {.commandType = 1, .protocol = GetParam()}; }
};
INSTANTIATE_TEST_SUITE_P(Over, ThreadedPage, testing::Values(sim::NetProtocol::kNt, sim::NetProtocol::kIs),
                         [](const auto& info) { return info.param == sim::NetProtocol::kNt ? "Nt" : "Is"; });

// The start goes out at once. The scanner's answer tells of the warm-up, which the user sees until it is over, and
// the page then arrives whole.
TEST_P(ThreadedPage, AWarmUpIsShownAndWaitedOut) {
  NetBench bench(Threaded());
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.scanner.ClearRecord();
  constexpr int kWarmingStatuses = 3;
  bench.scanner.WarmUp(kWarmingStatuses);
  // The driver pauses most of a second for the lamp after a status that tells of the warm-up: a whole page of a busy
  // machine under the thread checker took more than the second that the other three allow beside those pauses.
  const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage(), CountWarmUp); },
                                    kWarmingStatuses * std::chrono::milliseconds(1000));
  EXPECT_EQ(page.error, kPMNoError) << std::hex << page.error;
  EXPECT_TRUE(page.image == bench.page.Image());
  EXPECT_GT(g_warmUpReports, 0);

  const auto commands = bench.scanner.Recorded().commands;
  const auto start = std::ranges::find(commands, "FS G");
  ASSERT_NE(start, commands.end());
  EXPECT_EQ(*(start - 1), "FS W");  // no status was asked for in between
  EXPECT_EQ(std::ranges::count(commands, "FS G"), 2);
}

// A cancel while the lamp warms up tells the scanner to stop warming, and fails the start; the next scan works.
TEST_P(ThreadedPage, ACancelDuringTheWarmUpStopsIt) {
  NetBench bench(Threaded());
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.scanner.WarmUp(sim::Scanner::kForever);
  g_cancelAtWarmUp = true;
  const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage(), CountWarmUp); });
  EXPECT_EQ(page.lines, 0u);
  EXPECT_EQ(page.error, kPMErrCancelled) << std::hex << page.error;
  EXPECT_GT(g_warmUpReports, 0);
  Promptly([&] { return bench.driver->IPMAbortScan(); });
  EXPECT_THAT(bench.scanner.Recorded().commands, testing::Contains("ESC w"));
  g_cancelAtWarmUp = false;
  bench.ExpectWholePageScans();
  EXPECT_THAT(bench.scanner.Recorded().complaints, testing::IsEmpty());
}

// A start that the scanner refuses for a unit in trouble fails with the fatal error word, whatever the unit.
TEST_P(ThreadedPage, AStartRefusedForAUnitInTroubleIsFatal) {
  NetBench bench(Threaded());
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.scanner.WarmUp(sim::Scanner::kForever);  // which keeps the start refused
  bench.scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command != "FS F" || reply.size() < 3) return;
    reply[0] &= ~PMDD::kMainWarmingUp;
    reply[2] = PMDD::kUnitInstalled | PMDD::kUnitCoverOpen | PMDD::kUnitLampError;  // the film unit
  });
  const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage()); });
  EXPECT_EQ(page.lines, 0u);
  EXPECT_EQ(page.error, kPMErrFatal) << std::hex << page.error;
  bench.scanner.FilterReplies(nullptr);
  bench.scanner.WarmUp(0);
  Promptly([&] { return bench.driver->IPMAbortScan(); });
  bench.ExpectWholePageScans();
}

// A jam in mid-page: the lines before it are handed out, the task's status of the feeder is reported once, and
// after that the scanner is asked again.
TEST_P(ThreadedPage, AJamIsReportedOnceFromTheScanTask) {
  NetBench bench(Threaded());
  std::vector<sim::Page> pages;
  for (std::uint32_t seed = 1; seed <= 2; ++seed) pages.push_back(sim::NoisePage(501, 400, kDpi, seed));
  bench.scanner.LoadFeeder(pages);
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  ASSERT_TRUE(bench.driver->IPMSelectOption(OptionType::kFeeder));
  PMScanParameter request = ScanOf(0, 0, 501, 400, kDpi);
  request.eOptionType = OptionType::kFeeder;
  request.dwADFType = 1;
  bench.scanner.Inject(sim::Fault::kJam, {.line = 200});
  const ScannedPage page = Promptly([&] { return bench.driver.Scan(request); });
  EXPECT_LT(page.lines, 400u);
  EXPECT_EQ(page.error, kPMErrFatal) << std::hex << page.error;
  EXPECT_TRUE(page.image.Crop(0, 0, 501, page.lines) == pages[0].Image().Crop(0, 0, 501, page.lines));

  bench.scanner.ClearJam();
  EXPECT_EQ(bench.Status(OptionType::kFeeder), kPMStatusPaperJam);
  EXPECT_EQ(bench.Status(OptionType::kFeeder), kPMStatusReady);
  EXPECT_TRUE(bench.driver.Scan(request).image == pages[1].Image());
}

// A feeder page that is cancelled in mid-page leaves the feeder, and the next scan takes the next sheet.
TEST_P(ThreadedPage, ACancelledSheetIsEjected) {
  NetBench bench(Threaded());
  std::vector<sim::Page> pages;
  for (std::uint32_t seed = 1; seed <= 2; ++seed) pages.push_back(sim::NoisePage(1001, 700, kDpi, seed));
  bench.scanner.LoadFeeder(pages);
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  ASSERT_TRUE(bench.driver->IPMSelectOption(OptionType::kFeeder));
  PMScanParameter request = ScanOf(0, 0, 1001, 700, kDpi);
  request.eOptionType = OptionType::kFeeder;
  request.dwADFType = 1;
  ASSERT_TRUE(bench.driver->IPMInitAcquire(&request, nullptr));
  std::vector<std::uint8_t> band(1001 * 3 * 40);
  PMImageInfo info;
  ASSERT_TRUE(bench.driver->IPMAcquireImage(band.data(), static_cast<std::uint32_t>(band.size()), &info));
  EXPECT_TRUE(Promptly([&] { return bench.driver->IPMAbortScan(); }));
  EXPECT_EQ(bench.scanner.PagesInFeeder(), 1u);
  EXPECT_EQ(bench.Status(OptionType::kFeeder), kPMStatusReady);
  EXPECT_TRUE(bench.driver.Scan(request).image == pages[1].Image());
  EXPECT_THAT(bench.scanner.Recorded().complaints, testing::IsEmpty());
}

// After the last frame of a job that the user watches, the release goes out on a thread of its own; until it has
// its answer, nothing else reaches the scanner, and the next page waits for it.
TEST_P(ThreadedPage, TheLastFrameIsReleasedInTheBackground) {
  NetBench bench(Threaded());
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  ASSERT_TRUE(bench.driver->IPMCaptureScanner(true)) << std::hex << bench.driver.Error();
  PMScanParameter request = NetBench::WholePage();
  request.bUserInterface = request.bIndicator = true;
  request.wFrameCount = request.wCurrentFrame = 1;
  const ScannedPage page = bench.driver.Scan(request);
  EXPECT_EQ(page.error, kPMNoError) << std::hex << page.error;
  EXPECT_TRUE(page.image == bench.page.Image());

  bench.scanner.ClearRecord();
  ASSERT_TRUE(bench.driver->IPMCaptureScanner(false)) << std::hex << bench.driver.Error();
  // While the release is under way the driver answers "no event" itself; once it has ended, a scanner with nothing
  // to report leaves the caller's value as it was, so the value starts as a caller's would.
  std::uint32_t event = kPMEventNone;
  ASSERT_TRUE(bench.driver->IPMGetEventStatus(4, &event));
  EXPECT_TRUE(event == kPMEventNone) << event;
  EXPECT_TRUE(bench.driver->IPMSetEventStatus(2, nullptr));
  bench.ExpectWholePageScans();
  EXPECT_FALSE(bench.scanner.Captured());
  const auto commands = bench.scanner.Recorded().commands;
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "ESC )");
  EXPECT_EQ(std::ranges::count(commands, "ESC )"), 1);
  EXPECT_THAT(bench.scanner.Recorded().complaints, testing::IsEmpty());
}

// The scanner's panel stops a page that is under way. Where the second protocol tells of it as the answer to an
// acknowledgement, the page ends as its stop key ends it; where it comes in place of a block, with the word for it.
// Either way the scanner hears CAN once, and the next page comes whole over the same connection.
TEST(NetworkStop, AStopAtTheScannerEndsThePage) {
  struct Case {
    Variant variant;
    std::uint32_t error;
    // Without extended images the stop is met either way, as the trigger comes before or after the client asks for
    // it. It is sent right behind a block, and is met at the acknowledgement when the driver's reader has taken it
    // off the socket before the driver acknowledges the block: mostly, but on a busy machine, where the reader waits
    // for a processor, only in some tries. A driver that never meets it there fails every one of them.
    int attempts = 1;
  };
  const Case cases[] = {
      {{1, sim::NetProtocol::kIs, false}, kPMEndOfPage, 40},
      {{1, sim::NetProtocol::kIs, true}, kPMErrStoppedAtScanner},
      {{1, sim::NetProtocol::kNt}, kPMErrStoppedAtScanner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(testing::TestParamInfo<Variant>(c.variant, 0)));
    sim::ScannerConfig config = sim::NetworkScannerConfig();
    config.bytesPerSecond = 4'000'000;  // half a second for the page
    NetBench bench(c.variant, {}, config);
    ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
    std::uint32_t error = kPMNoError;
    for (int attempt = 0; attempt < c.attempts && error != c.error; ++attempt) {
      bench.scanner.ClearRecord();
      std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        bench.server.SendTriggerBehindBlock({3});
      });
      const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage()); });
      stopper.join();
      EXPECT_LT(page.lines, 700u);
      error = page.error;
      EXPECT_TRUE(error == c.error || error == kPMErrStoppedAtScanner) << std::hex << error;
      Promptly([&] { return bench.driver->IPMAbortScan(); });
      EXPECT_EQ(std::ranges::count(bench.scanner.Recorded().commands, "CAN"), 1);
      bench.ExpectWholePageScans();
      EXPECT_THAT(bench.scanner.Recorded().complaints, testing::IsEmpty());
    }
    EXPECT_EQ(error, c.error) << std::hex << error;
  }
}

}  // namespace
}  // namespace test
