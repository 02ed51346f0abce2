// How a running scan reports its progress and learns that it has been cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "scan/driver/api/records.h"
#include "scan/imageproc/api/libraries/dust.h"

enum class ProgressType : std::uint32_t { kPreview = 0, kFinalScan = 1, kFocusing = 8 };

struct ProgressInfo {
  std::int16_t pageCount = 0;
  ProgressType type{};
  std::array<char, 64> text{};  // the caller's addition to the message
  void* window = nullptr;
};

// Keeps the abort flag. It has no window yet, so a scan runs as it does when none can be opened.
class CProgress {
 public:
  bool GetAbort() const { return abort_; }
  void SetAbort(bool abort) { abort_ = abort; }
  void SetStartFromStandAlone(bool standAlone) { startedFromStandAlone_ = standAlone; }

  bool IsShowProgressDlg() const { return false; }
  bool ActivateProgressDlg(const ProgressInfo*) { return false; }
  bool SetProgressInfo(const ProgressInfo*) { return false; }
  bool ReportProgress(DialogType, std::int32_t) { return false; }
  void NotifyDeskewing(bool) {}
  void HideProgress() {}
  void KillProgressDlg() {}

 private:
  bool abort_ = false;
  bool startedFromStandAlone_ = true;
};

// Made by the first set-up, and destroyed with the scanner object.
extern std::unique_ptr<CProgress> g_pProgress;

// Each of these answers true when the user has asked to stop.
bool UpdateProgress(DialogType kind, std::int32_t value);
bool CallBackScanningProcess(DialogType kind, std::int32_t percent);
int CallBackTransferProcess(int percent);
bool CallBackDustRemoveProcess(DDC_PROGRESS_INFO* progress);

// Opens the window of g_pProgress, or gives the open one the new message.
void ShowProgress(const ProgressInfo& info);
