// Every failure gives its error and its message, never a short picture, and leaves the engine fit for the next scan.

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/system.h"
#include "platform/ui/testing/scripted_user.h"
#include "scan/core/testing/api/engine_session.h"
#include "scan/core/tests/pictures.h"
#include "scan/driver/api/pmdd.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "tests/support/api/folders.h"

// This program runs on a machine with one megabyte of memory, so that a small page goes through the work file.
[[gnu::visibility("default")]] platform::Result<std::int32_t> platform::Gestalt(OSType selector) {
  // Exported so that the engine's libraries can find this definition in place of the platform's
  // own. Selectors other than 'ramm' all get the same answer.
  return {selector == 'ramm' ? 1 : 0x1060};
}

namespace test {
namespace {

using testing::HasSubstr;

// What unattended alerts have said since the last look.
class Alerts {
 public:
  // GoogleTest allows one capture of stderr at a time, so two of these objects must not be alive
  // together.
  Alerts() { testing::internal::CaptureStderr(); }
  // Ends the capture and passes on what no test took, so that unexpected messages still reach the
  // test's output.
  ~Alerts() { std::fputs(testing::internal::GetCapturedStderr().c_str(), stderr); }

  // Reading ends the capture, so a new one starts at once; the next Take and the destructor both
  // need one running. A text is therefore returned only once.
  std::string Take() {
    const std::string text = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    return text;
  }
};

// From now on, no file of this process takes a byte beyond `bytes`.
void FillDiskAt(rlim_t bytes) {
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the engine can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit moves, and never above the hard one, so a later call with RLIM_INFINITY
  // can lift it again.
  limit.rlim_cur = std::min(bytes, limit.rlim_max);
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Lists regular files with the work folder's name anywhere in their path, so files inside that
// folder count but the empty folder does not.
std::vector<std::string> WorkFiles() {
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(platform::FolderPath(platform::Folder::kTemporaryItems)))
    if (entry.is_regular_file() && entry.path().string().find("OLVEXWorkTemp") != std::string::npos)
      files.push_back(entry.path());
  return files;
}

TEST(Opening, FailsWithoutARequiredBundle) {
  sim::PluggedScanner scanner;
  for (const char* name : {"Varto.bundle", "Glimra.bundle", "Varto2.bundle", "WxDDC.bundle", "FilterKit.bundle",
                           "DevCommand.bundle", "DevPipe.bundle"}) {
    SCOPED_TRACE(name);
    Alerts alerts;
    // Declared after `alerts`, the engine is destroyed first, while its messages are still being
    // captured. The plug-in has to go before Open, which is what looks for it.
    EngineSession engine;
    engine.Source().RemovePlugIn(name);
    EXPECT_EQ(engine.Open(), kScLibraryMissing);
    EXPECT_THAT(alerts.Take(), HasSubstr("A component of Olvex Scan is missing"));
  }
}

TEST(Opening, WithoutTheBinariserOnlyOneBitTextEnhancementFails) {
  sim::PluggedScanner scanner;
  EngineSession engine;
  engine.Source().RemovePlugIn("WxDDE.bundle");
  ASSERT_EQ(engine.Open(), kScOk);
  ScanRequest request(64, 64, 1);
  // The engine opens and scans one-bit pages without the bundle; its absence shows only once
  // KemriType asks for it in the same request.
  EXPECT_EQ(engine.Scan(request).error, kScOk);
  request.IPPara->KemriPara->KemriType = 1;
  EXPECT_EQ(engine.Scan(request).error, kScInternal);
}

TEST(Opening, CanBeRepeatedOnceTheScannerIsThere) {
  platform::SetClockSpeed(100);
  Alerts alerts;
  EngineSession engine;
  // No PluggedScanner exists yet, so this opening finds nothing to talk to. The same engine object
  // must succeed below, once there is one.
  EXPECT_EQ(engine.Open(), kScOpenFailed);
  const std::string notice = alerts.Take();
  EXPECT_THAT(notice, HasSubstr("cannot reach the scanner"));
  // The reference is a code of four letters, and reads as one, with what it stands for.
  EXPECT_THAT(notice, HasSubstr("Reference: HOST (the code of this notice, for when you ask for help)"));
  EXPECT_EQ(engine.ErrorOf(engine->ISISelectOption(OptionType::kFlatbed)), kScInternal);
  // The error has been taken by ErrorOf and does not linger: the next read gives kScOk.
  EXPECT_EQ(engine->ISIGetLastError(), kScOk);

  sim::PluggedScanner scanner;
  EXPECT_EQ(engine.Open(), kScOk);
  // Opening an engine that is already open is refused, not repeated.
  EXPECT_EQ(engine.Open(), kScInternal);
}

// The host holds the driver too, so it outlives the scanner object of a failed opening.
TEST(Opening, AFailureLetsTheDriverGo) {
  sim::PluggedScanner scanner;
  Alerts alerts;
  EngineSession engine;
  // Holding the bundle keeps the driver loaded after the failed opening, so that it can still be
  // asked below.
  const platform::BundlePtr driverBundle = engine.Source().PlugIn(kDevCommandBundleName);
  decltype(&PMQueryInterface) query = nullptr;
  ASSERT_TRUE(driverBundle->Bind("PMQueryInterface", query));
  IPmdd* const driver = query();

  // A file stands where the work folder would be made.
  const std::filesystem::path blocker =
      std::filesystem::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "OLVEXWorkTemp";
  // An empty file under the folder's name is enough: no folder can be made there until it is
  // removed.
  std::ofstream{blocker};
  EXPECT_EQ(engine.Open(), kScCancelled);
  EXPECT_THAT(alerts.Take(), HasSubstr("temporary files cannot be used"));
  // The driver refuses to select an option, which shows that the failed opening has closed the
  // scanner in it too.
  EXPECT_FALSE(driver->IPMSelectOption(OptionType::kFlatbed));

  std::filesystem::remove(blocker);
  ASSERT_EQ(engine.Open(), kScOk);
  ScanRequest request(20, 10, 8);
  EXPECT_EQ(engine.Scan(request).error, kScOk);
}

// The reminder is remembered in the preferences, so the case starts from a home without them.
TEST(Opening, RemindsOfAWornRollerOnce) {
  const OwnHome home;
  sim::PluggedScanner scanner;
  // The count is 10 past the 50000 that the session's settings give below, so a reminder is due.
  scanner.SetCounter(12, 50010);
  Alerts alerts;
  for (const bool reminded : {true, false}) {
    // The session is a temporary that ends with this statement, so the second round can know of
    // the reminder only from what was saved in the home folder.
    EXPECT_EQ(EngineSession("bDescValue14 = 1 dwDescValue15 = 50000").Open(), kScOk);
    EXPECT_EQ(alerts.Take().find("pick-up roller") != std::string::npos, reminded);
  }
}

// With the driver that reads on the caller's thread, and with the one that has a scan task.
class Failure : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    platform::SetClockSpeed(20);
    // The glass is filled before opening; the tests that use the feeder load the same page there
    // themselves.
    scanner.PlaceOnGlass(page);
    ASSERT_EQ(engine.Open(), kScOk);
  }

  // A different page, so that leftovers of the failed one would show.
  void ExpectNextScanWorks() {
    // Called after a failure and once its cause is gone. It reuses the failed request with its
    // option and rotation, and so fills both glass and feeder, but drops the progress callback,
    // which could cancel the scan or fill the disk again.
    EXPECT_THAT(WorkFiles(), testing::IsEmpty());
    const sim::Page next = sim::NoisePage(kWidth, kHeight, 300, 2);
    scanner.PlaceOnGlass(next);
    scanner.LoadFeeder({next});
    request.ProgressCallback = nullptr;
    EXPECT_EQ(engine.Scan(request, {30000, 90000}).picture,
              Turned(next.Image(), request.IPPara->OrientationPara->RotateType));
    EXPECT_THAT(WorkFiles(), testing::IsEmpty());
  }

  // A quarter turn makes rows out of columns, so the page has to be held before its first row can
  // be given. At 24 bits it takes 301 * 700 * 3 = 632,100 bytes, well past the 100,000 that the
  // disk tests allow.
  void UseWorkFile() { request.IPPara->OrientationPara->RotateType = RotateType::k90; }

  static constexpr int kWidth = 301, kHeight = 700;
  const sim::Page page = sim::NoisePage(kWidth, kHeight, 300);
  // The order of these members matters: they are destroyed from the last to the first, so the
  // engine closes while the scanner is still plugged in and `alerts` still captures.
  sim::PluggedScanner scanner;
  Alerts alerts;
  EngineSession engine{"wCommandType = " + std::to_string(GetParam())};
  ScanRequest request{kWidth, kHeight, 24};
};

INSTANTIATE_TEST_SUITE_P(CommandType, Failure, testing::Values(1, 3), testing::PrintToStringParamName());

TEST_P(Failure, NoRoomForTheWorkFile) {
  UseWorkFile();
  // The limit stands before the scan starts, so the lack of room is reported as kScDiskFull, not
  // as a failed write.
  FillDiskAt(100'000);
  EXPECT_EQ(engine.Scan(request).error, kScDiskFull);
  FillDiskAt(RLIM_INFINITY);
  EXPECT_THAT(alerts.Take(), HasSubstr("not enough disk space"));
  ExpectNextScanWorks();
}

TEST_P(Failure, TheDiskFillsDuringThePage) {
  UseWorkFile();
  // The limit falls only once the page is under way, so the scan begins normally and a later write
  // fails. Returning false lets the scan go on.
  request.ProgressCallback = [](DialogType, std::int32_t) {
    FillDiskAt(100'000);
    return false;
  };
  EXPECT_EQ(engine.Scan(request).error, kScWorkFileIo);
  FillDiskAt(RLIM_INFINITY);
  EXPECT_THAT(alerts.Take(), HasSubstr("could not be written"));
  ExpectNextScanWorks();
}

TEST_P(Failure, ACancel) {
  for (const bool buffered : {false, true}) {
    if (buffered) UseWorkFile();
    // Set anew in each round, because ExpectNextScanWorks clears it. The first round cancels a
    // page that is passed straight on, the second one that goes through the work file.
    request.ProgressCallback = [](DialogType kind, std::int32_t percent) {
      return kind == DialogType::kProgress && percent > 20;
    };
    EXPECT_EQ(engine.ScanNative(request).error, kScCancelled);
    EXPECT_TRUE(engine->ISIGetAbort());
    // A cancel is the user's own wish, so it gives an error code but no alert.
    EXPECT_EQ(alerts.Take(), "");
    ExpectNextScanWorks();
  }
}

TEST_P(Failure, AnImageThatTheHostLeavesUnfinished) {
  ASSERT_EQ(engine.SetUp(request), kScOk);
  // A row takes 301 * 3 = 903 bytes, so the buffer holds two of the 700 rows and the transfer ends
  // far from done.
  std::uint8_t buffer[2000];
  TW_IMAGEMEMXFER xfer{.Memory = {TWMF_POINTER, sizeof buffer, buffer}};
  bool done = false;
  std::uint16_t pending = 1;
  ASSERT_TRUE(engine->ISIDoMemoryTransfer(&xfer, done));
  ASSERT_TRUE(engine->ISIEndXferHandling(&pending, true, true));
  ExpectNextScanWorks();
}

TEST_P(Failure, AJam) {
  request.OptionType = OptionType::kFeeder;
  scanner.LoadFeeder({page});
  scanner.Inject(sim::Fault::kJam, {.line = 400});
  EXPECT_EQ(engine.Scan(request).error, kScDeviceFault);
  EXPECT_THAT(alerts.Take(), HasSubstr("Paper is jammed"));
  // The jam lasts until it is cleared, and the next scan uses the feeder again.
  scanner.ClearJam();
  ExpectNextScanWorks();
}

TEST_P(Failure, AJamThatTheHostReportsItself) {
  request.OptionType = OptionType::kFeeder;
  request.SuppressDeviceError = true;
  scanner.LoadFeeder({page});
  scanner.Inject(sim::Fault::kJam, {.line = 400});
  EXPECT_EQ(engine.Scan(request).error, kScDeviceFault);
  EXPECT_EQ(alerts.Take(), "");
  ScErrCode status = kScOk;
  // With the alert suppressed, the host finds the cause itself: kScDeviceFault says only that the
  // device failed, and the status names the jam. It is therefore not cleared before this.
  EXPECT_TRUE(engine->ISISelectOption(OptionType::kFeeder));
  EXPECT_TRUE(engine->ISIGetScannerStatus(OptionType::kFeeder, &status));
  EXPECT_EQ(status, kScFeederJam);
}

TEST_P(Failure, TheStopKeyInTheFeeder) {
  request.OptionType = OptionType::kFeeder;
  scanner.LoadFeeder({page});
  scanner.Inject(sim::Fault::kStopKey, {.line = 100});
  // The stop key ends the scan as kScEndOfPage, not as kScCancelled, and does raise an alert.
  EXPECT_EQ(engine.Scan(request).error, kScEndOfPage);
  EXPECT_THAT(alerts.Take(), HasSubstr("The scan was stopped"));
  ExpectNextScanWorks();
}

TEST_P(Failure, AnUnpluggedScannerCountsAsClosed) {
  scanner.Inject(sim::Fault::kUnplug, {.line = 400});
  EXPECT_EQ(engine.Scan(request).error, kScCommError);
  EXPECT_THAT(alerts.Take(), HasSubstr("has stopped responding"));
  TW_IMAGEINFO info = request.ImageInfo();
  // After the loss the engine answers kScCancelled, no longer kScCommError, so the host cannot
  // start another transfer on it.
  EXPECT_EQ(engine.ErrorOf(engine->ISISetupTransfer(&request, &info)), kScCancelled);
}

class Attended : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockSpeed(50);
    ASSERT_EQ(engine.Open(), kScOk);
  }

  sim::PluggedScanner scanner;
  EngineSession engine;
  ScriptedUser user;
};

TEST_F(Attended, AnAlertClosesWhenTheTroubleIsPutRight) {
  scanner.LoadFeeder({sim::Page()});
  scanner.SetCondition(sim::Condition::kFeederCoverOpen);
  // The step presses no button: clearing the condition in its last line is all that closes the
  // alert.
  user.Then([&](platform::Dialog& alert) {
    EXPECT_THAT(*alert.Item(3)->Text(), HasSubstr("cover of the document feeder is open"));
    // The host's event loop runs meanwhile, and must not reach the scanner.
    const std::size_t commands = scanner.Recorded().commands.size();
    ScErrCode event = kScOk;
    EXPECT_TRUE(engine->ISIGetEvent(&event));
    EXPECT_EQ(event, kScNoEvent);
    EXPECT_EQ(scanner.Recorded().commands.size(), commands);
    scanner.SetCondition(sim::Condition::kFeederCoverOpen, false);
  });
  // The call still reports the open cover although it has been closed meanwhile; feeding again is
  // left to the caller.
  EXPECT_EQ(engine.ErrorOf(engine->ISIFeedPaper(OptionType::kFeeder, nullptr)), kScFeederOpen);
  EXPECT_TRUE(user.IsDone());
  EXPECT_EQ(platform::FrontDialog(), nullptr);
}

TEST_F(Attended, AnEmptyFeederIsTriedAgainAfterTheAlert) {
  ScanRequest request(10, 10, 8);
  request.OptionType = OptionType::kFeeder;
  const PhysicalFrame wanted{0, 0, 1, 1};
  PhysicalFrame fitted;
  ASSERT_TRUE(engine->ISIGetScanningPhysicalFrame(&wanted, &fitted, OptionType::kFeeder, false, true,
                                                  ScanAlignment::kNone, &request, nullptr));
  // Escape gives up and returns the error, whereas button 1 below makes the engine look again, by
  // then with a sheet in the feeder.
  user.Press(platform::kEscapeChar);
  EXPECT_EQ(engine.ErrorOf(engine->ISIFeedInPageTypeADF(OptionType::kFeeder, nullptr)), kScFeederEmpty);
  user.Then([&](platform::Dialog&) { scanner.LoadFeeder({sim::Page()}); }).Click(1);
  EXPECT_TRUE(engine->ISIFeedInPageTypeADF(OptionType::kFeeder, nullptr));
}

}  // namespace
}  // namespace test
