// Setting a transfer up: taking the caller's request in, and making the driver's request of it.

#include <algorithm>
#include <tuple>

#include "scan/core/api/units.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/scanner/scanner.h"

namespace {

// The gamma mode in which the scanner takes the request's tables as they are.
constexpr std::uint32_t kGammaFromTables = 3;

// Flips the bit worth 2, so 0 and 2 change places, as do 1 and 3, and a second call gives the
// first value back.
RotateType TurnedByHalf(RotateType type) { return static_cast<RotateType>(static_cast<std::uint32_t>(type) ^ 2); }

}  // namespace

// The order matters. BeginSetup fills exScanPara_, which the later steps read, and PrepareChain
// fills imgProcessInfo_, from which BuildScanParameter learns whether the chain scales. The checks
// come before InitAcquire, so a refused request does not start the driver. The first step that
// fails ends the setup with its own code.
ScErrCode CScanner::DoSetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) {
  if (const ScErrCode code = BeginSetup(para, info)) return code;
  if (const ScErrCode code = CheckResolutionLimits()) return code;
  optionType_ = exScanPara_->GetOptionType();
  // The turn is changed only after BeginSetup, whose assignment would overwrite it, and before the
  // transfer, which derives the stored size and the need for a page buffer from it.
  if (optionType_ == OptionType::kFeederDuplex && IsBackSidePage() && exScanPara_->GetBackSideImgUpsideDown())
    exScanPara_->SetRotateType(TurnedByHalf(exScanPara_->GetRotateType()));
  if (const ScErrCode code = ApplyFocus()) return code;
  if (const ScErrCode code = PrepareChain()) return code;

  // The request is whole even when the driver has no composite ratio, which older descriptions lack.
  DriverRequest request;
  // The answer is dropped. Apart from the missing ratio it could only report a null request or an
  // absent exScanPara_, and neither can occur here.
  BuildScanParameter(&request);
  if (const ScErrCode code = RefuseInvalidDeskew()) return code;
  // With automatic layout the page may lie in the work area already, from measuring it.
  if (!exScanPara_->SizePara->AutoLayout && !SetWorkAreaForScanning()) return ReportWorkAreaError();
  if (!InitAcquire(&request, ChooseProgressCallback())) return GetRefusal();

  // Only an accepted request starts a page. From here rowsDelivered_ is 0, which tells the first
  // memory transfer to do its work on the whole page.
  BeginPage();
  feederPageEnded_ = false;
  return OpenProgress(exScanPara_->GetPageCount());
}

// The state becomes kSetUp before the request is adopted, and stays so when adopting fails. The
// image description is copied, so the transfer does not depend on the caller's record living on.
ScErrCode CScanner::BeginSetup(const CScanPara* para, const TW_IMAGEINFO* info) {
  if (!setting_ || !info) return kScInternal;
  if (openState_ == OpenState::kClosed) return kScCancelled;
  openState_ = OpenState::kSetUp;
  imageInfo_ = *info;
  return AdoptRequest(para);
}

// The engine's request object is made once and used again, but Initialize runs for each request,
// before the caller's values are assigned. When Initialize fails the object is dropped, so a
// request that is only half ready is not kept.
ScErrCode CScanner::AdoptRequest(const CScanPara* para) {
  if (!para) return kScInternal;
  if (!exScanPara_) {
    exScanPara_ = std::make_unique<CExScanPara>();
    exScanPara_->CreateInstance();
  }
  if (!exScanPara_->Initialize()) {
    exScanPara_.reset();
    return kScInternal;
  }
  *exScanPara_ = *para;
  // The message options start afresh with each request. Suppression is read after the assignment
  // above, because it belongs to the new request.
  g_pErrMsg->InitOptionErrorCancel();
  g_pErrMsg->SetSuppressDeviceError(exScanPara_->IsSuppressDeviceError());
  return kScOk;
}

// The limit applies to the resolution after scaling, on the higher axis: 600 dpi at 200 percent
// counts as 1200, and 300 dpi at 50 percent as 150. Going over it matters only with descreening,
// text enhancement or segmentation. If several are on, the first in that order names the error.
ScErrCode CScanner::CheckResolutionLimits() const {
  const CExScanPara& para = *exScanPara_;
  const std::uint32_t highest = std::max(TruncateToUint32(para.GetResolutionX() * (para.GetScaleX() / 100.0)),
                                         TruncateToUint32(para.GetResolutionY() * (para.GetScaleY() / 100.0)));
  if (highest <= GetMaxMoireResolution()) return kScOk;
  if (para.IsMoire()) return kScResolutionTooHighForDescreening;
  if (para.GetKemriType() != 0) return kScResolutionTooHighForTextEnhancement;
  if (para.GetAASMode() != 0) return kScResolutionTooHighForSegmentation;
  return kScOk;
}

// A wFocusMin of 0 skips the step and counts as success, even when the request asks for a focus
// position.
ScErrCode CScanner::ApplyFocus() {
  if (hardwareInfo_.wFocusMin == 0 || !exScanPara_->IsFocus()) return kScOk;
  return SetFocus(exScanPara_->GetFocusPosition10()) ? kScOk : GetRefusal();
}

// If describing the chain fails, or the chain does not fit the image, imgProcessMgr_ stays null,
// and a later TransferBand answers kScInternal instead of using the chain of an earlier page.
ScErrCode CScanner::PrepareChain() {
  // There is one chain in the bundle, so the old one must go before the new one is made.
  imgProcessMgr_.reset();
  if (const ScErrCode code = IPInitImgProcessInfo(imgProcessInfo_)) return code;
  if (!ChainFitsImage()) return kScBadValue;
  imgProcessMgr_.reset(CreateImgPrcs());
  if (!imgProcessMgr_) return kScNoMemory;
  return imgProcessMgr_->Initialize(&imgProcessInfo_, IsThreadedCommandSet()) ? kScOk : kScLibraryMissing;
}

// The reason is reported here and kept in deskewError_, while the caller gets kScCancelled and not
// the reason itself.
ScErrCode CScanner::RefuseInvalidDeskew() {
  if (!NeedDeSkew()) return kScOk;
  deskewError_ = IsDeskewParaValid();
  if (deskewError_ == kScOk) return kScOk;
  g_pErrMsg->Report(deskewError_, false);
  return kScCancelled;
}

// The progress object is global and outlives a page. The stand-alone flag is passed on only when
// the object is made, so a later request does not change it.
void CScanner::EnsureProgress() {
  if (g_pProgress) return;
  g_pProgress = std::make_unique<CProgress>();
  if (exScanPara_) g_pProgress->SetStartFromStandAlone(exScanPara_->GetStandAloneStarted());
}

// EnsureProgress has to come before SetAbort, which uses the global object. Clearing the abort
// keeps a cancelled page from cancelling this one too.
void CScanner::BeginPage() {
  rowsDelivered_ = 0;
  scanComplete_ = false;
  EnsureProgress();
  g_pProgress->SetAbort(false);
}

ScErrCode CScanner::OpenProgress(std::int16_t pageCount) {
  if (!exScanPara_->IsIndicator()) return kScOk;
  ProgressInfo info{.pageCount = pageCount,
                    .type = exScanPara_->IsPreview() ? ProgressType::kPreview : ProgressType::kFinalScan,
                    .window = exScanPara_->GetWindowHandle()};
  if (!exScanPara_->GetIndicatorString(info.text)) return kScInternal;
  ShowProgress(info);
  return kScOk;
}

// With the indicator on, the engine's own callback is used and the one in the request is not
// called by the driver.
PMProgressProc CScanner::ChooseProgressCallback() const {
  return exScanPara_->IsIndicator() ? CallBackScanningProcess : exScanPara_->GetProgressCallback();
}

// Readies a run that measures the page. Without document end detection, or when the source is no
// feeder, it answers kScOk without starting the driver. The request is adopted before the feeder
// check, because the option type is read from it.
ScErrCode CScanner::BuildScanParameterForGetPaperSize(CScanPara* para, bool detect) {
  sizeFromDevice_ = false;
  if (!hardwareInfo_.bDetectsDocumentEnd) return kScOk;
  if (const ScErrCode code = AdoptRequest(para)) return code;
  if (!IsFeeder(exScanPara_->GetOptionType())) return kScOk;
  if (const ScErrCode code = PrepareDustRemoveInOEOT()) return code;

  // The stages are set up only for the resolution that they make the scanner use.
  MoireInfo moire;
  ResizeInfo resize;
  // Only one of the two stages is set up, descreening or zoom. This must precede
  // BuildScanParameter, because SetRequestGeometry reads resizeOn to choose the resolution.
  const bool descreened = exScanPara_->IsMoire();
  if ((descreened ? IPInitMoire(moire) : IPInitZoom(resize, kResizeAny, &imgProcessInfo_.resizeOn)) != kScOk)
    return kScInternal;
  detectedSize_ = {};
  sizeFromDevice_ = descreened || imgProcessInfo_.resizeOn;

  DriverRequest request;
  BuildScanParameter(&request);
  if (!SetWorkAreaForScanning()) return ReportWorkAreaError();
  if (!InitAcquire2(&request, detect, ChooseProgressCallback())) return GetRefusal();
  BeginPage();
  // The window gets one more than the page count, so a count of 0 is shown as 1, while
  // DoSetupTransfer passes the count unchanged.
  return OpenProgress(static_cast<std::int16_t>(exScanPara_->GetPageCount() + 1));
}

// Assigning the whole record zeroes each field that is not named, so the two table pointers are
// carried over from the old value. They must already point to buffers that hold a full gamma table
// and colour matrix, since both are written through below.
ScErrCode CScanner::BuildScanParameter(PMScanParameter* request) {
  if (!exScanPara_ || !request) return kScInternal;
  const CExScanPara& para = *exScanPara_;
  *request = {
      .eScanSpeed = para.GetScanSpeedType(),
      .lpGammaTable = request->lpGammaTable,
      .lBrightness = para.GetBrightness(),
      .dwColorCorrection = para.GetColorCorrectionType(),
      .lpColorMatrix = request->lpColorMatrix,
      .eFilmType = para.GetFilmType(),
      .eOptionType = para.GetOptionType(),
      .dwMonoOption = para.GetMonoOptionType(),
      .dwHalftone = para.GetHalfToneType(),
      .dwDropOut = para.GetDropOutType(),
      .dwThreshold = static_cast<std::uint32_t>(para.GetThreshold()),
      .dwQuietMode = para.GetQuietMode(),
      .dwADFType = static_cast<std::uint32_t>(GetADFType()),
      .wFrameCount = para.GetNumFrame(),
      .wCurrentFrame = para.GetCurrentNum(),
      .bUserInterface = para.IsUserInterface(),
      .bIndicator = para.IsIndicator(),
  };
  SetRequestGeometry(*request);
  SetRequestTone(*request);
  std::ranges::copy(para.GetColorCorrection(), request->lpColorMatrix);
  SetPreviewStatus(para.IsPreview());

  // Cleared first, so that no ratio of an earlier request is left. By now the request is complete,
  // and a failure here concerns the ratio alone.
  rgbCompositeRatio_ = {};
  return GetRGBCompositeRatio(para.GetScanSpeedType(), &rgbCompositeRatio_) ? kScOk : GetLastError();
}

void CScanner::SetRequestGeometry(PMScanParameter& request) const {
  const CExScanPara& para = *exScanPara_;
  SizePara size = *para.SizePara;
  // Where the chain scales, the scanner does not, and a frame in the caller's pixels means nothing to it.
  const bool chainScales = imgProcessInfo_.resizeOn || para.IsMoire();
  // Grain reduction alone also takes the resize resolution at 100 percent, but unlike chain
  // scaling it leaves a pixel frame usable.
  if (chainScales || para.IsGrainReduction()) {
    size.DoubleResolutionX = size.ResolutionX = para.GetResizeResolutionX();
    size.DoubleResolutionY = size.ResolutionY = para.GetResizeResolutionY();
    size.ScaleX = size.ScaleY = 100;
  }
  const bool pixelExact = !chainScales && para.HasPixelFrame();

  const auto axis = [&](bool vertical, double offset, double extent, std::int32_t offsetPixels,
                        std::int32_t extentPixels, std::int32_t resolution, std::int32_t scale, double fractional) {
    const std::int32_t area = GetPhysicalScanArea(para.GetOptionType(), vertical), maximum = GetMaxResolution();
    // The product is taken in 64 bits so that it cannot overflow. The whole number loses the
    // fraction that `exact` keeps: 150 dpi at 75 percent gives 112 here and 112.5 there.
    const auto effective = static_cast<std::int32_t>(std::int64_t{resolution} * scale / 100);
    const double exact = scale * fractional / 100.0;
    if (pixelExact)
      return std::pair(offsetPixels, MatchPixelSize(offsetPixels, extentPixels, area, maximum, effective, 100, exact));
    return std::pair(InchesToPixels(offset, resolution, scale, fractional),
                     InchesToPixels(offset, extent, area, maximum, effective, 100, exact));
  };
  // These four are set before the calls to `axis`, which read them back. They are cut to whole
  // numbers, so the fractional resolution is passed separately.
  request.lResolutionX = static_cast<std::int32_t>(size.ResolutionX);
  request.lResolutionY = static_cast<std::int32_t>(size.ResolutionY);
  request.lScaleX = static_cast<std::int32_t>(size.ScaleX);
  request.lScaleY = static_cast<std::int32_t>(size.ScaleY);
  std::tie(request.lOffsetX, request.lWidth) =
      axis(false, size.OffsetX, size.ScanAreaX, size.OffsetXPixel, size.ScanAreaXPixel, request.lResolutionX,
           request.lScaleX, size.DoubleResolutionX);
  std::tie(request.lOffsetY, request.lHeight) =
      axis(true, size.OffsetY, size.ScanAreaY, size.OffsetYPixel, size.ScanAreaYPixel, request.lResolutionY,
           request.lScaleY, size.DoubleResolutionY);
}

// The document filters want eight untouched bits per sample, and make the caller's pixels themselves.
void CScanner::SetRequestTone(PMScanParameter& request) {
  const CExScanPara& para = *exScanPara_;
  const bool enhanced = para.GetKemriType() != 0, filtered = para.GetCEType() != 0, segmented = para.GetAASMode() != 0;
  const bool oneBit = para.GetBitDepth() == BitDepthType::k1;

  GammaStruct gamma = para.GetGammaTable();
  // Text enhancement and segmentation do not use the caller's gamma. Their table is built from the
  // identity instead.
  if (enhanced || segmented) {
    const GammaStruct identity = GammaStruct::Identity();
    BuildCCKGammaTable(&identity, &gamma);
  }
  std::copy_n(gamma.data(), sizeof gamma, request.lpGammaTable);
  request.dwGammaMode = enhanced || segmented || (filtered && oneBit) ? kGammaFromTables : para.GetGammaType();

  // Segmentation outranks the filters, and GetBitsPerPixel keeps the same order. Segmentation
  // scans 8 bits in monochrome, filters alone 8 bits in colour, and text enhancement of a one-bit
  // image 8 bits in monochrome. At other depths text enhancement alone keeps the caller's depth.
  const bool replaced = segmented || filtered || (enhanced && oneBit);
  request.dwBitDepth = replaced ? kPMDepth8 : static_cast<std::uint32_t>(para.GetBitDepth());
  request.dwMonochrome = replaced ? segmented || !filtered : para.GetPixelType() != TWPT_RGB;
}

// The depth of the page inside the engine, which can differ from the caller's: a one-bit image
// with segmentation is held in 8 bits.
std::uint16_t CScanner::GetBitsPerPixel() const {
  if (exScanPara_->GetAASMode() != 0) return 8;
  if (exScanPara_->GetCEType() != 0) return 24;
  return IsDDEBinPermitted() ? 8 : imageInfo_.BitsPerPixel;
}

// The caller's type holds only while the depths agree. Otherwise the depth decides: 24 bits mean
// RGB, anything else grey.
std::uint32_t CScanner::GetPixelType() const {
  if (GetBitsPerPixel() == imageInfo_.BitsPerPixel) return exScanPara_->GetPixelType();
  return GetBitsPerPixel() == 24 ? TWPT_RGB : TWPT_GRAY;
}

// False for a one-bit image even when a type is set.
bool CScanner::IsTextEnhance() const { return exScanPara_->GetKemriType() != 0 && imageInfo_.BitsPerPixel != 1; }

ScErrCode CScanner::SetAllFrameInformation(CScanPara* first, bool /*estimate*/) { return first ? kScOk : kScInternal; }

ScErrCode CScanner::SetFrameNum(const FrameInfo* frame) {
  if (!frame) return kScInternal;
  pageNumber_ = frame->currentFrame;
  pageCount_ = frame->frameCount;
  return kScOk;
}

// Page 1 of 1 holds until SetFrameNum says otherwise.
ScErrCode CScanner::ResetAllFrameInformation() {
  pageNumber_ = pageCount_ = 1;
  return kScOk;
}
