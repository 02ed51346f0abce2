/*
 * Builds the standard capability set from the scanner's hardware description and answers the
 * host's messages for the feeder and image capabilities. Init keeps the hardware data and the
 * proxy, then has each group add its containers together with the messages they accept and, where
 * storing a value is not enough, a handler. Handlers typically let DoCapOperation check and store
 * the value and then carry the change to dependent capabilities, as from pixel type to bit depth.
 * Those that move or look for paper go through the proxy to the scanner. duplexState_ links the
 * duplex handler with the scan area, which takes the feeder's length from it.
 */
#include "scan/twain/capabilities/twain_cap.h"

#include "platform/core/api/resources.h"
#include "scan/twain/triplets/triplet.h"

namespace {

// The string list resource that holds the halftone names; its items are counted from 1.
constexpr std::int16_t kHalftoneNames = 10000;

// Some capabilities that only the maker's programs need are answered but not listed.
std::vector<TW_UINT16> SupportedCapsList() {
  // clang-format off
  std::vector<TW_UINT16> ids = {
      CAP_AUTOFEED, CAP_CLEARPAGE, CAP_DEVICEONLINE, CAP_DUPLEX, CAP_DUPLEXENABLED, CAP_FEEDERENABLED,
      CAP_FEEDERLOADED, CAP_FEEDERORDER, CAP_FEEDPAGE, CAP_INDICATORS, CAP_SUPPORTEDCAPS, CAP_UICONTROLLABLE,
      CAP_XFERCOUNT, ICAP_BITDEPTH, ICAP_BITORDER, ICAP_BRIGHTNESS, ICAP_COMPRESSION, ICAP_CONTRAST, ICAP_FILTER,
      ICAP_FRAMES, ICAP_GAMMA, ICAP_HALFTONES, ICAP_IMAGEFILEFORMAT, ICAP_LIGHTPATH, ICAP_LIGHTSOURCE,
      ICAP_ORIENTATION, ICAP_PHYSICALHEIGHT, ICAP_PHYSICALWIDTH, ICAP_PIXELFLAVOR, ICAP_PIXELTYPE, ICAP_PLANARCHUNKY,
      ICAP_SUPPORTEDSIZES, ICAP_THRESHOLD, ICAP_UNITS, ICAP_XFERMECH, ICAP_XNATIVERESOLUTION, ICAP_XRESOLUTION,
      ICAP_XSCALING, ICAP_YNATIVERESOLUTION, ICAP_YRESOLUTION, ICAP_YSCALING, CAP_OLPRODUCTNAME, CAP_OLTPUENABLED,
      CAP_OLUIMODE, CAP_OLVERSION, CAP_OLCOLORCORRECTION, CAP_OLDESCREENING, CAP_OLDRAFTSCAN, CAP_OLEXPOSUREMODE,
      CAP_OLFILMTYPE, CAP_OLFOCUS, CAP_OLLUT1, CAP_OLLUT2, CAP_OLMAXRESFORDESCREENING, CAP_OLUNSHARPMASK};
  // clang-format on
  const auto addRun = [&](TW_UINT16 first, TW_UINT16 last) {
    // Both ends are included, and every number between them is listed, so a capability added
    // inside such a run is reported to hosts without any change here.
    for (TW_UINT16 id = first; id <= last; ++id) ids.push_back(id);
  };
  addRun(CAP_OLPRINTCOLORACCORD, CAP_OLCOLORADJUSTMENT);
  ids.insert(ids.end(), {CAP_OLDUSTREMOVAL, CAP_OLDUSTREMOVALLEVEL, CAP_OLCOLORRESTORATION, CAP_OLDIGITALICE,
                         CAP_OLDIGITALICELEVEL, CAP_OLGRAINREDUCTION, CAP_OLGRAINREDUCTIONLEVEL});
  addRun(CAP_OLNEGAMODESUPPORT, CAP_OLADFSUPPORTEDMINWIDTH);
  ids.push_back(ICAP_AUTOMATICDESKEW);
  addRun(CAP_OLPREVIEWROTATIONCCW, CAP_OLFLATBEDALIGNMENT);
  ids.insert(ids.end(), {CAP_OLVBISUPPORT, CAP_OLOCRPARAMETERSEARCH, CAP_OLAAS, CAP_OLSUPPRESSDEVICEERROR,
                         CAP_FEEDERALIGNMENT, CAP_OLQUIETMODE});
  return ids;
}

std::vector<TW_UINT16> BitDepthList(std::uint32_t depths) {
  // The deepest mode wins: a scanner that reports both 14 and 12 bits gets 1, 8 and 14. Every list
  // has 8 at index 1, which InitImage relies on for its default.
  if (depths & kDepth16Bit) return {1, 8, 16};
  if (depths & kDepth14Bit) return {1, 8, 14};
  if (depths & kDepth12Bit) return {1, 8, 12};
  return {1, 8};
}

// Filters and light sources number their colours alike.
TW_UINT16 DropOutColor(TW_UINT16 color) { return color <= TWLS_BLUE ? color : TWLS_WHITE; }

}  // namespace

bool CTwainCap::Init(const HardwareInfo& hardware, CTriplet& proxy) {
  hardware_ = hardware;
  proxy_ = &proxy;
  standardAlignment_ = true;
  duplexState_ = false;
  // Lengths are computed by dividing by this value, so hardware without it is refused before any
  // capability is added.
  if (hardware.dwMaxResolution == 0) return false;

  Add(CAP_DEVICEONLINE, COneValueBool(true)).Accepts(kReadOnly).HandledBy(&CTwainCap::DoCapDeviceOnline);
  Add(CAP_INDICATORS, COneValueBool(true));
  Add(CAP_SUPPORTEDCAPS, CEnumUint16(SupportedCapsList())).Accepts(kReadOnly);
  Add(CAP_UICONTROLLABLE, COneValueBool(true)).Accepts(kReadOnly);
  // In TWAIN, -1 means that the host takes as many images as there are.
  Add(CAP_XFERCOUNT, COneValueInt16(-1));
  Add(ICAP_XFERMECH, CEnumUint16({TWSX_MEMORY, TWSX_NATIVE}, 1));
  InitFeeder();
  InitResolutions();
  InitScanArea();
  InitImage();
  return true;
}

void CTwainCap::InitFeeder() {
  // False for every bit when there is no feeder, whatever the option flags say.
  const auto has = [&](std::uint16_t bit) { return HasFeeder() && (hardware_.wOptionFlags & bit); };
  // Only a page-fed feeder is asked for its order; any other feeder delivers the first page first.
  // The value without a feeder does not matter, since CAP_FEEDERORDER then is not available.
  const bool firstPageFirst = has(kFeederPageFed) ? has(kFeederFirstPageFirst) : HasFeeder();
  constexpr TW_UINT16 kAlignments[] = {TWFA_LEFT, TWFA_CENTER, TWFA_CENTER, TWFA_RIGHT};
  // The comparison keeps the index inside the table. Values 1 and 2 both mean centred, and one
  // outside the table counts as left.
  const TW_UINT16 alignment = hardware_.wFeederAlignment < 4 ? kAlignments[hardware_.wFeederAlignment] : TWFA_LEFT;

  Add(CAP_AUTOFEED, COneValueBool(true)).HandledBy(&CTwainCap::DoCapAutoFeed);
  Add(CAP_CLEARPAGE, COneValueBool(false)).HandledBy(&CTwainCap::DoCapMovePage);
  Add(CAP_FEEDPAGE, COneValueBool(false)).HandledBy(&CTwainCap::DoCapMovePage);
  Add(CAP_DUPLEX, COneValueUint16(has(kFeederDuplex) ? TWDX_2PASSDUPLEX : TWDX_NONE)).Accepts(kReadOnly);
  Add(CAP_DUPLEXENABLED, COneValueBool(false)).Needs(has(kFeederDuplex)).HandledBy(&CTwainCap::DoCapDuplexEnabled);
  Add(CAP_FEEDERLOADED, COneValueBool(false)).Accepts(kReadOnly).HandledBy(&CTwainCap::DoCapFeederLoaded);
  Add(CAP_FEEDERORDER, COneValueUint16(firstPageFirst ? TWFO_FIRSTPAGEFIRST : TWFO_LASTPAGEFIRST))
      .Needs(HasFeeder())
      .Accepts(kReadOnly);
  Add(CAP_FEEDERALIGNMENT, COneValueUint16(alignment))
      .Needs(HasFeeder(), TWCC_CAPUNSUPPORTED)
      .Accepts(kReadOnly)
      .HandledBy(&CTwainCap::DoCapFeederAlignment);
}

void CTwainCap::InitImage() {
  // White stays last in either list, because the light source takes the last entry as its default.
  std::vector<TW_UINT16> colors = {TWLS_WHITE};
  if (hardware_.bDropOut) colors = {TWLS_RED, TWLS_GREEN, TWLS_BLUE, TWLS_WHITE};

  Add(ICAP_BITDEPTH, CEnumUint16(BitDepthList(hardware_.dwBitDepths), 1)).HandledBy(&CTwainCap::DoICapBitDepth);
  Add(ICAP_BITORDER, CEnumUint16({TWBO_MSBFIRST}));
  Add(ICAP_BRIGHTNESS, CRangeFix32(-1000, 1000, 1, 0));
  Add(ICAP_COMPRESSION, CEnumUint16({TWCP_NONE}));
  Add(ICAP_CONTRAST, CRangeFix32(-1000, 1000, 1, 0));
  Add(ICAP_FILTER, CArrayUint16(colors))
      .Accepts(kGetOnly | MessageBit(MSG_SET), TWCC_BADPROTOCOL)
      .HandledBy(&CTwainCap::DoICapFilter);
  // A single value has no limits of its own, so DoICapGamma checks them.
  Add(ICAP_GAMMA, Fixed(2.2)).HandledBy(&CTwainCap::DoICapGamma);
  Add(ICAP_IMAGEFILEFORMAT, CEnumUint16({TWFF_PICT}));
  Add(ICAP_LIGHTSOURCE, CEnumUint16(colors, colors.size() - 1)).HandledBy(&CTwainCap::DoICapLightSource);
  Add(ICAP_ORIENTATION, CEnumUint16({TWOR_ROT0, TWOR_ROT90, TWOR_ROT180, TWOR_ROT270}));
  Add(ICAP_PIXELFLAVOR, CEnumUint16({TWPF_CHOCOLATE, TWPF_VANILLA}));
  Add(ICAP_PIXELTYPE, CEnumUint16({TWPT_BW, TWPT_GRAY, TWPT_RGB}, 2)).HandledBy(&CTwainCap::DoICapPixelType);
  Add(ICAP_PLANARCHUNKY, CEnumUint16({TWPC_CHUNKY}));
  Add(ICAP_THRESHOLD, CRangeFix32(0, 255, 1, 128));
  Add(ICAP_AUTOMATICDESKEW, COneValueBool(false)).Accepts(kReadsAndWrites);
  InitHalfTones();
}

void CTwainCap::InitHalfTones() {
  const struct {
    int first, last;
    bool offered;
  } groups[] = {{1, 1, true},
                {2, 4, hardware_.bHalftoneGroupOfThree},
                {5, 8, hardware_.bHalftoneGroupOfFour},
                {9, 9, hardware_.bNinthHalftone},
                {10, 10, hardware_.bTenthHalftone}};

  std::vector<String32> names;
  for (const auto& group : groups) {
    if (!group.offered) continue;
    // Without the bundle's resources the names are empty, and a scan still works.
    for (int item = group.first; item <= group.last; ++item)
      names.push_back(CEnumStr32::MakeItem(platform::GetIndString(kHalftoneNames, item).value));
  }
  // Item 1 is always offered, so there is a first name to keep and the enumeration is never empty.
  if (!hardware_.bHalftones) names.resize(1);
  Add(ICAP_HALFTONES, CEnumStr32(std::move(names))).HandledBy(&CTwainCap::DoICapHalfTone);
}

Condition CTwainCap::GetCapQuerySupport(TW_CAPABILITY& cap) {
  constexpr TW_INT32 kEverything = TWQC_GET | TWQC_SET | TWQC_GETDEFAULT | TWQC_GETCURRENT | TWQC_RESET;
  // CAP_OLQUIETMODE alone reports its operations; for any other capability the answer is 0, even
  // if it can be read and set.
  return AnswerOneValue(cap, TWTY_INT32, cap.Cap == CAP_OLQUIETMODE ? kEverything : 0);
}

Condition CTwainCap::DoCapAutoFeed(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (!Flag(CAP_FEEDERENABLED)) return TWCC_BADCAP;
  // A document feeder cannot have automatic feeding switched off; setting it to true passes.
  if (msg == MSG_SET && !RequestedFlag(cap) && hardware_.wFeederType == kFeederTypeDocument) return TWCC_BADVALUE;
  return DoCapOperation(msg, cap);
}

// CAP_CLEARPAGE and CAP_FEEDPAGE are commands: setting one moves the paper, and it reads false again.
Condition CTwainCap::DoCapMovePage(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (!Flag(CAP_FEEDERENABLED)) return TWCC_BADCAP;
  if (!(MessageBit(msg) & kReadsAndWrites)) return TWCC_CAPBADOPERATION;
  // Reads, resets and setting false move no paper and are ordinary container operations.
  if (!TurnsOn(msg, cap)) return DoCapOperation(msg, cap);

  // The feeder has to be the selected unit before the scanner is told to move paper.
  if (!proxy_->SelectOption(OptionType::kFeeder)) return TWCC_BUMMER;
  void* window = proxy_->GetWindowHandle();
  const bool moved = cap.Cap == CAP_CLEARPAGE ? proxy_->EjectPaper(OptionType::kFeeder, window)
                                              : proxy_->FeedPaper(OptionType::kFeeder, window);
  // Done whether or not the paper moved; the outcome is reported by the condition code alone.
  ClearRequestedFlag(cap);
  return moved ? TWCC_SUCCESS : TWCC_OPERATIONERROR;
}

Condition CTwainCap::DoCapDeviceOnline(TW_UINT16, TW_CAPABILITY& cap) {
  ScErrCode status = kScReady;
  // The scanner is asked each time, so the true that Init stored is never the answer.
  return AnswerFlag(cap, proxy_->IsDeviceOnline(OptionType::kFlatbed, &status));
}

Condition CTwainCap::DoCapDuplexEnabled(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap)) return failed;
  if (Flag(CAP_FEEDERENABLED)) {
    // Has to be set before SetDplexADFHeight, which chooses between the duplex limit and the
    // feeder's full length by it.
    duplexState_ = Flag(CAP_DUPLEXENABLED);
    SetDplexADFHeight();
  }
  return TWCC_SUCCESS;
}

Condition CTwainCap::DoCapFeederLoaded(TW_UINT16, TW_CAPABILITY& cap) {
  if (!HasFeeder()) return TWCC_BADCAP;
  ScErrCode status = kScReady;
  if (!proxy_->SelectOption(OptionType::kFeeder) || !proxy_->GetPaperStatus(OptionType::kFeeder, &status))
    return TWCC_BUMMER;
  // Only the ready state counts as loaded. Any other status the scanner reports reads as false,
  // while a failure to ask it at all is an error.
  return AnswerFlag(cap, status == kScReady);
}

Condition CTwainCap::DoCapFeederAlignment(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap)) return failed;
  // Any message that succeeds, even a read, switches to the standard alignment.
  standardAlignment_ = true;
  return TWCC_SUCCESS;
}

Condition CTwainCap::DoICapBitDepth(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (msg == MSG_SET) {
    TW_UINT16 depth = 0;
    if (const Condition failed = CEnumUint16::GetValue(cap, depth)) return failed;
    // Black and white takes only 1 bit, grey and colour at least 8. Whether the scanner offers the
    // depth is left to DoCapOperation.
    if (Number(ICAP_PIXELTYPE) == TWPT_BW ? depth != 1 : depth < 8) return TWCC_BADVALUE;
  }
  return DoCapOperation(msg, cap);
}

Condition CTwainCap::DoICapPixelType(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap); failed || !IsWrite(msg)) return failed;

  const TW_UINT16 type = Number(ICAP_PIXELTYPE);
  auto& depth = GetContainer<CEnumUint16>(ICAP_BITDEPTH);
  // The default has to change before the reset, which makes it the current value. A host that
  // wants 16 bits must therefore set the depth after the pixel type, since each write of the type
  // brings back 1 or 8.
  depth.SetDefaultValue(type == TWPT_BW ? 1 : 8);
  depth.CapReset();
  // Colour always uses the chocolate flavour, so a vanilla setting made for grey does not survive
  // the change to RGB.
  if (type == TWPT_RGB) GetContainer<CEnumUint16>(ICAP_PIXELFLAVOR).SetCurrentValue(TWPF_CHOCOLATE);
  return TWCC_SUCCESS;
}

Condition CTwainCap::DoICapGamma(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (msg == MSG_SET) {
    TW_FIX32 gamma{};
    if (const Condition failed = COneValueFix32::GetValue(cap, gamma)) return failed;
    // Both ends are allowed: 0.5 and 3.0 pass, 3.1 is a bad value.
    if (twain::ToFloat(gamma) < 0.5f || twain::ToFloat(gamma) > 3.0f) return TWCC_BADVALUE;
  }
  return DoCapOperation(msg, cap);
}

Condition CTwainCap::DoICapFilter(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap); failed || msg != MSG_SET) return failed;

  const TW_UINT16 filter = GetContainer<CArrayUint16>(ICAP_FILTER).GetIndexValue(0);
  // The light source follows the first filter; one beyond blue, such as TWFT_NONE, gives white
  // light. The container is written directly, so DoICapLightSource does not run and write the
  // filter back.
  if (const Condition failed = GetContainer<CEnumUint16>(ICAP_LIGHTSOURCE).SetCurrentValue(DropOutColor(filter)))
    return failed;

  // Only the first filter takes effect, and the host is told so.
  if (cap.ConType == TWON_ARRAY && HostContainer(cap).Count(sizeof filter) > 1u)
    SetCapabilityReturnCode(TWRC_CHECKSTATUS);
  return TWCC_SUCCESS;
}

Condition CTwainCap::DoICapLightSource(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap); failed || msg != MSG_SET) return failed;
  // The other half of the link: the light source just stored becomes the first filter, again
  // straight in the container so that DoICapFilter is not called.
  GetContainer<CArrayUint16>(ICAP_FILTER).SetIndexValue(0, DropOutColor(Number(ICAP_LIGHTSOURCE)));
  return TWCC_SUCCESS;
}

// The scanner's own text enhancement and segmentation each exclude the suite's counterpart.
Condition CTwainCap::DoICapHalfTone(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (const Condition failed = DoCapOperation(msg, cap)) return failed;
  // The counterparts are reset in their containers, without passing through their own handlers.
  // Init adds neither CAP_OLAAS nor CAP_OLKEMRI, so a class that offers these halftones has to add
  // them.
  switch (GetContainer<CEnumStr32>(ICAP_HALFTONES).GetCurrentIndex()) {
    case kSegmentationHalftone: return GetContainer<CEnumUint16>(CAP_OLAAS).CapReset();
    case kTextEnhancementHalftone: return GetContainer<CEnumUint16>(CAP_OLKEMRI).CapReset();
    default: return TWCC_SUCCESS;
  }
}
