/*
 * Adds the requests for sharpening data, unit and film holder detection, margins and image
 * extraction to the image triplets. ImageEntry tries its own data types first and leaves the rest
 * to CImgTriplet. Most handlers translate the host's record into an engine call and copy the
 * answer back, or hand the record itself to the engine. Failures become condition codes, either
 * through EngineResult or as a plain TWCC_BUMMER. The unit and extraction answers are worked out
 * here from capabilities and arithmetic.
 */
#include "scan/twain/triplets/img_triplet22.h"

#include "scan/core/api/units.h"
#include "scan/imageproc/api/libraries/varto2.h"
#include "scan/twain/triplets/errors.h"

namespace {

PM_USMInfo USMRequest(const TWOL_USMINFO& info) {
  return {.resolution = info.Resolution, .usmLevel = info.Level, .filmType = info.FilmType};
}

// ReviseBase is one flat array for three engine fields: first the wNoise values, then wBaseNoise,
// then the single wBlur. It must have room for both arrays and one more entry, since the copies do
// not check its length.
void CopyUSMAnswer(const PM_USMInfo& answer, TWOL_USMINFO& info) {
  info.Param = {static_cast<TW_UINT16>(answer.usm.dwAmount), static_cast<TW_UINT16>(answer.usm.dwValueA),
                static_cast<TW_UINT16>(answer.usm.dwValueB)};
  TW_UINT16* next = std::ranges::copy(answer.revise.wNoise, info.ReviseBase).out;
  next = std::ranges::copy(answer.revise.wBaseNoise, next).out;
  *next = answer.revise.wBlur;
}

}  // namespace

TW_UINT16 CImgTriplet22::ImageEntry(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  switch (dat) {
    case DAT_OLSETTINGFRAME: return Conclude(ImageSettingFrameMsg(msg, static_cast<TWOL_SETTINGFRAME*>(data)));
    case DAT_OLUSMINFO: return Serve(MSG_GET, msg, data, &CImgTriplet22::GetUSMInfoParm);
    case DAT_OLUSMINFOEX: return Serve(MSG_GET, msg, data, &CImgTriplet22::GetUSMInfoParmEx);
    case DAT_OLVARTOPREVIEWINFO: return Serve(MSG_GET, msg, data, &CImgTriplet22::GetVartoPreviewInfo);
    case DAT_OLDETECTFILMHOLDER: return Serve(MSG_GET, msg, data, &CImgTriplet22::DetectFilmHolderInfo);
    case DAT_OLDETECTION: return Serve(MSG_GET, msg, data, &CImgTriplet22::DetectImageInfo);
    case DAT_OLCALCMARGIN: return Serve(MSG_GET, msg, data, &CImgTriplet22::CalcMarginInfo);
    case DAT_OLSETUPEXTRACT: return Serve(MSG_GET, msg, data, &CImgTriplet22::GetSetupExtractInfo);
    case DAT_OLEXTRACT: return Serve(MSG_GET, msg, data, &CImgTriplet22::ExtractImageInfo);
    case DAT_OLAUTOLOCATE: return Serve(MSG_GET, msg, data, &CImgTriplet22::GetAutoLocateInfo);
    case DAT_OLRGBCOMPOSITERATIO: return Serve(MSG_GET, msg, data, &CImgTriplet22::GetRGBCompositeParm);
    default: return CImgTriplet::ImageEntry(dat, msg, data);
  }
}

// Pass the engine call itself as the argument. GetLastError holds only the latest error of the
// thread, so another call in between could replace the reason for the failure.
Condition CImgTriplet22::EngineResult(bool succeeded) {
  return succeeded ? TWCC_SUCCESS : ConvertErrorCodeToConditionCode(GetLastError());
}

Condition CImgTriplet22::GetUSMInfoParm(TWOL_USMINFO& info) {
  PM_USMInfo request = USMRequest(info);
  if (!GetUSMInfo(&request)) return TWCC_BUMMER;
  CopyUSMAnswer(request, info);
  return TWCC_SUCCESS;
}

Condition CImgTriplet22::GetUSMInfoParmEx(TWOL_USMINFOEX& info) {
  PM_USMInfoEx request{.info = USMRequest(info.Info)};
  // A nonzero Condition means failure, so the engine is asked only once optionType is filled in.
  // Either failure is answered as TWCC_BUMMER and leaves the host's record untouched.
  if (GetOptionTypeFromCap(request.optionType) || !GetUSMInfoEx(&request, FromCap<BLCLevel>(CAP_OLBLC)))
    return TWCC_BUMMER;

  CopyUSMAnswer(request.info, info.Info);
  info.ClipCtl = request.clip.dwClipCtl;
  info.ClipRev = request.clip.dwClipRev;
  // The count comes from the size of the array in the record, not from what the host wrote there,
  // and it also bounds the loop below.
  info.NumPairs = std::size(info.Pairs);
  for (std::size_t i = 0; i < info.NumPairs; ++i) std::ranges::copy(request.clip.dwRevParms[i], info.Pairs[i]);
  return TWCC_SUCCESS;
}

Condition CImgTriplet22::GetRGBCompositeParm(TWOL_RGBCOMPOSITERATIO& ratio) {
  PM_RGBCompositeRatio answer;
  if (!GetRGBCompositeInfo(caps_.Flag(CAP_OLDRAFTSCAN) ? ScanSpeedType::kDraft : ScanSpeedType::kNormal, &answer))
    return TWCC_BUMMER;
  ratio = {answer.wRed, answer.wGreen, answer.wBlue};
  return TWCC_SUCCESS;
}

// Film-area detection

TW_UINT16 CImgTriplet22::GetConnectedUnitType() const {
  // A film unit takes precedence over a feeder. A film loader that is not enabled is reported as
  // the large unit, and a type not listed here falls through to the feeder test.
  switch (caps_.Number(CAP_OLTPUTYPE)) {
    case kTpuPlain: return kUnitPlainTpu;
    case kTpuFilmLoader: return caps_.Flag(CAP_OLAFLENABLED) ? kUnitFilmLoader : kUnitLargeTpu;
    case kTpuLid: return kUnitLargeTpu;
  }
  if (!(hardware_.wOptionFlags & kOptionFeeder)) return kUnitFlatbed;
  return caps_.Number(CAP_OLFEEDERTYPE) == kPhotoFeeder ? kUnitPhotoFeeder : kUnitDocumentFeeder;
}

Condition CImgTriplet22::GetVartoPreviewInfo(TWOL_VARTOPREVIEWINFO& info) {
  const TW_UINT16 connected = GetConnectedUnitType();
  // The holder is judged by its position in the list: the first entry is reported as 0 whatever
  // its value, the others by value.
  const auto& holders = caps_.GetContainer<CEnumUint16>(CAP_OLHOLDERTYPE);
  info = {.ModelID = caps_.Current<TW_UINT32>(CAP_OLMODELID),
          .ConnectedUnit = connected,
          .ScannedUnit = kUnitFlatbed,
          .DocumentSource = kSourceReflective,
          .HolderType = holders.GetCurrentIndex() == 0 ? TW_UINT16{0} : holders.GetCurrentValue(),
          .LightPath = caps_.Number(ICAP_LIGHTPATH),
          .AutoLayout = caps_.Flag(CAP_OLAUTOLAYOUT)};

  if (caps_.IsTransmissive()) {
    // A transmissive light path with a reflective film type is a contradiction. The host gets
    // Status -1, with the general fields already filled in.
    if (GetFilmTypeFromCap() == FilmType::kReflective) {
      info.Status = -1;
      return TWCC_BADVALUE;
    }
    info.ScannedUnit = connected;
    // Only color negatives have a source code of their own; positives and mono negatives share
    // kSourceFilm.
    info.DocumentSource = GetFilmTypeFromCap() == FilmType::kColorNegative ? kSourceColorNegative : kSourceFilm;
  } else if (connected == kUnitPhotoFeeder || (connected == kUnitDocumentFeeder && caps_.Flag(CAP_FEEDERENABLED))) {
    // A photo feeder is taken as the scanning unit whenever it is connected, a document feeder
    // only while feeding is enabled. Otherwise the flatbed entered above stands.
    info.ScannedUnit = connected;
  }
  return TWCC_SUCCESS;
}

Condition CImgTriplet22::DetectFilmHolderInfo(TWOL_DETECTFILMHOLDER& request) {
  // The first three kinds have no marks to look for.
  if (request.holderKind > 2) return EngineResult(DetectFilmHolder(&request));
  request.detected = 0;
  request.result = varto2::kNothingFound;
  return TWCC_SUCCESS;
}

Condition CImgTriplet22::DetectImageInfo(TWOL_DETECTIMAGEINFO& request) {
  return EngineResult(DetectImage(&request, GetRedCorrectionMatrix()));
}

Condition CImgTriplet22::CalcMarginInfo(TWOL_CALCMARGIN& request) {
  // The containers hold inches, whatever unit the host has chosen.
  const auto pixels = [&](TW_UINT16 size, Axis axis) {
    // Resolution and scale lose their fractions before the conversion and the pixel count loses
    // its own after it, so a partial pixel is never counted.
    return TruncateToUint32(InchesTodPixels(caps_.Real(size), TruncateToInt32(caps_.Resolution(axis)),
                                            TruncateToInt32(caps_.ScalingPercent(axis))));
  };
  return EngineResult(CalcMargin(&request, pixels(CAP_OLAFLSCANPHYSICALWIDTH, Axis::kX),
                                 pixels(CAP_OLAFLSCANPHYSICALHEIGHT, Axis::kY)));
}

Condition CImgTriplet22::GetSetupExtractInfo(TWOL_SETUPEXTRACTIMAGE& request) {
  const TWOL_LOCATIONDATA& area = request.Location;
  // The host may ask for longer rows but not for shorter ones than the pixels need. At 24 bits,
  // 1000 pixels need 3000 bytes: a request of 0 becomes 3000, while 3072 is kept. The 64-bit type
  // holds the product before it is checked.
  const std::int64_t rowBytes =
      std::max<std::int64_t>(request.BytesPerRow, std::int64_t{area.kind} * area.actualWidth / 8);
  request.Reserved = 0;
  // The row is checked before it is multiplied by the height, which keeps that product within 64
  // bits. On refusal, the host's BytesPerRow and BufferSize stay unchanged.
  if ((area.kind != 24 && area.kind != 32) || area.actualWidth < 0 || area.actualHeight < 0 || rowBytes > INT32_MAX ||
      rowBytes * area.actualHeight > INT32_MAX) {
    request.Status = -1;
    return TWCC_BADVALUE;
  }
  request.BytesPerRow = static_cast<TW_UINT32>(rowBytes);
  // Fits because of the check above; 3000 bytes by 2000 rows gives 6,000,000. A height of zero is
  // accepted and gives an empty buffer.
  request.BufferSize = static_cast<TW_UINT32>(rowBytes * area.actualHeight);
  request.Status = 0;
  return TWCC_SUCCESS;
}
