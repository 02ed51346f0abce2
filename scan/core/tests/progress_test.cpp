// The progress window's faces and its Cancel, and the time estimate that feeds it.

#include "scan/core/dialogs/progress.h"

#include <gmock/gmock.h>

#include <cstdlib>

#include "platform/core/api/clock.h"
#include "platform/ui/testing/scripted_user.h"
#include "scan/core/dialogs/scan_time.h"
#include "scan/imageproc/api/resource_switch.h"
#include "tests/support/api/folders.h"

namespace test {
namespace {

using platform::Dialog;
using testing::HasSubstr;

// The window under test lives in the global g_pProgress, which CScanTime also reports to without
// being handed it. Each test gets a new object, so an abort flag or a stored percentage cannot
// leak from one test into the next.
class Progress : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::SetClockSpeed(50);
    // Set once for the suite, before the first SetUp activates a window.
    g_MyRefNum = platform::OpenBundle(Component("ScanCore.bundle"))->OpenResourceMap();
  }
  void SetUp() override {
    g_pProgress = std::make_unique<CProgress>();
    // `info` is a member, so it is already filled in here and lives as long as the test that uses
    // the window.
    ASSERT_TRUE(g_pProgress->ActivateProgressDlg(&info));
  }
  void TearDown() override { g_pProgress.reset(); }

  // Valid only once SetUp has activated the dialog, since the pointer is not checked.
  Dialog& Window() { return *g_pProgress->GetProgressDialog(); }
  bool Shows(std::int16_t item) { return Window().Item(item)->IsVisible(); }
  std::string TextOf(std::int16_t item) { return Window().Item(item)->Text().value_or(""); }
  // A hidden item gives an empty string, so one comparison covers both the text and whether it can
  // be seen.
  std::string RemainingFor(std::uint32_t seconds) {
    g_pProgress->SetRemainTime(seconds);
    return Shows(CProgress::kRemaining) ? TextOf(CProgress::kRemaining) : "";
  }

  // With OLVEX_SCREENSHOTS set, each face is saved there to be looked at.
  void Snapshot(const char* name) {
    // Without the variable, getenv returns null and the test runs on without touching the disk.
    if (const char* folder = std::getenv("OLVEX_SCREENSHOTS")) {
      EXPECT_TRUE(SaveScreenshot(Window(), std::string(folder) + "/" + name + ".png"));
    }
  }

  // The page count is the number that the message shows: 3 gives "Scanning page 3".
  ProgressInfo info{.pageCount = 3, .type = ProgressType::kFinalScan};
};

TEST_F(Progress, ChangesItsFaceWithTheStage) {
  // The third argument is the time left in seconds. 95 seconds are more than one minute and are
  // rounded up, which gives the "2 min" below.
  g_pProgress->ReportProgress(DialogType::kProgress, 40, 95);
  EXPECT_TRUE(Shows(CProgress::kBar) && Shows(CProgress::kCancel) && !Shows(CProgress::kStatus));
  EXPECT_EQ(Window().Item(CProgress::kBar)->Value(), 40);
  // The three blanks at the end belong to the message; the caller's text, if there is one, follows
  // after them.
  EXPECT_EQ(TextOf(CProgress::kMessage), "Scanning page 3   ");
  EXPECT_EQ(TextOf(CProgress::kRemaining), "Time left: 2 min");
  EXPECT_EQ(Window().Title(), "Olvex Scan");
  Snapshot("progress");

  g_pProgress->ReportProgress(DialogType::kWarmUp, 0);
  EXPECT_TRUE(Shows(CProgress::kStatus) && Shows(CProgress::kCancel) && !Shows(CProgress::kBar));
  EXPECT_THAT(TextOf(CProgress::kStatus), HasSubstr("warming up"));
  Snapshot("warm-up");

  // Processing is the one face here without a Cancel button, and its text is the general one.
  g_pProgress->ReportProgress(DialogType::kProcessing, 0);
  EXPECT_TRUE(Shows(CProgress::kStatus) && !Shows(CProgress::kCancel));
  EXPECT_EQ(TextOf(CProgress::kStatus), "Please wait...");
  Snapshot("wait");

  g_pProgress->ReportProgress(DialogType::kStoppingAfterCancel, 0);
  EXPECT_EQ(TextOf(CProgress::kStatus), "Stopping the scan...");
  // The 95 seconds reported with the first face must not linger once the scan is being stopped.
  EXPECT_FALSE(Shows(CProgress::kRemaining));
  Snapshot("stopping");

  // While the scanner works on a command, Cancel waits and the bar stays where it was.
  g_pProgress->ReportProgress(DialogType::kProgress, 60);
  // The 80 sent along is dropped altogether: neither the bar nor the stored percentage takes it,
  // so both still hold the 60 of the report before.
  g_pProgress->ReportProgress(DialogType::kWaiting, 80);
  EXPECT_FALSE(Window().Item(CProgress::kCancel)->IsActive());
  EXPECT_EQ(Window().Item(CProgress::kBar)->Value(), 60);
  EXPECT_EQ(g_pProgress->StoredPercentage(), 60);
}

// Minutes are rounded up, and exactly 60 seconds still count as less than a minute. 3661 seconds
// are 1 h 1 min 1 s and so become 1 h 02 min. The rounding has to come before the split into
// hours: 7199 seconds are 120 minutes when rounded up, hence 2 h 00 min. Zero shows nothing.
TEST_F(Progress, TellsTheTimeLeftInWholeMinutes) {
  EXPECT_EQ(RemainingFor(60), "Time left: less than a minute");
  EXPECT_EQ(RemainingFor(61), "Time left: 2 min");
  EXPECT_EQ(RemainingFor(3600), "Time left: 1 h 00 min");
  EXPECT_EQ(RemainingFor(3661), "Time left: 1 h 02 min");
  // Not one hour and sixty minutes.
  EXPECT_EQ(RemainingFor(7199), "Time left: 2 h 00 min");
  EXPECT_EQ(RemainingFor(0), "");
}

TEST_F(Progress, AddsTheCallersTextWhereItFits) {
  ProgressInfo preview{.type = ProgressType::kPreview};
  // Only the seven characters are copied, without a terminator; the end of the text rests on the
  // rest of the array being empty from its initialization.
  std::ranges::copy(std::string_view("Frame 2"), preview.text.begin());
  g_pProgress->SetProgressInfo(&preview);
  g_pProgress->ReportProgress(DialogType::kProgress, 0);
  EXPECT_EQ(TextOf(CProgress::kMessage), "Scanning the preview...  Frame 2");
}

// The user's actions are queued first and take effect during the next ReportProgress, whose result
// says whether the scan is to stop. Both Escape and Return cancel.
TEST_F(Progress, CancelsByItsButtonAndByKeys) {
  ScriptedUser user;
  user.Click(CProgress::kCancel);
  EXPECT_TRUE(g_pProgress->ReportProgress(DialogType::kProgress, 10));
  EXPECT_TRUE(user.IsDone());

  for (const char key : {platform::kEscapeChar, platform::kReturnChar}) {
    // The abort flag stays set once a cancel has been taken, so without this reset the next round
    // would pass even if its key were ignored.
    g_pProgress->SetAbort(false);
    user.Press(key);
    EXPECT_TRUE(g_pProgress->ReportProgress(DialogType::kProgress, 20, 30)) << int(key);
  }
  // While an image is straightened, nothing cancels.
  g_pProgress->SetAbort(false);
  // The key is queued while straightening is on and the state ends before the flag is read, so the
  // flag shows what was kept and not just what was held back meanwhile.
  g_pProgress->NotifyDeskewing(true);
  user.Press(platform::kEscapeChar);
  g_pProgress->NotifyDeskewing(false);
  EXPECT_FALSE(g_pProgress->GetAbort());
}

// In a TWAIN host the window keeps to the rules of the straightened page until the next page rebuilds it; inside
// ScanStation a report reads its keys itself.
TEST_F(Progress, InAHostNothingCancelsWhileTheStraightenedPageIsHandedOn) {
  ScriptedUser user;
  g_pProgress->ReportProgress(DialogType::kProgress, 100, 5);
  g_pProgress->NotifyDeskewing(true);
  // The host's case comes first because it must leave the abort flag clear; the stand-alone case
  // then sets it. In both, the report returns true exactly when the engine runs in its own
  // program, and straightening stays on throughout.
  for (const bool standAlone : {false, true}) {
    g_pProgress->SetStartFromStandAlone(standAlone);
    user.Press(platform::kEscapeChar);
    EXPECT_EQ(g_pProgress->ReportProgress(DialogType::kProgress, 100, 5), standAlone) << standAlone;
    EXPECT_TRUE(g_pProgress->GetDeskew());
  }
  // Both keys were taken from the queue, so in the host Escape was read and ignored rather than
  // left unread.
  EXPECT_TRUE(user.IsDone());
}

// A frame of a flatbed scan of `bytes` in grey, at 256 dpi.
class Frame : public CScanPara {
 public:
  // CreateInstance has to come before Initialize, and both before the fields are set, because the
  // groups such as SizePara are reached through pointers. One inch is 256 pixels of one byte, so 8
  // by 20 inches make 2048 x 5120 bytes, exactly 10 MB.
  Frame(double widthInches, double heightInches, ::OptionType option = ::OptionType::kFlatbed) {
    CreateInstance();
    Initialize();
    OptionType = option;
    ColorPara->PixelType = TWPT_GRAY;
    SizePara->ScanAreaX = widthInches;
    SizePara->ScanAreaY = heightInches;
    ResizePara->ResizeResolutionX = ResizePara->ResizeResolutionY = 256;
  }
};

// Assignment fills the parts that the target already has, so `para` is created and initialized
// before it takes over the frame. A failure is recorded but does not stop the caller, which then
// gets 0 seconds.
double Seconds(ProcessType type, const CScanPara& frame) {
  CExScanPara para;
  para.CreateInstance();
  para.Initialize();
  para = frame;
  double seconds = 0;
  EXPECT_EQ(CScanTime().GetStageCoefficient(type, &para, &seconds), kScOk);
  return seconds;
}

// Ten megabytes at 1.36 seconds each make 13.6 seconds, which the remaining time rounds up to 14.
// The 5 seconds of other work are asked for separately and are not part of the estimated total.
TEST(ScanTime, EstimatesEachFrameFromItsSize) {
  const Frame tenMegabytes(8, 20);  // 2048 x 5120 bytes
  EXPECT_DOUBLE_EQ(Seconds(ProcessType::kScanning, tenMegabytes), 13.6);
  CScanTime estimate;
  ASSERT_EQ(estimate.EstimateScanningTime(&tenMegabytes, false), kScOk);
  std::uint32_t work = 0, other = 0;
  ASSERT_EQ(estimate.GetRemainTime(estimate.Chain(), &work), kScOk);
  ASSERT_EQ(estimate.GetRemainOtherTime(estimate.Chain(), &other), kScOk);
  EXPECT_EQ(work, 14u);
  EXPECT_EQ(other, 5u);
  EXPECT_EQ(estimate.EstimatedTotal(), 14u);

  // On the film unit the ratio grows as the frame shrinks.
  const double megabyte = 1048576;
  // The sizes are given as pixels over 256 so that the frame is exactly 100 by 1000 pixels. At
  // 80.2 seconds per megabyte it takes about 7.6 seconds, while the larger frame below, at 45.0,
  // takes only about 6.3.
  EXPECT_DOUBLE_EQ(Seconds(ProcessType::kScanning, Frame(100 / 256.0, 1000 / 256.0, OptionType::kFilm)),
                   100000 / megabyte * 80.2);
  EXPECT_DOUBLE_EQ(Seconds(ProcessType::kScanning, Frame(146 / 256.0, 1000 / 256.0, OptionType::kFilm)),
                   146000 / megabyte * 45.0);

  Frame film(1, 1, OptionType::kFilm);
  // This type of cleaning raises the coefficient of the warm-up stage, not that of the scan
  // itself.
  film.IPPara->DICEPara->DICEType = 2;
  CScanTime cleaning;
  ASSERT_EQ(cleaning.EstimateScanningTime(&film, false), kScOk);
  EXPECT_EQ(cleaning.Chain()->coefficient[std::size_t(ProcessType::kWarmUp)], 80.0);
}

// A frame's cap is the share of the work that is left when its turn comes, rounded up. With three
// equal frames that is 3/3, 2/3 and 1/3, so 100, 67 and 34. Each frame owns the next one.
TEST(ScanTime, GivesEachFrameItsShareOfTheBar) {
  Frame first(8, 20);
  first.NextFrame = std::make_unique<Frame>(8, 20);
  first.NextFrame->NextFrame = std::make_unique<Frame>(8, 20);
  CScanTime estimate;
  ASSERT_EQ(estimate.EstimateScanningTime(&first, false), kScOk);
  std::vector<std::uint32_t> caps;
  for (const CTimeCoeff* frame = estimate.Chain(); frame; frame = frame->next.get())
    caps.push_back(frame->maxPercentage);
  EXPECT_THAT(caps, testing::ElementsAre(100, 67, 34));
}

// The base time starts at 1.0 and is a factor that measured progress corrects. A report of 5
// percent leaves it alone and one of 11 percent changes it. The estimate must exist and the frame
// must have been started before any stage is reported.
TEST(ScanTime, CalibratesOnlyAfterTenPercent) {
  const Frame page(8, 20);
  CScanTime estimate;
  ASSERT_EQ(estimate.EstimateScanningTime(&page, false), kScOk);
  const FrameInfo one{1, 1};
  ASSERT_EQ(estimate.InformStartScanning(&one), kScOk);
  EXPECT_EQ(estimate.InformProcess(ProcessType::kScanning, 0), kScOk);
  // Lets some time pass between the start of the stage and the later reports, so that there is a
  // duration to calibrate from.
  platform::SleepFor(std::chrono::milliseconds(200));
  EXPECT_EQ(estimate.InformProcess(ProcessType::kScanning, 5), kScOk);
  EXPECT_EQ(estimate.GetBaseTime(ProcessType::kScanning), 1.0);
  EXPECT_EQ(estimate.InformProcess(ProcessType::kScanning, 11), kScOk);
  EXPECT_NE(estimate.GetBaseTime(ProcessType::kScanning), 1.0);
  // A finished stage leaves no time behind.
  EXPECT_EQ(estimate.InformProcess(ProcessType::kScanning, 100), kScOk);
  // Starts at 1, so that the 0 expected below has to be written by the call.
  std::uint32_t left = 1;
  ASSERT_EQ(estimate.GetRemainTime(estimate.Chain(), &left), kScOk);
  EXPECT_EQ(left, 0u);
}

// No EstimateScanningTime has run, so there is no chain of frames to work out a share from. The
// report must still succeed and bring up the waiting face in the global window.
TEST_F(Progress, WithoutAnEstimateShowsTheStageItself) {
  CScanTime estimate;
  EXPECT_EQ(estimate.InformProcess(ProcessType::kDustRemoval, 40), kScOk);
  EXPECT_EQ(TextOf(CProgress::kStatus), "Please wait...");
  EXPECT_TRUE(Shows(CProgress::kStatus));
}

}  // namespace
}  // namespace test
