// TwainBroker's triplet object over an engine that only takes notes.
#pragma once

#include <gmock/gmock.h>

#include <string>

#include "companions/scan/api/host.h"
#include "platform/core/api/resources.h"
#include "scan/imageproc/api/libraries/glimra.h"
#include "scan/twain/triplets/img_triplet22.h"
#include "tests/support/api/folders.h"

// A flatbed with a duplex feeder and every option that needs no film unit. Areas are at 1200 dpi.
inline HardwareInfo OfficeScanner() {
  // Both names are counted strings whose first byte is the length: 4 before Desk, 2 before D1.
  HardwareInfo h{.dwModelCode = 0x77, .szProductName = {4, 'D', 'e', 's', 'k'}, .szDeviceName = {2, 'D', '1'}};
  h.dwOpticalResolutionX = 600, h.dwOpticalResolutionY = 1200;
  h.dwMinResolution = 50, h.dwMaxResolution = 1200, h.dwMaxMoireResolution = 1000;
  h.dwMaxInfraredResolutionReflective = 800, h.dwMaxInfraredResolutionFilm = 1100;
  h.dwFlatbedWidth = 10200, h.dwFlatbedHeight = 14040, h.dwADFWidth = 10200, h.dwADFHeight = 19200;
  h.dwBitDepths = kDepth16Bit, h.dwCommandType = 3, h.dwInterfaceType = kHwInterfaceNetwork;
  h.wOptionFlags = kOptionFeeder | kFeederDuplex, h.wFeederType = kFeederTypeDocument, h.dwFeederMinHeight = 508;
  h.bFeederSizeSensors = h.bFlatbedSizeSensors = h.bDustRemoval = h.bColorRestoration = h.bInfraredCleaning = true;
  h.bHalftones = h.bHalftoneGroupOfThree = h.bHalftoneGroupOfFour = h.bNinthHalftone = h.bTenthHalftone = true;
  h.bDropOut = h.bPushButtons = h.bInfraredLevelReflective = h.bMultiPassCorrection = h.bQuietMode = true;
  h.wFocusMin = 1, h.lFocusMin = -20, h.lFocusMax = 60;
  h.wExposureLevel = 4, h.wScreenGamma = 22, h.wCaptureSupport = 1, h.wFilmSize = 6;
  h.szReflectiveProfile = {"Paper"}, h.szFilmProfile = {"Film"};
  h.dRedProfileMatrix = {kIdentityMatrix, kIdentityMatrix, kIdentityMatrix};
  return h;
}

inline HardwareInfo WithFilmUnit(std::uint16_t kind, HardwareInfo h = OfficeScanner()) {
  // A plain unit has one area; the other kinds also get the flag for a second one. The second
  // area's sizes below are filled in for both cases.
  h.wOptionFlags |= kOptionFilmUnit | (kind == kTPUKindPlain ? 0 : kFilmUnitSecondArea);
  h.wTPUKind = kind;
  h.dwTPUWidth = 3600, h.dwTPUHeight = 10800, h.dwTPU2Width = 1200, h.dwTPU2Height = 8400;
  h.dwTPU2Width2 = 1200, h.dwTPU2Height2 = 1800, h.dwTPUHolderWidth = 9600, h.dwTPUHolderHeight = 12000;
  return h;
}

// Answers from its public fields, which a test sets before a call and reads after it. The
// operations that go through Note can be made to fail by name; the others give fixed or preset
// answers and leave no record, so they can't upset a comparison with `calls`.
class FakeEngine : public IScanImg {
 public:
  // Twice the identity, so a test can tell the engine's matrix (first element 2) from the identity
  // (1) and from one that the host sent (5).
  static constexpr ColorStruct kOwnMatrix{2, 0, 0, 0, 2, 0, 0, 0, 2};

  FakeEngine() {
    para.CreateInstance();
    para.Initialize();
  }

  // Notes the call. The operation named in `failing` fails with `error`.
  bool Note(const std::string& name, const std::string& detail = "") {
    calls.push_back(detail.empty() ? name : name + " " + detail);
    // The detail takes no part in the match, so "frame" would fail for every frame number. An
    // empty `failing` matches none of the names. Failed calls are in `calls` too.
    if (name == failing) lastError = error;
    return name != failing;
  }

  HardwareInfo hardware;
  std::vector<std::string> calls;
  std::string failing;
  ScErrCode error = kScInternal, lastError = kScOk, status = kScReady, event = kScNoEvent;
  int pagesLeft = 0, bandsLeft = 0;
  CScanPara para;       // of the last set-up
  PhysicalFrame frame;  // of the last fitting
  OptionType option{};
  ScanAlignment alignment{};
  AutoExposurePara exposure;
  // Four bytes for the two enumerations that answer a count of 2: the 16-bit values 5 and 6, low
  // byte first. The fake keeps ownership and hands out the bare handle.
  platform::OwnedHandle list{platform::NewHandleFrom(std::vector<std::uint8_t>{5, 0, 6, 0})};

  bool ISIInitialize(const RegInfo*, const void*) override { return true; }
  bool ISIOpenScanner(HardwareInfo* info) override { return *info = hardware, Note("open"); }
  void ISICloseScanner(bool afterError) override { Note("close", afterError ? "after error" : ""); }
  // Reading clears the error, so one failure is reported once.
  ScErrCode ISIGetLastError() override { return std::exchange(lastError, kScOk); }
  CaptureResult ISICaptureScanner(bool capture, void*) override {
    return Note(capture ? "capture" : "release") ? kCaptureDone : kCaptureFailed;
  }
  bool ISIControlScanner(std::uint16_t code, bool*) override { return Note("control", std::to_string(code)); }
  // The event isn't used up by reading: the same one comes back until the test sets another.
  bool ISIGetEvent(ScErrCode* out) override { return *out = event, true; }

  // Grants the area exactly as asked and keeps what the source requested. The feeder's version for
  // later pages leaves `frame`, `option` and `alignment` alone, so these still describe the first
  // fit.
  bool ISIGetScanningPhysicalFrame(const PhysicalFrame* in, PhysicalFrame* out, OptionType source, bool, bool,
                                   ScanAlignment align, CScanPara*, void*) override {
    frame = *out = *in, option = source, alignment = align;
    return Note("fit");
  }
  bool ISIGetScanningPhysicalFrameADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType, bool, ScanAlignment,
                                      CScanPara*, void*) override {
    return *out = *in, Note("fit next");
  }
  bool ISISetupTransfer(const CScanPara* request, TW_IMAGEINFO*) override {
    para = *request, bandsLeft = 2;
    return Note("set up");
  }
  // After a set-up the count goes 2, 1, 0: the first band leaves `done` false and the second makes
  // it true. A failing band sets `done` at once.
  bool ISIDoMemoryTransfer(TW_IMAGEMEMXFER*, bool& done) override {
    done = --bandsLeft == 0 || failing == "band";
    return Note("band");
  }
  bool ISIDoNativeTransfer(void*) override { return Note("native"); }
  // `pagesLeft` is touched only when the source wants more, because && stops early. With 1 left,
  // the first such call answers kMoreImagesPending and the next answers 0.
  bool ISIEndXferHandling(std::uint16_t* pending, bool, bool moreWanted) override {
    *pending = moreWanted && pagesLeft-- > 0 ? kMoreImagesPending : 0;
    return Note("end");
  }
  bool ISIAbortScan(bool) override { return Note("abort"); }
  // Writes the chain in the order of its links, as number@top with the offset cut to an integer:
  // "3@3;2@2;1@1;" for three frames linked last to first.
  bool ISISetAllFrameInformation(CScanPara* first, bool) override {
    std::string numbers;
    for (CScanPara* next = first; next; next = next->NextFrame.get())
      numbers +=
          std::to_string(next->CurrentNum) + "@" + std::to_string(static_cast<int>(next->SizePara->OffsetY)) + ";";
    return Note("run", numbers);
  }
  bool ISISetFrameNum(const FrameInfo* at) override {
    return Note("frame", std::to_string(at->currentFrame) + "/" + std::to_string(at->frameCount));
  }
  bool ISIEndAllFrameTransfer() override { return Note("end run"); }

  bool ISIEjectPaper(OptionType, void*) override { return Note("eject"); }
  bool ISIFeedPaper(OptionType, void*) override { return Note("feed"); }
  bool ISIFeedInPageTypeADF(OptionType, void*) override { return Note("first feed"); }
  bool ISIGetScannerStatus(OptionType, ScErrCode* out) override { return *out = status, true; }
  bool ISIGetPaperStatus(OptionType, ScErrCode* out) override { return *out = status, true; }
  bool ISIIsDeviceOnline(OptionType, ScErrCode* out) override { return *out = status, true; }
  bool ISIGetPossibleMaxPaperSize(OptionType, PhysicalFrame* out) override { return *out = {0, 0, 8.5, 14}, true; }
  bool ISIGetAutoFocusPosition(std::int32_t* position, PMAFParameter* area) override {
    return *position = 25, Note("focus", std::to_string(area->dwLeft) + "+" + std::to_string(area->dwWidth));
  }

  // The tone tables are told apart by entry 1 of the first channel: the gamma here, 77 for the
  // next table, 99 for auto-exposure, 1 for an untouched identity.
  void ISIBuildGammaTable(bool, int, int, int gamma, GammaStruct* table) override { table->channel[0][1] = gamma; }
  void ISIBuildAASGammaTable(int, int, GammaStruct* table) override { table->channel[0][1] = 77; }
  void ISIGetColorCoeff(FilmType, bool, double* matrix) override { std::ranges::copy(kOwnMatrix, matrix); }
  // The mark goes into the table even if the call is set to fail, so a test can see whether a
  // refused table was adopted.
  bool ISIMakeGlimra3LUT(const AutoExposurePara* request, std::uint8_t* table, std::int16_t) override {
    exposure = *request, table[1] = 99;
    return Note("expose");
  }
  bool ISIGetLastAutoExposureResult(Glimra3_PARA* result) override { return result->saturation = 150, true; }
  bool ISIColorMatrixConv(const AutoExposurePara*, double* in, double* out) override { return std::copy_n(in, 9, out); }
  bool ISIGetUSMInfoEx(PM_USMInfoEx* info, BLCLevel) override {
    info->info.usm.dwAmount = info->info.resolution, info->info.revise.wBlur = 9, info->clip.dwRevParms[2][1] = 7;
    return true;
  }
  bool ISICalcMargin(TWOL_CALCMARGIN*, std::uint32_t width, std::uint32_t height) override {
    return Note("margin", std::to_string(width) + "x" + std::to_string(height));
  }
  Handle ISIGetHolderTypeEnum(std::uint16_t* count) override { return *count = 2, list.Get(); }
  Handle ISIGetFilmSizeEnum(std::uint16_t* count) override { return *count = 2, list.Get(); }
  bool ISIGetHolderType(std::uint16_t* type) override { return *type = 6, true; }
  bool ISIGetVartoResolutionListNum(std::uint16_t, std::uint32_t* count) override { return *count = 1, true; }
  bool ISIGetVartoResolutionList(std::uint32_t, std::uint16_t, TW_FIX32* out) override { return *out = {96, 0}, true; }
  bool ISISetExposureLevel(std::uint16_t level) override { return Note("exposure", std::to_string(level)); }
  bool ISIExtractImage(TWOL_EXTRACTIMAGE*) override { return Note("extract"); }

  bool ISIDoFileTransfer(const char*) override { return false; }
  bool ISIGetAbort() override { return false; }
  bool ISIKillProgress() override { return true; }
  bool ISIGetPaperSize(DETECTED_PAPER_SIZE*) override { return true; }
  bool ISISelectOption(OptionType) override { return true; }
  bool ISISetColorSmoothing(const ColorSmoothingPara*) override { return true; }
  bool ISIResetAllFrameInformation() override { return true; }
  bool ISIGetUSMInfo(PM_USMInfo*) override { return true; }
  bool ISIDetectFilmHolder(TWOL_DETECTFILMHOLDER*) override { return true; }
  bool ISIDetectImageInfo(TWOL_DETECTIMAGEINFO*, double*) override { return true; }
  bool ISIAutoLocate(TWOL_AUTOLOCATE*) override { return true; }
  bool ISIOCRPaperCheck() override { return true; }
  bool ISIGetRGBCompositeRatio(ScanSpeedType, PM_RGBCompositeRatio*) override { return true; }
};

using twain::Outcome;
using twain::Value;

constexpr Outcome kOk{};
constexpr Outcome Refused(TW_UINT16 condition) { return {TWRC_FAILURE, condition}; }

namespace twain {
// It sits in the namespace of Outcome, where GoogleTest finds it by argument-dependent lookup;
// elsewhere a failed comparison wouldn't show the two codes.
inline void PrintTo(const Outcome& o, std::ostream* out) { *out << "code " << o.code << ", condition " << o.condition; }
}  // namespace twain

// Plays the host: requests go through the broker's single entry point, and the fake engine beneath
// it shows what came out. A usual round is Open, some Set calls, Enable, TakeImage and
// Enable(MSG_DISABLEDS); Scan does the last three.
class Session : public testing::Test {
 protected:
  using Bytes = std::vector<std::uint8_t>;

  // A container as it crossed the entry.
  struct Reply {
    template <typename T>
    T At(std::size_t offset = kOneValueItem) const {
      return Value{0, {bytes.begin() + std::min(offset, bytes.size()), bytes.end()}}.As<T>();
    }

    Outcome outcome;
    TW_UINT16 shape = 0;
    Bytes bytes;
  };

  Session() { platform::UseResFile(platform::OpenBundle(test::Component("TwainBroker.bundle"))->OpenResourceMap()); }

  // The calls made while opening are dropped, so a test's list starts with its own requests. A
  // planned failure in `engine.failing` isn't reset.
  Outcome Open(const HardwareInfo& hardware = OfficeScanner(), std::string_view hostName = "Test") {
    engine.hardware = hardware;
    twain::SetText(host_.ProductName, hostName);
    const Outcome outcome = Control(DAT_IDENTITY, MSG_OPENDS, &host_);
    engine.calls.clear();
    return outcome;
  }
  void Reopen(const HardwareInfo& hardware = OfficeScanner()) {
    Control(DAT_IDENTITY, MSG_CLOSEDS, &host_);
    ASSERT_EQ(Open(hardware), kOk);
  }

  // The entry point returns just the code; the condition takes a second call, made at once, before
  // another request could change it.
  Outcome Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    const TW_UINT16 code = broker_.EntryPoint(&host_, dg, dat, msg, data);
    TW_STATUS status{};
    broker_.EntryPoint(&host_, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return {code, status.ConditionCode};
  }
  Outcome Control(TW_UINT16 dat, TW_UINT16 msg, void* data) { return Call(DG_CONTROL, dat, msg, data); }
  Outcome Image(TW_UINT16 dat, TW_UINT16 msg, void* data) { return Call(DG_IMAGE, dat, msg, data); }

  // The container belongs to the host: its bytes are copied into the reply, then the handle is
  // released on return.
  Reply Ask(TW_UINT16 id, TW_UINT16 msg = MSG_GETCURRENT) {
    TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
    const Outcome outcome = Control(DAT_CAPABILITY, msg, &cap);
    const platform::OwnedHandle container(cap.hContainer);
    return {outcome, cap.ConType, {container.Bytes().begin(), container.Bytes().end()}};
  }
  TW_UINT16 Number(TW_UINT16 id) { return Ask(id).At<TW_UINT16>(); }
  float Real(TW_UINT16 id) { return twain::ToFloat(Ask(id).At<TW_FIX32>()); }

  Outcome Send(TW_UINT16 id, TW_UINT16 shape, const Bytes& bytes) {
    const platform::OwnedHandle container(platform::NewHandleFrom(bytes));
    TW_CAPABILITY cap{id, shape, container.Get()};
    return Control(DAT_CAPABILITY, MSG_SET, &cap);
  }
  // Lays out a TW_ONEVALUE: the item type, then the item, padded with zeros to the size of the
  // struct. Longer items such as strings and frames keep their full length.
  Outcome Set(TW_UINT16 id, const Value& value) {
    Bytes bytes = Value::Number(0, value.type).item;
    bytes.insert(bytes.end(), value.item.begin(), value.item.end());
    bytes.resize(std::max(bytes.size(), sizeof(TW_ONEVALUE)));
    return Send(id, TWON_ONEVALUE, bytes);
  }
  // The C++ type of the argument picks the TWAIN type: 1 goes as TWTY_UINT16, true as a flag and
  // 0.0 as a real, so the way a literal is written matters.
  Outcome Set(TW_UINT16 id, int number) { return Set(id, Value::Number(TWTY_UINT16, number)); }
  Outcome Set(TW_UINT16 id, bool flag) { return Set(id, Value::Flag(flag)); }
  Outcome Set(TW_UINT16 id, double real) { return Set(id, Value::Real(real)); }
  Outcome SetHalftone(std::string_view name) {
    return Set(ICAP_HALFTONES, Value::Of(TWTY_STR32, CEnumStr32::MakeItem(name)));
  }
  void SetResolution(double dpi) {
    EXPECT_EQ(Set(ICAP_XRESOLUTION, dpi), kOk);
    EXPECT_EQ(Set(ICAP_YRESOLUTION, dpi), kOk);
  }

  Outcome Enable(TW_UINT16 msg = MSG_ENABLEDS) {
    TW_USERINTERFACE ui{};
    return Control(DAT_USERINTERFACE, msg, &ui);
  }
  Outcome Band() {
    std::uint8_t buffer[16];
    TW_IMAGEMEMXFER band{.Memory = {0, sizeof buffer, buffer}};
    return Image(DAT_IMAGEMEMXFER, MSG_GET, &band);
  }
  // The count that the source answers.
  TW_UINT16 Pending(TW_UINT16 msg) {
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Control(DAT_PENDINGXFERS, msg, &pending), kOk);
    return pending.Count;
  }
  // Two bands, as the fake's set-up provides: the first returns success and the second
  // TWRC_XFERDONE. After that MSG_ENDXFER is sent, whose count is the result.
  TW_UINT16 TakeImage() {
    EXPECT_EQ(Band(), kOk);
    EXPECT_EQ(Band(), Outcome{TWRC_XFERDONE});
    return Pending(MSG_ENDXFER);
  }
  // The request that the engine gets with the present settings.
  const CScanPara& Scan() {
    EXPECT_EQ(Enable(), kOk);
    TakeImage();
    Enable(MSG_DISABLEDS);
    // A reference to the engine's own copy: the next set-up changes what the caller sees.
    return engine.para;
  }
  TW_UINT16 PendingMessage() {
    // Starts at a value other than MSG_NULL, so an unanswered request can't pass for "no message".
    TW_UINT16 message = 0xFFFF;
    Control(DAT_OLPENDINGMESSAGE, MSG_GET, &message);
    return message;
  }
  std::vector<std::string> Calls() { return std::exchange(engine.calls, {}); }

  // Declared before `broker_`, which holds a reference to it, so it is built first and destroyed
  // last.
  FakeEngine engine;

 private:
  struct Broker : CImgTriplet22 {
    explicit Broker(IScanImg& engine) : fake(engine) {}
    bool LoadScanImg() override { return engine_ = &fake, true; }
    IScanImg& fake;
  } broker_{engine};
  TW_IDENTITY host_{};
};
