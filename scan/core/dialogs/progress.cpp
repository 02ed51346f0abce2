#include "scan/core/dialogs/progress.h"

std::unique_ptr<CProgress> g_pProgress;

bool UpdateProgress(DialogType kind, std::int32_t value) {
  return g_pProgress && g_pProgress->ReportProgress(kind, value);
}

bool CallBackScanningProcess(DialogType kind, std::int32_t percent) { return UpdateProgress(kind, percent); }

int CallBackTransferProcess(int percent) { return UpdateProgress(DialogType::kProgress, percent); }

void ShowProgress(const ProgressInfo& info) {
  if (g_pProgress->IsShowProgressDlg())
    g_pProgress->SetProgressInfo(&info);
  else
    g_pProgress->ActivateProgressDlg(&info);
}

bool CallBackDustRemoveProcess(DDC_PROGRESS_INFO* progress) {
  const bool stop = UpdateProgress(DialogType::kProgress, static_cast<std::int32_t>(progress->percent));
  progress->action = stop ? ddc::kCancel : ddc::kContinue;
  return stop;
}
