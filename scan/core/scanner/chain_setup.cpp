// Describing the processing chain of one image: which stages run, and what enters and leaves each.

#include "scan/core/api/units.h"
#include "scan/core/scanner/scanner.h"
#include "scan/imageproc/api/usm_parameters.h"

namespace {

// The level at which the request brings its own unsharp-mask values.
constexpr auto kUserDefinedUSM = static_cast<USMLevel>(3);

// The scale is a percentage, and the fraction is kept: 200.5 at 50 percent gives 100.25. Rounding
// here would shift the pixel counts worked out from it.
double FractionalX(const CExScanPara& para) { return para.GetDoubleResolutionX() * para.GetScaleX() / 100.0; }
double FractionalY(const CExScanPara& para) { return para.GetDoubleResolutionY() * para.GetScaleY() / 100.0; }

// The tone revision numbers its originals with the two colour films exchanged.
std::int16_t RevisionKind(FilmType film) {
  // Colour negative is 0, mono negative 3, and any other film 1, which leaves 2 free for
  // reflective originals.
  if (film == FilmType::kColorNegative) return 0;
  return film == FilmType::kMonoNegative ? 3 : 1;
}
constexpr std::int16_t kRevisionReflective = 2;

// 0 colour, 1 gray from all channels, 2 to 4 gray from one.
std::int16_t RevisionDropOut(const CExScanPara& para) {
  // Drop-out has a meaning only for black-and-white and gray output, so colour gives 0.
  if (para.GetPixelType() != TWPT_BW && para.GetPixelType() != TWPT_GRAY) return 0;
  // Types 0 to 3 become 1 to 4, and anything above 3 falls back to 1. Type 2, for example, gives
  // 3.
  return static_cast<std::int16_t>(para.GetDropOutType() <= 3 ? para.GetDropOutType() + 1 : 1);
}

}  // namespace

// Asks which resolution the device would really scan at for the wanted one; the answer may differ
// from x and y. Empty means refused, and the callers then fetch the reason with GetRefusal.
std::optional<PM_ResoInfo> CScanner::AskResolution(const CExScanPara& para, std::uint32_t pixelType, std::uint32_t x,
                                                   std::uint32_t y) {
  PM_ResoInfo wanted{para.IsUserInterface(), para.GetOptionType(), pixelType, para.GetFilmType(), x, y}, answer;
  if (!GetResolution(&wanted, &answer, para.GetScanSpeedType())) return std::nullopt;
  return answer;
}

PixelSize CScanner::AreaAt(const CExScanPara& para, std::uint32_t x, std::uint32_t y, double fracX,
                           double fracY) const {
  // Width and height follow the same rule and differ only in the offset, extent and physical limit
  // of their axis.
  const auto axis = [&](bool vertical, double offset, double extent, std::uint32_t resolution, double fractional) {
    return static_cast<std::uint32_t>(InchesToPixels(offset, extent,
                                                     GetPhysicalScanArea(para.GetOptionType(), vertical),
                                                     GetMaxResolution(), resolution, 100, fractional));
  };
  return {axis(false, para.GetOffsetX(), para.GetScanAreaX(), x, fracX),
          axis(true, para.GetOffsetY(), para.GetScanAreaY(), y, fracY)};
}

// Size of the image at the caller's resolution. A frame given in pixels is matched with the exact
// resolution whatever fractional says; the flag matters only for a frame in inches.
PixelSize CScanner::DeliveredArea(const CExScanPara& para, bool fractional) const {
  const std::uint32_t x = para.GetEffectiveResolutionX(), y = para.GetEffectiveResolutionY();
  if (!para.HasPixelFrame())
    return fractional ? AreaAt(para, x, y, FractionalX(para), FractionalY(para)) : AreaAt(para, x, y);
  const auto axis = [&](bool vertical, std::int32_t offset, std::int32_t extent, std::uint32_t resolution,
                        double exact) {
    return static_cast<std::uint32_t>(MatchPixelSize(offset, extent,
                                                     GetPhysicalScanArea(para.GetOptionType(), vertical),
                                                     GetMaxResolution(), resolution, 100, exact));
  };
  return {axis(false, para.GetOffsetXPixel(), para.GetScanAreaXPixel(), x, FractionalX(para)),
          axis(true, para.GetOffsetYPixel(), para.GetScanAreaYPixel(), y, FractionalY(para))};
}

// Replaces only the IMGSIZE part of a stage. Both row sizes are worked out from the one depth, so
// a stage that changes depth must correct a row size after this call.
void CScanner::SetSizes(IMGSIZE& stage, PixelSize in, PixelSize out, std::uint16_t bitsPerPixel) const {
  const auto signedValue = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
  stage = {signedValue(in.width),
           signedValue(in.height),
           signedValue(GetBytesPerRow(in.width, bitsPerPixel)),
           signedValue(out.width),
           signedValue(out.height),
           signedValue(GetBytesPerRow(out.width, bitsPerPixel)),
           bitsPerPixel};
}

// For a stage that takes the page at the scanner's resolution to the caller's.
void CScanner::SetScalerSizes(IMGSIZE& stage, const PM_ResoInfo& scanned) {
  // The scanned resolution is also written back into the request, so this call changes more than
  // the stage.
  exScanPara_->SetResizeResolutionX(scanned.dwResolutionX);
  exScanPara_->SetResizeResolutionY(scanned.dwResolutionY);
  PixelSize in = AreaAt(*exScanPara_, scanned.dwResolutionX, scanned.dwResolutionY);
  // A page size found by the device replaces the calculated input size, but only if both sides are
  // known. It is used up here, so the next image is calculated from its frame again unless a new
  // size is detected.
  if (sizeFromDevice_ && detectedSize_.width != 0 && detectedSize_.height != 0) {
    in = std::exchange(detectedSize_, {});
    sizeFromDevice_ = false;
  }
  // The input is the page as scanned and the output is the caller's image.
  SetSizes(stage, in, DeliveredArea(*exScanPara_), GetBitsPerPixel());
}

ScErrCode CScanner::IPInitImgProcessInfo(IMGPROCESSINFO& info) {
  info = {};
  // Descreening and grain reduction both use info.moire, so a request for both cannot be described
  // and is refused.
  if (!exScanPara_ || (exScanPara_->IsMoire() && exScanPara_->IsGrainReduction())) return kScInternal;
  const CExScanPara& para = *exScanPara_;

  info.moireOn = para.IsMoire();
  info.grainReductionOn = para.IsGrainReduction();
  info.skewOn = para.IsSKSkew();
  // Without a reducer the stage is left out and the image goes through unreduced.
  info.colorReductionOn = para.IsColorSmooth() && colorReducer_;
  info.usmOn = para.IsUSM();
  info.textEnhanceType = IsTextEnhance() ? para.GetKemriType() : 0;
  info.colorFilterType = para.GetCEType();
  info.aasMode = para.GetAASMode();
  // Colour matching is dropped, not refused, for images that are not RGB or have fewer than 8 bits
  // a channel.
  info.cmmOn = para.IsCMM() && para.GetPixelType() == TWPT_RGB && para.GetBitDepth() >= BitDepthType::k8;
  if (pmdd_) info.ddeParaId = pmdd_->IPMGetDDEParaID();

  // The descreening stage scales as well, so the resize stage is set up only without it. From here
  // on the first error stops the set-up, and the rest of info stays cleared.
  ScErrCode code = info.moireOn ? IPInitMoire(info.moire) : IPInitZoom(info.resize, kResizeAny, &info.resizeOn);
  // May come after a resize: grain reduction does no scaling of its own.
  if (!code && info.grainReductionOn) code = IPInitGrainReduction(info.moire);
  if (!code && info.skewOn) code = IPInitSkew(info.skew);
  if (!code && info.colorReductionOn) code = IPInitColReduction(info.colorReduction);
  if (!code && info.usmOn) {
    // A model without unsharp-mask tables still scans, with a mask of no strength.
    if (IPInitUnSharpMask(info.focus, info.revise) == kScOk) code = IPInitClipCtl(&info.clipCtl);
    // info points at a member, not at the request's table. It must not be used after the scanner
    // object is gone, and the next set-up with unsharp masking overwrites the table.
    usmGammaTable_ = para.GetGammaTable();
    info.usmGamma = &usmGammaTable_;
  }
  if (!code && info.textEnhanceType) code = IPInitTextEnhance(info.textEnhance);
  if (!code && info.colorFilterType)
    code = IPInitColorFilter(info.colorFilter, ProcessingMethod::kDropOut, static_cast<std::uint8_t>(para.GetCEType()));
  if (!code && info.aasMode) code = IPInitAAS(info.aas);
  if (!code && info.cmmOn) code = IPInitCMM(info.cmm);
  return code;
}

// The chain writes into buffers that are sized by the caller's image, so its rows must be that image's.
bool CScanner::ChainFitsImage() const {
  const IMGPROCESSINFO& info = imgProcessInfo_;
  const int bits = imageInfo_.BitsPerPixel;
  // Segmentation delivers one bit per pixel and cannot share a chain with the colour filter.
  if (info.aasMode && (bits != 1 || info.colorFilterType)) return false;
  // The colour filter leaves gray or one-bit rows, so a 24-bit image cannot take them.
  if (info.colorFilterType && bits != 1 && bits != 8) return false;
  const bool throughMoire = info.moireOn || info.grainReductionOn;
  // The skew stage is given the stored size as its output, and without a scaler nothing changes
  // the width, so both cases fit by themselves.
  if (info.skewOn || !(throughMoire || info.resizeOn)) return true;
  // When both are on, info.moire comes after the resize, so its output counts. An output 2479 wide
  // for a stored image 2480 wide gives false.
  return static_cast<std::uint32_t>(throughMoire ? info.moire.outWidth : info.resize.outWidth) == StoredSize().width;
}

// Row size that the first running stage expects. The tests stand in the order of the chain, so a
// new stage has to be tested at its own place. With resize and unsharp mask on, the resize
// answers.
std::uint32_t CScanner::IPGetInputRowBytes() const {
  const IMGPROCESSINFO& info = imgProcessInfo_;
  if (info.resizeOn) return info.resize.inRowBytes;
  if (info.moireOn || info.grainReductionOn) return info.moire.inRowBytes;
  if (info.skewOn) return info.skew.inRowBytes;
  if (info.colorFilterType) return info.colorFilter.inRowBytes;
  if (IsTextEnhance()) return info.textEnhance.inRowBytes;
  if (info.binarizeOn) return info.binalize.inRowBytes;
  if (info.aasMode) return info.aas.inRowBytes;
  if (info.colorReductionOn) return info.colorReduction.inRowBytes;
  return info.cmmOn ? info.cmm.inRowBytes : info.focus.inRowBytes;
}

ScErrCode CScanner::IPInitMoire(MoireInfo& moire) {
  const CExScanPara& para = *exScanPara_;
  PM_MoireParam param;
  // The table is looked up by the caller's resolution and the descreening level.
  if (!GetMoireParam(para.GetEffectiveResolutionX(), para.GetDescreeningLevel(), &param)) return GetRefusal();
  // The first value is the resolution to scan at, for both axes; the other four go to the filter
  // in this order.
  const auto& [resolution, mode, amount, size, threshold] = param.dwValues;
  // The device may not offer the table's resolution, so sizes are taken from its answer.
  const auto scanned = AskResolution(para, GetPixelType(), resolution, resolution);
  if (!scanned) return GetRefusal();

  SetScalerSizes(moire, *scanned);
  moire.effectiveResolution = para.GetEffectiveResolutionX();
  moire.maxResolution = GetMaxMoireResolution();
  moire.param = {mode, amount, size, threshold};
  return kScOk;
}

ScErrCode CScanner::IPInitGrainReduction(MoireInfo& grain) {
  CExScanPara& para = *exScanPara_;
  const auto scanned =
      AskResolution(para, GetPixelType(), para.GetEffectiveResolutionX(), para.GetEffectiveResolutionY());
  PM_GrainReductionParam param;
  if (!scanned || !GetGrainReductionParam(para.GetEffectiveResolutionX(), para.GetGrainReductionLevel(), &param))
    return GetRefusal();

  para.SetResizeResolutionX(scanned->dwResolutionX);
  para.SetResizeResolutionY(scanned->dwResolutionY);
  // Input and output are both at the caller's resolution, since a resize before it has done the
  // scaling. For a frame in pixels the two sizes are equal.
  SetSizes(grain, DeliveredArea(para), DeliveredArea(para, false), GetBitsPerPixel());
  grain.effectiveResolution = para.GetEffectiveResolutionX();
  grain.maxResolution = 2 * GetMaxResolution();
  grain.param = {param.dwStrength};
  return kScOk;
}

// Compares the wanted resolution with the one the device offers, and sets needed only after the
// stage is filled.
ScErrCode CScanner::IPInitZoom(ResizeInfo& resize, std::uint32_t resizeType, bool* needed) {
  if (!needed) return kScInternal;
  *needed = false;
  const std::uint32_t x = exScanPara_->GetEffectiveResolutionX(), y = exScanPara_->GetEffectiveResolutionY();
  const auto scanned = AskResolution(*exScanPara_, GetPixelType(), x, y);
  if (!scanned) return GetRefusal();
  // No stage is needed when both axes match. For a wanted 250 by 250, an answer of 300 by 300
  // makes a stage from 300 down to 250, while 250 by 250 leaves resize untouched.
  if (scanned->dwResolutionX == x && scanned->dwResolutionY == y) return kScOk;

  SetScalerSizes(resize, *scanned);
  resize.resizeType = resizeType;
  *needed = true;
  return kScOk;
}

ScErrCode CScanner::IPInitSkew(SkewInfo& skew) {
  const CExScanPara& para = *exScanPara_;
  // The frame is measured at the caller's resolution because scaling comes before the skew stage.
  // It is taken in inches even if the request also has a pixel frame.
  const PixelSize frame = AreaAt(para, para.GetEffectiveResolutionX(), para.GetEffectiveResolutionY(),
                                 FractionalX(para), FractionalY(para));
  // Must come before location is filled, which copies the input size from here.
  SetSizes(skew, frame, StoredSize(), GetBitsPerPixel());
  skew.dataType = SKDataType::kPacked;
  skew.location = {.theta = para.GetSKTheta(),
                   .topPoint = static_cast<std::int32_t>(para.GetSKTopPoint()),
                   .leftPoint = static_cast<std::int32_t>(para.GetSKLeftPoint()),
                   .frameWidth = skew.inWidth,
                   .frameHeight = skew.inHeight,
                   .actualWidth = para.GetSKActualImgW(),
                   .actualHeight = para.GetSKActualImgH(),
                   .tangentX = para.GetSKTangentX(),
                   .tangentY = para.GetSKTangentY()};
  return kScOk;
}

ScErrCode CScanner::IPInitColReduction(ColR_Info& reduction) {
  // The sizes are worked out in a local IMGSIZE and then copied, because ColR_Info is filled as a
  // whole.
  IMGSIZE size;
  SetSizes(size, StoredSize(), StoredSize(), imageInfo_.BitsPerPixel);
  reduction = {size.inWidth, size.inHeight, size.inRowBytes, imageInfo_.ImageLength, size.bitsPerPixel, colorReducer_};
  return kScOk;
}

ScErrCode CScanner::IPInitCMM(ColorMachingInfo& matching) {
  SetSizes(matching, StoredSize(), StoredSize(), imageInfo_.BitsPerPixel);
  // Both profiles must be named. If the source is missing the target is not asked for, and the
  // set-up of the chain fails.
  const bool named =
      exScanPara_->GetCMMSource(matching.sourceProfile) && exScanPara_->GetCMMTarget(matching.targetProfile);
  return named ? kScOk : kScInternal;
}

ScErrCode CScanner::IPInitClipCtl(PM_ClipCtlParm* clip) {
  if (!clip) return kScInternal;
  // A refusal here fails the whole chain, unlike missing unsharp-mask values.
  return GetClipCtlParam(clip) ? kScOk : GetLastError();
}

ScErrCode CScanner::IPInitUnSharpMask(FocusInfo& focus, tagREVISE_PARMS& revise) {
  const CExScanPara& para = *exScanPara_;
  // Sizes and tone revision are filled before the table is searched, so they hold even if the
  // search fails. Only valid then stays at its cleared value.
  SetSizes(focus, StoredSize(), StoredSize(), imageInfo_.BitsPerPixel);
  MakeRevisePamrs(&revise);

  PM_USMParam mask{para.GetUSMStrength(), para.GetUSMRadius(), para.GetUSMClipping()};
  const OptionType option = para.GetOptionType();
  // Infrared film is named separately so that it gets the film's own values; everything else that
  // is not a film unit counts as reflective.
  const FilmType film =
      IsFilmUnit(option) || option == OptionType::kFilmInfrared ? para.GetFilmType() : FilmType::kReflective;
  // At the user-defined level the table is not asked, and the request's own three values stay in
  // mask.
  if (para.GetUSMLevel() != kUserDefinedUSM &&
      !GetUSMParam(para.GetEffectiveResolutionX(), para.GetUSMLevel(), film, &mask, option, para.GetBLCLevel()))
    return GetLastError();
  focus.amount = mask.dwAmount;
  focus.radius = mask.dwValueA;
  focus.threshold = mask.dwValueB;
  focus.valid = 1;
  return kScOk;
}

bool CScanner::MakeRevisePamrs(tagREVISE_PARMS* out) {
  if (!out) return false;
  const CExScanPara& para = *exScanPara_;
  const bool film = IsFilmUnit(para.GetOptionType());
  // The base values come from the driver for this original and are then combined with the three
  // gamma channels and the screen gamma.
  PM_ReviseBaseParam base;
  GetReviseParam(film ? para.GetFilmType() : FilmType::kReflective, &base, para.GetOptionType());
  const auto& [red, green, blue] = para.GetGammaTable().channel;
  // Film takes 0, 1 or 3 by its kind, and anything else takes kRevisionReflective.
  MakeReviseParmsForLUT(film ? RevisionKind(para.GetFilmType()) : kRevisionReflective, para.GetScreenGamma(),
                        RevisionDropOut(para), red.data(), green.data(), blue.data(), &base, out);
  return true;
}

ScErrCode CScanner::IPInitTextEnhance(TextEnhanceInfo& enhance) {
  // A one-bit image is still gray at this stage, so 1 becomes 8, while 8 or 24 stays as it is.
  SetSizes(enhance, StoredSize(), StoredSize(), imageInfo_.BitsPerPixel == 1 ? 8 : imageInfo_.BitsPerPixel);
  enhance.effectiveResolution = exScanPara_->GetEffectiveResolutionX();
  return kScOk;
}

ScErrCode CScanner::IPInitBinalize(BinalizeInfo& binarize) {
  // Sized for 8-bit gray input whatever the depth of the final image.
  SetSizes(binarize, StoredSize(), StoredSize(), 8);
  binarize.effectiveResolution = exScanPara_->GetEffectiveResolutionX();
  return kScOk;
}

ScErrCode CScanner::IPInitColorFilter(ColorFilterInfo& filter, ProcessingMethod method, std::uint8_t type) {
  const CExScanPara& para = *exScanPara_;
  // One-bit output is made only if the image has one bit and no text enhancement type is set. With
  // a type set the filter gives gray, which matches the 8 bits that IPInitTextEnhance uses for a
  // one-bit image.
  filter.grayOutput = imageInfo_.BitsPerPixel != 1 || para.GetKemriType() != 0;
  SetSizes(filter, StoredSize(), StoredSize(), filter.grayOutput ? 8 : 1);
  // The filter reads colour, so its input rows are recalculated at 24 bits. This must follow
  // SetSizes, which used the output depth for both sides.
  filter.inRowBytes = static_cast<std::int32_t>(GetBytesPerRow(StoredSize().width, 24));
  filter.method = method;
  filter.filterType = type;
  filter.speed = para.GetScanSpeedType() == ScanSpeedType::kDraft;
  filter.effectiveResolution = para.GetEffectiveResolutionX();
  filter.threshold = static_cast<std::uint32_t>(para.GetThreshold());
  return kScOk;
}

ScErrCode CScanner::IPInitAAS(AasInfo& segmentation) {
  const CExScanPara& para = *exScanPara_;
  SetSizes(segmentation, StoredSize(), StoredSize(), 8);
  // Input is 8-bit gray but the output has the image's own depth, so the output row size is
  // corrected after SetSizes.
  segmentation.outRowBytes = static_cast<std::int32_t>(GetBytesPerRow(StoredSize().width, imageInfo_.BitsPerPixel));
  segmentation.effectiveResolution = para.GetEffectiveResolutionX();
  // Channel 1 is the green one.
  segmentation.gamma = para.GetGammaTable().channel[1];
  const std::uint32_t mode = para.GetAASMode();
  // Modes 2, 3 and 4 become 1, 2 and 3; any other becomes 0. Mode 0 never gets here from
  // IPInitImgProcessInfo, which skips the stage for it.
  segmentation.mode = static_cast<std::uint8_t>(mode >= 2 && mode <= 4 ? mode - 1 : 0);
  return kScOk;
}
