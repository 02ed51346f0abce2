// One row for each capability: which operations the interface accepts for it, and how its values translate.
#pragma once

#include "scan/iif/negotiation.h"

namespace iif {

using Translated = std::optional<std::uint32_t>;

template <std::uint32_t kLast>
constexpr Translated UpTo(std::uint32_t value) {
  return value <= kLast ? Translated(value) : std::nullopt;
}

// The interface counts some levels from 1, where the data source counts from 0.
template <std::uint32_t kLevels>
constexpr Translated CountFromOne(std::uint32_t level) {
  return level < kLevels ? Translated(level + 1) : std::nullopt;
}

template <std::uint32_t kLevels>
constexpr Translated CountFromZero(std::uint32_t level) {
  return UpTo<kLevels - 1>(level - 1);
}

constexpr Translated NonZero(std::uint32_t value) { return value != 0; }
constexpr Translated ColorCode(std::uint32_t code) { return code == 0xFFFF ? code : UpTo<7>(code); }
constexpr Translated GrainLevelFromSource(std::uint32_t level) { return CountFromOne<3>(level).value_or(2); }
constexpr Translated CarrierSheetFromSource(std::uint32_t mode) { return mode == 3 ? 2 : UpTo<1>(mode); }
constexpr Translated CarrierSheetToSource(std::uint32_t mode) { return mode == 2 ? 3 : UpTo<1>(mode); }
constexpr Translated OrientationToSource(std::uint32_t turn) {
  return turn >= 16 && turn <= 19 ? turn - 6 : UpTo<TWOR_ROT270>(turn);
}

// Switches.
constexpr auto kMirror = Capability(CAP_OLMIRROR, kGet | kSet | kReset);
constexpr auto kIndicators = Capability(CAP_INDICATORS, kGet | kSet);
constexpr auto kAutoFocus = Capability(CAP_OLAUTOFOCUS, kGet | kSet | kReset);
constexpr auto kCMM = Capability(CAP_OLCMM, kGet | kSet | kReset);
constexpr auto kFeederLoaded = Capability(CAP_FEEDERLOADED, kGet);
constexpr auto kStartButtonEnabled = Capability(CAP_OLSTARTBUTTONENABLED, kGet | kSet | kReset);
constexpr auto kUserInterface = Capability(CAP_OLUSERINTERFACE, kGet | kSet | kReset);
constexpr auto kDescreening = Capability(CAP_OLDESCREENING, kGet | kSet | kReset);
constexpr auto kDraftscan = Capability(CAP_OLDRAFTSCAN, kGet | kSet);
constexpr auto kUnsharpMask = Capability(CAP_OLUNSHARPMASK, kGet | kSet | kReset);
constexpr auto kBackSideImgUpSideDown = Capability(CAP_OLBACKSIDEIMAGEUPSIDEDOWN, kGet | kSet | kReset);
constexpr auto kPrintColorAccord = Capability(CAP_OLPRINTCOLORACCORD, kGet | kSet | kReset);
constexpr auto kDustRemove = Capability(CAP_OLDUSTREMOVAL, kGet | kSet | kReset);
constexpr auto kPhotoRestoration = Capability(CAP_OLCOLORRESTORATION, kGet | kSet | kReset);
constexpr auto kColorAdjustment = Capability(CAP_OLCOLORADJUSTMENT, kGet | kSet | kReset);
constexpr auto kDigitalICE = Capability(CAP_OLDIGITALICE, kAll);
constexpr auto kGrainReduction = Capability(CAP_OLGRAINREDUCTION, kGet | kSet | kReset);
constexpr auto kAutoFeed = Capability(CAP_AUTOFEED, kAll).KeepsError();
constexpr auto kFeedPage = Capability(CAP_FEEDPAGE, kAll).KeepsError();
constexpr auto kClearPage = Capability(CAP_CLEARPAGE, kAll).KeepsError();
constexpr auto kFeederThumbnailEnabled = Capability(CAP_OLFEEDERTHUMBNAILENABLED, kReads);
constexpr auto kDraftModeSupport = Capability(CAP_OLDRAFTMODESUPPORT, kGet);
constexpr auto kAutoLayout = Capability(CAP_OLAUTOLAYOUT, kGet | kSet | kReset);
constexpr auto kSkew = Capability(CAP_OLSKEW, kGet | kSet | kReset);
constexpr auto kColorSmoothing = Capability(CAP_OLCOLORSMOOTHING, kGet | kSet | kReset);
constexpr auto kNegaModeSupport = Capability(CAP_OLNEGAMODESUPPORT, kGet).AnyItemType();
constexpr auto kTPUEnabled = Capability(CAP_OLTPUENABLED, kGet);
constexpr auto kAFLEnabled = Capability(CAP_OLAFLENABLED, kGet, Null::kReportedLast);
constexpr auto kOlAFLLoaded = Capability(CAP_OLAFLLOADED, kGet);
constexpr auto kAutoDeskew = Capability(ICAP_AUTOMATICDESKEW, kAll, Null::kRefused).KeepsError();
constexpr auto kOlPreviewRotationCCW = Capability(CAP_OLPREVIEWROTATIONCCW, kGet, Null::kRefused);
constexpr auto kOlPDFEncryption = Capability(CAP_OLPDFENCRYPTION, kGet);
constexpr auto kFeederEnable = Capability(CAP_FEEDERENABLED, kGet | kSet, Null::kRefused);
constexpr auto kDuplexEnable = Capability(CAP_DUPLEXENABLED, kGet);
constexpr auto kOlVBI = Capability(CAP_OLVBISUPPORT, kReads | kSet, Null::kReported);
constexpr auto kOlOCRParameterSearch = Capability(CAP_OLOCRPARAMETERSEARCH, kGet, Null::kReported);
constexpr auto kOlSuppressDeviceError = Capability(CAP_OLSUPPRESSDEVICEERROR, kReads | kSet, Null::kReported);
constexpr auto kAutoScan = Capability(CAP_AUTOSCAN, kAll, Null::kReported).KeepsError();
constexpr auto kOlAutoColorDetection = Capability(CAP_OLAUTOCOLORDETECTION, kGet | kSet, Null::kReported);
constexpr auto kOlADFPlasticCardSupport = Capability(CAP_OLADFPLASTICCARDSUPPORT, kGet);
constexpr auto kOlEdgeFill = Capability(CAP_OLEDGEFILL, kAll);
constexpr auto kOlPunchHoleRemoval = Capability(CAP_OLPUNCHHOLEREMOVAL, kReads | kSet, Null::kReported);
constexpr auto kAutomaticRotate = Capability(ICAP_AUTOMATICROTATE, kAll, Null::kRefused).KeepsError();
constexpr auto kOlBSC = Capability(CAP_OLBSC, kReads, Null::kReported).KeepsError();
constexpr auto kOlDualImage = Capability(CAP_OLDUALIMAGE, kSet);
constexpr auto kFeederLever = Capability(CAP_OLFEEDERLEVER, kGet);
constexpr auto kOlCaptureScanner = Capability(CAP_OLCAPTURESCANNER, kGet | kSet, Null::kRefused);

// Ranges and real numbers.
constexpr auto kBrightness = Capability(ICAP_BRIGHTNESS, kGet | kSet | kReset);
constexpr auto kContrast = Capability(ICAP_CONTRAST, kGet | kSet | kReset);
constexpr auto kGamma = Capability(ICAP_GAMMA, kGet | kSet).Expects(TWON_RANGE);
constexpr auto kThreshold = Capability(ICAP_THRESHOLD, kGet | kSet);
constexpr auto kXResolution = Capability(ICAP_XRESOLUTION, kGet | kSet);
constexpr auto kYResolution = Capability(ICAP_YRESOLUTION, kGet | kSet);
constexpr auto kXNativeResolution = Capability(ICAP_XNATIVERESOLUTION, kGet);
constexpr auto kYNativeResolution = Capability(ICAP_YNATIVERESOLUTION, kGet);
constexpr auto kXScaling = Capability(ICAP_XSCALING, kGet | kSet);
constexpr auto kYScaling = Capability(ICAP_YSCALING, kGet | kSet);
constexpr auto kMaxResForDescreening = Capability(CAP_OLMAXRESFORDESCREENING, kGet);
constexpr auto kMaxResForDigitalICE = Capability(CAP_OLMAXRESFORDIGITALICE, kGet);
constexpr auto kFocus = Capability(CAP_OLFOCUS, kGet | kSet | kReset);
constexpr auto kScreenGamma = Capability(CAP_OLSCREENGAMMA, kGet | kSet | kReset);
constexpr auto kADFSupportedMinHeight = Capability(CAP_OLADFSUPPORTEDMINHEIGHT, kGet);
constexpr auto kADFSupportedMinWidth = Capability(CAP_OLADFSUPPORTEDMINWIDTH, kGet);
constexpr auto kADFMaxHeight = Capability(CAP_OLADFMAXHEIGHT, kGet, Null::kReported);
constexpr auto kOlPossibleMaxFrame = Capability(CAP_OLPOSSIBLEMAXFRAME, kGet, Null::kRefused);
constexpr auto kOlOverScanMargin = Capability(CAP_OLOVERSCANMARGIN, kGet | kSet, Null::kReported);
constexpr auto kJpegQuality = Capability(ICAP_JPEGQUALITY, kGet | kSet, Null::kReported).Item(TWTY_INT16);

// Lists of codes.
constexpr auto kXferMech = Capability(ICAP_XFERMECH, kGet | kSet).Values(UpTo<TWSX_MEMORY>).SetByValue();
constexpr auto kFilter =
    Capability(ICAP_FILTER, kGet | kSet).Expects(TWON_ARRAY).Values(UpTo<TWFT_MAGENTA>).SetByValue();
constexpr auto kLightSource = Capability(ICAP_LIGHTSOURCE, kGet | kSet).Values(UpTo<TWLS_IR>).SetByValue();
constexpr auto kOrientation =
    Capability(ICAP_ORIENTATION, kGet | kSet).Values(UpTo<TWOR_ROT270>, OrientationToSource).SetByValue();
constexpr auto kExposuremode = Capability(CAP_OLEXPOSUREMODE, kGet | kSet).Values(UpTo<2>).SetByValue();
constexpr auto kLUT1 = Capability(CAP_OLLUT1, kGet | kSet).Values(UpTo<1>).SetByValue();
constexpr auto kLUT2 = Capability(CAP_OLLUT2, kGet | kSet).Values(UpTo<2>).SetByValue();
constexpr auto kColorCorrection = Capability(CAP_OLCOLORCORRECTION, kGet | kSet).Values(UpTo<2>).SetByValue();
constexpr auto kDescreeningLevel =
    Capability(CAP_OLDESCREENINGLEVEL, kGet | kSet | kReset).Values(CountFromOne<4>, CountFromZero<4>).SetByValue();
constexpr auto kUnsharpMaskLevel =
    Capability(CAP_OLUNSHARPMASKLEVEL, kGet | kSet | kReset).Values(CountFromOne<3>, CountFromZero<4>).SetByValue();
constexpr auto kDustRemoveLevel = Capability(CAP_OLDUSTREMOVALLEVEL, kGet | kSet | kReset).Values(UpTo<2>).SetByValue();
constexpr auto kGrainReductionLevel = Capability(CAP_OLGRAINREDUCTIONLEVEL, kGet | kSet | kReset)
                                          .Values(GrainLevelFromSource, CountFromZero<3>)
                                          .SetByValue();
constexpr auto kDigitalICELevel = Capability(CAP_OLDIGITALICELEVEL, kAll).Values(UpTo<1>).SetByValue();
constexpr auto kBLCLevel = Capability(CAP_OLBLC, kAll).Values(UpTo<3>).Others(Stranger::kLeftAlone);
constexpr auto kCEType = Capability(CAP_OLCE, kAll).Values(UpTo<3>).Others(Stranger::kLeftAlone);
constexpr auto kAAS = Capability(CAP_OLAAS, kAll).Values(UpTo<4>).Others(Stranger::kLeftAlone).Narrow();
constexpr auto kOlTELevel =
    Capability(CAP_OLTELEVEL, kAll).Values(UpTo<1>).Others(Stranger::kLeftAlone).WithoutAnswer(kIFNoError);
constexpr auto kDropoutColor = Capability(CAP_OLDROPOUTCOLOR, kAll).Values(ColorCode).Others(Stranger::kLeftAlone);
constexpr auto kColorEnhancement2 =
    Capability(CAP_OLCOLORENHANCEMENT2, kAll).Values(ColorCode).Others(Stranger::kLeftAlone);
constexpr auto kFeederAlignment = Capability(CAP_OLFEEDERALIGNMENT, kAll & ~kCurrent, Null::kReported).Values(UpTo<3>);
constexpr auto kOlFlatbedAlignment =
    Capability(CAP_OLFLATBEDALIGNMENT, kDefault | kSet, Null::kReported).Values(UpTo<1>);
constexpr auto kOlDoubleFeedDetection =
    Capability(CAP_OLDOUBLEFEEDDETECTION, kReads | kSet, Null::kReported).Values(UpTo<2>).Others(Stranger::kLeftAlone);
constexpr auto kOlBlankPageSkip =
    Capability(CAP_OLBLANKPAGESKIP, kAll, Null::kReported).Values(UpTo<4>).Others(Stranger::kLeftAlone);
constexpr auto kCarrierSheet =
    Capability(CAP_OLCARRIERSHEET, kGet | kSet).Values(CarrierSheetFromSource, CarrierSheetToSource);
constexpr auto kOlPlasticCardOrientation =
    Capability(CAP_OLPLASTICCARDORIENTATION, kReads, Null::kReported).Values(UpTo<2>).Others(Stranger::kLeftAlone);
constexpr auto kOlLampSelection = Capability(CAP_OLLAMPSELECTION, kGet | kSet).Values(UpTo<2>).Narrow();
constexpr auto kOlCompressxfer = Capability(CAP_OLCOMPRESSXFER, kAll, Null::kReported);
constexpr auto kFilmSize = Capability(CAP_OLFILMSIZE, kAll).AnyItemType();
constexpr auto kUIMode = Capability(CAP_OLUIMODE, kGet).Values(UpTo<5>);

// Lists that pass as they are.
constexpr auto kHalftone = Capability(ICAP_HALFTONES, kGet | kSet).Item(TWTY_STR32);
constexpr auto kExtendedCaps =
    Capability(CAP_EXTENDEDCAPS, kReads | kSet, Null::kReported).Expects(TWON_ARRAY).KeepsError();
constexpr auto kOlHWDeskew = Capability(CAP_OLHWDESKEW, kGet, Null::kReported).Expects(TWON_ARRAY);
constexpr auto kVartoRefResolution = Capability(CAP_OLVARTOREFRESOLUTION, kGet).Expects(TWON_ARRAY).Item(TWTY_FIX32);
constexpr auto kVartoFilmResolution = Capability(CAP_OLVARTOFILMRESOLUTION, kGet).Expects(TWON_ARRAY).Item(TWTY_FIX32);

// Whole numbers.
constexpr auto kPixelFlavor = Capability(ICAP_PIXELFLAVOR, kGet | kSet).Expects(TWON_ENUMERATION).Values(Same, UpTo<1>);
constexpr auto kXferCount = Capability(CAP_XFERCOUNT, kGet | kSet | kReset).Item(TWTY_INT16);
constexpr auto kTableArrangement = Capability(CAP_OLTABLEARRANGEMENT, kGet | kSet | kReset).Values(NonZero, UpTo<1>);
constexpr auto kProgress = Capability(CAP_OLPROGRESS, kGet | kSet | kReset);
constexpr auto kTPUType = Capability(CAP_OLTPUTYPE, kGet).Values(UpTo<kTpuLid>);
constexpr auto kFeederOrder = Capability(CAP_FEEDERORDER, kGet).Values(UpTo<1>).Others(Stranger::kReported);
constexpr auto kCommandLevel = Capability(CAP_OLCOMMANDLEVEL, kGet).Values(UpTo<1>).Others(Stranger::kReported);
constexpr auto kDuplex = Capability(CAP_DUPLEX, kGet).Values(UpTo<TWDX_2PASSDUPLEX>).Others(Stranger::kReported);
constexpr auto kModelID = Capability(CAP_OLMODELID, kGet);
constexpr auto kOLFeederType = Capability(CAP_OLFEEDERTYPE, kDefault).ReadsWith(MSG_GETCURRENT);
constexpr auto kUIModeResReference = Capability(CAP_OLUIMODERESREF, kGet);
constexpr auto kHolderType = Capability(CAP_OLHOLDERTYPE, kGet | kCurrent, Null::kRefused).AnyItemType();
constexpr auto kLidFilmType =
    Capability(CAP_OLLIDFILMTYPE, kGet | kSet, Null::kReportedLast).Values(UpTo<1>).AnyItemType();
constexpr auto kExposureLevel = Capability(CAP_OLEXPOSURELEVEL, kAll, Null::kReported);
constexpr auto kLightPath = Capability(ICAP_LIGHTPATH, kCurrent | kSet, Null::kReportedLast).AnyItemType().Narrow();
constexpr auto kKemri = Capability(CAP_OLKEMRI, kDefault | kSet | kReset).Values(UpTo<1>);
constexpr auto kUnits = Capability(ICAP_UNITS, kCurrent | kSet).AnyItemType();
constexpr auto kOverScan = Capability(ICAP_OVERSCAN, kCurrent | kSet, Null::kReported).AnyItemType();
constexpr auto kCompression = Capability(ICAP_COMPRESSION, kCurrent | kSet, Null::kReported).AnyItemType();
constexpr auto kAutoSize = Capability(ICAP_AUTOSIZE, kSet, Null::kReportedLast).KeepsError();
constexpr auto kImageMerge = Capability(ICAP_IMAGEMERGE, kSet, Null::kReportedLast).KeepsError();
constexpr auto kOlDDEParaID = Capability(CAP_OLDDEPARAID, kReads, Null::kReported).ReadsWith(MSG_GET).KeepsError();
constexpr auto kOlQuietMode = Capability(CAP_OLQUIETMODE, kAll, Null::kReported)
                                  .Reads(MSG_GETCURRENT, MSG_GETCURRENT, MSG_GETDEFAULT)
                                  .Values(UpTo<2>);

// Texts.
constexpr auto kProductName = Capability(CAP_OLPRODUCTNAME, kGet).Item(TWTY_STR32);
constexpr auto kModelName = Capability(CAP_OLMODELNAME, kGet).Item(TWTY_STR32);
constexpr auto kIndicatorString = Capability(CAP_OLINDICATORSTRING, kAll).Item(TWTY_STR32).KeepsError();
constexpr auto kCMMSource = Capability(CAP_OLCMMSOURCENAME, kGet | kSet | kReset).Item(TWTY_STR128);
constexpr auto kCMMTarget = Capability(CAP_OLCMMTARGETNAME, kGet | kSet | kReset).Item(TWTY_STR128);

}  // namespace iif
