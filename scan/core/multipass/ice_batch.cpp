// Infrared cleaning: the checks before a run of frames, the resolutions that the estimate assumes, and the frame
// counter.

#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/scan_time.h"
#include "scan/core/multipass/ice_scanner.h"

namespace {

// A copy of one frame's request to measure.
std::unique_ptr<CExScanPara> MakeMeasure(ScErrCode& code) {
  auto para = std::make_unique<CExScanPara>();
  para->CreateInstance();
  // The object is returned even when Initialize fails, so the caller has to test `code` before
  // using it.
  code = para->Initialize() ? kScOk : kScInternal;
  return para;
}

}  // namespace

// Checks a whole run before it starts. By the time the user is asked, CheckFrameForDICE has
// already switched off cleaning in the frames concerned, so the question is whether to go on like
// that.
ScErrCode CICEScanner::SetAllFrameInformation(CScanPara* first, bool estimate) {
  if (!first || !g_pErrMsg) return kScInternal;
  accepted_ = false;
  if (IsFCAvailable()) {
    // The first frame decides for the whole run, and it must do so before CheckFrameForDICE, which
    // reads the flag. Without fringe correction in the scanner the flag is left alone.
    const OptionType option = first->OptionType;
    fcFrameFlag_ = first->ExecFC && (option == OptionType::kFilm || option == OptionType::kFilmLoader ||
                                     option == OptionType::kFilmLidArea);
  }
  ScErrCode disk = kScOk, size = kScOk;
  if (const ScErrCode code = CheckFrameForDICE(first, &disk, &size)) return code;
  // This comes from the fringe check and ends the run without a question, whereas missing room for
  // cleaning can be met by scanning without it.
  if (disk == kScDiskFull) {
    g_pErrMsg->Report(kScDiskFull, false);
    return kScCancelled;
  }
  const bool oneFrame = first->NumFrame <= 1;
  // The first button means going on. The answer is kept in accepted_ until EndAllFrameTransfer.
  const auto ask = [&](ScErrCode single, ScErrCode several) {
    g_pErrMsg->Report(oneFrame ? single : several, false);
    accepted_ = g_pErrMsg->GetLastButtonType() == CErrorMsg::Button::kFirst;
    return accepted_ ? kScOk : kScCancelled;
  };
  if (disk == kScCleaningNoDisk || disk == kScCleaningNoMemory)
    if (const ScErrCode code = ask(kScAskNoDiskOneFrame, kScAskNoDiskFrames)) return code;
  if (size == kScCleaningTooLarge)
    if (const ScErrCode code = ask(kScAskTooLargeOneFrame, kScAskTooLargeFrames)) return code;
  return estimate ? EstimateScanTime(first) : kScOk;
}

// Goes through the linked frames and changes their requests where cleaning or fringe correction
// cannot be done. The returned code tells only whether the check itself worked; the limits it met
// come back in `disk` and `size`.
ScErrCode CICEScanner::CheckFrameForDICE(CScanPara* first, ScErrCode* disk, ScErrCode* size) {
  if (!first || !disk || !size) return kScInternal;
  *disk = *size = kScOk;
  ScErrCode code;
  const std::unique_ptr<CExScanPara> measure = MakeMeasure(code);
  if (code) return code;
  for (CScanPara* frame = first; frame; frame = frame->NextFrame.get()) {
    *measure = *frame;
    if (measure->GetDICEType() != 0) {
      ScErrCode frameDisk = kScOk, frameSize = kScOk;
      if ((code = CheckResourceAndFrameSizeForDICE(measure.get(), &frameDisk, &frameSize))) return code;
      const bool noDisk = frameDisk == kScCleaningNoDisk || frameDisk == kScCleaningNoMemory;
      if (noDisk || frameSize == kScCleaningTooLarge) {
        if (!frame->IPPara || !frame->IPPara->DICEPara) return kScInternal;
        if (noDisk) *disk = frameDisk;
        if (frameSize == kScCleaningTooLarge) *size = frameSize;
        // That frame is scanned without infrared cleaning.
        frame->IPPara->DICEPara->DICEType = 0;
        // The copy is switched off too, so that the fringe check below takes the frame as an
        // uncleaned one in this same pass.
        measure->IPPara->DICEPara->DICEType = 0;
      }
    }
    if (measure->GetDICEType() == 0 && fcFrameFlag_) {
      // CheckResourceAndFrameSizeForFC refuses to work while fringe correction is not wanted. The
      // flag is raised for the call and put back before the code is tested, so that a failure does
      // not leave it raised.
      const bool wanted = IsFCWanted();
      SetFCWanted(true);
      ScErrCode problem = kScOk;
      bool possible = false;
      code = CheckResourceAndFrameSizeForFC(measure.get(), &problem, &possible);
      SetFCWanted(wanted);
      if (code) return code;
      if (problem == kScDiskFull) *disk = kScDiskFull;
      // Settled frame by frame: one that the library refuses goes on without the correction and
      // does not stop the run.
      frame->ExecFC = possible;
    }
  }
  return kScOk;
}

ScErrCode CICEScanner::CheckResourceAndFrameSizeForDICE(CExScanPara* para, ScErrCode* disk, ScErrCode* size) {
  if (!para || !disk || !size || !setting_ || para->GetDICEType() == 0) return kScInternal;
  *disk = *size = kScOk;
  std::string path;
  if (const ScErrCode code = GetFileName(path, DICEFileType::kLamp1)) return code;
  // A print is measured by its two lamp files, every other type by kTPU and kIR.
  const bool film = para->GetDICEType() != kDICEPrint;
  const auto bytes = [&](DICEFileType type, std::uint64_t& out) {
    IMGSIZE frame;
    const ScErrCode code = GetFrameSizeForDICE(para, &frame, type);
    out = std::uint64_t(std::max(frame.inHeight, 0)) * std::uint64_t(std::max(frame.inRowBytes, 0));
    return code;
  };
  std::uint64_t first = 0, second = 0, mask = 0;
  if (const ScErrCode code = bytes(film ? DICEFileType::kTPU : DICEFileType::kLamp1, first)) return code;
  if (const ScErrCode code = bytes(film ? DICEFileType::kIR : DICEFileType::kLamp2, second)) return code;
  if (para->IsSKSkew())
    if (const ScErrCode code = bytes(DICEFileType::kMask, mask)) return code;
  // The cleaned frame is as large as the first pass.
  if (setting_->GetDiskFreeSpace(path.c_str()) < 2 * first + second + mask) {
    *disk = kScCleaningNoDisk;
    // Too little room is a finding, not a failure, so the code stays good and `disk` carries the
    // answer.
    return kScOk;
  }
  // Only the returned code counts here; the depth itself is dropped.
  std::uint32_t depth;
  return GetBitDepthForDICE(para->GetScanSpeedType(), para->GetDICEType(),
                            static_cast<std::uint32_t>(para->GetBitDepth()), &depth);
}

ScErrCode CICEScanner::GetFrameSizeForDICE(CExScanPara* para, IMGSIZE* size, DICEFileType type) {
  if (!para || !size || para->GetDICEType() == 0) return kScInternal;
  std::uint16_t bits = 0;
  // Bits a pixel of each file. The lamp files follow the depth of the frame, while kTPU and kIR
  // have 48 and 16 whatever the frame asks for.
  switch (type) {
    case DICEFileType::kLamp1:
    case DICEFileType::kLamp2: bits = para->GetBitDepth() == BitDepthType::k8 ? 24 : 48; break;
    case DICEFileType::kTPU: bits = 48; break;
    case DICEFileType::kIR: bits = 16; break;
    case DICEFileType::kMask: bits = 1; break;
    default: return kScInternal;
  }
  PM_DICEResolution answer;
  if (const ScErrCode code = AskDICEResolution(*para, answer)) return code;
  para->SetResizeResolutionX(answer.dwResolutionX);
  para->SetResizeResolutionY(answer.dwResolutionY);
  // The same choice as in WorkFrameSize: the frame's own pixel size on an exact match, else the
  // area at the resolution answered.
  const bool same = answer.dwResolutionX == para->GetEffectiveResolutionX() &&
                    answer.dwResolutionY == para->GetEffectiveResolutionY();
  const PixelSize scan =
      same && para->HasPixelFrame() ? DeliveredArea(*para) : AreaAt(*para, answer.dwResolutionX, answer.dwResolutionY);
  SetSizes(*size, scan, DeliveredArea(*para), bits);
  return kScOk;
}

ScErrCode CICEScanner::ChangeResolution(CExScanPara* para) {
  if (!para) return kScInternal;
  // Cleaning and descreening exclude each other, so a frame that asks for both is refused.
  if (para->GetDICEType() != 0) return para->IsMoire() ? kScInternal : ChangeResolutionForDICE(para);
  return para->IsMoire() ? ChangeResolutionForMoire(para) : ChangeResolutionForResize(para);
}

ScErrCode CICEScanner::ChangeResolutionForDICE(CExScanPara* para) {
  if (!para || para->GetDICEType() == 0) return kScInternal;
  PM_DICEResolution answer;
  if (const ScErrCode code = AskDICEResolution(*para, answer)) return code;
  para->SetResizeResolutionX(answer.dwResolutionX);
  para->SetResizeResolutionY(answer.dwResolutionY);
  return kScOk;
}

ScErrCode CICEScanner::ChangeResolutionForMoire(CExScanPara* para) {
  if (!para) return kScInternal;
  PM_MoireParam moire;
  if (!GetMoireParam(para->GetEffectiveResolutionX(), para->GetDescreeningLevel(), &moire)) return GetRefusal();
  // The descreening values are looked up by the X resolution alone, and the first of them is asked
  // for on both axes. What gets stored is the scanner's answer to that, not the value itself.
  const auto scanned = AskResolution(*para, para->GetPixelType(), moire.dwValues[0], moire.dwValues[0]);
  if (!scanned) return GetRefusal();
  para->SetResizeResolutionX(scanned->dwResolutionX);
  para->SetResizeResolutionY(scanned->dwResolutionY);
  return kScOk;
}

ScErrCode CICEScanner::ChangeResolutionForResize(CExScanPara* para) {
  if (!para) return kScInternal;
  const auto scanned =
      AskResolution(*para, para->GetPixelType(), para->GetEffectiveResolutionX(), para->GetEffectiveResolutionY());
  if (!scanned) return GetRefusal();
  para->SetResizeResolutionX(scanned->dwResolutionX);
  para->SetResizeResolutionY(scanned->dwResolutionY);
  return kScOk;
}

ScErrCode CICEScanner::EndAllFrameTransfer() {
  // Reported once at the end of a run that the user let go on without cleaning.
  if (accepted_ && g_pErrMsg) g_pErrMsg->Report(kScCleaningSkipped, false);
  accepted_ = false;
  return kScOk;
}

// Writes into each frame the resolution that it would be scanned at, since the estimate is given
// the frames themselves and not the measured copy.
ScErrCode CICEScanner::EstimateScanTime(CScanPara* first) {
  if (!g_pScanTime || !first) return kScInternal;
  ScErrCode code;
  const std::unique_ptr<CExScanPara> measure = MakeMeasure(code);
  if (code) return code;
  for (CScanPara* frame = first; frame; frame = frame->NextFrame.get()) {
    *measure = *frame;
    if ((code = ChangeResolution(measure.get()))) return code;
    // Only the resize part goes back to the frame; a frame with no place for it makes the estimate
    // fail.
    if (!frame->ResizePara) return kScInternal;
    *frame->ResizePara = *measure->ResizePara;
  }
  return g_pScanTime->EstimateScanningTime(first, fcFrameFlag_);
}

ScErrCode CICEScanner::ResetAllFrameInformation() {
  if (!g_pScanTime) return kScInternal;
  // The base's answer is dropped; the caller gets that of the time estimate.
  CFCScanner::ResetAllFrameInformation();
  return g_pScanTime->ResetScanningTime();
}

ScErrCode CICEScanner::SetFrameNum(const FrameInfo* frame) {
  if (!g_pScanTime || !frame) return kScInternal;
  CFCScanner::SetFrameNum(frame);
  return g_pScanTime->InformStartScanning(frame);
}
