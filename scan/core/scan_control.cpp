/*
 * Carries the requests of the scanning interface to one scanner object, and turns refusals and
 * exceptions into a stored error and, where wanted, a message. ISIInitialize makes the object and
 * ISIOpenScanner opens it; when opening fails the object is given up, and ISIInitialize has to
 * come first again. Requests that need guarding pass through Call, or through Run, Ask, Transfer,
 * FitFrame and ReadStatus, which are built on it. They share lastError_, which ISIGetLastError
 * reads and clears, and inTransfer_, which lets ISIControlScanner answer at once while a transfer
 * runs.
 */
#include "scan/core/scan_control.h"

#include <array>
#include <new>
#include <utility>

#include "platform/core/api/export.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/engine_call.h"
#include "scan/core/scanner/ext_scanner.h"

namespace {

// Room for the name of the computer that holds a network scanner.
constexpr std::size_t kMessageTextBytes = 324;

// No exception may reach the caller's bundle.
ScErrCode Failed(platform::Thrown thrown) { return thrown == platform::Thrown::kNoMemory ? kScNoMemory : kScInternal; }

}  // namespace

CScanImg::CScanImg() = default;

CScanImg::~CScanImg() = default;

// The return type is deduced, so this definition must stay above the first member that uses it. An
// operation must return a value, since the result is default-made first and assigned later.
template <typename Operation>
auto CScanImg::Call(Operation operation) noexcept {
  const StEngineCall call;
  // This is what the caller gets when there is no scanner object or the operation throws: false,
  // or an empty handle.
  decltype(operation()) result{};
  const ScErrCode failure = !scanner_ ? kScInternal : platform::ExportGuard(Failed, [&] {
    result = operation();
    return kScOk;
  });
  // A plain "no" from the operation is not a failure here and leaves lastError_ as it was.
  if (failure) lastError_ = failure;
  return result;
}

template <typename Operation>
bool CScanImg::Run(Operation operation, Display display, void* window) noexcept {
  return Call([&] {
    // This inner guard turns an exception into a code while the scanner object can still show it.
    // The guard in Call then covers the showing itself.
    const ScErrCode code = platform::ExportGuard(Failed, operation);
    if (code != kScOk && display == Display::kShow) scanner_->DoShowErrorMessage(code, window);
    // Stored after the message, and on success too, so a good call wipes out an older error.
    lastError_ = code;
    return code == kScOk;
  });
}

// A yes leaves lastError_ alone. After a no the answer stays false, even if the driver then gives
// kScOk as its reason.
template <typename Operation>
bool CScanImg::Ask(Operation operation, Display display) noexcept {
  return Call([&] {
    if (operation()) return true;
    Run([&] { return scanner_->GetLastError(); }, display);
    return false;
  });
}

// Opening and closing.

bool CScanImg::ISIInitialize(const RegInfo* reg, const void*) {
  // Call cannot be used here, because it refuses to work without a scanner object.
  const StEngineCall call;
  std::array<char, kMessageTextBytes> text{};
  // A null reg, or a scanner object that already exists, is refused before anything is made. An
  // object whose Init fails stays in scanner_, which the go-on answer below depends on.
  const ScErrCode code = !reg || scanner_ ? kScInternal : platform::ExportGuard(Failed, [&] {
    scanner_ = std::make_unique<CExtScanner>();
    return scanner_->Init(reg, text.data());
  });
  if (code == kScOk) return true;

  lastError_ = platform::ExportGuard(Failed, [&] {
    if (!g_pErrMsg) {
      ShowErrorMsgDlg(code);
      return code;
    }
    g_pErrMsg->Report(code, text.data(), true);
    // Only kScServerNewer can be overruled: if the user picks the first button the code becomes
    // kScOk and the call succeeds with the object just made. With another button, or another code,
    // the failure stands.
    return code == kScServerNewer && g_pErrMsg->GetLastButtonType() == CErrorMsg::Button::kFirst ? kScOk : code;
  });
  return lastError_ == kScOk;
}

bool CScanImg::ISIOpenScanner(HardwareInfo* info) {
  return Call([&] {
    // The inner guard makes a throwing OpenScanner take the same clean-up path as one that returns
    // an error.
    const ScErrCode code = lastError_ = platform::ExportGuard(Failed, [&] { return scanner_->OpenScanner(info); });
    if (code == kScOk) {
      scanner_->DeleteTempFolder();
      return true;
    }
    // The driver outlives the scanner object, and holds the address of its HardwareInfo.
    const auto failed = std::move(scanner_);
    // The member is already null at this point, so later calls get kScInternal. The local owner
    // destroys the object when the lambda ends, even if Close or Exit throws.
    failed->Close();
    failed->Exit();
    if (g_pErrMsg) g_pErrMsg->Report(code, true);
    lastError_ = code;
    return false;
  });
}

void CScanImg::ISICloseScanner(bool afterDeviceError) {
  // Closing without a scanner object does nothing and leaves lastError_ as it was.
  if (!scanner_) return;
  Call([&] {
    // A transfer still open is ended as cancelled before the device is let go. One guard covers
    // the whole sequence, so an exception skips the steps after it. The object itself stays in
    // scanner_.
    scanner_->DoEndTransfer(kScCancelled, true);
    // After a device error the release is not sent.
    if (!afterDeviceError) scanner_->CaptureScanner(false);
    scanner_->Close();
    scanner_->Exit();
    scanner_->DeleteTempFolder();
    return true;
  });
}

CaptureResult CScanImg::ISICaptureScanner(bool capture, void* window) {
  if (!scanner_) return kCaptureFailed;
  // Tried quietly first, because a refusal is reported to the caller as "unsupported" and must not
  // raise a message.
  if (Run([&] { return scanner_->CaptureScanner(capture); }, Display::kQuiet)) return kCaptureDone;
  if (lastError_ == kScCaptureRefused) return kCaptureUnsupported;
  // The operation only hands back the stored code, so that Run shows it in the window and stores
  // it again.
  Run([&] { return lastError_; }, Display::kShow, window);
  return kCaptureFailed;
}

// Reading clears the error: a second call in a row gives kScOk.
ScErrCode CScanImg::ISIGetLastError() { return std::exchange(lastError_, kScOk); }

// Status and events.

bool CScanImg::ReadStatus(bool (CScannerDev::*read)(OptionType, ScErrCode*), OptionType option, ScErrCode* status,
                          bool busyIsOnline) noexcept {
  // A null status gives false without touching lastError_. The driver's function is passed as a
  // member pointer, so one body serves scanner and paper status.
  return status && Call([&] {
           bool answered =
               Ask([&] { return (*scanner_.*read)(option, status); }, busyIsOnline ? Display::kQuiet : Display::kShow);
           // Ask has just put the driver's reason in lastError_. For ISIIsDeviceOnline, kScBusy
           // thus becomes a yes with *status set to kScBusy; for the other two callers the same
           // reason is shown and the answer is false.
           if (!answered && busyIsOnline && lastError_ == kScBusy) {
             *status = kScBusy;
             answered = true;
           }
           // The photo feeder keeps reporting a condition until it is reset.
           if (*status != kScReady && option == OptionType::kFeeder && scanner_->GetFeederType() == kFeederTypePhoto) {
             scanner_->Reset();
             // The option is selected again after the reset.
             scanner_->SelectOption(option);
           }
           return answered;
         });
}

bool CScanImg::ISIGetScannerStatus(OptionType option, ScErrCode* status) {
  return ReadStatus(&CScannerDev::GetScannerStatus, option, status, false);
}

bool CScanImg::ISIGetPaperStatus(OptionType option, ScErrCode* status) {
  return ReadStatus(&CScannerDev::GetPaperStatus, option, status, false);
}

bool CScanImg::ISIIsDeviceOnline(OptionType option, ScErrCode* status) {
  return ReadStatus(&CScannerDev::GetScannerStatus, option, status, true);
}

bool CScanImg::ISIGetEvent(ScErrCode* event) {
  // Asked before Run, which makes an StEngineCall of its own. When the answer is yes, the caller
  // gets "no event" and the scanner is not touched.
  if (StEngineCall::IsProcess()) {
    *event = kScNoEvent;
    return true;
  }
  return Run([&] {
    const ScErrCode code = scanner_->GetEventFromScanner(event);
    // The event itself is shown here. Returning kScOk afterwards keeps Run from showing a second
    // message; a failed read is shown by Run instead.
    if (code == kScOk) scanner_->DoShowErrorMessage(*event, nullptr);
    return code;
  });
}

bool CScanImg::ISIControlScanner(std::uint16_t code, bool* flag) {
  // During a transfer this is true at once, with nothing sent and *flag left unwritten.
  return inTransfer_ || Run([&] { return scanner_->ControlScanner(code, flag); });
}

// Goes past Call, so it makes no StEngineCall and never changes lastError_.
bool CScanImg::ISIGetAbort() { return scanner_ && scanner_->GetAbort(); }

bool CScanImg::ISIKillProgress() {
  return Call([&] {
    scanner_->KillProgress();
    return true;
  });
}

// Frames and paper.

template <typename Operation>
bool CScanImg::FitFrame(Operation operation, void* window, bool keepSessionEnd) noexcept {
  // Call is used and not Run, because the code shown and the code stored can differ.
  return Call([&] {
    ScErrCode code = platform::ExportGuard(Failed, operation);
    // Kept apart from code, which the clean-up below may replace.
    const bool fitted = code == kScOk;
    if (!fitted) {
      scanner_->DoEndTransfer(kScCancelled, true);
      std::uint16_t pending = 0;
      const ScErrCode cleanUp = scanner_->DoEndXferHandling(&pending, true, false);
      // Say the operation fails with A. If clean-up gives kScOk, A is shown and stored. If it
      // gives another error B, B is shown and stored, unless B means the scanner is lost: then B
      // is shown but A is stored.
      if (cleanUp != kScOk && !IsScannerLost(cleanUp)) code = cleanUp;
      const ScErrCode shown = scanner_->DoShowErrorMessage(cleanUp != kScOk ? cleanUp : code, window);
      if (keepSessionEnd && shown == kScSessionEnded) code = shown;
    }
    // Done on success as well as on failure.
    scanner_->SetOnScanning(false);
    lastError_ = code;
    return fitted;
  });
}

bool CScanImg::ISIGetScanningPhysicalFrame(const PhysicalFrame* in, PhysicalFrame* out, OptionType option,
                                           bool autoSize, bool feed, ScanAlignment align, CScanPara* para,
                                           void* window) {
  return FitFrame([&] { return scanner_->GetScanningPhysicalFrame(in, out, option, autoSize, feed, align, para); },
                  window, true);
}

bool CScanImg::ISIGetScanningPhysicalFrameADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType option,
                                              bool autoSize, ScanAlignment align, CScanPara* para, void* window) {
  // With false here, a session that the user ends at the message is not reported through
  // lastError_.
  return FitFrame([&] { return scanner_->GetScanningPhysicalFrameADF(in, out, option, autoSize, align, para); }, window,
                  false);
}

bool CScanImg::ISIFeedInPageTypeADF(OptionType option, void* window) {
  return Run(
      [&] {
        ScErrCode code = scanner_->FeedInPageTypeADF(option);
        if (code == kScOk) return code;
        ScErrCode shown = scanner_->DoShowErrorMessageNoPolling(code, window);
        // Only an empty feeder is tried again, and only once, if the message came back with kScOk.
        // A feeder still empty at the second try is returned without another message.
        if (code == kScFeederEmpty && shown == kScOk) {
          // The user has been asked for paper, and may have loaded some.
          code = scanner_->FeedInPageTypeADF(option);
          if (code != kScOk && code != kScFeederEmpty) shown = scanner_->DoShowErrorMessage(code, window);
        }
        // An ended session outranks the feeding code. Otherwise the last try decides: empty, then
        // loaded, gives kScOk and a true answer.
        return shown == kScSessionEnded ? shown : code;
      },
      Display::kQuiet);
}

bool CScanImg::ISIEjectPaper(OptionType option, void* window) {
  return Run([&] { return scanner_->EjectPaper(option); }, Display::kShow, window);
}

bool CScanImg::ISIFeedPaper(OptionType option, void* window) {
  return Run([&] { return scanner_->FeedPaper(option); }, Display::kShow, window);
}

bool CScanImg::ISISelectOption(OptionType option) {
  return Ask([&] { return scanner_->SelectOption(option); });
}

bool CScanImg::ISIGetPaperSize(DETECTED_PAPER_SIZE* size) {
  return Run([&] { return scanner_->GetPaperSize(size); }, Display::kQuiet);
}

bool CScanImg::ISIGetPossibleMaxPaperSize(OptionType option, PhysicalFrame* frame) {
  // The driver's code is only compared, so a failure is neither shown nor stored.
  return frame && Call([&] { return scanner_->GetPossibleMaxPaperSize(option, frame) == kScOk; });
}

bool CScanImg::ISIOCRPaperCheck() { return scanner_ && scanner_->OCRPaperCheck(); }

bool CScanImg::ISIGetAutoFocusPosition(std::int32_t* position, PMAFParameter* area) {
  return Ask([&] { return scanner_->GetFocus(position, area); });
}

// Transfers.

bool CScanImg::ISISetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) {
  return Run([&] {
    // Guarded here as well, so that DoEndTransfer also runs when the set-up throws.
    const ScErrCode code = platform::ExportGuard(Failed, [&] { return scanner_->DoSetupTransfer(para, info); });
    if (code != kScOk) scanner_->DoEndTransfer(code, true);
    return code;
  });
}

template <typename Operation>
bool CScanImg::Transfer(Operation operation, bool& done, bool scanning) noexcept {
  // Set before the scanner is touched and cleared on the single way out; Run lets no exception
  // through, so the flag cannot stick.
  inTransfer_ = true;
  const bool transferred = Run([&] {
    if (scanning) scanner_->SetOnScanning(true);
    const ScErrCode code = platform::ExportGuard(Failed, operation);
    // The operation may have changed done, so it is read only now. A good band with done false
    // gives (kScOk, false) and more can follow; a failure always passes true.
    scanner_->DoEndTransfer(code, done || code != kScOk);
    return code;
  });
  if (scanning && scanner_) scanner_->SetOnScanning(false);
  // Also covers a missing scanner object, so a caller that loops until done stops.
  if (!transferred) done = true;
  inTransfer_ = false;
  return transferred;
}

bool CScanImg::ISIDoMemoryTransfer(TW_IMAGEMEMXFER* xfer, bool& done) {
  return Transfer([&] { return scanner_->DoMemoryTransfer(xfer, done); }, done);
}

bool CScanImg::ISIDoNativeTransfer(void* handle) {
  // The image comes in one call, so the transfer is ended as complete each time.
  bool done = true;
  return Transfer([&] { return scanner_->DoNativeTransfer(handle); }, done);
}

bool CScanImg::ISIDoFileTransfer(const char* path) {
  bool done = true;
  // The last argument leaves the on-scanning mark alone for file transfers.
  return Transfer([&] { return scanner_->DoFileTransfer(path); }, done, false);
}

bool CScanImg::ISIAbortScan(bool quiet) {
  return Ask([&] { return scanner_->AbortScan(); }, quiet ? Display::kQuiet : Display::kShow);
}

bool CScanImg::ISIEndXferHandling(std::uint16_t* pending, bool feedAllowed, bool moreWanted) {
  return Run([&] { return scanner_->DoEndXferHandling(pending, feedAllowed, moreWanted); });
}

// Runs of film frames.

bool CScanImg::ISISetAllFrameInformation(CScanPara* first, bool estimate) {
  return Run([&] { return scanner_->SetAllFrameInformation(first, estimate); });
}

bool CScanImg::ISIEndAllFrameTransfer() {
  return Run([&] { return scanner_->EndAllFrameTransfer(); });
}

bool CScanImg::ISIResetAllFrameInformation() {
  return Run([&] { return scanner_->ResetAllFrameInformation(); });
}

bool CScanImg::ISISetFrameNum(const FrameInfo* frame) {
  return Run([&] { return scanner_->SetFrameNum(frame); });
}

// Tone and colour.

void CScanImg::ISIBuildGammaTable(bool identityOnly, int brightness, int contrast, int gamma, GammaStruct* table) {
  if (scanner_) scanner_->BuildGammaTable(identityOnly, brightness, contrast, gamma, table);
}

void CScanImg::ISIBuildAASGammaTable(int brightness, int contrast, GammaStruct* table) {
  if (scanner_) scanner_->BuildAASGammaTable(brightness, contrast, table);
}

void CScanImg::ISIGetColorCoeff(FilmType film, bool identity, double* matrix) {
  if (scanner_) scanner_->GetColorCoefficient(film, identity, matrix);
}

bool CScanImg::ISIMakeGlimra3LUT(const AutoExposurePara* request, std::uint8_t* table, std::int16_t blcLevel) {
  return Run([&] { return scanner_->DoMakeGlimra3LUT(request, table, blcLevel); });
}

bool CScanImg::ISIGetLastAutoExposureResult(Glimra3_PARA* result) {
  return Run([&] { return scanner_->DoGetLastAutoExposureResult(result); });
}

bool CScanImg::ISIColorMatrixConv(const AutoExposurePara* request, double* in, double* out) {
  return Run([&] { return scanner_->DoColorMatrixConv(request, in, out); });
}

bool CScanImg::ISISetColorSmoothing(const ColorSmoothingPara* request) {
  return Run([&] { return scanner_->DoSetColorSmoothing(request); });
}

bool CScanImg::ISISetExposureLevel(std::uint16_t level) { return scanner_ && scanner_->SetExposureLevel(level); }

// What the hardware description says.

bool CScanImg::ISIGetHolderType(std::uint16_t* type) {
  return Call([&] { return scanner_->GetHolderType(type); });
}

platform::Handle CScanImg::ISIGetHolderTypeEnum(std::uint16_t* count) {
  // Without a scanner object the handle is a default one and lastError_ is kScInternal.
  return Call([&] { return scanner_->GetHolderTypeEnum(count); });
}

platform::Handle CScanImg::ISIGetFilmSizeEnum(std::uint16_t* count) {
  return Call([&] { return scanner_->GetFilmSizeEnum(count); });
}

bool CScanImg::ISIGetUSMInfo(PM_USMInfo* info) {
  // The option and level are fixed here; ISIGetUSMInfoEx takes them from the caller.
  return info && Call([&] { return scanner_->GetUSMInfo(info, OptionType::kFilmLidArea, BLCLevel::kOff); });
}

bool CScanImg::ISIGetUSMInfoEx(PM_USMInfoEx* info, BLCLevel level) {
  return info && Call([&] {
           // optionType is read from the caller's structure, so it must be filled in before the
           // call.
           if (!scanner_->GetUSMInfo(&info->info, info->optionType, level)) return false;
           scanner_->GetClipCtlParam(&info->clip);
           return true;
         });
}

bool CScanImg::ISIGetRGBCompositeRatio(ScanSpeedType speed, PM_RGBCompositeRatio* ratio) {
  return ratio && Call([&] { return scanner_->GetRGBCompositeRatio(speed, ratio); });
}

// Finding pictures in a preview. The caller shows these errors itself.

bool CScanImg::ISIGetVartoResolutionListNum(std::uint16_t kind, std::uint32_t* count) {
  // In this group a null pointer gives false before Run, so lastError_ keeps its older value;
  // other failures are left there for ISIGetLastError.
  return count && Run([&] { return scanner_->GetVartoResolutionListNum(kind, count); }, Display::kQuiet);
}

bool CScanImg::ISIGetVartoResolutionList(std::uint32_t count, std::uint16_t kind, TW_FIX32* list) {
  return list && Run([&] { return scanner_->GetVartoResolutionList(count, kind, list); }, Display::kQuiet);
}

bool CScanImg::ISIDetectFilmHolder(TWOL_DETECTFILMHOLDER* request) {
  return request && Run([&] { return scanner_->DetectFilmHolder(request); }, Display::kQuiet);
}

bool CScanImg::ISIDetectImageInfo(TWOL_DETECTIMAGEINFO* request, double* redCorrectionMatrix) {
  return request && redCorrectionMatrix &&
         Run([&] { return scanner_->DetectImageInfo(request, redCorrectionMatrix); }, Display::kQuiet);
}

bool CScanImg::ISICalcMargin(TWOL_CALCMARGIN* request, std::uint32_t width, std::uint32_t height) {
  return request && Run([&] { return scanner_->CalcMargin(request, width, height); }, Display::kQuiet);
}

bool CScanImg::ISIExtractImage(TWOL_EXTRACTIMAGE* request) {
  return request && Run([&] { return scanner_->ExtractImage(request); }, Display::kQuiet);
}

bool CScanImg::ISIAutoLocate(TWOL_AUTOLOCATE* request) {
  return request && Run([&] { return scanner_->DoAutoLocate(request); }, Display::kQuiet);
}
