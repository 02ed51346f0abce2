// The multi-pass corrections in front of a person: the progress window cancels them, and a disk too small for their
// work files is pointed out before the scan.

#include <sys/statvfs.h>

#include <atomic>
#include <cstdlib>

#include "platform/core/api/files.h"
#include "platform/ui/testing/scripted_user.h"
#include "scan/core/tests/multipass_fixture.h"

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

using testing::HasSubstr;
using testing::IsEmpty;

class Attended : public MultiPass {
 protected:
  void TearDown() override { g_freeBytes = UINT64_MAX; }
};

TEST_F(Attended, CancelStopsTheLampsWarmUp) {
  scanner.WarmUp(sim::Scanner::kForever);
  ScriptedUser user;
  // The scanner says that its lamp is warming up a little after the scan has begun.
  std::string shown;
  for (int poll = 0; poll < 20; ++poll) {
    user.Then([&](platform::Dialog& window) {
      if (window.Item(4)->IsVisible()) shown = window.Item(4)->Text().value_or("");
    });
  }
  user.Click(2);
  FilmRequest cleaned;
  cleaned.Indicator = true;
  EXPECT_EQ(engine.Scan(cleaned).error, kScCancelled);
  EXPECT_THAT(shown, HasSubstr("warming up"));
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

TEST_F(Attended, CancelInTheProgressWindowStopsTheCleaning) {
  ScriptedUser user;
  user.Click(2);
  FilmRequest cleaned;
  cleaned.Indicator = true;
  EXPECT_EQ(engine.Scan(cleaned).error, kScCancelled);
  EXPECT_TRUE(user.IsDone());
  EXPECT_THAT(WorkFiles(), IsEmpty());
  FilmRequest again;
  EXPECT_LT(SpeckDifference(engine.Scan(again).picture, CleanFilm()), 6);
}

TEST_F(Attended, CancelInTheProgressWindowStopsFringeCorrectionAndMBC) {
  scanner.PlaceOnGlass({CleanFilm(), kDpi});
  FilmRequest fringe(24, 0);
  ScanRequest page(kWidth, kHeight, 24, kDpi);
  page.IPPara->VBIPara->VBI = true;
  for (ScanRequest* request : {static_cast<ScanRequest*>(&fringe), &page}) {
    ScriptedUser user;
    user.Click(2);
    request->Indicator = true;
    EXPECT_EQ(engine.Scan(*request).error, kScCancelled);
    EXPECT_TRUE(user.IsDone());
    EXPECT_THAT(WorkFiles(), IsEmpty());
    request->Indicator = false;
    EXPECT_EQ(engine.Scan(*request).error, kScOk);
  }
}

TEST_F(Attended, EachCorrectionWarnsOfASmallDisk) {
  // Two colour passes of 8 bits would fit; the work files of either correction would not.
  g_freeBytes = 2 * kWidth * kHeight * 3;
  ScriptedUser user;
  std::vector<std::string> alerts;
  const auto read = [&](platform::Dialog& alert) {
    alerts.push_back(alert.Item(4)->Text().value_or(""));
    // With OLVEX_SCREENSHOTS set, each warning is saved there to be looked at.
    if (const char* folder = std::getenv("OLVEX_SCREENSHOTS")) {
      EXPECT_TRUE(
          SaveScreenshot(alert, std::string(folder) + "/disk-warning-" + std::to_string(alerts.size()) + ".png"));
    }
  };
  user.Then(read).Click(1).Then(read).Click(1).Then(read).Click(1).Then(read).Click(1);

  FilmRequest cleaned;
  ASSERT_TRUE(engine->ISISetAllFrameInformation(&cleaned, true));
  // The user went on, and the frame is scanned without infrared cleaning.
  EXPECT_EQ(cleaned.IPPara->DICEPara->DICEType, 0u);
  ASSERT_EQ(engine.Scan(cleaned).error, kScOk);
  EXPECT_TRUE(engine->ISIEndAllFrameTransfer());

  ScanRequest page(kWidth, kHeight, 24, kDpi);
  page.IPPara->VBIPara->VBI = true;
  EXPECT_EQ(engine.ErrorOf(engine->ISISetAllFrameInformation(&page, false)), kScCancelled);
  // Fringe correction needs twice the frame: one byte less will not do.
  g_freeBytes = 2 * kWidth * kHeight * 3 - 1;
  FilmRequest fringe(24, 0);
  fringe.ExecFC = true;
  EXPECT_EQ(engine.ErrorOf(engine->ISISetAllFrameInformation(&fringe, false)), kScCancelled);
  EXPECT_TRUE(user.IsDone());
  ASSERT_EQ(alerts.size(), 4u);
  EXPECT_THAT(alerts[3], HasSubstr("disk"));
  EXPECT_THAT(alerts[0], HasSubstr("disk"));
  EXPECT_THAT(alerts[1], HasSubstr("without"));
  EXPECT_THAT(alerts[2], HasSubstr("disk"));
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

}  // namespace
}  // namespace test
