/*
 * Fills the capability table with the maker's entries, each with a starting container, and turns
 * the negotiated values into requests to the engine. A handler checks a message against other
 * capabilities or the hardware, then leaves storing and answering to DoCapOperation, mostly in
 * that order so that a refusal changes nothing. Settings that depend on each other are compared
 * through their current values in the table, so the order in which a host sets them matters.
 * FitScanArea gathers those values into a FrameRequest and keeps the frame that the engine
 * returns.
 */
#include "scan/twain/capabilities/ol_twain_cap.h"

#include <cmath>
#include <cstring>

#include "scan/core/api/units.h"
#include "scan/twain/triplets/triplet.h"

namespace {

constexpr TW_UINT16 kVersion = 0x0501;
constexpr std::uint32_t kHighestCommandType = 3;
constexpr std::uint16_t kFocusAutomatic = 1, kFocusStepped = 2;
constexpr TW_UINT16 kSecondUIMode = 2;

String32 NameItem(const HardwareInfo::PascalName& name) { return TerminatedString<String32>(HardwareInfo::Text(name)); }

// The length is bounded by the array, since a profile name that fills it would have no terminator
// to stop at.
String128 ProfileItem(const HardwareInfo::CName& name) {
  return TerminatedString<String128>({name.data(), strnlen(name.data(), name.size())});
}

std::vector<TW_UINT16> UIModeList(const HardwareInfo& hardware) {
  // The position in this array is the mode number, and the flags are not in numeric order:
  // bUIMode1 offers mode 2. Modes 0 and 4 are there on any scanner, so one with bUIMode1 alone
  // gets {0, 2, 4}.
  const bool offered[] = {true, hardware.bUIMode4, hardware.bUIMode1, hardware.bUIMode2, true, hardware.bUIMode3};
  std::vector<TW_UINT16> modes;
  for (TW_UINT16 mode = 0; mode < std::size(offered); ++mode)
    if (offered[mode]) modes.push_back(mode);
  return modes;
}

TW_UINT16 TPUType(const HardwareInfo& hardware) {
  // The tests run from general to specific: wTPUKind counts only once both option flags are set,
  // and the first one missing decides the type.
  if (!(hardware.wOptionFlags & kOptionFilmUnit)) return kTpuNone;
  if (!(hardware.wOptionFlags & kFilmUnitSecondArea)) return kTpuPlain;
  return hardware.wTPUKind & kTPUKindLid ? kTpuLid : kTpuFilmLoader;
}

// Empty when the suite has no profile for that.
std::string_view GetProfileName(TW_UINT16 pixelType, int gamma10) {
  // The gamma comes in tenths, so 18 is 1.8 and 22 is 2.2.
  if (gamma10 != 18 && gamma10 != 22) return {};
  if (pixelType == TWPT_RGB) return gamma10 == 18 ? "OW-RGB18" : "OW-sRGB";
  if (pixelType == TWPT_GRAY) return gamma10 == 18 ? "OW-GRAY18" : "OW-GRAY22";
  return {};
}

}  // namespace

bool COlTwainCap::Init(const HardwareInfo& hardware, CTriplet& proxy) {
  // The base class goes first because the Init steps below read hardware_ and add to its table. A
  // command type above 3 is refused before any of the maker's entries exist.
  if (!CTwainCap::Init(hardware, proxy) || hardware.dwCommandType > kHighestCommandType) return false;
  canCapture_ = hardware.wCaptureSupport != 0;
  InitIdentity();
  InitProcessing();
  InitColor();
  InitControls();
  return true;
}

void COlTwainCap::InitIdentity() {
  Add(CAP_OLVERSION, COneValueUint16(kVersion)).Accepts(kReadOnly);
  Add(CAP_OLPRODUCTNAME, COneValueStr32(NameItem(hardware_.szProductName))).Accepts(kReadOnly);
  Add(CAP_OLMODELNAME, COneValueStr32(NameItem(hardware_.szDeviceName))).Accepts(kReadOnly);
  Add(CAP_OLMODELID, COneValueUint32(hardware_.dwModelCode)).Accepts(kReadOnly);
  // Command types 0 and 1 are reported as level 0, types 2 and 3 as level 1.
  Add(CAP_OLCOMMANDLEVEL, COneValueUint16(hardware_.dwCommandType >= 2)).Accepts(kReadOnly);
  Add(CAP_OLTABLEARRANGEMENT, COneValueUint16(hardware_.wTableArrangement != 0)).Accepts(kReadOnly);
  Add(CAP_OLTPUENABLED, COneValueBool(HasFilmUnit())).Accepts(kReadOnly);
  Add(CAP_OLTPUTYPE, COneValueUint16(TPUType(hardware_))).Accepts(kReadOnly);
}

void COlTwainCap::InitProcessing() {
  Add(CAP_OLDESCREENING, COneValueBool(false)).HandledBy(&COlTwainCap::DoICapOlDescreening);
  Add(CAP_OLDESCREENINGLEVEL, Levels(4));
  Add(CAP_OLMAXRESFORDESCREENING, Fixed(hardware_.dwMaxMoireResolution)).Accepts(kReadOnly);
  Add(CAP_OLUNSHARPMASK, COneValueBool(false));
  Add(CAP_OLUNSHARPMASKLEVEL, Levels(3, 1));
  Add(CAP_OLDUSTREMOVAL, COneValueBool(false)).Needs(hardware_.bDustRemoval, TWCC_BADVALUE);
  Add(CAP_OLDUSTREMOVALLEVEL, Levels(3, 1));
  Add(CAP_OLCOLORSMOOTHING, COneValueBool(false));
  Add(CAP_OLMIRROR, COneValueBool(false));
  Add(CAP_OLSKEW, COneValueBool(false));
  Add(CAP_OLBACKSIDEIMAGEUPSIDEDOWN, COneValueBool(false)).HandledBy(&COlTwainCap::DoICapOlBackSideImageUpsideDown);
}

void COlTwainCap::InitColor() {
  Add(CAP_OLEXPOSUREMODE, Levels(3));
  Add(CAP_OLFILMTYPE, Levels(4)).Needs(HasFilmUnit());
  Add(CAP_OLLUT1, Levels(2));
  Add(CAP_OLLUT2, Levels(3));
  Add(CAP_OLCOLORCORRECTION, Levels(3));
  Add(CAP_OLCOLORADJUSTMENT, COneValueBool(true));
  Add(CAP_OLCOLORRESTORATION, COneValueBool(false)).Needs(hardware_.bColorRestoration, TWCC_BADVALUE);
  // With a step of 0.4 the range holds just 1.8 and 2.2, the two gammas that GetProfileName knows.
  // The hardware gives its gamma in tenths, so 22 becomes 2.2.
  Add(CAP_OLSCREENGAMMA, CRangeFix32(1.8, 2.2, 0.4, hardware_.wScreenGamma / 10.0));
  Add(CAP_OLPRINTCOLORACCORD, COneValueBool(false)).HandledBy(&COlTwainCap::DoICapOlPrintColorAccord);
  Add(CAP_OLCMM, COneValueBool(false)).HandledBy(&COlTwainCap::DoICapOlCMM);
  Add(CAP_OLCMMSOURCENAME, COneValueStr128(ProfileItem(hardware_.szReflectiveProfile)))
      .Accepts(kReadsAndWrites, TWCC_SUCCESS)
      .HandledBy(&COlTwainCap::DoICapOlCMMSourceName);
  Add(CAP_OLCMMTARGETNAME, COneValueStr128())
      .Accepts(kReadsAndWrites, TWCC_SUCCESS)
      .HandledBy(&COlTwainCap::DoICapOlCMMTargetName);
}

void COlTwainCap::InitControls() {
  // wFocusMin is used here as the kind of focus, not as a limit: zero means no focus control, and
  // kFocusAutomatic is needed for CAP_OLAUTOFOCUS. The limits of the range are lFocusMin and
  // lFocusMax.
  const int focusStep = hardware_.wFocusMin == kFocusStepped ? 25 : 1;
  Add(CAP_OLUSERINTERFACE, COneValueBool(false));
  Add(CAP_OLUIMODE, CEnumUint16(UIModeList(hardware_))).HandledBy(&COlTwainCap::DoCapOlUIMode);
  Add(CAP_OLPROGRESS, COneValueAddress()).Accepts(~kReads);
  Add(CAP_OLDRAFTSCAN, COneValueBool(hardware_.bDraftScan));
  Add(CAP_OLAUTOLAYOUT, COneValueBool(false)).HandledBy(&COlTwainCap::DoCapOlAutoLayout);
  Add(CAP_OLSTARTBUTTONENABLED, COneValueBool(true))
      .Needs(hardware_.bPushButtons)
      .HandledBy(&COlTwainCap::DoCapOlStartButtonEnabled);
  Add(CAP_OLFOCUS, CRangeFix32(hardware_.lFocusMin, hardware_.lFocusMax, focusStep, 0)).Needs(hardware_.wFocusMin != 0);
  Add(CAP_OLAUTOFOCUS, COneValueBool(false))
      .Needs(hardware_.wFocusMin == kFocusAutomatic)
      .HandledBy(&COlTwainCap::DoICapOlAutoFocus);
}

bool COlTwainCap::HasSquarePixels() const {
  // Resolutions are compared by their whole part, so 300.2 and 300.9 count as equal, while the
  // scalings must match exactly.
  return std::trunc(Resolution(Axis::kX)) == std::trunc(Resolution(Axis::kY)) && Scaling(Axis::kX) == Scaling(Axis::kY);
}

bool COlTwainCap::CanMeasureDocument() const {
  return Flag(CAP_FEEDERENABLED) ? hardware_.bFeederSizeSensors : hardware_.bFlatbedSizeSensors;
}

Condition COlTwainCap::DoICapOlDescreening(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (TurnsOn(msg, cap)) {
    // The limit applies to the resolution after scaling, cut to a whole number before and after
    // the product: 300.7 at a scaling of 1.5 becomes 300, then 450. Turning descreening off and
    // reading it skip the test.
    const float resolution = std::trunc(std::trunc(Resolution(Axis::kX)) * Scaling(Axis::kX));
    if (!HasSquarePixels() || resolution > Real(CAP_OLMAXRESFORDESCREENING)) return TWCC_OLDESCREENINGRESOLUTION;
  }
  return DoCapOperation(msg, cap);
}

Condition COlTwainCap::DoCapOlUIMode(TW_UINT16 msg, TW_CAPABILITY& cap) {
  TW_UINT16 mode = 0;
  // Without bUIMode1 the list has no mode 2. A host that asks for it gets mode 0, which is in the
  // list of any scanner, and the result of that change instead of the usual lookup.
  if (msg == MSG_SET && COneValueUint16::GetValue(cap, mode) == TWCC_SUCCESS && mode == kSecondUIMode &&
      !hardware_.bUIMode1)
    return GetContainer<CEnumUint16>(CAP_OLUIMODE).SetCurrentValue(0);
  return DoCapOperation(msg, cap);
}

Condition COlTwainCap::DoICapOlPrintColorAccord(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // This and DoICapOlCMM keep the two settings from being on together. The one already on wins, so
  // a host must turn it off before it can turn on the other; turning off and reading are not held
  // back.
  return TurnsOn(msg, cap) && Flag(CAP_OLCMM) ? TWCC_BADVALUE : DoCapOperation(msg, cap);
}

Condition COlTwainCap::DoICapOlCMM(TW_UINT16 msg, TW_CAPABILITY& cap) {
  return TurnsOn(msg, cap) && Flag(CAP_OLPRINTCOLORACCORD) ? TWCC_BADVALUE : DoCapOperation(msg, cap);
}

Condition COlTwainCap::DoCapOlAutoLayout(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // The test runs for reads as well as writes, so the capability comes and goes with the light
  // path and with CAP_FEEDERENABLED, which decides whose size sensors count.
  return IsTransmissive() || !CanMeasureDocument() ? TWCC_BADCAP : DoCapOperation(msg, cap);
}

Condition COlTwainCap::DoICapOlBackSideImageUpsideDown(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // A turned back side exists only while the feeder scans both sides, so a host has to enable both
  // before it can even read this.
  return Flag(CAP_FEEDERENABLED) && Flag(CAP_DUPLEXENABLED) ? DoCapOperation(msg, cap) : TWCC_BADCAP;
}

// Every message reaches the scanner, and one that carries no value turns the button off.
Condition COlTwainCap::DoCapOlStartButtonEnabled(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (msg == MSG_SET && hardware_.dwInterfaceType != kHwInterfaceNetwork) return TWCC_BADVALUE;
  // Only the value 1 enables the button. This is stricter than TurnsOn, which accepts any non-zero
  // value: a 2 sends the disable command.
  const bool enable = msg == MSG_SET && RequestedFlag(cap) == 1;
  bool unused = false;
  // The scanner is told before the table is touched, so a failed command leaves the stored value
  // alone.
  if (!proxy_->ControlScanner(enable ? kControlEnableStartButton : kControlDisableStartButton, &unused))
    return TWCC_BUMMER;
  return DoCapOperation(msg, cap);
}

// Profiles

void COlTwainCap::SetCMMSourceName(TW_UINT16 lightPath) {
  // Any light path other than TWLP_TRANSMISSIVE takes the reflective profile.
  const auto& name = lightPath == TWLP_TRANSMISSIVE ? hardware_.szFilmProfile : hardware_.szReflectiveProfile;
  GetContainer<COneValueStr128>(CAP_OLCMMSOURCENAME).Init(ProfileItem(name));
}

Condition COlTwainCap::DoICapOlCMMSourceName(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap); failed || msg != MSG_SET) return failed;
  // An empty name asks for the default. It is stored first and then replaced by the scanner's own
  // profile for the light path now in force.
  if (Current<String128>(CAP_OLCMMSOURCENAME).front() == 0) SetCMMSourceName(Number(ICAP_LIGHTPATH));
  return TWCC_SUCCESS;
}

Condition COlTwainCap::DoICapOlCMMTargetName(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // MSG_GET reports the profile worked out from the current settings, which may differ from the
  // stored name that other messages work on.
  if (msg == MSG_GET) return AnswerTargetProfile(cap);
  if (const Condition failed = DoCapOperation(msg, cap); failed || msg != MSG_SET) return failed;
  auto& name = GetContainer<COneValueStr128>(CAP_OLCMMTARGETNAME);
  // The stored name is tested, not the container, so an empty one from the host ends as a reset.
  return name.GetCurrentValue().front() == 0 ? name.CapReset() : TWCC_SUCCESS;
}

// The profile that the delivered picture will be in.
Condition COlTwainCap::AnswerTargetProfile(TW_CAPABILITY& cap) {
  const TW_UINT16 pixelType = Number(ICAP_PIXELTYPE);
  // With CAP_OLCMM on, a colour picture that is not from a monochrome negative answers the stored
  // target name. The remaining cases go on to a name chosen by pixel type and screen gamma; with
  // CAP_OLCMM off, that takes kCorrectionByHost.
  if (Flag(CAP_OLCMM)) {
    // A picture that is not from film counts as kPositive, which passes both film tests below
    // whatever CAP_OLFILMTYPE still holds.
    const auto film = IsTransmissive() ? FilmType{Number(CAP_OLFILMTYPE)} : FilmType::kPositive;
    if (film == FilmType::kReflective) return TWCC_BADCAP;
    if (film != FilmType::kMonoNegative && pixelType == TWPT_RGB) return DoCapOperation(MSG_GET, cap);
  } else if (Number(CAP_OLCOLORCORRECTION) != kCorrectionByHost) {
    return TWCC_BADCAP;
  }
  // A TW_FIX32 cannot hold 2.2 exactly. Rounding turns 21.9999 into 22, where plain truncation
  // would give 21 and find no profile.
  const auto name = GetProfileName(pixelType, static_cast<int>(std::floor(0.5 + 10.0 * Real(CAP_OLSCREENGAMMA))));
  return name.empty() ? TWCC_BADCAP : AnswerOneValue(cap, TWTY_STR128, TerminatedString<String128>(name));
}

// Focus

Condition COlTwainCap::DoICapOlAutoFocus(TW_UINT16 msg, TW_CAPABILITY& cap) {
  // Focusing comes before the flag is stored, so after a failure the flag keeps its old value.
  if (TurnsOn(msg, cap))
    if (const Condition failed = RunAutoFocus()) return failed;
  return DoCapOperation(msg, cap);
}

Condition COlTwainCap::RunAutoFocus() {
  constexpr std::int32_t kResolution = 300;
  const OptionType option = IsTransmissive()          ? OptionType::kFilm
                            : Flag(CAP_FEEDERENABLED) ? OptionType::kFeeder
                                                      : OptionType::kFlatbed;
  // The option is selected before the position is asked for, and the same option supplies the area
  // that limits the lengths below.
  if (!proxy_->SelectOption(option)) return TWCC_BUMMER;

  const auto start = [](double inches) { return static_cast<std::uint32_t>(InchesToPixels(inches, kResolution, 100)); };
  const auto length = [&](double offset, double size, std::uint32_t limit) {
    return static_cast<std::uint32_t>(
        InchesToPixels(offset, size, limit, hardware_.dwMaxResolution, kResolution, 100, 0));
  };
  const PhysicalFrame frame = GetCurrentPhysicalFrame();
  // The frame is converted at kResolution, not at the resolution the host negotiated, and the
  // request carries that figure along with it.
  PMAFParameter request{kResolution, start(frame.offsetX), start(frame.offsetY),
                        length(frame.offsetX, frame.width, AreaOf(option).width),
                        length(frame.offsetY, frame.height, AreaOf(option).height)};
  std::int32_t position = 0;
  if (!proxy_->GetAutoFocusPosition(&position, &request)) return TWCC_BADVALUE;
  // The position found becomes the current focus, so a host can read it from CAP_OLFOCUS.
  GetContainer<CRangeFix32>(CAP_OLFOCUS).SetCurrentValue(twain::ToFix32(position));
  return TWCC_SUCCESS;
}

// Requests to the engine

Condition COlTwainCap::MakeScanningPhysicalFramePara(FrameRequest& request) const {
  ScanSize size;
  if (const Condition failed = GetCurrentScanSize(size)) return failed;

  // This replaces the whole request, so the option falls back to the flatbed and the alignment to
  // none. An override must therefore call this method before it sets fields of its own.
  request = {.frame = GetCurrentPhysicalFrame(), .autoLayout = Flag(CAP_OLAUTOLAYOUT) && CanMeasureDocument()};
  request.frame.resolutionX = size.x.resolution;
  request.frame.resolutionY = size.y.resolution;
  // The whole-number scales lose their fraction, while the effective resolutions below keep theirs
  // as doubles.
  request.frame.scaleX = TruncateToUint32(size.x.scale);
  request.frame.scaleY = TruncateToUint32(size.y.scale);
  request.frame.doubleResolutionX = size.x.effectiveResolution;
  request.frame.doubleResolutionY = size.y.effectiveResolution;
  // Film goes before the feeder: with a transmissive light path CAP_FEEDERENABLED has no say in
  // the option.
  if (IsTransmissive())
    request.option = FilmAreaOption();
  else if (Flag(CAP_FEEDERENABLED))
    request.option = Flag(CAP_DUPLEXENABLED) ? OptionType::kFeederDuplex : OptionType::kFeeder;
  return TWCC_SUCCESS;
}

Condition COlTwainCap::FitScanArea(PhysicalFrame& result, void* window, bool firstPage) {
  FrameRequest request;
  // The call is virtual, so a derived class adds its alignment and film options for first and
  // later pages alike.
  if (const Condition failed = MakeScanningPhysicalFramePara(request)) return failed;

  CScanPara para;
  para.CreateInstance();
  if (!para.Initialize()) return TWCC_BUMMER;
  if (const Condition failed = proxy_->BuildScanParameterForZudScanArea(para)) return failed;

  // This is false only for a photo feeder with CAP_AUTOFEED off. Only the first page passes it on.
  const bool feed = Flag(CAP_AUTOFEED) || hardware_.wFeederType != kFeederTypePhoto;
  PhysicalFrame fitted;
  const bool ok = firstPage
                      ? proxy_->GetScanningPhysicalFrame(&request.frame, &fitted, request.option, request.autoLayout,
                                                         feed, request.alignment, &para, window)
                      : proxy_->GetScanningPhysicalFrameADF(&request.frame, &fitted, request.option, request.autoLayout,
                                                            request.alignment, &para, window);
  // Both the caller's result and the pixel frame stay as they were unless the engine has
  // succeeded.
  if (!ok) return TWCC_BADVALUE;
  result = fitted;
  SetPixelFrame(fitted);
  return TWCC_SUCCESS;
}

Condition COlTwainCap::RequestsToCaptureScanner(bool capture, void* window) {
  if (!canCapture_) return TWCC_SUCCESS;
  const CaptureResult result = proxy_->CaptureScanner(capture, window);
  // The answer is remembered: later calls, releases included, succeed at once without asking the
  // scanner again.
  if (result == kCaptureUnsupported) canCapture_ = false;
  return result == kCaptureFailed ? TWCC_BADVALUE : TWCC_SUCCESS;
}
