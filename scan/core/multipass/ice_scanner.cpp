// Infrared cleaning: setting a frame up, its two passes, the cleaning, and the end of the frame.

#include "scan/core/multipass/ice_scanner.h"

#include <algorithm>
#include <cmath>

#include "scan/core/api/units.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/dialogs/scan_time.h"

namespace {

// Reserved for a moment before the library starts, so that a shortage shows before it does.
constexpr std::size_t kCleaningReserve = 512000;

constexpr std::uint32_t kGammaFromTable = 2;
// Lamp choice written to dwReserved4 by BuildScanParameter: the two print passes take the first
// and second lamp, both film passes the normal one.
constexpr std::uint32_t kLampNormal = 0, kLampFirst = 1, kLampSecond = 2;
constexpr std::int32_t kInfoLast = 3;

// Indexed by the numeric value of DICEFileType, so the order here must stay in step with that
// enum: kCleaned is 4 and yields "DICE.raw".
constexpr const char* kFileNames[] = {"Lamp1.raw", "Lamp2.raw", "TPU.raw", "IR.raw", "DICE.raw", "Mask.raw"};

// Follows IPPara and DICEPara without a check; the caller must have tested both pointers, as
// DoSetupTransfer does.
std::uint32_t CleaningOf(const CScanPara& para) { return para.IPPara->DICEPara->DICEType; }

GammaStruct Identity() { return GammaStruct::Identity(); }

// The cleaning library's value for the flatbed or for film; no other option can be cleaned.
ScErrCode ValueForOption(OptionType option, std::int32_t flatbed, std::int32_t film, std::int32_t* value) {
  if (!value) return kScInternal;
  if (option == OptionType::kFlatbed)
    *value = flatbed;
  else if (option == OptionType::kFilm || option == OptionType::kFilmInfrared)
    *value = film;
  else
    return kScInternal;
  return kScOk;
}

}  // namespace

// Released explicitly so that the cleaning library goes first. Left to the members' own
// destruction, which runs in reverse order of declaration, it would go last of the three.
CICEScanner::~CICEScanner() {
  dice_.reset();
  diceLut_.reset();
  maskFile_.reset();
}

// Lets the base start first, then creates the three library wrappers. kScServerNewer counts as a
// usable start and is handed back to the caller at the end, not turned into kScOk.
ScErrCode CICEScanner::Init(const RegInfo* reg, char* message) {
  if (!reg) return kScInternal;
  const ScErrCode base = CFCScanner::Init(reg, message);
  if (base != kScOk && base != kScServerNewer) return base;
  if (!g_pScanTime) g_pScanTime = std::make_unique<CScanTime>();
  // The wrappers are made once per object; a second Init on the same scanner is refused here
  // instead of replacing libraries that may be in use.
  if (dice_ || diceLut_ || maskFile_) return kScInternal;
  dice_ = std::make_unique<CExtDICE>();
  diceLut_ = std::make_unique<CExtDICELut>();
  diceLut_->DICELut_Init(g_MyRefNum);
  maskFile_ = std::make_unique<CExtMaskFile>();
  maskFile_->DICEMask_Init(g_MyRefNum);
  // The cleaning library itself is bound only for a scanner that cleans.
  return base;
}

// Binds the cleaning library once the hardware is known to have infrared cleaning. Other scanners
// return before this, so a missing library does not stop them from opening.
ScErrCode CICEScanner::OpenScanner(HardwareInfo* hw) {
  if (!hw) return kScInternal;
  const ScErrCode base = CFCScanner::OpenScanner(hw);
  if (base != kScOk || !hw->bInfraredCleaning) return base;
  // Init must have run before this, since it creates the wrappers.
  if (!dice_ || !diceLut_ || !maskFile_) return kScInternal;
  if (!dice_->DICE_Init(g_MyRefNum) || !dice_->IsFileExist()) return kScLibraryMissing;
  if (!diceLut_->IsFileExist() || !maskFile_->IsFileExist()) return kScLibraryMissing;
  return base;
}

// Passes the question to the driver; when the driver says no, the reason comes from GetRefusal.
ScErrCode CICEScanner::GetDICEResolution(PM_DICEResolution* in, PM_DICEResolution* out, ScanSpeedType speed) {
  if (!pmdd_ || !in || !out) return kScInternal;
  return pmdd_->IPMGetDICEResolution(in, out, speed) ? kScOk : GetRefusal();
}

// Asks at which resolution the passes of this frame are to be scanned, given the kind of cleaning,
// the film and the effective resolution. Zoom, grain reduction and the mask all ask through here,
// so they work from the same question.
ScErrCode CICEScanner::AskDICEResolution(const CExScanPara& para, PM_DICEResolution& answer) {
  PM_DICEResolution wanted{para.GetDICEType(), static_cast<std::uint32_t>(para.GetFilmType()),
                           para.GetEffectiveResolutionX(), para.GetEffectiveResolutionY()};
  return GetDICEResolution(&wanted, &answer, para.GetScanSpeedType());
}

// Clears the tables and the exposure ratio, so that values worked out for one frame do not carry
// over into the next.
void CICEScanner::ResetLookUp() {
  lut8_ = {};
  lut12_ = {};
  exposureRatio_ = {};
}

// Sets up a cleaning frame; a frame whose cleaning type is 0 goes to the base class instead.
// Nothing is scanned here: the passes run at the first AcquireImageData.
ScErrCode CICEScanner::DoSetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) {
  if (!para || !info || !g_pErrMsg || !para->IPPara || !para->IPPara->DICEPara) return kScInternal;
  if (CleaningOf(*para) == 0) return CFCScanner::DoSetupTransfer(para, info);
  if (!setting_ || !dice_) return kScInternal;

  if (const ScErrCode code = BeginSetup(para, info)) return code;
  SetFCWanted(false);
  // Zero makes the next AcquireImageData run the whole scan and cleaning before it delivers a
  // band.
  diceRowsDelivered_ = 0;
  const CExScanPara& request = *exScanPara_;
  optionType_ = request.GetOptionType();

  // Prints and films have separate infrared limits.
  const std::uint32_t highest = request.GetDICEType() == kDICEPrint ? hardwareInfo_.dwMaxInfraredResolutionReflective
                                                                    : hardwareInfo_.dwMaxInfraredResolutionFilm;
  // Scaled as a whole: a fraction of a hundred is not exact in floating point, and 300 x 1.13 would fall short of 339.
  const auto wanted = [](std::uint32_t resolution, std::uint32_t scale) {
    // Multiplying before dividing keeps whole results whole: 300 at 113 percent is 33900 / 100,
    // exactly 339.
    return TruncateToUint32(double(resolution) * scale / 100);
  };
  // A resolution equal to the limit passes. With a limit of 1200, 600 at 200 percent is accepted
  // and 600 at 201 percent, which is 1206, is refused.
  if (wanted(request.GetResolutionX(), request.GetScaleX()) > highest ||
      wanted(request.GetResolutionY(), request.GetScaleY()) > highest)
    return kScCleaningUnavailable;

  return StartFramePage(diceFile_);
}

// The work file object is passed in by reference and reused from frame to frame: an existing one
// is closed, and a missing one is created. DeleteDICEWorkFile later does nothing unless diceFile_
// exists.
ScErrCode CICEScanner::StartFramePage(std::unique_ptr<CFile>& workFile) {
  if (const ScErrCode code = ApplyFocus()) return code;
  if (const ScErrCode code = PrepareChain()) return code;
  BeginPage();
  if (workFile)
    workFile->FileClose();
  else
    workFile = std::make_unique<CFile>();
  ResetLookUp();
  return kScOk;
}

// Fills in the processing steps for a cleaning frame, starting from a cleared structure so that a
// step not asked for stays off. The zoom step is consulted on every cleaning frame, because it
// also stores the scanned resolution that BuildScanParameter reads.
ScErrCode CICEScanner::IPInitImgProcessInfo(IMGPROCESSINFO& info) {
  if (!exScanPara_) return kScInternal;
  if (!IsCleaningFrame()) return CScanner::IPInitImgProcessInfo(info);
  info = {};
  const CExScanPara& para = *exScanPara_;
  if (para.IsGrainReduction()) {
    if (const ScErrCode code = IPInitGrainReduction(info.moire)) return code;
    info.grainReductionOn = true;
  }
  if (const ScErrCode code = IPInitZoom(info.resize, kResizeAny, &info.resizeOn)) return code;
  if (para.IsSKSkew()) {
    if (const ScErrCode code = IPInitSkew(info.skew)) return code;
    info.skewOn = true;
  }
  if (para.IsUSM()) {
    if (IPInitUnSharpMask(info.focus, info.revise) == kScOk)
      if (const ScErrCode code = IPInitClipCtl(&info.clipCtl)) return code;
    usmGammaTable_ = para.GetGammaTable();
    // The structure keeps only the address, so the table is copied into a member, which outlives
    // this call.
    info.usmGamma = &usmGammaTable_;
    info.usmOn = true;
  }
  // Colour management applies to RGB with more than one bit per sample; other frames skip it.
  if (para.IsCMM() && para.GetPixelType() == TWPT_RGB && para.GetBitDepth() > BitDepthType::k1) {
    if (const ScErrCode code = IPInitCMM(info.cmm)) return code;
    info.cmmOn = true;
  }
  return kScOk;
}

// Decides whether the cleaned frame must be resized to the size the caller asked for. As a side
// effect it records the scanned resolution in the frame's parameters.
ScErrCode CICEScanner::IPInitZoom(ResizeInfo& resize, std::uint32_t resizeType, bool* needed) {
  if (!needed) return kScInternal;
  *needed = false;
  if (!exScanPara_) return kScInternal;
  if (!IsCleaningFrame()) return CScanner::IPInitZoom(resize, resizeType, needed);
  CExScanPara& para = *exScanPara_;
  PM_DICEResolution answer;
  if (const ScErrCode code = AskDICEResolution(para, answer)) return code;
  // Stored before the early return below, so that BuildScanParameter finds the right resolution
  // even when no resize is needed.
  para.SetResizeResolutionX(answer.dwResolutionX);
  para.SetResizeResolutionY(answer.dwResolutionY);
  // Both axes must match to skip the resize. If 300 x 300 is asked for and the answer is 300 x
  // 600, the frame is still resized.
  if (answer.dwResolutionX == para.GetEffectiveResolutionX() && answer.dwResolutionY == para.GetEffectiveResolutionY())
    return kScOk;
  // The source is the area at the scanned resolution, the target the area the caller receives.
  SetSizes(resize, AreaAt(para, answer.dwResolutionX, answer.dwResolutionY), DeliveredArea(para),
           static_cast<std::uint16_t>(imageInfo_.BitsPerPixel));
  resize.resizeType = resizeType;
  *needed = true;
  return kScOk;
}

ScErrCode CICEScanner::IPInitGrainReduction(MoireInfo& grain) {
  if (!exScanPara_) return kScInternal;
  if (!IsCleaningFrame()) return CScanner::IPInitGrainReduction(grain);
  CExScanPara& para = *exScanPara_;
  PM_DICEResolution answer;
  if (const ScErrCode code = AskDICEResolution(para, answer)) return code;
  // Grain reduction is set up before zoom and may also be asked for on its own, so it records the
  // scanned resolution itself.
  para.SetResizeResolutionX(answer.dwResolutionX);
  para.SetResizeResolutionY(answer.dwResolutionY);
  PM_GrainReductionParam param;
  if (!GetGrainReductionParam(para.GetEffectiveResolutionX(), para.GetGrainReductionLevel(), &param))
    return GetRefusal();
  SetSizes(grain, DeliveredArea(para), DeliveredArea(para, false), static_cast<std::uint16_t>(imageInfo_.BitsPerPixel));
  grain.effectiveResolution = para.GetEffectiveResolutionX();
  grain.maxResolution = 2 * GetMaxResolution();
  grain.param = {param.dwStrength};
  return kScOk;
}

// The first call for a frame scans both passes, cleans them and then reads the first band; later
// calls just read on from the cleaned file. Frames without cleaning go to the base class.
ScErrCode CICEScanner::AcquireImageData(void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!exScanPara_ || !buffer || !info) return kScInternal;
  if (!IsCleaningFrame()) return CFCScanner::AcquireImageData(buffer, size, info);
  if (diceRowsDelivered_ == 0) {
    // What the caller asked for: its tone curve, colour matrix, depth and kind of pixel.
    if (const ScErrCode code = CScanner::BuildScanParameter(&userRequest_)) return code;
    // Must follow the building of userRequest_, because BuildScanParameter takes the user's tone
    // curve from it for each pass.
    if (const ScErrCode code = AcquireAllImageDataAndDICEProcessing(&firstPass_)) return code;
  }
  std::string cleaned;
  if (const ScErrCode code = GetFileName(cleaned, DICEFileType::kCleaned)) return code;
  // The class name makes this a direct call, so an override of GetDataFromFile in a derived class
  // is not used here.
  return CICEScanner::GetDataFromFile(cleaned, &userRequest_, &firstPass_, buffer, size, info);
}

// Expects exScanPara_ to be set and pass_ to name the first pass already, since BuildScanParameter
// chooses its settings by pass_. The mask path is left untouched when the frame is not skewed.
ScErrCode CICEScanner::OpenFrameRun(PMScanParameter* request, const char* maskName, std::string& mask, bool& shown) {
  const CExScanPara& para = *exScanPara_;
  shown = g_pProgress && para.IsIndicator();
  if (shown) {
    ProgressInfo progress{
        .pageCount = para.GetPageCount(), .type = ProgressType::kFinalScan, .window = para.GetWindowHandle()};
    if (!para.GetIndicatorString(progress.text)) return kScInternal;
    ShowProgress(progress);
  }
  if (para.IsSKSkew()) {
    if (const ScErrCode code = WorkFilePath(mask, maskName)) return code;
    if (const ScErrCode code = MakeMaskFile(mask)) return code;
  }
  // A cancel made while the mask was being written is caught here, before any request is built.
  if (shown && g_pProgress->GetAbort()) return kScCancelled;
  return BuildScanParameter(request);
}

// Runs a whole frame: request and mask, start of the library, first pass, second pass, merge, end
// of the library, removal of the raw passes. A failure after DICEBegin returns at once with
// diceBegun_ still set, which leaves the closing DICEEnd to DoEndTransfer.
ScErrCode CICEScanner::AcquireAllImageDataAndDICEProcessing(PMScanParameter* first) {
  if (!first || !exScanPara_ || !dice_ || diceRowsDelivered_ != 0 || !IsCleaningFrame()) return kScInternal;
  const CExScanPara& para = *exScanPara_;
  const bool film = IsFilmCleaning();
  // Set before OpenFrameRun, which builds the first request from it.
  pass_ = film ? PassScanType::kFilmVisible : PassScanType::kPrintLamp1;

  bool shown = false;
  std::string mask;
  if (const ScErrCode code = OpenFrameRun(first, kFileNames[std::size_t(DICEFileType::kMask)], mask, shown))
    return code;

  // Describes the frame as it will be scanned, not as the caller asked for it, so the sizes come
  // from the request just built.
  DICEInfo info{.lines = first->lHeight, .pixels = first->lWidth, .resolution = first->lResolutionX};
  if (GetDICEBitDepthValue(first->dwBitDepth, &info.bitsPerSample) != kScOk) return kScInternal;
  if (const ScErrCode code = GetDICEScanTypeValue(para.GetOptionType(), &info.scanType)) return code;
  if (const ScErrCode code = GetDICEFilmTypeValue(para.GetOptionType(), para.GetFilmType(), &info.filmType))
    return code;
  // The library's level runs in opposite directions for the two materials: setting 1 becomes 3 for
  // film but 9 for a print, and any other setting becomes 9 for film and 3 for a print.
  if (film)
    info.level = para.GetFilmICELevel() == 1 ? 3 : 9;
  else
    info.level = para.GetPrintICELevel() == 1 ? 9 : 3;
  info.last = kInfoLast;

  std::int32_t begun = 0;
  {
    // The enclosing block ends the reserve's lifetime once DICEBegin has returned, so it is not
    // kept through the passes.
    const Memory reserve = CreateMemory(kCleaningReserve);
    if (!reserve) return kScNoMemory;
    begun = dice_->DICEBegin(&info, shown ? CallBackDigitalICEProcess : nullptr);
  }
  // Set before the result is tested, so that even a failed start is closed with DICEEnd in
  // DoEndTransfer.
  diceBegun_ = true;
  if (begun < 0) return ConvertDICEErrorCode(begun);

  std::string firstPath, secondPath, cleaned;
  if (const ScErrCode code = GetFileName(firstPath, film ? DICEFileType::kTPU : DICEFileType::kLamp1)) return code;
  if (const ScErrCode code = DICE1PassScan(firstPath, first)) return code;

  DriverRequest second;
  // Must change before the second BuildScanParameter call, which reads it to pick the lamp or the
  // infrared settings.
  pass_ = film ? PassScanType::kFilmInfrared : PassScanType::kPrintLamp2;
  if (const ScErrCode code = BuildScanParameter(&second)) return code;
  // Has to come after the request is built, because BuildScanParameter sets kFilmInfrared for this
  // pass whatever the level.
  if (film && para.GetFilmICELevel() == 1) second.eOptionType = OptionType::kFilmInfraredLevel1;
  if (const ScErrCode code = GetFileName(secondPath, film ? DICEFileType::kIR : DICEFileType::kLamp2)) return code;
  if (const ScErrCode code = DICE1PassScan(secondPath, &second)) return code;

  if (const ScErrCode code = GetFileName(cleaned, DICEFileType::kCleaned)) return code;
  // Null tells the merge that there is no mask. Otherwise the pointer refers into `mask`, which
  // must stay alive and unchanged until DICEProcess returns.
  const char* maskPath = para.IsSKSkew() && !mask.empty() ? mask.c_str() : nullptr;
  // Last chance to cancel before the merge starts.
  if (shown && CallBackDigitalICEProcess(0)) return kScCancelled;
  if (const std::int32_t result = dice_->DICEProcess(cleaned.c_str(), firstPath.c_str(), secondPath.c_str(), maskPath);
      result < 0)
    return ConvertDICEErrorCode(result);
  // If closing fails, diceBegun_ stays set and DoEndTransfer calls DICEEnd again.
  if (const std::int32_t result = dice_->DICEEnd(); result < 0) return ConvertDICEErrorCode(result);
  diceBegun_ = false;
  // Removes the raw passes and the mask but keeps the cleaned file, from which the caller's bands
  // are still to be read.
  return DeleteDICEWorkFile();
}

// Builds the request for the pass named by pass_. The resize resolutions must have been stored by
// IPInitZoom or IPInitGrainReduction, and userRequest_ must be filled, before a cleaning frame
// gets here.
ScErrCode CICEScanner::BuildScanParameter(PMScanParameter* request) {
  if (!exScanPara_ || !request) return kScInternal;
  if (!IsCleaningFrame()) return CFCScanner::BuildScanParameter(request);
  // The driver's defaults first; then the pass takes the place of what the caller asked for.
  if (const ScErrCode code = CScanner::BuildScanParameter(request)) return code;
  const CExScanPara& para = *exScanPara_;
  const std::uint32_t x = para.GetEffectiveResolutionX(), y = para.GetEffectiveResolutionY();
  const std::uint32_t resizeX = para.GetResizeResolutionX(), resizeY = para.GetResizeResolutionY();
  const auto maxResolution = static_cast<std::int32_t>(GetMaxResolution());
  const auto area = [&](bool vertical) {
    return static_cast<std::int32_t>(GetPhysicalScanArea(para.GetOptionType(), vertical));
  };
  // The caller's pixel frame is used when the pass runs at the effective resolution on both axes.
  // At another resolution its pixel counts would describe a different area, so the sizes are
  // worked out from inches instead.
  if (resizeX == x && resizeY == y && para.HasPixelFrame()) {
    request->lOffsetX = para.GetOffsetXPixel();
    request->lOffsetY = para.GetOffsetYPixel();
    // The scale is given as 100 because x is the effective resolution; the exact value goes in
    // separately, so 300 at 50 percent is passed as 150.0.
    request->lWidth = MatchPixelSize(para.GetOffsetXPixel(), para.GetScanAreaXPixel(), area(false), maxResolution,
                                     std::int32_t(x), 100, para.GetDoubleResolutionX() * para.GetScaleX() / 100.0);
    request->lHeight = MatchPixelSize(para.GetOffsetYPixel(), para.GetScanAreaYPixel(), area(true), maxResolution,
                                      std::int32_t(y), 100, para.GetDoubleResolutionY() * para.GetScaleY() / 100.0);
  } else {
    request->lOffsetX = InchesToPixels(para.GetOffsetX(), std::int32_t(resizeX), 100, 0.0);
    request->lOffsetY = InchesToPixels(para.GetOffsetY(), std::int32_t(resizeY), 100, 0.0);
    request->lWidth = InchesToPixels(para.GetOffsetX(), para.GetScanAreaX(), area(false), maxResolution,
                                     std::int32_t(resizeX), 100, 0);
    request->lHeight = InchesToPixels(para.GetOffsetY(), para.GetScanAreaY(), area(true), maxResolution,
                                      std::int32_t(resizeY), 100, 0);
  }
  request->lResolutionX = std::int32_t(resizeX);
  request->lResolutionY = std::int32_t(resizeY);
  // The sizes above are already in pixels of the scanned resolution, so no further scaling is
  // asked of the scanner.
  request->lScaleX = request->lScaleY = 100;
  request->dwReserved1 = 0;
  request->eScanSpeed = para.GetScanSpeedType();
  request->dwGammaMode = kGammaFromTable;
  request->eFilmType = para.GetFilmType();

  GammaStruct gamma;
  Ratio_OE_Struct ratio;
  GammaStruct user;
  std::copy_n(userRequest_.gamma.data(), sizeof user, user.data());
  // Must run while `user` holds the caller's own curve; what the scanner gets is the pass's curve
  // in `gamma`, not the user's.
  if (const ScErrCode code =
          BuildDownloadLUTForDICE(user, gamma, &ratio, para.GetScanSpeedType(), para.GetFilmType(), pass_))
    return code;
  std::copy_n(gamma.data(), sizeof gamma, request->lpGammaTable);
  // Kept from the visible pass alone. The infrared pass also fills in a ratio, a default one, and
  // storing that would wipe out the value found here.
  if (pass_ == PassScanType::kFilmVisible && para.GetFilmType() != FilmType::kMonoNegative) exposureRatio_ = ratio;

  if (const ScErrCode code = GetBitDepthForDICE(para.GetScanSpeedType(), para.GetDICEType(),
                                                static_cast<std::uint32_t>(para.GetBitDepth()), &request->dwBitDepth))
    return code;
  // Sets what differs between the passes: the option, the lamp and whether the row is monochrome.
  switch (pass_) {
    case PassScanType::kPrintLamp1:
    case PassScanType::kPrintLamp2:
      request->eOptionType = OptionType::kFlatbed;
      request->dwReserved4 = pass_ == PassScanType::kPrintLamp1 ? kLampFirst : kLampSecond;
      request->dwMonochrome = 0;
      break;
    case PassScanType::kFilmVisible:
      request->eOptionType = OptionType::kFilmVisiblePass;
      request->dwReserved4 = kLampNormal;
      request->dwMonochrome = 0;
      break;
    case PassScanType::kFilmInfrared:
      request->eOptionType = OptionType::kFilmInfrared;
      request->dwReserved4 = kLampNormal;
      request->dwMonochrome = 1;
      // Replaces the film type set earlier, so the infrared pass is scanned as positive even when
      // the film is a negative.
      request->eFilmType = FilmType::kPositive;
      break;
    default: return kScInternal;
  }
  request->lSharpness = 0;
  request->lBrightness = para.GetBrightness();
  request->bMirror = false;
  request->dwReserved2 = request->dwReserved3 = request->dwColorCorrection = 0;
  // The passes are scanned without the user's colour matrix, which is applied later, when the
  // bands are read from the cleaned frame.
  std::ranges::copy(kIdentityMatrix, request->lpColorMatrix);
  request->dwMonoOption = request->dwHalftone = request->dwDropOut = 0;
  request->dwReserved5 = request->dwThreshold = 0;
  return kScOk;
}

// Gives the curve to load into the scanner for a pass. It is the identity, with a default ratio,
// except for the visible film pass at a speed other than draft and on film other than mono
// negative; there the library derives both from the user's curve.
ScErrCode CICEScanner::BuildDownloadLUTForDICE(const GammaStruct& in, GammaStruct& out, Ratio_OE_Struct* ratio,
                                               ScanSpeedType speed, FilmType film, PassScanType pass) {
  if (!ratio || !diceLut_) return kScInternal;
  *ratio = {};
  out = Identity();
  if (pass != PassScanType::kFilmVisible || speed == ScanSpeedType::kDraft || film == FilmType::kMonoNegative)
    return kScOk;
  DICEGammaStruct8 from, to;
  std::copy_n(in.data(), sizeof from, reinterpret_cast<std::uint8_t*>(&from));
  if (!diceLut_->DICE_MakeOvLUT(&from, &to, nullptr, ratio)) return kScInternal;
  std::copy_n(reinterpret_cast<const std::uint8_t*>(&to), sizeof to, out.data());
  return kScOk;
}

// Scans one pass into `path`. The callback follows pass_, so the first and second pass report
// separately; with the indicator off there is none.
ScErrCode CICEScanner::DICE1PassScan(const std::string& path, PMScanParameter* request) {
  if (!request || !exScanPara_) return kScInternal;
  PMProgressProc progress = nullptr;
  if (exScanPara_->IsIndicator()) {
    const bool firstPass = pass_ == PassScanType::kPrintLamp1 || pass_ == PassScanType::kFilmVisible;
    progress = firstPass ? CallBackDICE1PassProcess : CallBackDICE2PassProcess;
  }
  return ScanPass(path, request, progress);
}

// Works out the factor from the asked resolution to the scanned one: asked 300 and scanned at 600
// gives 2.0. Sizes are then cut toward zero.
ScErrCode CICEScanner::MakeMaskFile(const std::string& path) {
  if (!exScanPara_ || path.empty() || !maskFile_ || !IsCleaningFrame() || !exScanPara_->IsSKSkew()) return kScInternal;
  const CExScanPara& para = *exScanPara_;
  PM_DICEResolution answer;
  if (const ScErrCode code = AskDICEResolution(para, answer)) return code;
  const double requested = para.GetEffectiveResolutionX();
  // A requested resolution of 0 gives a factor of 0 instead of a division by zero.
  const double f = requested == 0 ? 0 : answer.dwResolutionX / requested;
  return WriteMaskFile(path, f, false);
}

ScErrCode CICEScanner::WriteMaskFile(const std::string& path, double factor, bool rounded) {
  const CExScanPara& para = *exScanPara_;
  // With a factor of 1.5, a width of 101 becomes 151.5, which is 152 when rounded and 151 when
  // cut.
  const auto scaled = [factor, rounded](double value) {
    return TruncateToInt32(rounded ? std::round(value * factor) : value * factor);
  };
  // The angle and the top and left points go in unscaled; the sizes and tangent values are scaled.
  const DICELOCATION_DATA location{
      .theta = para.GetSKTheta(),
      .topPoint = static_cast<std::int32_t>(para.GetSKTopPoint()),
      .leftPoint = static_cast<std::int32_t>(para.GetSKLeftPoint()),
      .frameWidth = scaled(InchesToPixels(para.GetScanAreaX(), std::int32_t(para.GetResolutionX()),
                                          std::int32_t(para.GetScaleX()), para.GetDoubleResolutionX())),
      .frameHeight = scaled(InchesToPixels(para.GetScanAreaY(), std::int32_t(para.GetResolutionY()),
                                           std::int32_t(para.GetScaleY()), para.GetDoubleResolutionY())),
      .actualWidth = scaled(para.GetSKActualImgW()),
      .actualHeight = scaled(para.GetSKActualImgH()),
      .tangentX = scaled(para.GetSKTangentX()),
      .tangentY = scaled(para.GetSKTangentY())};
  return maskFile_->DICEMakeMaskfile(&location, path.c_str()) ? kScOk : kScInternal;
}

// Ends the frame. The cleaning work is wound up when `done` is set, but the base class is called
// either way.
ScErrCode CICEScanner::DoEndTransfer(ScErrCode code, bool done) {
  ScErrCode result = kScOk;
  if (done) {
    // Closed before the removal below, since an open file may refuse to be deleted.
    if (diceFile_) diceFile_->FileClose();
    if (IsCleaningFrame() && diceFile_ && IsDeleteFilesForDICE()) {
      DeleteDICEWorkFile();
      std::string cleaned;
      // The cleaned file is removed here because DeleteDICEWorkFile leaves it out.
      if (GetFileName(cleaned, DICEFileType::kCleaned) == kScOk) CFile::RemoveFile(cleaned.c_str());
    }
    // Still set when the run stopped early through an error or a cancel, or when its own DICEEnd
    // failed.
    if (diceBegun_) {
      if (const std::int32_t ended = dice_ ? dice_->DICEEnd() : 0; ended < 0) result = ConvertDICEErrorCode(ended);
      diceBegun_ = false;
    }
  }
  const ScErrCode base = CFCScanner::DoEndTransfer(code, done);
  // An error from the base class takes precedence over one from closing the library.
  return base != kScOk ? base : result;
}

ScErrCode CICEScanner::DeleteDICEWorkFile() {
  if (!exScanPara_) return kScInternal;
  if (!IsCleaningFrame() || !diceFile_ || !IsDeleteFilesForDICE()) return kScOk;
  // Covers the files of both film and print, so names that this frame did not use are tried as
  // well. A failed removal is not reported.
  for (const DICEFileType type :
       {DICEFileType::kLamp1, DICEFileType::kLamp2, DICEFileType::kTPU, DICEFileType::kIR, DICEFileType::kMask}) {
    std::string path;
    if (GetFileName(path, type) == kScOk) CFile::RemoveFile(path.c_str());
  }
  return kScOk;
}

ScErrCode CICEScanner::GetFileName(std::string& path, DICEFileType type) {
  const auto index = static_cast<std::size_t>(type);
  if (index >= std::size(kFileNames)) return kScInternal;
  return WorkFilePath(path, kFileNames[index]);
}

// Codes not listed, whatever their sign, become kScInternal. Callers in the run pass negative
// results here.
ScErrCode CICEScanner::ConvertDICEErrorCode(std::int32_t result) {
  switch (result) {
    case dice::kDone: return kScOk;
    case dice::kNoMemory: return kScNoMemory;
    case dice::kBadParameter: return kScBadResolution;
    case dice::kCancelled: return kScCancelled;
    default: return kScInternal;
  }
}

ScErrCode CICEScanner::GetDICEScanTypeValue(OptionType option, std::int32_t* value) {
  return ValueForOption(option, dice::kReflective, dice::kFilm, value);
}

ScErrCode CICEScanner::GetDICEFilmTypeValue(OptionType option, FilmType film, std::int32_t* value) {
  // A flatbed gives 2 whatever the film type; film gives 1 for positive and 2 for any other.
  return ValueForOption(option, 2, film == FilmType::kPositive ? 1 : 2, value);
}

ScErrCode CICEScanner::GetDICEBitDepthValue(std::uint32_t depth, std::int32_t* value) {
  return GetFCBitDepthValue(depth, value);
}

// Speed 0 keeps the requested depth, speed 1 keeps 8 bits and raises anything else to 16, and
// speed 2 gives 16. A request for kPMDepth8 thus stays at 8 for speeds 0 and 1 but becomes 16 at
// speed 2. The cleaning type plays no part.
ScErrCode CICEScanner::GetBitDepthForDICE(ScanSpeedType speed, std::uint32_t, std::uint32_t requested,
                                          std::uint32_t* out) {
  if (!out) return kScInternal;
  *out = kPMDepth16;
  switch (static_cast<std::uint32_t>(speed)) {
    case 0: *out = requested; return kScOk;
    case 1: *out = requested == kPMDepth8 ? kPMDepth8 : kPMDepth16; return kScOk;
    case 2: return kScOk;
    default: return kScInternal;
  }
}
