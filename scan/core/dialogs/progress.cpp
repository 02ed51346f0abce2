/*
 * Drives the one progress window of a scan and turns stage reports into a stop-or-go answer. The
 * callbacks near the end pass through Inform to g_pScanTime, which may replace the stage's
 * percentage by one for the whole job before it calls ReportProgress; UpdateProgress skips that
 * step. ReportProgress picks a page and gives the window one event; a Cancel found there sets
 * abort_, which this and later reports return. Opening or closing the window leaves abort_ alone,
 * so a new job has to clear it with SetAbort. currentPage_, storedPercent_ and fullRefreshPending_
 * decide whether a report rebuilds the page or just moves the bar.
 */
#include "scan/core/dialogs/progress.h"

#include <cstdio>
#include <cstring>

#include "platform/core/api/bundle.h"
#include "scan/core/dialogs/scan_time.h"
#include "scan/imageproc/api/dialog_utilities.h"
#include "scan/imageproc/api/resource_switch.h"

std::unique_ptr<CProgress> g_pProgress;

namespace {

using platform::DialogRef;
using platform::EventRecord;

constexpr std::size_t kLongestMessage = 255;
constexpr std::size_t kTextRoom = 253;
constexpr char kStandAloneIdentifier[] = "com.olvex.scan.standalone";

bool IsStatusPage(DialogType type) {
  return type == DialogType::kStoppingAfterCancel || type == DialogType::kStoppingAtPageEnd ||
         type == DialogType::kStoppingAfterError;
}

// Swaps the first %s for the number by plain text search, so a resource string is never used as a
// printf format. A string without %s gets the number after a space: "min" and 5 give "min 5".
std::string Format(const std::string& format, const char* number) {
  const auto at = format.find("%s");
  return at == std::string::npos ? format + " " + number : format.substr(0, at) + number + format.substr(at + 2);
}

}  // namespace

CProgress::CProgress() : resourceFile_(g_MyRefNum) {}

CProgress::~CProgress() { KillProgressDlg(); }

std::string CProgress::String(int index) const {
  const platform::ResFileGuard resources(resourceFile_);
  return platform::GetIndString(kStrings, index).value;
}

bool CProgress::ActivateProgressDlg(const ProgressInfo* info) {
  if (!info) return false;
  // Stored before the window opens, because the set-up reads the caller's text from info_. The
  // other overload does not touch info_, so a text from an earlier call still counts there.
  info_ = *info;
  return ActivateProgressDlg(info->pageCount, info->type, info->window);
}

bool CProgress::ActivateProgressDlg(std::int16_t pageCount, ProgressType type, void* parentWindow) {
  const platform::ResFileGuard resources(resourceFile_);
  progressType_ = type;
  // An open window is reused and stays where it is; only a new one is centred.
  if (!dialog_) {
    dialog_ = platform::Dialog::Load(kDialogId, platform::WindowClass::kModal);
    if (!dialog_) return false;
    dialog_->CenterOn(parentWindow);
  }
  pageCount_ = pageCount;
  // A report of 0 fills in the texts, shows the window and polls it once. A Cancel caught by that
  // poll is not in this result; the next report returns it.
  ReportProgress(DialogType::kProgress, 0);
  return true;
}

// The message names the page, and may carry the caller's text.
std::string CProgress::Message(std::string message) const {
  const std::size_t extra = std::strlen(info_.text.data());
  // 253 leaves room for the two spaces within 255. A text that does not fit is dropped whole: a
  // message of 200 characters accepts one of 53, but not one of 54.
  if (extra != 0 && extra + message.size() <= kTextRoom) message += "  " + std::string(info_.text.data());
  return message.substr(0, kLongestMessage);
}

// Changes the message of an open window and leaves the bar, the page and the stored percentage as
// they are.
bool CProgress::SetProgressInfo(const ProgressInfo* info) {
  if (!dialog_ || !info) return false;
  info_ = *info;
  progressType_ = info->type;
  pageCount_ = info->pageCount;
  MySetStaticText(dialog_.get(), kMessage, Message(String(kScanText)), resourceFile_);
  dialog_->Draw();
  return true;
}

// The page of a report: the bar for progress and waiting, else the page of that kind.
void CProgress::ShowPage(DialogType type, std::int32_t percent) {
  switch (type) {
    case DialogType::kProgress:
    case DialogType::kWaiting: UpdateProgressDialog(percent, type); break;
    case DialogType::kWarmUp: ShowWarmupDialog(); break;
    case DialogType::kProcessing: ShowWaitDialog(); break;
    default:
      if (IsStatusPage(type)) ShowCancelProgressDialog(type);
      break;
  }
}

bool CProgress::ReportProgress(DialogType type, std::int32_t percent, std::uint32_t remainingSeconds) {
  if (!dialog_) return false;
  const platform::ResFileGuard resources(resourceFile_);
  if (!dialog_->IsVisible()) dialog_->Show();
  ShowPage(type, percent);
  // Comes after the page, because setting up the bar page blanks this item.
  SetRemainTime(remainingSeconds);
  PollOneEvent(ReportRules(Rules::kNormal));
  // A wait does not overwrite the stored value, so the bar can return to where the scan stood.
  if (type != DialogType::kWaiting) storedPercent_ = percent;
  return abort_;
}

// Differs from the longer form in leaving the time line to the page and, for a stand-alone start,
// in not taking Command-period as Cancel.
bool CProgress::ReportProgress(DialogType type, std::int32_t percent) {
  if (!dialog_) return false;
  const platform::ResFileGuard resources(resourceFile_);
  ShowPage(type, percent);
  PollOneEvent(ReportRules(Rules::kWithoutCommandDot));
  if (type != DialogType::kWaiting) storedPercent_ = percent;
  return abort_;
}

// Zero always rebuilds the page. For other values the short path, which only moves the bar, needs
// the same page and no pending refresh. That flag is cleared only in NotifyDeskewing, at a stored
// 100, so until then each report rebuilds the page.
bool CProgress::UpdateProgressDialog(std::int32_t percent, DialogType type) {
  if (!dialog_) return false;
  const bool enabled = type != DialogType::kWaiting;
  if (percent == 0) return SetupProgressDialog(0, enabled);
  if (enabled) storedPercent_ = percent;
  if (currentPage_ == type && !fullRefreshPending_) {
    dialog_->Item(kBar)->SetValue(percent);
    // The wait page hides the bar without changing currentPage_, so this path has to show it
    // again.
    dialog_->SetItemVisible(kBar, true);
    dialog_->Draw();
  } else {
    // Rebuilding ends the deskew notice, which lets the remaining time appear again.
    deskew_ = false;
    SetupProgressDialog(percent, enabled);
  }
  // The set-up has just recorded kProgress; a wait has to be remembered as a wait.
  currentPage_ = type;
  return true;
}

void CProgress::SetCancelEnabled(bool enabled) {
  if (platform::ControlRef cancel = dialog_->Item(kCancel)) cancel->SetActive(enabled);
}

bool CProgress::SetupProgressDialog(std::int32_t value, bool cancelEnabled) {
  if (!dialog_) return false;
  platform::Dialog& dialog = *dialog_;
  MySetDialogFont(&dialog, resourceFile_);
  dialog.SetTitle(String(kTitle));
  MySetControlTitle(&dialog, kCancel, String(kCancelTitle), resourceFile_);

  std::string message;
  // Preview comes first, then the page number, which needs a page count and no text from the
  // caller, then the plain scan text.
  if (progressType_ == ProgressType::kPreview) {
    message = String(kPreviewText);
  } else if (pageCount_ != 0 && info_.text[0] == '\0') {
    char page[16];
    // Left-aligned in four places: page 7 becomes "7" and three spaces.
    std::snprintf(page, sizeof page, "%-4d", pageCount_);
    message = String(kPageText) + page;
  } else {
    message = String(kScanText);
  }
  MySetStaticText(&dialog, kMessage, Message(message), resourceFile_);
  MySetStaticText(&dialog, kRemaining, "", resourceFile_);
  MySetDefaultButton(&dialog, kCancel);

  // Cancel is off during a wait, and the bar then keeps the last stored value: a wait reported at
  // 0 after 40 percent still shows 40.
  const std::int32_t shown = cancelEnabled ? value : storedPercent_;
  if (platform::ControlRef bar = dialog.Item(kBar)) {
    if (shown == 0) bar->SetRange(0, 100);
    bar->SetValue(shown);
  }
  dialog.SetItemVisible(kStatus, false);
  for (const Item item : {kBar, kMessage, kCancel}) dialog.SetItemVisible(item, true);
  if (!dialog.IsVisible()) dialog.Show();
  SetCancelEnabled(cancelEnabled);
  dialog.Draw();
  currentPage_ = DialogType::kProgress;
  return true;
}

// A page that shows one line of status in place of the bar: the given items are hidden, and the cancel button is
// enabled where the page lets the user stop.
void CProgress::ShowStatusPage(int text, std::initializer_list<Item> hidden, bool enableCancel) {
  platform::Dialog& dialog = *dialog_;
  MySetDialogFont(&dialog, resourceFile_);
  dialog.SetTitle(String(kTitle));
  MySetStaticText(&dialog, kStatus, String(text), resourceFile_);
  for (const Item item : hidden) dialog.SetItemVisible(item, false);
  dialog.SetItemVisible(kStatus, true);
  // False leaves the button in the state it had; it does not disable it.
  if (enableCancel) SetCancelEnabled(true);
  if (!dialog.IsVisible()) dialog.Show();
  dialog.Draw();
}

bool CProgress::ShowWarmupDialog() {
  if (!dialog_) return false;
  // Repeated reports of the warm-up skip the redraw.
  if (currentPage_ != DialogType::kWarmUp) ShowStatusPage(kWarmUpText, {kBar, kMessage}, true);
  currentPage_ = DialogType::kWarmUp;
  return true;
}

bool CProgress::ShowWaitDialog() {
  if (!dialog_) return false;
  if (currentPage_ != DialogType::kProcessing) ShowStatusPage(kWaitText, {kBar, kCancel, kMessage}, false);
  // The page is left as it was, so that the next update of that kind puts the bar back.
  return true;
}

bool CProgress::ShowCancelProgressDialog(DialogType type) {
  if (!dialog_ || !IsStatusPage(type)) return false;
  if (currentPage_ != type) {
    // Picks the text by its distance from the first stopping kind, so the three kinds and their
    // three texts must keep the same unbroken order. kStoppingAtPageEnd lies one further on and
    // gives text 9, the page-end text.
    const int text = kStoppingAfterCancelText + int(type) - int(DialogType::kStoppingAfterCancel);
    ShowStatusPage(text, {kBar, kMessage, kCancel, kRemaining}, false);
  }
  currentPage_ = type;
  return true;
}

bool CProgress::SetRemainTime(std::uint32_t seconds) {
  if (!dialog_) return false;
  // Zero hides the line, and 1 to 60 read as about a minute. Above that 61 becomes 2 minutes, and
  // 3600 becomes 1 hour and 00 minutes.
  if (seconds == 0) {
    dialog_->SetItemVisible(kRemaining, false);
    return true;
  }
  const std::string label = String(kRemainingLabel);
  std::string text;
  if (seconds <= 60) {
    text = label + " " + String(kAboutAMinute);
  } else {
    // Whole minutes, rounded up, and carried into the hours: 7199 seconds are two hours, not one and sixty minutes.
    const std::uint32_t minutesInAll = (seconds + 59) / 60;
    const std::uint32_t hours = minutesInAll / 60, minutes = minutesInAll % 60;
    char number[16];
    if (hours > 0) {
      std::snprintf(number, sizeof number, "%u", hours);
      text = label + " " + Format(String(kHoursFormat), number);
      std::snprintf(number, sizeof number, "%02u", minutes);
      text += " " + Format(String(kMinutesFormat), number);
    } else {
      std::snprintf(number, sizeof number, "%u", minutes);
      text = label + " " + Format(String(kMinutesFormat), number);
    }
  }
  MySetStaticText(dialog_.get(), kRemaining, text, resourceFile_);
  dialog_->SetItemVisible(kRemaining, !deskew_);
  dialog_->Draw();
  return true;
}

// The start of deskewing puts up the wait page; the end only polls the window. Both calls set
// deskew_, which holds until UpdateProgressDialog next rebuilds the bar page.
void CProgress::NotifyDeskewing(bool on) {
  if (!dialog_) return;
  const platform::ResFileGuard resources(resourceFile_);
  MySetDialogFont(dialog_.get(), resourceFile_);
  if (on) {
    // Opens the short path in UpdateProgressDialog, so that further reports for the same page move
    // the bar without dropping deskew_.
    if (storedPercent_ == 100) fullRefreshPending_ = false;
    dialog_->SetItemVisible(kRemaining, false);
    ShowWaitDialog();
  } else {
    PollOneEvent(Rules::kDeskew);
  }
  deskew_ = true;
}

// Inside ScanStation a report reads the event itself. In a TWAIN host the event goes to the window's own handler,
// which keeps to the rules of the straightened page for as long as its notice stands, and knows Command-period.
CProgress::Rules CProgress::ReportRules(Rules standAlone) const {
  if (startedFromStandAlone_) return standAlone;
  return deskew_ ? Rules::kDeskew : Rules::kNormal;
}

// Polls with a zero duration, so the scan on this thread is not held up. The filter returns true
// for a key it has dealt with and false for other events, which are left to the dialog.
void CProgress::PollOneEvent(Rules rules) {
  if (!dialog_) return;
  const auto filter = [this, rules](DialogRef dialog, EventRecord* event, std::int16_t* item) {
    if (!event->IsKeyPress()) return false;
    // Keys never reach the window's controls; only these stand for Cancel.
    if (rules == Rules::kDeskew) return true;
    const bool commandDot = (event->modifiers & platform::kCommandKey) && CommandDot(event);
    const char key = event->Character();
    const bool cancels = (commandDot && rules == Rules::kNormal) || key == platform::kEnterChar ||
                         key == platform::kReturnChar || key == platform::kEscapeChar;
    // The keys cancel even while the button waits: the scan stops at its next report.
    if (cancels) {
      SimulateClick(dialog, kCancel);
      *item = kCancel;
    }
    return true;
  };
  const std::optional<std::int16_t> hit = dialog_->Poll(platform::Duration{0}, filter);
  // Under the deskew rules a click on Cancel is ignored, just as the keys are. An empty result,
  // when nothing was hit, never equals kCancel.
  if (rules != Rules::kDeskew && hit == kCancel) abort_ = true;
}

// A stand-alone host keeps its window up. For another host, or when no bundle is found, the window
// is hidden but not destroyed, so its page and percentage survive.
void CProgress::HideProgress() {
  const platform::BundlePtr host = platform::MainBundle();
  if (host && host->Identifier() == kStandAloneIdentifier) return;
  if (dialog_) dialog_->Hide();
}

// The next window starts at zero with a full rebuild. abort_, currentPage_ and deskew_ keep their
// values.
void CProgress::KillProgressDlg() {
  dialog_.reset();
  storedPercent_ = 0;
  fullRefreshPending_ = true;
}

// g_pProgress must exist by now, while UpdateProgress takes a missing one as no request to stop.
void ShowProgress(const ProgressInfo& info) {
  if (g_pProgress->IsShowProgressDlg())
    g_pProgress->SetProgressInfo(&info);
  else
    g_pProgress->ActivateProgressDlg(&info);
}

bool UpdateProgress(DialogType kind, std::int32_t value) {
  return g_pProgress && g_pProgress->ReportProgress(kind, value);
}

namespace {

// The stage of a scan pass, by what the driver reports.
ProcessType PassStage(DialogType kind, ProcessType scanning) {
  switch (kind) {
    case DialogType::kWarmUp: return ProcessType::kWarmUp;
    case DialogType::kProcessing: return ProcessType::kWaiting;
    default: return scanning;
  }
}

// Without an estimator the scan goes on. Otherwise any code but kScOk means stop, an internal
// error as much as a cancel.
bool Inform(ProcessType stage, std::int32_t percent) {
  return g_pScanTime && g_pScanTime->InformProcess(stage, percent) != kScOk;
}

}  // namespace

// Unlike the passes below, keeps the scanner's waits and the three stopping stages apart.
// InformProcess sends those straight to the window, whether or not an estimate is running.
bool CallBackScanningProcess(DialogType kind, std::int32_t percent) {
  ProcessType stage = ProcessType::kScanning;
  switch (kind) {
    case DialogType::kWarmUp: stage = ProcessType::kWarmUp; break;
    case DialogType::kProcessing: stage = ProcessType::kWaiting; break;
    case DialogType::kWaiting: stage = ProcessType::kScannerWaiting; break;
    case DialogType::kStoppingAfterCancel: stage = ProcessType::kStoppingAfterCancel; break;
    case DialogType::kStoppingAtPageEnd: stage = ProcessType::kStoppingAtPageEnd; break;
    case DialogType::kStoppingAfterError: stage = ProcessType::kStoppingAfterError; break;
    default: break;
  }
  return Inform(stage, percent);
}

bool CallBackDICE1PassProcess(DialogType kind, std::int32_t percent) {
  return Inform(PassStage(kind, ProcessType::kDICE1Pass), percent);
}
bool CallBackDICE2PassProcess(DialogType kind, std::int32_t percent) {
  return Inform(PassStage(kind, ProcessType::kDICE2Pass), percent);
}
bool CallBackFCScanProcess(DialogType kind, std::int32_t percent) {
  return Inform(PassStage(kind, ProcessType::kFCScan), percent);
}
bool CallBackVBIScanProcess(DialogType kind, std::int32_t percent) {
  return Inform(PassStage(kind, ProcessType::kVBIScan), percent);
}
// These callers give no kind, so the stage is fixed, and a stop reaches them as 1.
int CallBackDigitalICEProcess(int percent) { return Inform(ProcessType::kDICEProcess, percent); }
int CallBackDICETransferProcess(int percent) { return Inform(ProcessType::kDICETransfer, percent); }
int CallBackTransferProcess(int percent) { return Inform(ProcessType::kTransfer, percent); }
int CallBackFCProcess(int percent) { return Inform(ProcessType::kFCProcess, percent); }
int CallBackFCTransferProcess(int percent) { return Inform(ProcessType::kFCTransfer, percent); }
int CallBackVBIProcess(int percent) { return Inform(ProcessType::kVBIProcess, percent); }
int CallBackVBITransferProcess(int percent) { return Inform(ProcessType::kVBITransfer, percent); }

// The answer goes out twice, in action and as the result. With no estimator or no record the
// result is false and action is not written.
bool CallBackDustRemoveProcess(DDC_PROGRESS_INFO* progress) {
  if (!g_pScanTime || !progress) return false;
  const bool stop = Inform(ProcessType::kDustRemoval, static_cast<std::int32_t>(progress->percent));
  progress->action = stop ? ddc::kCancel : ddc::kContinue;
  return stop;
}
