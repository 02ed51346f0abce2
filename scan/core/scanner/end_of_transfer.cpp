// What happens when an image ends: releasing the page, and moving the paper for the next one.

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

ScErrCode CScanner::SelectFeeder(OptionType option, ScErrCode emptyCode, bool& empty) {
  if (!SelectOption(option)) return GetRefusal();
  ScErrCode status = kScReady;
  const ScErrCode code = CheckStatus(option, {emptyCode}, &status);
  empty = status == emptyCode;
  return code;
}

ScErrCode CScanner::EjectLastPage(OptionType option, ScErrCode emptyCode) {
  return Eject(exScanPara_->IsPreview()) ? CheckStatus(option, {emptyCode}) : GetRefusal();
}

ScErrCode CScanner::FeedNextPage(std::uint16_t* pending) {
  if (!Feed()) return GetRefusal();
  *pending = kMoreImagesPending;
  return kScOk;
}

ScErrCode CScanner::EndXferHandlingSingleSideADF(std::uint16_t* pending, bool moreWanted) {
  *pending = 0;
  const OptionType option = exScanPara_->GetOptionType();
  bool empty = false;
  if (const ScErrCode code = SelectFeeder(option, kScFeederEmpty, empty)) return code;
  if (empty || IsCancelled() || exScanPara_->IsPreview()) return EjectLastPage(option, kScFeederEmpty);
  return moreWanted ? FeedNextPage(pending) : kScOk;
}

ScErrCode CScanner::EndXferHandlingDoubleSideADF(std::uint16_t* pending, bool moreWanted) {
  *pending = 0;
  const OptionType option = exScanPara_->GetOptionType();
  bool empty = false;
  if (const ScErrCode code = SelectFeeder(option, kScFeederEmpty, empty)) return code;
  // With the tray empty, the sheet on the glass may still have its back to show.
  if ((empty && backSidePage_) || IsCancelled() || exScanPara_->IsPreview())
    return EjectLastPage(option, kScFeederEmpty);
  if (!moreWanted) return !empty || Eject(false) ? kScOk : GetRefusal();
  const ScErrCode code = FeedNextPage(pending);
  if (*pending != 0) backSidePage_ = !backSidePage_;
  return code;
}

ScErrCode CScanner::EndXferHandlingMPF(std::uint16_t* pending, bool feedAllowed, bool moreWanted) {
  *pending = 0;
  bool empty = false;
  if (const ScErrCode code = SelectFeeder(OptionType::kFeeder, kScPhotoFeederEmpty, empty)) return code;
  if (!feedAllowed) return kScOk;
  if (empty || IsCancelled() || exScanPara_->IsPreview())
    return EjectLastPage(OptionType::kFeeder, kScPhotoFeederEmpty);
  return moreWanted ? FeedNextPage(pending) : kScOk;
}

ScErrCode CScanner::EndXferHandlingSheetFeedTypeADF(std::uint16_t* pending, bool /*feedAllowed*/, bool moreWanted) {
  *pending = 0;
  if (!exScanPara_) return kScNoMemory;
  const OptionType option = exScanPara_->GetOptionType();
  const bool preview = exScanPara_->IsPreview();
  ScErrCode status = kScReady;
  if (const ScErrCode code = CheckStatus(option, {kScFeederEmpty}, &status)) return code;
  if (IsDuplexScan()) backSidePage_ = !backSidePage_;
  // A driver with a scan task of its own has ejected the sheet already.
  if (IsSingleThreadScan()) {
    if (!Eject(preview)) return GetRefusal();
    if (const ScErrCode code = CheckStatus(option, {kScFeederEmpty}, &status)) return code;
  }
  if (status == kScReady && !preview && moreWanted) *pending = kMoreImagesPending;
  return kScOk;
}
