// Every way in which a page can end early: with its own error word, and with a scanner that works afterwards.
#include <atomic>
#include <chrono>

#include "scan/driver/tests/fixture.h"

namespace test {
namespace {

using sim::Fault;
using testing::AnyOf;

class Failure : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(bench.driver.Open()); }

  // A failed page, and the abort after it, must not keep the caller waiting for a time-out of the scanner's. A page
  // that the user cancels counts from the cancel, one whose scanner is unplugged from the unplugging: how long the scan
  // took to get that far is no part of it, and on a loaded machine under the thread checker a large page took over a
  // second to bring its first rows, and two to bring the 200 lines before an unplugging.
  ScannedPage FailPromptly(PMScanParameter request, PMProgressProc progress = nullptr) {
    const auto started = Clock::now();
    asked = progress;
    cancelled = Clock::time_point{};
    const ScannedPage page = bench.driver.Scan(request, progress ? &Ask : nullptr);
    EXPECT_NE(page.lines, request.lHeight);
    aborted = bench.driver->IPMAbortScan();
    const std::optional<Clock::time_point> unplugged = bench.scanner.Unplugged();
    Clock::time_point from = cancelled.load();
    if (from == Clock::time_point{}) from = unplugged && *unplugged > started ? *unplugged : started;
    EXPECT_LT(Clock::now() - from, std::chrono::seconds(2))
        << "the cancel came " << std::chrono::duration_cast<std::chrono::milliseconds>(from - started).count()
        << " ms after the start";
    return page;
  }

  using Clock = std::chrono::steady_clock;
  // The test's own callback, and when it first asked to cancel; the driver may call from a thread of its own.
  static inline PMProgressProc asked = nullptr;
  static inline std::atomic<Clock::time_point> cancelled{};
  static bool Ask(DialogType kind, std::int32_t value) {
    const bool cancel = asked(kind, value);
    Clock::time_point none{};
    if (cancel) cancelled.compare_exchange_strong(none, Clock::now());
    return cancel;
  }

  void ExpectAFreshOpenScans() {
    bench.driver->IPMCloseScanner();
    ASSERT_TRUE(bench.driver.Open());
    bench.ExpectWholePageScans();
  }

  Bench bench{GetParam()};
  bool aborted = false;
};
INSTANTIATE_TEST_SUITE_P(Type, Failure, testing::Values(0, 1, 2, 3));

TEST_P(Failure, CancelDuringWarmUp) {
  bench.scanner.WarmUp(sim::Scanner::kForever);
  const auto cancelWarmUp = [](DialogType kind, std::int32_t) { return kind == DialogType::kWarmUp; };
  EXPECT_EQ(FailPromptly(Bench::WholePage(), cancelWarmUp).error, kPMErrCancelled);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(bench.Count("ESC w"), GetParam() % 2);  // the extended commands can stop it
  EXPECT_THAT(bench.scanner.Recorded().scans, testing::IsEmpty());
  bench.scanner.WarmUp(0);
  ExpectAFreshOpenScans();
  EXPECT_NO_COMPLAINTS(bench);
}

TEST_P(Failure, AWarmUpIsWaitedOutButNotForever) {
  platform::SetClockSpeed(500);
  bench.scanner.WarmUp(3);
  bench.ExpectWholePageScans();
  bench.scanner.WarmUp(sim::Scanner::kForever);
  EXPECT_EQ(bench.driver.Scan(Bench::WholePage()).error, kPMStatusFatal);
}

TEST_P(Failure, CancelInMidPage) {
  // Far more than the driver reads ahead.
  const auto cancelOnceUnderWay = [](DialogType kind, std::int32_t percent) {
    return kind == DialogType::kProgress && percent > 0;
  };
  EXPECT_EQ(FailPromptly(ScanOf(0, 0, 5000, 3000, 600), cancelOnceUnderWay).error, kPMErrCancelled);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(bench.Count("CAN"), 1);
  EXPECT_FALSE(bench.scanner.Scanning());
  EXPECT_FALSE(bench.driver->IPMIsMoreData());
  bench.ExpectWholePageScans();
  ExpectAFreshOpenScans();
  EXPECT_NO_COMPLAINTS(bench);
}

TEST_P(Failure, AFatalBlockKeepsTheLinesBeforeIt) {
  bench.scanner.Inject(Fault::kFatalBlock, {.line = 400});
  const ScannedPage page = FailPromptly(Bench::WholePage());
  EXPECT_EQ(page.error, kPMErrFatal);
  EXPECT_TRUE(aborted);
  ASSERT_THAT(page.lines, testing::AllOf(testing::Gt(250u), testing::Le(400u)));
  EXPECT_EQ(page.image.Crop(0, 0, 1001, page.lines), bench.page.Image().Crop(0, 0, 1001, page.lines));
  // The scanner tells of its error until the open resets it.
  EXPECT_EQ(bench.Status(OptionType::kFlatbed), kPMStatusFatal);
  ExpectAFreshOpenScans();
  EXPECT_NO_COMPLAINTS(bench);
}

TEST_P(Failure, AnUnusableHeader) {
  for (const Fault fault : {Fault::kOversizedHeader, Fault::kBadHeader}) {
    bench.scanner.Inject(fault, {.line = 200});
    EXPECT_EQ(FailPromptly(Bench::WholePage()).error, kPMErrBadLength);
    EXPECT_TRUE(aborted);
    ExpectAFreshOpenScans();
  }
}

TEST_P(Failure, Unplugging) {
  bench.scanner.Inject(Fault::kUnplug, {.line = 200});
  EXPECT_THAT(FailPromptly(Bench::WholePage()).error, AnyOf(kPMErrRead, kPMErrWrite));
  EXPECT_FALSE(bench.driver.Open());
  EXPECT_EQ(bench.driver.Error(), kPMErrDeviceOpen);
  bench.scanner.Replug();
  ExpectAFreshOpenScans();
}

TEST_P(Failure, Silence) {
  bench.scanner.Inject(Fault::kStall, {.line = 200});
  platform::SetClockSpeed(100);
  EXPECT_EQ(bench.driver.Scan(Bench::WholePage()).error, kPMErrRead);
  bench.driver->IPMAbortScan();
  ExpectAFreshOpenScans();
}

TEST(ScanTask, TheStopKeyEndsThePage) {
  Bench bench;
  ASSERT_TRUE(bench.driver.Open());
  bench.scanner.Inject(Fault::kStopKey, {.line = 200});
  EXPECT_EQ(bench.driver.Scan(Bench::WholePage()).error, kPMEndOfPage);
  EXPECT_TRUE(bench.driver->IPMAbortScan());
  EXPECT_EQ(bench.Count("CAN"), 1);
  bench.ExpectWholePageScans();
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(ScanTask, APageThatIsLeftUnfinishedNeverReachesTheNextOne) {
  Bench bench;
  for (const bool closing : {false, true}) {
    ASSERT_TRUE(bench.driver.Open());
    PMScanParameter request = ScanOf(0, 0, 5000, 3000, 600);
    std::vector<std::uint8_t> line(15000);
    PMImageInfo info;
    ASSERT_TRUE(bench.driver->IPMInitAcquire(&request, nullptr));
    ASSERT_TRUE(bench.driver->IPMAcquireImage(line.data(), line.size(), &info));
    ASSERT_TRUE(!closing || bench.driver.Open());
    bench.ExpectWholePageScans();
  }
  EXPECT_NO_COMPLAINTS(bench);
}

// After a page that failed at its start, at a fatal block or at a read, the scan task still reads the scanner's
// status once more, and a scanner that failed to answer is cancelled once: a CAN that it answers with anything but an
// acknowledgement is not sent again. Each time the next page scans whole.
TEST(ScanTask, AFailedPageEndsWithTheStatusReadAndOneCancel) {
  struct Case {
    std::string_view name;
    std::uint32_t error;
    long cancels;
  };
  const Case cases[] = {
      {"start", kPMErrBadLength, 0},
      {"fatal block", kPMErrFatal, 0},
      {"failed read", kPMErrRead, 1},
      {"refused cancel", kPMErrCancelled, 1},
  };
  for (const Case& fault : cases) {
    SCOPED_TRACE(fault.name);
    Bench bench;
    ASSERT_TRUE(bench.driver.Open());
    PMProgressProc progress = nullptr;
    if (fault.name == "start") bench.scanner.Inject(Fault::kBadHeader, {.line = 0});
    if (fault.name == "fatal block") bench.scanner.Inject(Fault::kFatalBlock, {.line = 400});
    if (fault.name == "failed read") {
      bench.scanner.Inject(Fault::kStall, {.line = 200});
      platform::SetClockSpeed(100);
    }
    if (fault.name == "refused cancel") {
      bench.scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
        if (command == "CAN") reply = {0x15};
      });
      progress = [](DialogType kind, std::int32_t percent) { return kind == DialogType::kProgress && percent > 0; };
    }
    const ScannedPage page = bench.driver.Scan(ScanOf(0, 0, 5000, 3000, 600), progress);
    EXPECT_EQ(page.error, fault.error) << std::hex << page.error;
    bench.driver->IPMAbortScan();
    const std::vector<std::string> commands = bench.scanner.Recorded().commands;
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "FS F") << testing::PrintToString(commands);
    EXPECT_EQ(bench.Count("CAN"), fault.cancels);
    bench.scanner.FilterReplies(nullptr);
    platform::SetClockSpeed(1);
    bench.driver->IPMCloseScanner();
    ASSERT_TRUE(bench.driver.Open());
    bench.ExpectWholePageScans();
  }
}

TEST(Identity, UnusableRepliesFailTheOpen) {
  struct Case {
    int commandType;
    std::string_view command;
    void (*spoil)(sim::Bytes&);
  };
  const auto shorten = [](sim::Bytes& reply) { reply = {0x02, 0, 2, 0, 'B', '8'}; };
  const Case cases[] = {
      {1, "FS I", [](sim::Bytes& reply) { std::fill_n(&reply[4], 4, 0); }},
      {0, "ESC I", [](sim::Bytes& reply) { std::fill_n(reply.end() - 7, 2, 0); }},
      {2, "ESC i", [](sim::Bytes& reply) { std::fill_n(&reply[4], 2, 0); }},
      {2, "ESC i", [](sim::Bytes& reply) { reply[7] = 6; }},
      {0, "ESC f", [](sim::Bytes& reply) { reply[3] = 1; }},
      {0, "ESC ?", shorten},
      {0, "ESC I", shorten},
      {0, "ESC f", shorten},
      {2, "ESC i", shorten},
  };
  for (const Case& reply : cases) {
    SCOPED_TRACE(&reply - cases);
    Bench bench(reply.commandType);
    bench.scanner.FilterReplies([&](std::string_view command, sim::Bytes& bytes) {
      if (command == reply.command) reply.spoil(bytes);
    });
    EXPECT_FALSE(bench.driver.Open());
    EXPECT_EQ(bench.driver.Error(), kPMErrGeneral);
  }
}

}  // namespace
}  // namespace test
