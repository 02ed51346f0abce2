// What happens when an image ends: releasing the page, and moving the paper for the next one (by FeederSteps).

#include "scan/core/api/scan_img.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/scanner/scanner.h"

ScErrCode CScanner::DoEndTransfer(ScErrCode code, bool done) {
  scanComplete_ = done;
  if (!done) return kScOk;
  deskew_.Free();

  // After these the driver may still be in the middle of the page, which the next scan would get.
  if (IsOneOf(code, {kScCancelled, kScEndOfPage, kScNoMemory, kScDustRemovalFailed, kScFilmLampError, kScImageTooLarge,
                     kScNoLines, kScWorkFileIo, kScDiskFull, kScInternal})) {
    AbortScan();
    sizeFromDevice_ = false;
  }
  imgProcessMgr_.reset();
  pageBuffer_.Free();

  if (!g_pProgress) return kScOk;
  if (code == kScOk && pageNumber_ != pageCount_)
    g_pProgress->HideProgress();
  else
    g_pProgress->KillProgressDlg();
  if (code != kScOk) g_pProgress->SetAbort(true);
  return kScOk;
}

ScErrCode CScanner::DoEndXferHandling(std::uint16_t* pending, bool feedAllowed, bool moreWanted) {
  if (!pending) return kScInternal;
  *pending = 0;
  if (!g_pErrMsg) return kScInternal;
  if (openState_ == OpenState::kClosed) return kScOk;
  if (g_pErrMsg->GetOptionErrorCancel()) {
    openState_ = OpenState::kOpen;
    return ControlStartButton(true);
  }
  if (!GetScanComplete() && GetTransferType() == TransferType::kMemory) DoEndTransfer(kScCancelled, true);
  if (!exScanPara_) {
    ResetScanComplete();
    return kScOk;
  }

  const ScErrCode result = AdvanceFeeder(pending, feedAllowed, moreWanted);
  if (*pending == 0) ControlStartButton(true);
  if (openState_ != OpenState::kClosed) openState_ = OpenState::kOpen;
  ResetScanComplete();
  if (*pending != 0 && feederPageEnded_) {
    *pending = 0;
    return kScEndOfPage;
  }
  return result;
}

ScErrCode CScanner::AdvanceFeeder(std::uint16_t* pending, bool feedAllowed, bool moreWanted) {
  const OptionType option = exScanPara_->GetOptionType();
  if (!IsFeeder(option)) return kScOk;
  if (GetFeederType() == kFeederTypePhoto) return EndXferHandlingMPF(pending, feedAllowed, moreWanted);
  if (hardwareInfo_.wOptionFlags & kFeederPageFed) {
    if (option == OptionType::kFeeder) return EndXferHandlingSingleSideADF(pending, moreWanted);
    if (IsDuplexScan()) return EndXferHandlingDoubleSideADF(pending, moreWanted);
  }
  return EndXferHandlingSheetFeedTypeADF(pending, feedAllowed, moreWanted);
}

bool CScanner::IsDuplexScan() const { return (hardwareInfo_.wOptionFlags & kFeederDuplex) && exScanPara_->IsMulti(); }

bool CScanner::GetAbort() { return !g_pProgress || g_pProgress->GetAbort(); }

bool CScanner::IsCancelled() const { return g_pProgress && g_pProgress->GetAbort(); }

FeederSteps::Job CScanner::FeederJob(bool moreWanted) const {
  return {exScanPara_->GetOptionType(), exScanPara_->IsPreview(), IsDuplexScan(), moreWanted};
}

ScErrCode CScanner::EndXferHandlingSingleSideADF(std::uint16_t* pending, bool moreWanted) {
  return feeder_.SingleSide(feederLink_, FeederJob(moreWanted), pending);
}

ScErrCode CScanner::EndXferHandlingDoubleSideADF(std::uint16_t* pending, bool moreWanted) {
  return feeder_.DoubleSide(feederLink_, FeederJob(moreWanted), pending);
}

ScErrCode CScanner::EndXferHandlingMPF(std::uint16_t* pending, bool feedAllowed, bool moreWanted) {
  return feeder_.PhotoFeeder(feederLink_, FeederJob(moreWanted), feedAllowed, pending);
}

ScErrCode CScanner::EndXferHandlingSheetFeedTypeADF(std::uint16_t* pending, bool /*feedAllowed*/, bool moreWanted) {
  *pending = 0;
  if (!exScanPara_) return kScNoMemory;
  return feeder_.SheetFed(feederLink_, FeederJob(moreWanted), pending);
}
