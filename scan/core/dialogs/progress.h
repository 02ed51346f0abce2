// The progress window of a scan, and the callbacks through which the driver, the correction libraries and the
// engine's own loops report to it. A callback answers true (or non-zero) when the user has asked to stop.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/core/api/resources.h"
#include "platform/ui/api/dialog.h"
#include "scan/driver/api/records.h"
#include "scan/imageproc/api/libraries/dust.h"

enum class ProgressType : std::uint32_t { kPreview = 0, kFinalScan = 1, kFocusing = 8 };

struct ProgressInfo {
  std::int16_t pageCount = 0;
  ProgressType type{};
  std::array<char, 64> text{};  // the caller's addition to the message
  void* window = nullptr;
};

// One window that changes its face with the stage: a bar with a message, the time left and Cancel; the lamp's
// warm-up; a wait; and the texts shown while a scan is being stopped. It keeps the user's request to cancel, and
// gives the window its events while the scan runs on the caller's thread.
class CProgress {
 public:
  // The dialog and its texts.
  static constexpr std::int16_t kDialogId = 5002, kStrings = 5002;
  enum Item : std::int16_t { kBar = 1, kCancel = 2, kMessage = 3, kStatus = 4, kRemaining = 5 };
  enum Text : int {
    kTitle = 1,
    kWarmUpText,
    kPreviewText,
    kScanText,
    kPageText,
    kWaitText,
    kCancelTitle,
    kStoppingAfterCancelText,
    kStoppingAtPageEndText,
    kStoppingAfterErrorText,
    kRemainingLabel,
    kAboutAMinute,
    kHoursFormat,
    kMinutesFormat,
  };

  CProgress();
  ~CProgress();

  bool GetAbort() const { return abort_; }
  void SetAbort(bool abort) { abort_ = abort; }
  void SetStartFromStandAlone(bool standAlone) { startedFromStandAlone_ = standAlone; }

  bool ActivateProgressDlg(const ProgressInfo* info);
  bool ActivateProgressDlg(std::int16_t pageCount, ProgressType type, void* parentWindow);
  bool SetProgressInfo(const ProgressInfo* info);
  // Each shows a stage, gives the window one event and answers the abort flag; false with no window.
  bool ReportProgress(DialogType type, std::int32_t percent, std::uint32_t remainingSeconds);
  bool ReportProgress(DialogType type, std::int32_t percent);

  bool UpdateProgressDialog(std::int32_t percent, DialogType type);
  bool SetupProgressDialog(std::int32_t value, bool cancelEnabled);
  bool ShowWarmupDialog();
  bool ShowWaitDialog();
  bool ShowCancelProgressDialog(DialogType type);
  bool SetRemainTime(std::uint32_t seconds);
  void NotifyDeskewing(bool on);

  void HideProgress();
  void KillProgressDlg();
  bool IsShowProgressDlg() const { return dialog_ != nullptr; }
  platform::DialogRef GetProgressDialog() const { return dialog_.get(); }
  bool GetDeskew() const { return deskew_; }

  // What the window shows now, for those who test it.
  DialogType CurrentPage() const { return currentPage_; }
  std::int32_t StoredPercentage() const { return storedPercent_; }

 private:
  enum class Rules { kNormal, kWithoutCommandDot, kDeskew };

  // One event of the window, and what it means.
  void PollOneEvent(Rules rules);
  Rules ReportRules(Rules standAlone) const;
  std::string String(int index) const;
  std::string Message(std::string message) const;
  void SetCancelEnabled(bool enabled);
  void ShowStatusPage(int text, std::initializer_list<Item> hidden, bool enableCancel);
  void ShowPage(DialogType type, std::int32_t percent);

  std::unique_ptr<platform::Dialog> dialog_;
  bool abort_ = false;
  platform::ResFileRef resourceFile_;
  ProgressType progressType_ = ProgressType::kFinalScan;
  std::int16_t pageCount_ = 0;
  DialogType currentPage_ = DialogType::kProgress;
  bool deskew_ = false;
  std::int32_t storedPercent_ = 0;
  bool fullRefreshPending_ = true;
  bool startedFromStandAlone_ = true;
  ProgressInfo info_;
};

// Made by the first set-up, and destroyed with the scanner object.
extern std::unique_ptr<CProgress> g_pProgress;

// Opens the window of g_pProgress, or gives the open one the new message.
void ShowProgress(const ProgressInfo& info);
// Straight to the window, for the stages that the estimate does not follow.
bool UpdateProgress(DialogType kind, std::int32_t value);

// Scan passes.
bool CallBackScanningProcess(DialogType kind, std::int32_t percent);
bool CallBackDICE1PassProcess(DialogType kind, std::int32_t percent);
bool CallBackDICE2PassProcess(DialogType kind, std::int32_t percent);
bool CallBackFCScanProcess(DialogType kind, std::int32_t percent);
bool CallBackVBIScanProcess(DialogType kind, std::int32_t percent);
// Libraries and transfers.
int CallBackDigitalICEProcess(int percent);
int CallBackDICETransferProcess(int percent);
int CallBackTransferProcess(int percent);
int CallBackFCProcess(int percent);
int CallBackFCTransferProcess(int percent);
int CallBackVBIProcess(int percent);
int CallBackVBITransferProcess(int percent);
bool CallBackDustRemoveProcess(DDC_PROGRESS_INFO* progress);
// For a fringe-corrected scan whose caller shows its own progress.
bool CallBackFCScanProcessForFullAuto(DialogType kind, std::int32_t percent);
int CallBackFCProcessForFullAuto(int percent);
int CallBackFCTransferProcessForFullAuto(int percent);
