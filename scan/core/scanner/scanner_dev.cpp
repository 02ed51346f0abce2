#include "scan/core/scanner/scanner_dev.h"

#include <algorithm>

#include "scan/shared/api/reg_info.h"

namespace {

struct ErrorPair {
  std::uint32_t word;
  ScErrCode code;
};

// Whatever is not listed counts as success.
constexpr ErrorPair kErrPmToSc[] = {
    {kPMErrDeviceMissing, kScLibraryMissing},
    {kPMErrDeviceOpen, kScOpenFailed},
    {kPMErrMemory, kScNoMemory},
    {kPMErrGeneral, kScGeneralFailure},
    {kPMErrWrite, kScCommError},
    {kPMErrRead, kScCommError},
    {kPMErrSize, kScImageTooLarge},
    {kPMErrResolution, kScBadResolution},
    {kPMErrAreaRange, kScFrameTooLarge},
    {kPMErrAreaOutside, kScFrameOutside},
    {kPMErrRefused, kScInternal},
    {kPMErrFocusPosition, kScInternal},
    {kPMErrUnsupported, kScInternal},
    {kPMErrWrongUnit, kScInternal},
    {kPMErrNotReady, kScNotReady},
    {kPMErrInUse, kScBusy},
    {kPMStatusLidOpen, kScLidOpen},
    {kPMErrFocus, kScFocusFailed},
    {kPMErrFatal, kScDeviceFault},
    {kPMErrAreaRefused, kScFrameOutside},
    {kPMErrSending, kScBusy},
    {kPMErrCancelled, kScCancelled},
    {kPMErrCaptureUnsupported, kScCaptureRefused},
    {kPMErrFile, kScInternal},
    {kPMErrFileTransfer, kScWorkFileIo},
    {kPMErrDiskFull, kScDiskFull},

    // The network transports.
    {kPMErrNotInitialised, kScNotInitialized},
    {kPMErrNetFailure, kScNetFailure},
    {kPMErrNetClosed, kScNetClosed},
    {kPMErrNetUnreachable, kScNetUnreachable},
    {kPMErrNetUnavailable, kScNetUnavailable},
    {kPMErrNetBadAddress, kScNetBadAddress},
    {kPMErrNetTimeOut, kScNetTimeOut},
    {kPMErrBadReplyHeader, kScBadReplyHeader},
    {kPMErrUnexpectedReply, kScUnexpectedReply},
    {kPMErrBadLength, kScBadLength},
    {kPMErrNoLines, kScNoLines},
    {kPMErrBadCommand, kScBadCommand},
    {kPMErrBadParameter, kScBadParameter},
    {kPMErrServerNewer, kScServerNewer},
    {kPMErrServerOlder, kScServerOlder},
    {kPMErrBlockRejected, kScBlockRejected},
    {kPMErrNetSessionFailed, kScNetSessionFailed},
    {kPMErrNetLibraryMissing, kScLibraryMissing},
    {kPMErrNetSilent, kScNetSilent},
    {kPMErrInUseByHost, kScInUseByHost},
    {kPMErrInUseByHost2, kScInUseByHost2},
    {kPMErrReservedByHost, kScReservedByHost},
    {kPMErrInUseLocally, kScInUseLocally},
    {kPMErrInUseByHost3, kScInUseByHost3},
    {kPMErrInUseLocally2, kScInUseLocally2},
    {kPMErrInUseByHost4, kScInUseByHost4},
    {kPMErrServerHasNoScanner, kScServerHasNoScanner},
    {kPMErrAccessDenied, kScAccessDenied},
    {kPMErrServerRefused, kScServerRefused},
    {kPMErrSessionEnded, kScSessionEnded},
    {kPMErrStoppedAtScanner, kScCancelled},
    {kPMErrConnectionLost, kScConnectionLost},
    {kPMErrServerStopped, kScServerStopped},
    {kPMErrServerFailed, kScServerFailed},
    {kPMErrCancelledByServer, kScCancelledByServer},

    {kPMStatusReady, kScReady},
    {kPMStatusFatal, kScScannerError},
    {kPMStatusPaperEmpty, kScFeederEmpty},
    {kPMStatusPaperJam, kScFeederJam},
    {kPMStatusFeederCoverOpen, kScFeederOpen},
    {kPMStatusFilmCoverOpen, kScFilmUnitOpen},
    {kPMStatusHolderError, kScHolderError},
    {kPMStatusFilmLampError, kScFilmLampError},
    {kPMStatusLoaderCoverOpen, kScLoaderOpen},
    {kPMStatusLoaderJam, kScLoaderJam},
    {kPMStatusLoaderEmpty, kScLoaderEmpty},
    {kPMStatusPhotoFeederEmpty, kScPhotoFeederEmpty},
    {kPMStatusPhotoFeederJam, kScPhotoFeederJam},
    {kPMStatusPhotoFeederCoverOpen, kScPhotoFeederOpen},

    {kPMEventNone, kScNoEvent},
    {kPMEventStartButton, kScStartButton},
    {kPMEventSessionEnded, kScSessionEnded},
    {kPMEventCancelled, kScCancelled},
    {kPMEventConnectionLost, kScConnectionLost},
    {kPMEventServerStopped, kScServerStopped},
    {kPMEventServerFailed, kScServerFailed},
    {kPMEventCancelledByServer, kScCancelledByServer},
    {kPMEventSecondButton, kScSecondButton},
    {kPMEndOfPage, kScEndOfPage},
};

}  // namespace

bool CScannerDev::Init(const RegInfo* reg, std::uint32_t* interfaceType, char* name) {
  RegInfo copy = *reg;
  return LoadPmddLib() && pmdd_ && pmdd_->IPMInit(&copy, interfaceType, name);
}

bool CScannerDev::Open(HardwareInfo* out) {
  const bool opened = pmdd_ && pmdd_->IPMOpenScanner(&hardwareInfo_);
  CopyHardwareInfo(out);
  if (opened) openState_ = OpenState::kOpen;
  return opened;
}

void CScannerDev::Close() {
  openState_ = OpenState::kClosed;
  if (pmdd_) pmdd_->IPMCloseScanner();
}

void CScannerDev::Exit() {
  if (pmdd_) pmdd_->IPMExit();
}

ScErrCode CScannerDev::ConvertErrCode(std::uint32_t word) const {
  const auto* pair = std::ranges::find(kErrPmToSc, word, &ErrorPair::word);
  if (pair == std::end(kErrPmToSc)) return kScOk;
  if (pair->code != kScScannerError && pair->code != kScCommError) return pair->code;

  // These two are blamed on the unit in use.
  const bool fatal = pair->code == kScScannerError;
  if (IsFeeder(optionType_) && GetFeederType() == kFeederTypeDocument)
    return fatal ? kScFeederError : kScFeederCommError;
  if (optionType_ == OptionType::kFilmLoader) return fatal ? kScLoaderError : kScLoaderCommError;
  if (IsFilmUnit(optionType_)) return fatal ? kScFilmUnitError : kScFilmUnitCommError;
  return pair->code;
}

void CScannerDev::SetStatus(ScErrCode code) {
  if (IsOneOf(code,
              {kScWriteFailed, kScReadFailed, kScNetFailure, kScNetUnreachable, kScNetTimeOut, kScNetClosed,
               kScNetSilent, kScNetSessionFailed, kScScannerError, kScFeederError, kScCommError, kScFeederCommError,
               kScSessionEnded, kScConnectionLost, kScServerStopped, kScServerFailed, kScCancelledByServer}))
    openState_ = OpenState::kClosed;
}

ScErrCode CScannerDev::GetLastError() {
  const ScErrCode code = ConvertErrCode(pmdd_ ? pmdd_->IPMGetLastError() : 0);
  SetStatus(code);
  return code;
}

ScErrCode CScannerDev::GetRefusal() {
  const ScErrCode code = GetLastError();
  return code == kScOk ? kScInternal : code;
}

bool CScannerDev::GetScannerStatus(OptionType option, ScErrCode* status) {
  std::uint32_t word = kPMStatusReady;
  const bool answered = GetScannerStatus(option, &word);
  *status = ConvertErrCode(word);
  return answered;
}

bool CScannerDev::GetPaperStatus(OptionType option, ScErrCode* status) {
  std::uint32_t word = kPMStatusReady;
  const bool answered = pmdd_ && pmdd_->IPMGetPaperStatus(option, &word);
  *status = ConvertErrCode(word);
  return answered;
}

bool CScannerDev::GetEventStatus(std::uint16_t kind, ScErrCode* event) {
  std::uint32_t word = kPMEventNone;
  const bool answered = pmdd_ && pmdd_->IPMGetEventStatus(kind, &word);
  *event = ConvertErrCode(word);
  SetStatus(*event);
  if (!answered) openState_ = OpenState::kClosed;
  return answered;
}

ScErrCode CScannerDev::CheckStatus(OptionType option, std::initializer_list<ScErrCode> accepted, ScErrCode* seen) {
  ScErrCode status = kScReady;
  if (!GetScannerStatus(option, &status)) return GetRefusal();
  if (seen) *seen = status;
  return status == kScReady || IsOneOf(status, accepted) ? kScOk : status;
}

ScErrCode CScannerDev::FeedPaper(OptionType option) {
  optionType_ = option;
  if (!SelectOption(option)) return GetRefusal();
  if (const ScErrCode code = CheckStatus(option)) return code;
  Feed();
  return CheckStatus(option, {kScFeederEmpty, kScPhotoFeederEmpty});
}

ScErrCode CScannerDev::EjectPaper(OptionType option) {
  optionType_ = option;
  if (!SelectOption(option)) return GetRefusal();
  if (const ScErrCode code = CheckStatus(option, {kScFeederEmpty, kScPhotoFeederEmpty})) return code;
  Eject(true);
  return CheckStatus(option, {kScFeederEmpty, kScPhotoFeederEmpty});
}

bool CScannerDev::Eject(bool preview) {
  // The request was refused before anything moved, so the sheet stays for the next attempt.
  if (IsOneOf(deskewError_, {kScResolutionTooHighForDeskew, kScDepthUnsupportedForDeskew})) {
    deskewError_ = kScOk;
    return true;
  }
  SetPreviewStatus(preview);
  return pmdd_ && pmdd_->IPMEject();
}

ADFType CScannerDev::GetADFType() const {
  const std::uint16_t flags = hardwareInfo_.wOptionFlags;
  if (!(flags & kOptionFeeder)) return ADFType::kNone;
  if (flags & kFeederPageFed) return flags & kFeederDuplex ? ADFType::kPageFedDuplex : ADFType::kPageFed;
  if (flags & kFeederDuplex) return ADFType::kSheetFedDuplex;
  if (flags & kFeederFirstPageFirst) return ADFType::kFirstPageFirst;
  return GetFeederType() == kFeederTypePhoto ? ADFType::kPageFed : ADFType::kSheetFed;
}

bool CScannerDev::GetRedCorrectionMatrix(FilmType film, double* matrix) const {
  const auto& matrices = hardwareInfo_.dRedProfileMatrix;
  std::ranges::copy(film == FilmType::kReflective      ? matrices[0]
                    : film == FilmType::kPositive      ? matrices[1]
                    : film == FilmType::kColorNegative ? matrices[2]
                                                       : kIdentityMatrix,
                    matrix);
  return true;
}

bool CScannerDev::GetPossibleMaxPaperSize(OptionType option, PhysicalFrame* frame) {
  DETECTED_PAPER_SIZE size;
  if (!frame || !pmdd_ || !pmdd_->IPMGetPossibleMaxPaperSize(option, &size)) return false;
  frame->width = static_cast<double>(size.dwWidth) / GetOpticalResolutionX();
  frame->height = static_cast<double>(size.dwHeight) / GetOpticalResolutionX();
  return true;
}

bool CScannerDev::GetUSMInfo(PM_USMInfo* info, OptionType option, BLCLevel level) {
  if (!info) return false;
  const auto film = static_cast<FilmType>(info->filmType);
  return GetUSMParam(info->resolution, static_cast<USMLevel>(info->usmLevel), film, &info->usm, option, level) &&
         GetReviseParam(film, &info->revise, option);
}
