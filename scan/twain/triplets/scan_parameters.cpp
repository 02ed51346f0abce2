// How CImgTriplet turns the negotiated capabilities into the engine's scan request.
#include <cmath>

#include "scan/core/api/units.h"
#include "scan/twain/triplets/img_triplet.h"

namespace {

// ColorPara's codes.
constexpr std::uint32_t kNoDropOut = 0, kDropOutGreen = 2;
constexpr std::uint32_t kMonoTextEnhancement = 1, kMonoSegmentation = 2;
constexpr std::uint32_t kUserGammaLinear = 2, kUserGammaDisplay = 3;
constexpr std::uint32_t kUserColorMatrix = 1;
// Indexed directly by CAP_OLCE, so that capability must stay within 0 to 3: 0 picks 32 and 3 picks
// 0.
constexpr std::uint32_t kColorEnhancements[] = {32, 16, 8, 0};

BitDepthType ToBitDepth(TW_UINT16 bits) {
  switch (bits) {
    case 1: return BitDepthType::k1;
    case 8: return BitDepthType::k8;
    case 12: return BitDepthType::k12;
    case 14: return BitDepthType::k14;
    default: return BitDepthType::k16;
  }
}

// Depths other than 8 take the 16-bit layouts, as the image info also reports them, so 12-bit RGB
// becomes kColor48. Bilevel ignores the depth, and any type besides bilevel and gray counts as
// color.
PixelDepthType ToPixelDepth(TW_UINT16 pixelType, TW_UINT16 bits) {
  if (pixelType == TWPT_BW) return PixelDepthType::kBilevel;
  if (pixelType == TWPT_GRAY) return bits == 8 ? PixelDepthType::kGray8 : PixelDepthType::kGray16;
  return bits == 8 ? PixelDepthType::kColor24 : PixelDepthType::kColor48;
}

// The index is the position in the ICAP_HALFTONES list, so the order of that list matters. Text
// enhancement leaves HalfToneType as it was.
void SetHalfTone(ColorPara& color, TW_UINT32 index) {
  if (index <= kLastPatternHalftone) {
    color.HalfToneType = index;
  } else if (index == kTextEnhancementHalftone) {
    color.MonoOptionType = kMonoTextEnhancement;
  } else {
    color.MonoOptionType = kMonoSegmentation;
    // A nonzero type keeps BuildScanColorPara from treating segmentation as plain thresholding.
    color.HalfToneType = 1;
  }
}

}  // namespace

GammaStruct CorrectReddishGamma(const GammaStruct& tables, const ColorStruct& redCorrection) {
  GammaStruct result = tables;
  for (int channel = 0; channel < 3; ++channel) {
    // Steps of 4 through a 3 by 3 matrix reach its diagonal, at 0, 4 and 8.
    const double exponent = redCorrection[4 * channel];
    // The negated comparison also catches NaN. A channel with an unusable exponent keeps its table
    // instead of dividing by zero below.
    if (!(exponent > 0) || !std::isfinite(exponent)) continue;
    const auto& in = tables.channel[channel];
    for (int level = 0; level < 256; ++level) {
      // Finds where in the old table the new level is read. With an exponent of 2, level 64 reads
      // at 127.75, three quarters of the way from entry 127 to entry 128.
      const double x = std::pow(level / 255.0, 1 / exponent) * 255;
      // Level 255 reads exactly at 255, where the next entry would lie past the end of the table.
      const int below = static_cast<int>(x), above = std::min(below + 1, 255);
      result.channel[channel][level] =
          static_cast<std::uint8_t>(in[below] + (x - below) * (in[above] - in[below]) + 0.5);
    }
  }
  return result;
}

// The call is virtual, so a derived class's request is what gets copied. It also replaces para_;
// on failure, out is left alone.
Condition CImgTriplet::BuildScanParameterForZudScanArea(CScanPara& out) {
  if (const Condition failed = BuildScanParameter()) return failed;
  out = para_;
  return TWCC_SUCCESS;
}

// The option type and film type must be in place before the color step, which reads both from
// para_. The size step comes last, and its condition is the result.
Condition CImgTriplet::BuildScanParameter() {
  // A missing SizePara shows that the parts have not been created yet. They are created once and
  // then initialized again for each request.
  if (!para_.SizePara) para_.CreateInstance();
  if (!para_.Initialize()) return TWCC_BUMMER;
  if (const Condition failed = GetOptionTypeFromCap(para_.OptionType)) return failed;

  para_.FilmType = GetFilmTypeFromCap();
  para_.Multi = caps_.Flag(CAP_DUPLEXENABLED);
  para_.Preview = caps_.Number(CAP_OLEXPOSUREMODE) == kExposurePreview;
  para_.Indicator = caps_.Flag(CAP_INDICATORS);
  para_.Mirror = caps_.Flag(CAP_OLMIRROR);
  // Pages are counted only for a feeder that is not fed by hand; other sources send 0.
  para_.PageCount = IsFeeder(para_.OptionType) && !FeedsByHand() ? pageCount_ : 0;
  para_.UserInterface = caps_.Flag(CAP_OLUSERINTERFACE);
  // The host's callback travels through the capability as an integer wide enough for a pointer.
  para_.ProgressCallback = reinterpret_cast<PMProgressProc>(caps_.Current<std::uintptr_t>(CAP_OLPROGRESS));
  para_.AutoDeskew = caps_.Flag(ICAP_AUTOMATICDESKEW);
  para_.SuppressDeviceError = caps_.Flag(CAP_OLSUPPRESSDEVICEERROR);
  para_.QuietMode = caps_.Number(CAP_OLQUIETMODE);
  para_.WindowHandle = GetWindowHandle();
  para_.StandAloneStarted = ownApplication_;
  if (hardware_.wFocusMin != 0)
    *para_.FocusPara = {.Focus = true, .FocusPosition10 = static_cast<std::int16_t>(caps_.Real(CAP_OLFOCUS))};

  BuildScanColorPara();
  BuildProcessingPara();
  BuildCMMPara();
  BuildSkewPara();
  return BuildScanSizePara();
}

void CImgTriplet::BuildScanColorPara() {
  ColorPara& color = *para_.ColorPara;
  const TW_UINT16 pixelType = caps_.Number(ICAP_PIXELTYPE), bits = caps_.Number(ICAP_BITDEPTH);
  const TW_UINT16 mode = caps_.Number(CAP_OLEXPOSUREMODE);
  const bool film = IsFilmUnit(para_.OptionType);

  color.ColorSmooth = caps_.Flag(CAP_OLCOLORSMOOTHING);
  color.PixelType = pixelType;
  color.PixelFlavorType = FromCap<PixelFlavorType>(ICAP_PIXELFLAVOR);
  color.BitDepth = ToBitDepth(bits);
  color.PixelDepth = ToPixelDepth(pixelType, bits);
  // Must come before the thresholding test below, which reads the HalfToneType set here.
  SetHalfTone(color, caps_.GetContainer<CEnumStr32>(ICAP_HALFTONES).GetCurrentIndex());

  if (pixelType != TWPT_RGB) {
    const TW_UINT16 light = caps_.Number(ICAP_LIGHTSOURCE);
    // TWAIN numbers the red, green and blue lights 0, 1 and 2, so adding one gives 1, 2 and 3,
    // with green matching kDropOutGreen. Other light sources drop no color.
    color.DropOutType = light <= TWLS_BLUE ? light + 1 : kNoDropOut;
    // A mono negative on a film unit uses green whatever light the host has chosen.
    if (film && para_.FilmType == FilmType::kMonoNegative) color.DropOutType = kDropOutGreen;
  }

  // Where the host cannot choose the draft speed, a preview always has it.
  const bool draftPreview =
      mode == kExposurePreview && caps_.Number(CAP_OLCOMMANDLEVEL) == 1 && !caps_.Flag(CAP_OLDRAFTMODESUPPORT);
  color.ScanSpeedType = caps_.Flag(CAP_OLDRAFTSCAN) || draftPreview ? ScanSpeedType::kDraft : ScanSpeedType::kNormal;

  const bool thresholding = pixelType == TWPT_BW && color.HalfToneType == 0;
  if (pixelType == TWPT_BW) {
    const auto threshold = static_cast<std::int32_t>(caps_.Real(ICAP_THRESHOLD));
    // Plain thresholding uses the value as it is. Otherwise it is bent by 1/1.8, so 128 becomes
    // 173, while 0 and 255 stay.
    color.Threshold = thresholding ? threshold : static_cast<std::int32_t>(std::pow(threshold / 255.0, 1 / 1.8) * 255);
  }
  // Linear needs the exposure mode that follows the capabilities, plus either plain thresholding
  // or CAP_OLLUT1 at 0. Every other combination is sent as display gamma.
  const bool linear = mode == kExposureByCapabilities && (thresholding || caps_.Number(CAP_OLLUT1) == 0);
  color.GammaType = linear ? kUserGammaLinear : kUserGammaDisplay;

  // The red cast is corrected on reflective originals and positive film only.
  color.GammaTable = ChooseToneTables(thresholding);
  if (!caps_.Flag(CAP_OLAAS) && (!film || para_.FilmType == FilmType::kPositive))
    color.GammaTable = CorrectReddishGamma(color.GammaTable, hardware_.dRedProfileMatrix[film ? 1 : 0]);

  color.ScreenGamma = caps_.Real(CAP_OLSCREENGAMMA);
  color.Brightness = static_cast<std::int32_t>(caps_.Real(ICAP_BRIGHTNESS));
  color.Contrast = static_cast<std::int32_t>(caps_.Real(ICAP_CONTRAST));
  color.ExposureLevel = caps_.Number(CAP_OLEXPOSURELEVEL);
  color.CEType = kColorEnhancements[caps_.Number(CAP_OLCE)];
  if (pixelType == TWPT_RGB) SetupColor();
}

// Settles on one of three sources: the host's tables, identity, or tables computed from brightness
// and contrast. Thresholding ignores the exposure mode and gets identity tables unless CAP_OLAAS
// is set. Otherwise a preview gets identity tables, and CAP_OLLUT2 decides only when exposure
// follows the capabilities.
GammaStruct CImgTriplet::ChooseToneTables(bool thresholding) {
  TW_UINT16 choice = caps_.Number(CAP_OLLUT2);
  if (thresholding) {
    if (!caps_.Flag(CAP_OLAAS)) choice = kCorrectionNone;
  } else if (const TW_UINT16 mode = caps_.Number(CAP_OLEXPOSUREMODE); mode != kExposureByCapabilities) {
    choice = mode == kExposurePreview ? kCorrectionNone : kCorrectionByHost;
  }
  if (choice == kCorrectionByHost) return response_;

  GammaStruct tables = GammaStruct::Identity();
  if (choice == kCorrectionNone) return tables;
  // Brightness and contrast lose their fractions here. BuildGammaTable receives the gamma in
  // hundredths, so 1.5 is passed as 150.
  const int brightness = static_cast<int>(caps_.Real(ICAP_BRIGHTNESS));
  const int contrast = static_cast<int>(caps_.Real(ICAP_CONTRAST));
  if (thresholding)
    BuildAASGammaTable(brightness, contrast, &tables);
  else
    BuildGammaTable(false, brightness, contrast, static_cast<int>(100.0 * caps_.Real(ICAP_GAMMA)), &tables);
  return tables;
}

void CImgTriplet::SetupColor() {
  ColorPara& color = *para_.ColorPara;
  const TW_UINT16 mode = caps_.Number(CAP_OLEXPOSUREMODE), correction = caps_.Number(CAP_OLCOLORCORRECTION);
  // The film type counts only on a film unit; on a flatbed or feeder, a leftover film setting must
  // not change the computed matrix.
  const FilmType film = IsFilmUnit(para_.OptionType) ? para_.FilmType : FilmType::kReflective;

  color.ColorCorrectionType = kUserColorMatrix;
  // The order decides: a preview stays uncorrected even if the host has sent a matrix. That
  // matrix, matrix_, holds the reflective coefficients from OpenDS until it is replaced.
  if (mode == kExposurePreview)
    color.ColorMatrix = kIdentityMatrix;
  else if (mode == kExposureByHost || correction == kCorrectionByHost)
    color.ColorMatrix = matrix_;
  else if (correction == kCorrectionComputed)
    color.ColorMatrix = WithPrintColorAccord(GetColorCoeff(film, false));
  else
    color.ColorMatrix = kIdentityMatrix;
}

Condition CImgTriplet::BuildScanSizePara() {
  ScanSize size;
  if (const Condition failed = caps_.GetCurrentScanSize(size)) return failed;

  SizePara& out = *para_.SizePara;
  // Replaces the whole record, so the pixel fields and double resolutions hold values only if set
  // below. Fractions are cut here: a resolution of 299.7 is sent as 299.
  out = {.OffsetX = frame_.offsetX,
         .OffsetY = frame_.offsetY,
         .ScanAreaX = frame_.width,
         .ScanAreaY = frame_.height,
         .ResolutionX = static_cast<std::uint32_t>(size.x.resolution),
         .ResolutionY = static_cast<std::uint32_t>(size.y.resolution),
         .ScaleX = TruncateToUint32(size.x.scale),
         .ScaleY = TruncateToUint32(size.y.scale)};

  // One side alone does not make a pixel frame, which is the same rule MeasureImage applies.
  const bool inPixels = frame_.widthPixel > 0 && frame_.heightPixel > 0;
  if (inPixels) {
    out.OffsetXPixel = frame_.offsetXPixel;
    out.OffsetYPixel = frame_.offsetYPixel;
    out.ScanAreaXPixel = frame_.widthPixel;
    out.ScanAreaYPixel = frame_.heightPixel;
  }
  // A skewed scan has had its pixel frame cleared during measuring but still needs the effective
  // resolutions, hence the separate test.
  if (inPixels || caps_.Flag(CAP_OLSKEW)) {
    out.DoubleResolutionX = size.x.effectiveResolution;
    out.DoubleResolutionY = size.y.effectiveResolution;
  }
  return TWCC_SUCCESS;
}

void CImgTriplet::BuildProcessingPara() {
  IPPara& steps = *para_.IPPara;
  // Bilevel images have no tones to smooth or sharpen, so descreening and sharpening are switched
  // off whatever the host set. Their levels and the usm_ values are still sent.
  const bool hasTones = caps_.Number(ICAP_PIXELTYPE) != TWPT_BW;
  *steps.MoirePara = {hasTones && caps_.Flag(CAP_OLDESCREENING), FromCap<DescreeningLevel>(CAP_OLDESCREENINGLEVEL)};
  *steps.USMPara = {.USM = hasTones && caps_.Flag(CAP_OLUNSHARPMASK),
                    .USMLevel = FromCap<USMLevel>(CAP_OLUNSHARPMASKLEVEL),
                    .USMRadius = usm_.Radius,
                    .USMStrength = usm_.Strength,
                    .USMClipping = usm_.Clipping};
  *steps.DustRemovePara = {caps_.Flag(CAP_OLDUSTREMOVAL), FromCap<DustRemoveLevel>(CAP_OLDUSTREMOVALLEVEL)};
  *steps.OrientationPara = {FromCap<RotateType>(ICAP_ORIENTATION), caps_.Flag(CAP_OLBACKSIDEIMAGEUPSIDEDOWN)};
  steps.KemriPara->KemriType = caps_.Number(CAP_OLKEMRI);
  steps.BLCPara->BLCLevel = FromCap<BLCLevel>(CAP_OLBLC);
  steps.AASPara->AASMode = caps_.Number(CAP_OLAAS);
}

void CImgTriplet::BuildCMMPara() {
  CMMPara& cmm = *para_.IPPara->CMMPara;
  // Going through FilmInLightPath means a mono negative setting turns color management off only
  // while the light path is transmissive. This assignment resets the record, so the profile names
  // have to be copied after it.
  cmm = {.CMM = caps_.Flag(CAP_OLCMM) && FilmInLightPath() != FilmType::kMonoNegative};
  std::ranges::copy(caps_.Current<String128>(CAP_OLCMMSOURCENAME), cmm.CMMSource.begin());
  std::ranges::copy(caps_.Current<String128>(CAP_OLCMMTARGETNAME), cmm.CMMTarget.begin());
}

// The stored skew data is sent even when skew is off; only SKSkew tells the two cases apart. The
// sizes are the ones MeasureImage reports, so the host must send its skew data before asking for
// the image info.
void CImgTriplet::BuildSkewPara() {
  *para_.IPPara->SkewPara = {.SKSkew = caps_.Flag(CAP_OLSKEW),
                             .SKWord = skew_.kind,
                             .SKTopPoint = static_cast<std::uint32_t>(skew_.topPoint),
                             .SKLeftPoint = static_cast<std::uint32_t>(skew_.leftPoint),
                             .SKValue3 = skew_.frameWidth,
                             .SKValue4 = skew_.frameHeight,
                             .SKActualImgW = skew_.actualWidth,
                             .SKActualImgH = skew_.actualHeight,
                             .SKTangentX = skew_.tangentX,
                             .SKTangentY = skew_.tangentY,
                             .SKTheta = twain::ToFloat(skew_.theta)};
}
