/*
 * Extends the maker's capability table with image corrections, film holders and loaders, feeder
 * details and options for the host application. The base Init must succeed first, because one of
 * its entries is changed here and the steps use its hardware data and proxy. Some entries are
 * fixed from the hardware data at Init, while others ask the driver again whenever a message
 * arrives. Handlers that have side effects, such as resetting the halftone or selecting a film
 * area, apply them after DoCapOperation has accepted the message. The feeder alignment and slide
 * rules reach the engine through the overridden MakeScanningPhysicalFramePara.
 */
#include "scan/twain/capabilities/ol_twain_cap22.h"

#include "scan/twain/triplets/triplet.h"

namespace {

constexpr Messages kAllButGetCurrent = kReadsAndWrites & ~MessageBit(MSG_GETCURRENT);
constexpr TW_UINT16 kExposureLevels = 7;

// A list that the driver keeps, with `current` chosen when it is among the values.
CEnumUint16 ListFromDriver(Handle list, std::uint16_t count, TW_UINT16 current) {
  const auto bytes = platform::HandleBytes(list);
  // The driver's count is capped by what the handle holds: a count of 10 with a 12-byte handle
  // gives 6 values.
  std::vector<TW_UINT16> values(std::min<std::size_t>(count, bytes.size() / sizeof(TW_UINT16)));
  std::ranges::copy(bytes.first(values.size() * sizeof(TW_UINT16)), reinterpret_cast<std::uint8_t*>(values.data()));
  // When `current` is not in the list, the index equals the number of values, one past the last.
  const std::size_t index = std::ranges::find(values, current) - values.begin();
  return CEnumUint16(std::move(values), index);
}

}  // namespace

bool COlTwainCap22::Init(const HardwareInfo& hardware, CTriplet& proxy) {
  if (!COlTwainCap::Init(hardware, proxy)) return false;
  InitCorrections();
  InitFilm();
  InitFilmLoader();
  InitFeederOptions();
  InitApplicationOptions();
  return true;
}

void COlTwainCap22::InitCorrections() {
  // COlTwainCap has already added this entry, so its row is changed instead of added again. The
  // handler is needed now that CAP_OLDIGITALICE exists to conflict with it.
  RowOf(CAP_OLDUSTREMOVAL).Needs(hardware_.bDustRemoval).HandledBy(&COlTwainCap22::DoICapOlDustRemoval);
  Add(CAP_OLDIGITALICE, COneValueBool(false))
      .Needs(hardware_.bInfraredCleaning)
      .HandledBy(&COlTwainCap22::DoICapOlDigitalICE);
  Add(CAP_OLDIGITALICELEVEL, Levels(2)).HandledBy(&COlTwainCap22::DoICapOlDigitalICELevel);
  // This starts with the reflective limit; DoICapLightPath replaces it when film is selected.
  Add(CAP_OLMAXRESFORDIGITALICE, Fixed(hardware_.dwMaxInfraredResolutionReflective)).Accepts(kReadOnly);
  Add(CAP_OLGRAINREDUCTION, COneValueBool(false)).HandledBy(&COlTwainCap22::DoICapOlGrainReduction);
  Add(CAP_OLGRAINREDUCTIONLEVEL, Levels(3, 1));
  Add(CAP_OLKEMRI, Levels(2)).Accepts(kAllButGetCurrent).HandledBy(&COlTwainCap22::DoICapOlKemri);
  Add(CAP_OLAAS, Levels(5)).Accepts(kReadsAndWrites).HandledBy(&COlTwainCap22::DoICapOlAAS);
  Add(CAP_OLBLC, Levels(4)).Accepts(kReadsAndWrites);
  Add(CAP_OLCE, Levels(4, 3)).Accepts(kReadsAndWrites);
  Add(CAP_OLVBISUPPORT, COneValueBool(false)).Needs(hardware_.bMultiPassCorrection, TWCC_CAPBADOPERATION);
  // The second argument is an index, hence the minus one: a hardware level of 4 selects index 3.
  // The clamp keeps odd levels inside the list, so 0 selects level 1 and 9 selects level 7.
  Add(CAP_OLEXPOSURELEVEL,
      CEnumUint16({1, 2, 3, 4, 5, 6, 7}, std::clamp<int>(hardware_.wExposureLevel, 1, kExposureLevels) - 1))
      .HandledBy(&COlTwainCap22::DoICapExposureLevel);
}

void COlTwainCap22::InitFilm() {
  std::uint16_t holder = 0, holderCount = 0, sizeCount = 0;
  // A failed query may have written to `holder`, so it is put back to 0.
  if (!proxy_->GetHolderType(&holder)) holder = 0;
  const Handle holders = proxy_->GetHolderTypeEnum(&holderCount);
  Add(CAP_OLHOLDERTYPE, ListFromDriver(holders, holderCount, holder))
      .Accepts(kGetOnly | MessageBit(MSG_GETCURRENT))
      .HandledBy(&COlTwainCap22::DoICapHolderType);

  const Handle sizes = proxy_->GetFilmSizeEnum(&sizeCount);
  const CEnumUint16 filmSizes = ListFromDriver(sizes, sizeCount, hardware_.wFilmSize);
  // The list from the driver decides whether film sizes are offered, not a hardware flag.
  Add(CAP_OLFILMSIZE, filmSizes).Needs(filmSizes.Size() != 0, TWCC_BADVALUE);

  Add(CAP_OLNEGAMODESUPPORT, COneValueUint16(hardware_.bNegativeMode)).Accepts(kGetOnly);
  Add(CAP_OLLIDFILMTYPE, Levels(2)).Needs(hardware_.wTPUKind != 0).HandledBy(&COlTwainCap22::DoCapOlLidFilmType);
  // Both lists share one handler, which finds the right container by the capability's own number.
  for (const TW_UINT16 id : {CAP_OLVARTOREFRESOLUTION, CAP_OLVARTOFILMRESOLUTION}) {
    Add(id, CArrayFix32(proxy_->GetVartoResolutionList(id)))
        .Accepts(kGetOnly, TWCC_BADPROTOCOL)
        .HandledBy(&COlTwainCap22::DoICapOlVartoResolution);
  }
}

void COlTwainCap22::InitFilmLoader() {
  Add(CAP_OLAFLENABLED, COneValueBool(HasFilmLoader())).Accepts(kReadOnly);
  Add(CAP_OLAFLFILMTYPE, Levels(2)).Needs(HasFilmLoader());
  Add(CAP_OLAFLLOADED, COneValueBool(false)).Accepts(kReadOnly).HandledBy(&COlTwainCap22::DoCapOlAFLLoaded);
  // One handler serves all six sizes and knows the widths by their numbers. A width added here
  // must be added in DoCapOlAFLPhysicalValue too, or it would be treated as a height.
  const std::pair<TW_UINT16, std::uint32_t> sizes[] = {
      {CAP_OLAFLPREVIEWPHYSICALHEIGHT, hardware_.dwTPU2Height}, {CAP_OLAFLPREVIEWPHYSICALWIDTH, hardware_.dwTPU2Width},
      {CAP_OLAFLSCANPHYSICALHEIGHT, hardware_.dwTPU2Height2},   {CAP_OLAFLSCANPHYSICALWIDTH, hardware_.dwTPU2Width2},
      {CAP_OLAFLMOUNTPHYSICALHEIGHT, hardware_.dwTPUHeight},    {CAP_OLAFLMOUNTPHYSICALWIDTH, hardware_.dwTPUWidth}};
  for (const auto& [id, pixels] : sizes)
    Add(id, Fixed(Inches(pixels))).Accepts(kReadOnly).HandledBy(&COlTwainCap22::DoCapOlAFLPhysicalValue);
}

void COlTwainCap22::InitFeederOptions() {
  // Any type but the photo feeder starts as a document feeder, even type 0, for which the handler
  // refuses every message.
  Add(CAP_OLFEEDERTYPE, Levels(2, hardware_.wFeederType == kFeederTypePhoto ? kPhotoFeeder : kDocumentFeeder))
      .Accepts(kReadOnly)
      .HandledBy(&COlTwainCap22::DoCapOlFeederType);
  Add(CAP_OLFEEDERTHUMBNAILENABLED, COneValueBool(hardware_.bFeederThumbnail)).Accepts(kReads);
  Add(CAP_OLFEEDERALIGNMENT, Levels(4, hardware_.wFeederAlignment))
      .Accepts(kAllButGetCurrent)
      .HandledBy(&COlTwainCap22::DoCapOlFeederAlignment);
  // The two minimum sizes are stored as the hardware gives them; their handler converts them to
  // the host's units at each read.
  Add(CAP_OLADFSUPPORTEDMINHEIGHT, Fixed(hardware_.dwFeederMinHeight))
      .Accepts(kReads)
      .HandledBy(&COlTwainCap22::DoICapOlADFSupportedMinSize);
  Add(CAP_OLADFSUPPORTEDMINWIDTH, Fixed(hardware_.dwFeederMinWidth))
      .Accepts(kReads)
      .HandledBy(&COlTwainCap22::DoICapOlADFSupportedMinSize);
  Add(CAP_OLPOSSIBLEMAXFRAME, COneValueFrame()).Accepts(kGetOnly).HandledBy(&COlTwainCap22::DoICapOlPossibleMaxFrame);
  Add(CAP_OLOCRPARAMETERSEARCH, COneValueBool(false))
      .Accepts(kGetOnly)
      .HandledBy(&COlTwainCap22::DoCapOlOCRParameterSearch);
}

void COlTwainCap22::InitApplicationOptions() {
  Add(CAP_OLCAPTURESCANNER, COneValueBool(false)).HandledBy(&COlTwainCap22::DoCapOlCaptureScanner);
  Add(CAP_OLINDICATORSTRING, COneValueStr32()).HandledBy(&COlTwainCap22::DoCapOlIndicatorString);
  Add(CAP_OLSUPPRESSDEVICEERROR, COneValueBool(false));
  Add(CAP_OLQUIETMODE, Levels(3, 2)).Needs(hardware_.bQuietMode).Accepts(kReadsAndWrites);
  Add(CAP_OLFLATBEDALIGNMENT, Levels(2, hardware_.wFlatbedAlignment)).Accepts(kAllButGetCurrent);
  Add(CAP_OLDRAFTMODESUPPORT, COneValueBool(hardware_.wDraftMode != 0)).Accepts(kGetOnly);
  Add(CAP_OLPREVIEWROTATIONCCW, COneValueBool(hardware_.bPreviewRotation)).Accepts(kGetOnly);
  Add(CAP_OLPDFENCRYPTION, COneValueBool(hardware_.bPdfEncryption)).Accepts(kReads);
  Add(CAP_OLDDEPARAID, COneValueUint32(hardware_.dwDDEParaID)).Accepts(kReadOnly);
  // The handler answers each accepted message as if it were MSG_GET.
  Add(CAP_OLUIMODERESREF, COneValueUint16(hardware_.wExtCapFlags))
      .Accepts(kReadOnly)
      .HandledBy(&COlTwainCap22::DoCapUIModeResRef);
}

// Corrections

Condition COlTwainCap22::DoICapLightPath(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // The base class goes first so that IsTransmissive already sees a new light path when the limit
  // is chosen. The limit is set again after any message that succeeds, not just after a change.
  if (const Condition failed = CTwainCap::DoICapLightPath(msg, cap)) return failed;
  const std::uint32_t limit =
      IsTransmissive() ? hardware_.dwMaxInfraredResolutionFilm : hardware_.dwMaxInfraredResolutionReflective;
  GetContainer<COneValueFix32>(CAP_OLMAXRESFORDIGITALICE).Init(twain::ToFix32(limit));
  return TWCC_SUCCESS;
}

Condition COlTwainCap22::DoICapOlDustRemoval(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // This and DoICapOlDigitalICE guard the same pair from both sides: whichever is on blocks
  // turning on the other with TWCC_BADVALUE, until the host turns it off.
  return TurnsOn(msg, cap) && Flag(CAP_OLDIGITALICE) ? TWCC_BADVALUE : DoCapOperation(msg, cap);
}

Condition COlTwainCap22::DoICapOlDigitalICE(TW_UINT16 msg, TW_CAPABILITY& cap) {
  return TurnsOn(msg, cap) && Flag(CAP_OLDUSTREMOVAL) ? TWCC_BADVALUE : DoCapOperation(msg, cap);
}

Condition COlTwainCap22::DoICapOlDigitalICELevel(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // Film and reflective scans have separate flags, so the level can be open to the host on one
  // light path and refused on the other. Reads and MSG_SET are refused; other messages still go
  // through.
  const bool selectable = IsTransmissive() ? hardware_.bInfraredLevelFilm : hardware_.bInfraredLevelReflective;
  if (!selectable && (MessageBit(msg) & (kReads | MessageBit(MSG_SET)))) return TWCC_BADCAP;
  return DoCapOperation(msg, cap);
}

Condition COlTwainCap22::DoICapOlGrainReduction(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // Grain reduction shares the square pixel rule and the error code with descreening, but has no
  // resolution limit here.
  return TurnsOn(msg, cap) && !HasSquarePixels() ? TWCC_OLDESCREENINGRESOLUTION : DoCapOperation(msg, cap);
}

Condition COlTwainCap22::ResetHalftoneIfAt(TW_UINT32 index) {
  auto& halftones = GetContainer<CEnumStr32>(ICAP_HALFTONES);
  // Another halftone chosen by the host is left alone.
  return halftones.GetCurrentIndex() == index ? halftones.CapReset() : TWCC_SUCCESS;
}

Condition COlTwainCap22::DoICapOlKemri(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap)) return failed;
  // The setting is stored before the halftone is touched, so a refused message cannot cost the
  // host its halftone. Only a MSG_SET that leaves CAP_OLKEMRI on does so.
  return msg == MSG_SET && Flag(CAP_OLKEMRI) ? ResetHalftoneIfAt(kTextEnhancementHalftone) : TWCC_SUCCESS;
}

// The list has five modes, of which a host may choose the first two.
Condition COlTwainCap22::DoICapOlAAS(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (msg != MSG_SET) return DoCapOperation(msg, cap);
  TW_UINT16 mode = 0;
  // GetValue returns a condition, so non-zero means failure, and it has to run first because it
  // fills `mode`. The item type must be exactly TWTY_UINT16, where HostContainer::Is would let
  // TWTY_INT16 stand for it.
  if (CEnumUint16::GetValue(cap, mode) || HostContainer(cap).At<TW_UINT16>(0) != TWTY_UINT16 || mode > 1)
    return TWCC_BADVALUE;
  if (const Condition failed = DoCapOperation(msg, cap)) return failed;
  return mode == 1 ? ResetHalftoneIfAt(kSegmentationHalftone) : TWCC_SUCCESS;
}

Condition COlTwainCap22::DoICapExposureLevel(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap); failed || !IsWrite(msg)) return failed;
  // The level is read back from the table instead of the host's container, so a write that carries
  // no value, such as a reset, sends the level it led to.
  return proxy_->SetExposureLevel(Number(CAP_OLEXPOSURELEVEL)) ? TWCC_SUCCESS : TWCC_BADVALUE;
}

// Film

Condition COlTwainCap22::DoICapHolderType(TW_UINT16 msg, TW_CAPABILITY& cap) {
  auto& holders = GetContainer<CEnumUint16>(CAP_OLHOLDERTYPE);
  if (holders.Size() == 0) return TWCC_BADVALUE;
  // The driver is asked at each message, as the holder can be changed between two of them. Default
  // and current both follow it, so the two reads agree; if the query fails, the last known holder
  // stays.
  if (std::uint16_t holder = 0; proxy_->GetHolderType(&holder)) {
    holders.SetDefaultValue(holder);
    holders.SetCurrentValue(holder);
  }
  return DoCapOperation(msg, cap);
}

Condition COlTwainCap22::DoICapOlVartoResolution(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // The driver gave no resolutions at Init, so there is nothing to answer with.
  return GetContainer<CArrayFix32>(cap.Cap).Size() == 0 ? TWCC_BADVALUE : DoCapOperation(msg, cap);
}

Condition COlTwainCap22::DoCapOlLidFilmType(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // Reads, and writes without film, end here too; `failed` is then TWCC_SUCCESS.
  if (const Condition failed = DoCapOperation(msg, cap); failed || !IsWrite(msg) || !IsTransmissive()) return failed;
  // The area is selected before the maximum image size is set, and a value other than 1 goes back
  // to the normal film area.
  SelectArea(Number(CAP_OLLIDFILMTYPE) == 1 ? OptionType::kFilmLidArea : FilmAreaOption());
  SetMaxImageSize();
  return TWCC_SUCCESS;
}

Condition COlTwainCap22::DoCapOlAFLLoaded(TW_UINT16, TW_CAPABILITY& cap) {
  if (!HasFilmLoader()) return TWCC_BADCAP;
  ScErrCode status = kScReady;
  // The loader has to be selected before its status is asked for. The stored false is never the
  // answer: it comes from the scanner each time.
  if (!proxy_->SelectOption(OptionType::kFilmLoader) || !proxy_->GetScannerStatus(OptionType::kFilmLoader, &status))
    return TWCC_BUMMER;
  return AnswerFlag(cap, status == kScReady);
}

Condition COlTwainCap22::DoCapOlAFLPhysicalValue(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (!HasFilmLoader()) return TWCC_BADCAP;
  if (!(MessageBit(msg) & kReads)) return TWCC_CAPBADOPERATION;
  // The capability's number alone tells width from height; whatever is not listed here is taken
  // along the Y axis.
  const bool isWidth = cap.Cap == CAP_OLAFLPREVIEWPHYSICALWIDTH || cap.Cap == CAP_OLAFLSCANPHYSICALWIDTH ||
                       cap.Cap == CAP_OLAFLMOUNTPHYSICALWIDTH;
  return DoICapPhysicalSize(msg, cap, isWidth ? Axis::kX : Axis::kY);
}

// Feeder

Condition COlTwainCap22::DoCapOlFeederType(TW_UINT16 msg, TW_CAPABILITY& cap) {
  return hardware_.wFeederType == 0 ? TWCC_BADCAP : DoCapOperation(msg, cap);
}

Condition COlTwainCap22::DoCapOlFeederAlignment(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap)) return failed;
  // From now on FeederAlignment follows CAP_OLFEEDERALIGNMENT instead of the standard
  // CAP_FEEDERALIGNMENT.
  standardAlignment_ = false;
  return TWCC_SUCCESS;
}

double COlTwainCap22::ToExactUnits(double inches, Axis axis) const {
  switch (Number(ICAP_UNITS)) {
    case TWUN_CENTIMETERS: return inches * 2.54;
    // At 300 pixels per inch and a scaling of 0.5, 2 inches give 300 pixels. Fractions are kept,
    // and units not named here leave the value in inches.
    case TWUN_PIXELS: return inches * Resolution(axis) * Scaling(axis);
    default: return inches;
  }
}

Condition COlTwainCap22::DoICapOlADFSupportedMinSize(TW_UINT16, TW_CAPABILITY& cap) {
  const Axis axis = cap.Cap == CAP_OLADFSUPPORTEDMINWIDTH ? Axis::kX : Axis::kY;
  // The stored size counts tenths of a millimetre, 254 to the inch: 1480 is about 5.83 inches, or
  // 14.8 in centimetres.
  return AnswerReal(cap, ToExactUnits(DefaultReal(cap.Cap) / 254.0, axis));
}

Condition COlTwainCap22::DoICapOlPossibleMaxFrame(TW_UINT16, TW_CAPABILITY& cap) {
  const OptionType option = Flag(CAP_DUPLEXENABLED) ? OptionType::kFeederDuplex : OptionType::kFeeder;
  PhysicalFrame frame;
  // With the feeder off, the driver is not asked at all.
  if (!Flag(CAP_FEEDERENABLED) || !proxy_->GetPossibleMaxFrame(option, &frame)) return TWCC_CAPUNSUPPORTED;
  if (frame.width != 0 && frame.height != 0) {
    frame.width = ToExactUnits(frame.width, Axis::kX);
    frame.height = ToExactUnits(frame.height, Axis::kY);
  }
  // Left and top stay zero, so right and bottom carry the width and the height.
  return AnswerOneValue(cap, TWTY_FRAME, TW_FRAME{{}, {}, twain::ToFix32(frame.width), twain::ToFix32(frame.height)});
}

Condition COlTwainCap22::DoCapOlOCRParameterSearch(TW_UINT16, TW_CAPABILITY& cap) {
  return AnswerFlag(cap, proxy_->GetOCRPaperCheck());
}

ScanAlignment COlTwainCap22::FeederAlignment() const {
  // Alignment matters only for a document feeder in use. Past this test, standardAlignment_
  // decides whether the standard capability or the maker's own is followed.
  if (!Flag(CAP_FEEDERENABLED) || Number(CAP_OLFEEDERTYPE) != kDocumentFeeder) return ScanAlignment::kNone;
  if (standardAlignment_) {
    switch (Number(CAP_FEEDERALIGNMENT)) {
      case TWFA_CENTER: return ScanAlignment::kCenter;
      case TWFA_RIGHT: return ScanAlignment::kRight;
      default: return ScanAlignment::kNone;
    }
  }
  const ScanAlignment chosen{Number(CAP_OLFEEDERALIGNMENT)};
  return hardware_.wFeederAlignment == 0 || chosen == ScanAlignment::kRight ? ScanAlignment::kNone : chosen;
}

Condition COlTwainCap22::MakeScanningPhysicalFramePara(FrameRequest& request) const {
  // The base class overwrites the whole request, so the changes below would be lost if they came
  // before it.
  if (const Condition failed = COlTwainCap::MakeScanningPhysicalFramePara(request)) return failed;
  // Mounted slides lie on the film unit even when a loader is fitted.
  if (request.option == OptionType::kFilmLoader && Number(CAP_OLAFLFILMTYPE) != 0) request.option = OptionType::kFilm;
  request.alignment = FeederAlignment();
  return TWCC_SUCCESS;
}

// The application's own options

Condition COlTwainCap22::DoCapUIModeResRef(TW_UINT16, TW_CAPABILITY& cap) { return DoCapOperation(MSG_GET, cap); }

Condition COlTwainCap22::DoCapOlIndicatorString(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (msg == MSG_SET) {
    String32 text{};
    if (const Condition failed = COneValueStr32::GetValue(cap, text)) return failed;
    // The text must end inside its 32-character item. One without a terminator is refused before
    // it is stored, so later readers can rely on finding the end.
    if (std::ranges::find(text, 0) == text.end()) return TWCC_BADVALUE;
  }
  return DoCapOperation(msg, cap);
}

Condition COlTwainCap22::DoCapOlCaptureScanner(TW_UINT16 msg, TW_CAPABILITY& cap) {
  const bool held = Flag(CAP_OLCAPTURESCANNER);
  if (IsWrite(msg)) {
    // A write other than MSG_SET carries no value, so `hold` stays false and a reset lets the
    // scanner go.
    TW_BOOL hold = false;
    if (msg == MSG_SET)
      if (const Condition failed = COneValueBool::GetValue(cap, hold)) return failed;
    // This has to come before the comparison with `held`: a 2 would differ from true and capture a
    // scanner that is already held.
    if (hold > 1) return TWCC_BADVALUE;
    // Asking again for the present state does not reach the scanner. When the request fails, the
    // flag is not stored and keeps matching what the scanner does.
    if (hold != held)
      if (const Condition failed = RequestsToCaptureScanner(hold, nullptr)) return failed;
  } else if (!held && (msg == MSG_GET || msg == MSG_GETCURRENT)) {
    // It also reads true while another host holds the scanner.
    ScErrCode status = kScReady;
    // The scanner must be both online and busy; if it cannot be reached, the answer is false and
    // not an error.
    return AnswerFlag(cap, proxy_->IsDeviceOnline(OptionType::kFlatbed, &status) && status == kScBusy);
  }
  return DoCapOperation(msg, cap);
}
