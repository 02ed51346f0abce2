// Against a scripted source: errors, containers that lie, values that TwainBroker never takes, and the transfer loop.
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "scan/iif/tests/layouts.h"
#include "scan/imageproc/api/libraries/varto2.h"

namespace {

using enum CapOp;
using testing::ElementsAre;
using Words = std::vector<std::uint32_t>;

struct Script {
  TW_UINT16 result = TWRC_SUCCESS, statusResult = TWRC_SUCCESS, condition = TWCC_SUCCESS;
  TW_UINT16 conType = TWON_ONEVALUE;
  Words container{TWTY_UINT16, 0};  // The answer to a read, and what a set has sent.
  std::function<TW_UINT16(TW_UINT16 dat, TW_UINT16 msg, void* data)> records;
  std::vector<TW_UINT16> messages;
  int statusRequests = 0;
} script;

Handle ToHandle(const Words& words) {
  return platform::NewHandleFrom({reinterpret_cast<const std::uint8_t*>(words.data()), 4 * words.size()});
}

Words ToWords(Handle handle) {
  Words words((platform::GetHandleSize(handle) + 3) / 4);
  std::memcpy(words.data(), *handle, platform::GetHandleSize(handle));
  return words;
}

TW_UINT16 Entry(TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dg == DG_CONTROL && dat == DAT_STATUS) {
    ++script.statusRequests;
    static_cast<TW_STATUS*>(data)->ConditionCode = std::exchange(script.condition, TWCC_SUCCESS);
    return script.statusResult;
  }
  script.messages.push_back(msg);
  if (dg != DG_CONTROL || dat != DAT_CAPABILITY) return script.records ? script.records(dat, msg, data) : script.result;

  auto& cap = *static_cast<TW_CAPABILITY*>(data);
  if (msg == MSG_SET) {
    script.container = ToWords(cap.hContainer);
    script.conType = cap.ConType;
  } else if (cap.Cap == ICAP_XRESOLUTION || cap.Cap == ICAP_XSCALING || cap.Cap == CAP_OLSCREENGAMMA) {
    cap = {cap.Cap, TWON_RANGE, ToHandle({TWTY_FIX32, 0, 0, 0, 0, cap.Cap == ICAP_XRESOLUTION ? 600u : 3u})};
  } else {
    cap = {cap.Cap, script.conType, ToHandle(script.container)};
  }
  return script.result;
}

template <class Layout>
std::unique_ptr<Layout> Start() {
  script = {};
  auto object = Connect<Layout>(false);
  object->StartProc(nullptr, nullptr, nullptr, Entry);
  return object;
}

TEST(Errors, FollowTheReturnCodeAndTheCondition) {
  const struct {
    TW_UINT16 result, condition, statusResult;
    IFError station, bridge;
  } cases[] = {
      {TWRC_FAILURE, TWCC_BADVALUE, 0, 110, 110},
      {TWRC_FAILURE, TWCC_CHECKDEVICEONLINE, 0, 123, 123},
      {TWRC_FAILURE, 7, 0, 200, 200},
      {TWRC_FAILURE, 0x8002, 0, 125, 200},
      {TWRC_FAILURE, 0x8003, 0, 124, 200},
      {TWRC_FAILURE, TWCC_BADVALUE, TWRC_FAILURE, 200, 200},
      {TWRC_CANCEL, TWCC_PAPERJAM, TWRC_CANCEL, 3, 3},
      {TWRC_CHECKSTATUS, 0, 0, 2, 2},
      {10, 0, 0, 20, 20},
  };
  for (const auto& one : cases) {
    const auto errorOf = [&](auto object) {
      script = {one.result, one.statusResult, one.condition};
      bool on = true;
      EXPECT_FALSE(object->CapFeederEnable(kSet, &on));
      EXPECT_LE(script.statusRequests, 1);
      return object->GetLastError();
    };
    EXPECT_EQ(errorOf(Start<IIF>()), one.station);
    EXPECT_EQ(errorOf(Start<bridge::IIF>()), one.bridge);
  }
}

TEST(Errors, ARefusedEnableKeepsItsReason) {
  const auto object = Start<IIF>();
  script.condition = TWCC_PAPERJAM;
  script.records = [](TW_UINT16, TW_UINT16 msg, void*) { return msg == MSG_ENABLEDS ? TWRC_FAILURE : TWRC_SUCCESS; };
  EXPECT_FALSE(object->PrepareScan(nullptr, nullptr));
  EXPECT_THAT(script.messages, ElementsAre(MSG_ENABLEDS, MSG_DISABLEDS));
  EXPECT_EQ(object->GetLastError(), 120u);
  EXPECT_EQ(object->GetLastConditionError(), 120u);
}

TEST(Errors, BadCallsReachNoSource) {
  const auto object = Start<IIF>();
  bool flag = false;
  EF_EDGEFILLAREA edges{};
  tag_EF_SETTINGFRAME frame{};
  tag_EF_COLORFILTERARRAY noEntries{2, nullptr};
  const auto error = [&](bool done) { return done ? IFError{999} : object->GetLastError(); };
  EXPECT_EQ(error(object->CapSkew(kGetCurrent, &flag)), kIFBadOperation);
  EXPECT_EQ(error(object->CapAutoFeed(CapOp{40}, &flag)), kIFBadOperation);
  EXPECT_EQ(error(object->CapSkew(kSet, nullptr)), kIFNoError);
  EXPECT_EQ(error(object->CapOlVBI(kReset, nullptr)), kIFNoValue);
  EXPECT_EQ(error(object->CapLightPath(kGet, nullptr)), kIFBadOperation);
  EXPECT_EQ(error(object->CapLightPath(kGetCurrent, nullptr)), kIFNoValue);
  EXPECT_EQ(error(object->CapSettingFrame(kGetCurrent, &frame)), kIFBadProtocol);
  EXPECT_EQ(error(object->CapOlEdgeFillArea(kGetCurrent, &edges)), kIFNoValue);
  EXPECT_EQ(error(object->CapColorFilter(kSet, &noEntries)), kIFNoValue);
  EXPECT_THAT(script.messages, testing::IsEmpty());

  EXPECT_TRUE(object->CapClearPage(kGet, &flag) && object->GetLastError() == kIFNoValue);
  EXPECT_TRUE(object->CapSkew(kReset, nullptr) && object->GetLastError() == kIFNoError);

  ASSERT_TRUE(object->PrepareScan(nullptr, nullptr));
  script.messages.clear();
  tag_EF_EVENT event{};
  EXPECT_EQ(error(object->CapStartButtonEnabled(kGet, &flag)), kIFCheckStatus);
  EXPECT_EQ(object->CapEvent(kSet, &event), TWRC_NOTDSEVENT);
  EXPECT_TRUE(object->EndProc());
  EXPECT_THAT(script.messages, ElementsAre(MSG_DISABLEDS));
}

TEST(Containers, AreNeverReadPastTheirEnd) {
  const auto object = Start<IIF>();
  std::uint64_t out[32]{};
  const std::function<bool()> reads[] = {
      [&] { return object->CapOrientation(kGet, out); },
      [&] { return object->CapHalftone(kGet, out); },
      [&] { return object->CapFilter(kGet, out); },
      [&] { return object->CapImageType(kGet, out); },
      [&] { return object->CapOlHWDeskew(kGet, out); },
      [&] { return object->CapVartoRefResolution(kGet, out); },
      [&] { return object->CapFilmSize(kGet, reinterpret_cast<std::uint16_t*>(out), out + 1); },
      [&] { return object->CapUIMode(kGet, reinterpret_cast<tag_EF_UIMODE*>(out)); },
      [&] { return object->CapMirror(kGet, reinterpret_cast<bool*>(out)); },
      [&] { return object->CapBrightness(kGet, reinterpret_cast<tag_EF_RANGE*>(out)); },
      [&] { return object->CapCMMSource(kGet, reinterpret_cast<char*>(out)); },
  };
  // The last two counts wrap around when they are multiplied in 32 bits.
  for (const Words& container : {Words{TWTY_UINT16}, Words{TWTY_UINT16, 7, 0, 0, 0},
                                 Words{TWTY_UINT16, 0x40000000, 0, 0, 0}, Words{TWTY_UINT16, 0x80000001, 0, 0, 0}}) {
    for (std::size_t i = 0; i < std::size(reads); ++i) {
      script = {.conType = TWON_ENUMERATION, .container = container};
      EXPECT_FALSE(reads[i]()) << i;
      EXPECT_EQ(object->GetLastError(), kIFBadValue) << i;
    }
  }
  EXPECT_THAT(out, testing::Each(0));

  script.records = [](TW_UINT16, TW_UINT16, void* data) {
    Words oneEntry(14);
    oneEntry[0] = 2;
    static_cast<TWOL_DETECTIMAGEINFO*>(data)->detections = ToHandle(oneEntry);
    return TWRC_SUCCESS;
  };
  tag_EF_DETECTIMAGEINFO request{};
  EXPECT_FALSE(object->CapDetectImageInfo(kGet, &request));
  EXPECT_EQ(object->GetLastError(), kIFBadValue);
}

TEST(Values, TranslateInBothDirections) {
  const auto object = Start<IIF>();
  const struct {
    bool (IIF::*operation)(CapOp, void*);
    bool byValue;
    Codes listed;  // for 0, 2, 3, 5, 9 and 65535
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
  } cases[] = {
      {&IIF::CapOrientation, true, {0, 2, 3, 0, 0, 0}, {{18, 12}, {4, 0}}},
      {&IIF::CapUnsharpMaskLevel, true, {1, 3, 0, 0, 0, 0}, {{4, 3}, {5, 0}, {0, 0}}},
      {&IIF::CapGrainReductionLevel, true, {1, 3, 2, 2, 2, 2}, {{3, 2}, {4, 0}}},
      {&IIF::CapCarrierSheet, false, {0, 0, 2, 0, 0, 0}, {{2, 3}, {3, 0}}},
      {&IIF::CapDropoutColor, false, {0, 2, 3, 5, 0, 65535}, {{65535, 65535}, {8, 0}}},
      {&IIF::CapOlBlankPageSkip, false, {0, 2, 3, 0, 0, 0}, {{4, 4}, {5, 0}}},
      {&IIF::CapOlCompressxfer, false, {0, 2, 3, 5, 9, 65535}, {{0x10009, 9}}},
  };
  for (const auto& one : cases) {
    Handle list = nullptr;
    script = {.conType = TWON_ENUMERATION, .container = {TWTY_UINT16, 6, 0, 0, 2 << 16, 5 << 16 | 3, 0xFFFF0009}};
    EXPECT_TRUE((*object.*one.operation)(kGet, &list));
    EXPECT_EQ(TakeList(list), one.listed);
    for (auto [code, value] : one.sent) {
      EXPECT_TRUE((*object.*one.operation)(kSet, one.byValue ? ByValue(code) : &code));
      EXPECT_THAT(script.container, ElementsAre(TWTY_UINT16, value)) << code;
    }
  }

  std::uint32_t value = 77;
  script = {.container = {TWTY_UINT16, 9}};
  EXPECT_TRUE(object->CapDropoutColor(kGetCurrent, &value) && value == 77 && object->GetLastError() == kIFNoError);
  EXPECT_TRUE(object->CapDuplex(kGet, &value) && value == 77 && object->GetLastError() == kIFUnknown);
  EXPECT_TRUE(object->CapTPUType(kGet, &value) && value == 0);
}

TEST(Values, TravelInTheContainersOfTheirKind) {
  const auto object = Start<IIF>();
  std::int16_t quality = -2;
  EXPECT_TRUE(object->CapJpegQuality(kSet, &quality));
  EXPECT_THAT(script.container, ElementsAre(TWTY_INT16, 0xFFFFFFFE));
  tag_EF_RANGE range{};
  script = {.conType = TWON_RANGE, .container = {TWTY_INT16, 0, 100, 1, 50, 75}};
  EXPECT_TRUE(object->CapJpegQuality(kGet, &range));
  EXPECT_EQ(range, (tag_EF_RANGE{0, 100, 1, 75, 50}));

  double margin = -1.25;
  EXPECT_TRUE(object->CapOlOverScanMargin(kSet, &margin));
  EXPECT_THAT(script.container, ElementsAre(TWTY_FIX32, 0xC000FFFE));

  Words array{TWTY_INT8, 2, 0x11120001};
  Handle copy = nullptr;
  ASSERT_TRUE(object->CapExtendedCaps(kSet, array.data()) && object->CapExtendedCaps(kGet, &copy));
  EXPECT_EQ(script.conType, TWON_ARRAY);
  EXPECT_THAT(ToWords(platform::OwnedHandle(copy).Get()), ElementsAre(TWTY_UINT16, 2, 0x11120001, 0));
}

TEST(Values, TheSecondImageIsConvertedFieldByField) {
  const auto object = Start<IIF>();
  TWOL_DUALIMAGEDATA sent{};
  script.records = [&](TW_UINT16, TW_UINT16, void* data) {
    return sent = *static_cast<TWOL_DUALIMAGEDATA*>(data), TWRC_SUCCESS;
  };
  TWOL_COLORFILTER::Entry entries[7]{};
  entries[4] = {1, 2, 3, 4};
  EF_DUALIMAGEDATA data{
      0x101,        kImageGray | 8, 300, {1, 2, 0}, 7, {65535, 8}, {-5, 0, 9}, 1, {3, {0, 0, 0, 0, 0, 0.5}},
      {7, entries}, {4, 5}};
  ASSERT_TRUE(object->CapOlDualImageData(kSet, &data));
  EXPECT_THAT(
      (std::vector<int>{sent.Kind, sent.PixelType, sent.Resolution.Whole, sent.Switches[0], sent.Switches[1],
                        sent.Filter, sent.Colors[0], sent.Colors[1], sent.Levels[0].Whole, sent.EdgeFillArea.Mode,
                        sent.EdgeFillArea.Values[5].Frac, sent.ColorFilter.NumEntries, sent.Options[0]}),
      ElementsAre(1, TWPT_GRAY, 300, 1, 0, 3, 65535, 3, -5, 2, 0x8000, 5, 5));
  EXPECT_THAT(sent.ColorFilter.Entries[4].Values, ElementsAre(1, 2, 3, 4));

  data.ColorFilter.Entries = nullptr;
  EXPECT_TRUE(object->CapOlDualImageData(kSet, &data) && sent.ColorFilter.NumEntries == 0);
}

// The edge-fill mode goes out one lower and comes back as the source has it, so that a mode read and written back
// drops by one each time. Callers have always counted on this.
TEST(Values, TheEdgeFillModeLosesOneOnTheWayOut) {
  const auto object = Start<IIF>();
  TWOL_EDGEFILLAREA kept{};
  script.records = [&](TW_UINT16, TW_UINT16 msg, void* data) {
    auto& area = *static_cast<TWOL_EDGEFILLAREA*>(data);
    msg == MSG_SET ? void(kept = area) : void(area = kept);
    return TWRC_SUCCESS;
  };
  EF_EDGEFILLAREA area{3, {0.5, 1, 2, 3, 4, -1.25}};
  std::vector<int> modes;
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(object->CapOlEdgeFillArea(kSet, &area) && object->CapOlEdgeFillArea(kGet, &area));
    modes.push_back(area.Mode);
  }
  EXPECT_THAT(modes, ElementsAre(2, 1, 0, 0));
  const double last = area.Values[5];
  EXPECT_EQ(last, -1.25);
  EXPECT_EQ(kept.Values[0], twain::ToFix32(0.5));
}

TEST(Bridge, AsksForSomeSwitchesInItsOwnWay) {
  const auto messages = [](auto object) {
    bool flag = false;
    object->CapClearPage(kGetDefault, &flag);
    object->CapOlVBI(kGetCurrent, &flag);
    object->CapOlSuppressDeviceError(kGetCurrent, &flag);
    object->CapOlSuppressDeviceError(kGetDefault, &flag);
    return script.messages;
  };
  EXPECT_THAT(messages(Start<IIF>()), ElementsAre(MSG_GETDEFAULT, MSG_GETCURRENT, MSG_GETCURRENT, MSG_GETDEFAULT));
  EXPECT_THAT(messages(Start<bridge::IIF>()), ElementsAre(MSG_GET, MSG_GET, MSG_GET, MSG_GETDEFAULT));
}

TEST(Bridge, HasTwoSettingsOfItsOwn) {
  const auto object = Start<bridge::IIF>();
  std::uint32_t mode = 9;
  script.container = {TWTY_UINT16, 5};
  EXPECT_TRUE(object->CapOlQuietMode(kGet, &mode) && mode == 0);
  script.container = {TWTY_UINT16, 2};
  EXPECT_TRUE(object->CapOlQuietMode(kGetDefault, &mode) && mode == 2);
  EXPECT_THAT(script.messages, ElementsAre(MSG_GETCURRENT, MSG_GETDEFAULT));
  for (const auto& [wanted, sent] : {std::pair(7u, 0u), std::pair(1u, 1u)}) {
    mode = wanted;
    EXPECT_TRUE(object->CapOlQuietMode(kSet, &mode));
    EXPECT_THAT(script.container, ElementsAre(TWTY_UINT16, sent));
  }
  EXPECT_FALSE(object->CapOlQuietMode(kGet, nullptr));
  EXPECT_EQ(object->GetLastError(), kIFNoValue);

  bool on = true;
  EXPECT_TRUE(object->CapOlCaptureScanner(kSet, &on));
  EXPECT_THAT(script.container, ElementsAre(TWTY_BOOL, 1));
  script.messages.clear();
  for (const CapOp refused : {kGetCurrent, kGetDefault, kReset}) {
    EXPECT_FALSE(object->CapOlCaptureScanner(refused, &on));
    EXPECT_EQ(object->GetLastError(), kIFBadOperation);
  }
  EXPECT_FALSE(object->CapOlCaptureScanner(kGet, nullptr));
  EXPECT_EQ(object->GetLastError(), kIFNoError);
  EXPECT_THAT(script.messages, testing::IsEmpty());
}

// The address sanitizer tells whether the last object goes exactly once.
TEST(Bridge, UnloadsWithOrWithoutItsLastObject) {
  const platform::BundlePtr bundle = BridgeBundle();
  for (const bool deleted : {false, true}) {
    auto object = Connect<bridge::IIF>(false);
    deleted ? object.reset() : void(object.release());
    bundle->Unload();
    EXPECT_FALSE(bundle->IsLoaded());
  }
}

// The transfer loop. The log has the callback's codes, and in brackets what the source is told.
struct Transfer {
  std::deque<TW_UINT16> strips;
  int images = 1;
  std::optional<StripCode> stopAt;
  TW_INT16 pixelType = TWPT_RGB;
  TW_SETUPMEMXFER sizes{0x8000, 0x200000, 0x100000};

  std::string log;
  tag_EF_IMAGEINFO info{};
  tag_EF_PALETTE palette{};
  tag_EF_IMAGEMEMXFER strip{};
} transfer;

bool Callback(StripCode code, void* a, void* b) {
  transfer.log += std::to_string(static_cast<int>(code)) + (code == StripCode::kAbort && a ? "+ " : " ");
  if (code == StripCode::kImageStart) {
    transfer.info = *static_cast<tag_EF_IMAGEINFO*>(a);
    transfer.palette = *static_cast<tag_EF_PALETTE*>(b);
  }
  if (code == StripCode::kStrip) transfer.strip = *static_cast<tag_EF_IMAGEMEMXFER*>(b);
  return code != transfer.stopAt;
}

TW_UINT16 Transferring(TW_UINT16 dat, TW_UINT16 msg, void* data) {
  switch (dat) {
    case DAT_IMAGEINFO: static_cast<TW_IMAGEINFO*>(data)->PixelType = transfer.pixelType; break;
    case DAT_SETUPMEMXFER: *static_cast<TW_SETUPMEMXFER*>(data) = transfer.sizes; break;
    case DAT_PALETTE8: *static_cast<TW_PALETTE8*>(data) = {60000, TWPA_CMY}; break;
    case DAT_OLSETTINGFRAME: transfer.log += "[frames] "; break;
    case DAT_PENDINGXFERS:
      transfer.log += msg == MSG_ENDXFER ? "[end] " : "[reset] ";
      static_cast<TW_PENDINGXFERS*>(data)->Count = --transfer.images > 0;
      break;
    case DAT_IMAGEMEMXFER: {
      const TW_UINT16 result = transfer.strips.at(0);
      transfer.strips.pop_front();
      return result;
    }
  }
  return TWRC_SUCCESS;
}

template <class Layout>
std::string RunJob(Transfer plan, TW_UINT16 everyItem = 0) {
  const auto object = Start<Layout>();
  transfer = std::move(plan);
  script.records = Transferring;
  script.container = {TWTY_UINT16, everyItem};
  EXPECT_TRUE(object->PrepareScan(nullptr, Callback));
  const bool done = object->StartScan();
  return transfer.log + (done ? "true" : "false");
}

constexpr TW_UINT16 kMore = TWRC_SUCCESS, kLast = TWRC_XFERDONE;

TEST(TransferLoop, TellsTheCallbackAndTheSourceInOrder) {
  using enum StripCode;
  // 600 dpi at 300 percent is a high resolution.
  const struct {
    Transfer plan;
    const char *station, *bridge;
  } cases[] = {
      {{{kMore, kLast, kLast}, 2},
       "20 18 16 17 0 1 1 [end] 2 19 16 17 0 1 [end] 2 [reset] 3+ 21 true",
       "0 1 1 [end] 2 0 1 [end] 2 [reset] true"},
      {{{kMore, TWRC_CANCEL}}, "20 18 16 17 0 1 [end] 3 21 false", "0 1 [end] 3 false"},
      {{{kLast, TWRC_FAILURE}, 2}, "20 18 16 17 0 1 [end] 2 19 16 17 [end] 3 3+ 21 false", "0 1 [end] 2 [end] 3 false"},
      {{{kLast}, 1, kNextImage}, "20 18 16 [frames] [end] [reset] 21 false", "0 1 [end] 2 [reset] true"},
      {{{kLast}, 1, kHighResolution}, "20 18 16 17 [frames] [end] [reset] 21 false", "0 1 [end] 2 [reset] true"},
      {{{kMore}, 2, kImageStart}, "20 18 16 17 0 [end] 21 false", "0 [end] false"},
      {{{kMore}, 2, kStrip}, "20 18 16 17 0 1 [end] 21 false", "0 1 [end] false"},
      {{{kLast}, 2, kStrip}, "20 18 16 17 0 1 [end] 21 false", "0 1 [end] false"},
      {{{kLast}, 2, kImageEnd}, "20 18 16 17 0 1 [end] 2 [frames] [end] 21 false", "0 1 [end] 2 [frames] [end] false"},
  };
  for (const auto& one : cases) {
    EXPECT_EQ(RunJob<IIF>(one.plan), one.station);
    EXPECT_EQ(RunJob<bridge::IIF>(one.plan), one.bridge);
  }
}

TEST(TransferLoop, BoundsThePaletteAndTheStrips) {
  RunJob<IIF>({.strips = {kLast}, .pixelType = TWPT_PALETTE});
  EXPECT_EQ(std::tuple(transfer.info.PixelType, transfer.info.ScreenGamma), std::tuple(0x40000u, 3.0));
  EXPECT_EQ(std::pair(transfer.palette.NumColors, transfer.palette.PaletteType), std::pair(256u, 2u));
  EXPECT_EQ(transfer.strip.MemoryLength, 0x40000u);

  // The bridge keeps to the record's 256 entries too, and tells no screen gamma.
  RunJob<bridge::IIF>({.strips = {kLast}, .pixelType = TWPT_PALETTE});
  EXPECT_EQ(std::tuple(transfer.info.PixelType, transfer.info.ScreenGamma), std::tuple(0x40000u, 0.0));
  EXPECT_EQ(std::pair(transfer.palette.NumColors, transfer.palette.PaletteType), std::pair(256u, 2u));

  RunJob<bridge::IIF>({.strips = {kLast}, .pixelType = TWPT_BW, .sizes = {0x50000, 0x50000, 0x50000}}, TWPF_VANILLA);
  EXPECT_EQ(transfer.palette.NumColors, 2u);
  EXPECT_THAT(transfer.palette.Colors[0], testing::FieldsAre(0, 255, 255, 255));
  EXPECT_THAT(transfer.palette.Colors[1], testing::FieldsAre(1, 0, 0, 0));
  EXPECT_EQ(transfer.strip.MemoryLength, 0x50000u) << "a row must fit";
}

}  // namespace
