// Every operation of both layouts: it lies in its slot, reaches the real TwainBroker, and its values come back.
#include <dlfcn.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/core/api/files.h"
#include "scan/iif/tests/bench.h"
#include "scan/imageproc/api/pix_map.h"
#include "tests/support/api/alone.h"
#include "tests/support/api/files.h"

// Everything that the interface objects and the data source send to the source manager passes here on its way.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                                      TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                                      TW_MEMREF data) {
  // The linker leaves out the library whose one function this replaces, so it is loaded here, from the folder of the
  // platform's core library: a sanitizer's dlopen() would not look in this program's own run path.
  if (!Bench::manager) {
    // dladdr() names the file that holds NewHandle(), which is the core library, and the source
    // manager's library is looked for next to it.
    Dl_info core{};
    dladdr(reinterpret_cast<void*>(&platform::NewHandle), &core);
    const auto path = std::filesystem::path(core.dli_fname).parent_path() / "libolvex_platform_twain.so";
    // The lookup goes through this library's own handle, because a search of the whole program
    // would find the DSM_Entry() above first. The library is not closed again, since
    // Bench::manager keeps pointing into it.
    void* const library = dlopen(path.c_str(), RTLD_NOW);
    Bench::manager = library ? reinterpret_cast<DSMENTRYPROC>(dlsym(library, "DSM_Entry")) : nullptr;
    // If the lookup came back to this very function, the call below would recurse without end, so
    // the process stops here with a plain cause instead.
    if (!Bench::manager || Bench::manager == &DSM_Entry) std::abort();
  }
  // The bench is told of the call after it has been made, and the caller gets the manager's own
  // result unchanged.
  const TW_UINT16 result = Bench::manager(origin, dest, dg, dat, msg, data);
  // A source that opens has its identity only afterwards.
  if (Bench::current) Bench::current->NoteManagerCall(origin, dest, dg, dat, msg, data);
  return result;
}

namespace {

using enum CapOp;
using enum Rig;
using testing::Contains;
using testing::ElementsAre;

// An operation of the usual form, bound to its object.
struct Operation {
  // True means that the operation reported success. The value must have the type that the bound
  // member takes, as Walk::Also() casts the untyped pointer back to it unseen.
  bool operator()(CapOp op, void* value) const { return call(op, value); }

  std::function<bool(CapOp, void*)> call;
  // It is asked for the last error at the time of the call. The checks stream it into a failed
  // expectation, where it is evaluated only on failure and so sends nothing extra in a good run.
  std::function<IFError()> error;
};
using Check = std::function<void(const Operation&)>;

// Needs a current bench, as it dereferences Bench::current without a test. The checks call it when
// they run, not when the table builds them.
Bench& Source() { return *Bench::current; }

// The kinds of check.

Check Switch(TW_UINT16 id) {
  // The checks are built while the table is walked but run later inside a session, so each
  // captures its arguments by value.
  return [=](const Operation& operation) {
    // Both values are set in turn, so at least one of the two sets has to change the source,
    // whatever it held before.
    for (bool wanted : {true, false}) {
      // It starts as the opposite of what is expected, so a get that reports success without
      // writing fails.
      bool read = !wanted;
      EXPECT_TRUE(operation(kSet, &wanted)) << operation.error();
      // The source is asked directly as well. A set and a get that were wrong in the same way
      // would otherwise agree with each other.
      EXPECT_EQ(Source().Value(id), wanted);
      EXPECT_TRUE(operation(kGet, &read));
      EXPECT_EQ(read, wanted);
    }
  };
}

// Reads a value and compares it whole, then makes sure that the source was asked for it, so that
// an answer made up on the way does not pass.
template <class T>
Check Reads(TW_UINT16 id, T expected, CapOp op = kGet) {
  return [=](const Operation& operation) {
    // The value is filled with bytes of 0 and then of 1, to catch an operation that writes too
    // little. With 0 expected in four bytes, writing only the lowest leaves 0x01010100 in the
    // second pass; an expected true is caught by the first pass, where nothing written reads as
    // false.
    for (const int fill : {0, 1}) {
      T value;
      std::memset(&value, fill, sizeof value);
      EXPECT_TRUE(operation(op, &value)) << operation.error();
      EXPECT_EQ(value, expected);
    }
    EXPECT_THAT(Source().reached, Contains(id));
  };
}

// The source's value is compared as TW_UINT16, so a wanted -1 must lie there as 65535. Types that
// do not fit this, such as a fraction, need a check of their own.
template <class T>
Check Sets(TW_UINT16 id, T wanted) {
  return [=](const Operation& operation) mutable {
    // The source must hold something else beforehand, or the set would prove nothing. A row
    // therefore has to want a value that differs from the one its rig starts with.
    EXPECT_NE(Source().Value(id), static_cast<TW_UINT16>(wanted));
    EXPECT_TRUE(operation(kSet, &wanted)) << operation.error();
    EXPECT_EQ(Source().Value(id), static_cast<TW_UINT16>(wanted));
  };
}

// Runs both in the same session, one after the other, so the second sees what the first has set in
// the source.
Check Both(Check first, Check second) {
  return [=](const Operation& operation) { first(operation), second(operation); };
}

// Sets the value and reads it back. The read can be another operation than kGet, as for
// CapBLCLevel, where kGet gives the list of choices and kGetCurrent the chosen one.
template <class T>
Check Number(TW_UINT16 id, T wanted, CapOp read = kGet) {
  return Both(Sets(id, wanted), Reads(id, wanted, read));
}

// Sets the current value and then expects the whole range back, limits and step included. Only the
// current value is filled in for the set.
Check Range(TW_UINT16 id, tag_EF_RANGE expected) {
  return [=](const Operation& operation) {
    tag_EF_RANGE range{.CurrentValue = expected.CurrentValue};
    EXPECT_TRUE(operation(kSet, &range)) << operation.error();
    // The source holds a TW_FIX32, so the expected number goes through the same rounding before
    // the two are compared.
    EXPECT_EQ(Source().Value<TW_FIX32>(id), twain::ToFix32(expected.CurrentValue));
    // Cleared, so that the current value read below cannot be the one left over from the set.
    range = {};
    EXPECT_TRUE(operation(kGet, &range));
    // The cast compiles only while the range is exactly five doubles in size. The tolerance is for
    // fractions that 16 bits cannot hold: a step of 0.01 is kept as 655 / 65536, about 0.009995.
    EXPECT_THAT((std::bit_cast<std::array<double, 5>>(range)),
                testing::Pointwise(testing::DoubleNear(1e-4), std::bit_cast<std::array<double, 5>>(expected)));
  };
}

// Compares the entries in their order and with their repeats, since some lists, such as those of
// CapDocumentSource, contain a code twice.
Check Lists(Codes expected) {
  return [=](const Operation& operation) {
    Handle list = nullptr;
    EXPECT_TRUE(operation(kGet, &list)) << operation.error();
    EXPECT_EQ(TakeList(list), expected);
  };
}

using SourceValues = std::vector<std::pair<TW_UINT16, TW_UINT16>>;

// One code may stand for several values of the source, and each is checked. Going from
// kDocFeederTwoPassDuplex to kDocFeeder must leave the feeder on and turn CAP_DUPLEXENABLED back
// to 0.
Check Chooses(std::uint32_t code, SourceValues expected) {
  return [=](const Operation& operation) {
    // A set takes the code through ByValue(), whereas a get of the same operation takes the
    // address of a Handle.
    EXPECT_TRUE(operation(kSet, ByValue(code)));
    for (const auto& [id, value] : expected) EXPECT_EQ(Source().Value(id), value) << id;
  };
}

// The list is `codes`, of which the source knows `code` as `value`.
Check Choice(TW_UINT16 id, Codes codes, std::uint32_t code, TW_UINT16 value) {
  // The interface and the source may number a choice differently. For CapDescreeningLevel the code
  // 4 is set, the source must hold 3, and the list's current entry must again be 4.
  return [=](const Operation& operation) {
    Chooses(code, {{id, value}})(operation);
    Handle list = nullptr;
    ASSERT_TRUE(operation(kGet, &list));
    // The current index is followed to its item before TakeList() takes the handle. The index is a
    // position in the list and not the code itself.
    EXPECT_EQ(ListItems(list)[ListHead(list).CurrentIndex], code);
    EXPECT_EQ(TakeList(list), codes);
  };
}

// Reads a text, after setting it first if `set` is true. The lambda is mutable because the
// operation takes a pointer to writable characters.
Check Text(TW_UINT16 id, std::string expected, bool set = false) {
  return [=](const Operation& operation) mutable {
    // A TW_STR128 has 130 bytes, so the longest text that fits is 129 characters and the closing
    // zero. CapCMMTarget is checked with exactly that length.
    char text[sizeof(TW_STR128)] = "";
    // Without `set` the expression is true before the operation is reached, so names that are only
    // read are not written.
    EXPECT_TRUE(!set || operation(kSet, expected.data())) << operation.error();
    EXPECT_TRUE(operation(kGet, text)) << operation.error();
    EXPECT_EQ(text, expected);
    EXPECT_THAT(Source().reached, Contains(id));
  };
}

// What the source does not offer is still asked of it. session_test.cpp has the values of these.
Check Refused(TW_UINT16 id, CapOp op = kGet, TW_UINT16 condition = TWCC_BADCAP) {
  return [=](const Operation& operation) {
    // These 32 x 8 = 256 zero bytes serve as the value whatever the operation's type is, so the
    // value of each row that uses this check has to fit in them.
    std::uint64_t zeros[32]{};
    EXPECT_FALSE(operation(op, zeros));
    EXPECT_EQ(operation.error(), ConditionError(condition));
    // Exactly two calls may arrive, in this order: the operation itself and then the question for
    // the condition behind its failure. A further call before or between them fails the check.
    EXPECT_THAT(Source().reached, ElementsAre(id, DAT_STATUS));
  };
}

// Turns switches on straight in the source, past the interface, for operations that depend on
// them. This happens inside the session, just before the check.
Check With(std::vector<TW_UINT16> switches, Check check) {
  return [=](const Operation& operation) {
    for (const TW_UINT16 id : switches) Source().Set(id, true, TWTY_BOOL);
    check(operation);
  };
}

Check InFeeder(Check check) { return With({CAP_FEEDERENABLED}, check); }

// The expected sizes take the same way through TW_FIX32 as the source's, because the rectangles
// are compared exactly: 11.7 becomes 766771 / 65536, a little less than 11.7. Only the width's id
// is looked for among the calls.
Check Area(TW_UINT16 widthId, double width, double height) {
  return Reads(widthId,
               tag_EF_RECT{0, 0, twain::ToFloat(twain::ToFix32(width)), twain::ToFloat(twain::ToFix32(height))});
}

Check Resolutions(std::vector<double> expected) {
  return [=](const Operation& operation) {
    Handle list = nullptr;
    ASSERT_TRUE(operation(kGet, &list));
    // Owns the list from here on, so the array stays valid to the end of the check and is released
    // on each way out.
    const platform::OwnedHandle owner(list);
    // A Handle points to the pointer to its data, hence the one dereference before the cast.
    const auto* array = reinterpret_cast<const tag_EF_ARRAY*>(*list);
    std::vector<double> found;
    for (const auto item : std::span(reinterpret_cast<const tag_EF_FIX32*>(array->ItemList), array->NumItems)) {
      found.push_back(twain::ToFloat(item));
    }
    EXPECT_EQ(array->ItemType, TWTY_FIX32);
    EXPECT_EQ(found, expected);
  };
}

// A bright picture of 60 x 40 at (10, 20) in a dark holder.
struct Preview {
  // Three bytes a pixel and no padding, so a row takes 360 bytes.
  static constexpr std::uint32_t kWidth = 120, kHeight = 80, kRowBytes = 3 * kWidth;

  Preview() {
    // Rows 20 to 59 get 3 x 60 = 180 bright bytes each, from byte 30 on. The picture's first byte
    // is thus 20 x 360 + 30 = 7230.
    for (std::size_t y = 20; y < 60; ++y) std::fill_n(&pixels[y * kRowBytes + 3 * 10], 3 * 60, 150);
  }
  // The result points into this object's pixels, so the Preview must outlive the request that it
  // is put in.
  tag_EF_DETECTIONDATA Data() { return {pixels.data(), 0, kWidth, kHeight, kRowBytes, 100}; }

  // The order of these three members matters: `map` takes the address of the pixels and `handle`
  // that of the map. A copy of a Preview would still point into the first one, so it is used in
  // place.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kRowBytes * kHeight, 5);
  // The rectangle is given as top, left, bottom, right, with the height before the width.
  PixMap map{pixels.data(), kRowBytes, {0, 0, kHeight, kWidth}, 24};
  PixMap* handle = &map;
};

// The picture in Preview as the location operations describe it: 24 bits deep and 60 x 40 in size.
constexpr tag_EF_LOCATIONDATA kPicture{24, 0, 0, 60, 40, 60, 40};

// The checks of one operation each.

void Halftones(const Operation& operation) {
  Handle list = nullptr;
  ASSERT_TRUE(operation(kGet, &list));
  const platform::OwnedHandle owner(list);
  const auto names = ListItems<TW_STR32>(list);
  // The test must end here on another count, since the third name is used below.
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(twain::Text(names[2]), "Halftone B");
  // The name is passed as a pointer into the list itself, so `owner` must still hold the list
  // during the set.
  EXPECT_TRUE(operation(kSet, const_cast<unsigned char*>(names[2])));
  ASSERT_TRUE(operation(kGet, &list));
  // The temporary owner lives to the end of this statement, long enough for the index to be read
  // from the second list.
  EXPECT_EQ(ListHead(platform::OwnedHandle(list).Get()).CurrentIndex, 2u);
}

// Number() does not suit a fraction: it compares with the source as TW_UINT16, where 1.5 would
// count as 1.
void Gamma(const Operation& operation) {
  double gamma = 1.5;
  EXPECT_TRUE(operation(kSet, &gamma));
  Reads(ICAP_GAMMA, 1.5)(operation);
}

void UIModes(const Operation& operation) {
  tag_EF_UIMODE modes{};
  EXPECT_TRUE(operation(kGet, &modes) && modes.Valid[0] && modes.Valid[1]);
  EXPECT_THAT(TakeList(modes.Modes), ElementsAre(0, 1, 2, 3, 4, 5));
}

void UnsharpMaskParam(const Operation& operation) {
  tag_EF_USMPARAM wanted{11, 22, 33}, read{};
  EXPECT_TRUE(operation(kSet, &wanted) && operation(kGet, &read));
  EXPECT_THAT(read, testing::FieldsAre(11, 22, 33));
  EXPECT_TRUE(operation(kReset, nullptr) && operation(kGet, &read));
  // Only the departure from the 22 set above is asked for, so the check does not depend on which
  // default the source has.
  EXPECT_NE(read.Radius, 22);
}

void RgbResponse(const Operation& operation) {
  std::array<std::uint8_t, 768> wanted, read{};
  // The three tables of 256 entries must all differ, so that a mix-up shows. The factor 7 is odd,
  // so each table takes every byte value once, and i / 256 shifts them against each other: they
  // begin with 0, 1 and 2.
  for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  EXPECT_TRUE(operation(kSet, wanted.data()) && operation(kGet, read.data()));
  EXPECT_EQ(read, wanted);
  EXPECT_TRUE(operation(kGetDefault, read.data()));
  // Entry 10 of the second table. The default maps it to itself, unlike the curve set above.
  EXPECT_EQ(read[256 + 10], 10);
}

// The source answers with the matrix that suits its settings, not with the one that was set.
void RgbMatrix(const Operation& operation) {
  // The matrix expected below belongs to this setting, and so it is still the answer after the
  // kReset.
  Source().Set(CAP_OLCOLORADJUSTMENT, false, TWTY_BOOL);
  std::array<double, 9> matrix{1.25, -0.25, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_TRUE(operation(kSet, matrix.data()) && operation(kReset, nullptr));
  Reads(DAT_OLRGBMATRIX, matrix)(operation);
}

void AutoExposure(const Operation& operation) {
  Preview preview;
  EF_AUTOEXPOSURE request{&preview.handle, {0, 0, Preview::kWidth, Preview::kHeight}, 2, true, 1.8};
  EXPECT_TRUE(operation(kSet, &request)) << operation.error();
  // Without a preview there is nothing to measure, and the operation must say so instead of
  // reporting success.
  request.Preview = nullptr;
  EXPECT_FALSE(operation(kSet, &request));
}

void ColorSmoothingInfo(const Operation& operation) {
  Preview preview;
  tag_EF_COLORSMOOTHING request{&preview.handle};
  EXPECT_TRUE(operation(kSet, &request)) << operation.error();
  EXPECT_THAT(Source().reached, ElementsAre(DAT_OLCOLORSMOOTHING));
}

void HardwareInfo(const Operation& operation) {
  tag_EF_HARDWAREINFO info;
  // `info` is not initialised, so nothing of it may be read after a failure.
  ASSERT_TRUE(operation(kGet, &info));
  EXPECT_THAT(
      (std::array<std::string, 4>{info.ProductName, info.ReflectiveProfile, info.FilmProfile, info.FirmwareVersion}),
      ElementsAre("Sim Office", "Sim Reflective", "Sim Film", "1.00"));
  // The lengths count in steps of the highest resolution: 10200 is 8.5 x 1200 and 16800 is 14 x
  // 1200.
  EXPECT_THAT((std::array{info.ModelID, info.XNativeResolution, info.MinResolution, info.MaxResolution,
                          info.FlatbedWidth, info.ADFHeight}),
              ElementsAre(0x0101, 600, 50, 1200, 10200, 16800));
  EXPECT_THAT((std::array<double, 3>{info.FocusMin, info.FocusMax, info.ColorMatrix[0][1]}),
              ElementsAre(-20, 60, -0.25));
}

void SettingFrame(const Operation& operation) {
  tag_EF_SETTINGFRAME wanted{3, 3}, read{};
  // The frame belongs to film, so the source is switched to transmitted light first.
  Source().Set(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
  EXPECT_TRUE(operation(kSet, &wanted)) << operation.error();
  // The order of the two operands matters: the frame is read before the reset, and the values read
  // are compared below.
  EXPECT_TRUE(operation(kGet, &read) && operation(kReset, nullptr));
  EXPECT_THAT(read, testing::FieldsAre(3, 3));
}

void PreviewInfo(const Operation& operation) {
  tag_EF_VARTOPREVIEWINFO info;
  Source().Set(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
  // The film type set here, together with the light path, is what must come back as
  // kSourceColorNegative.
  Source().Set(CAP_OLFILMTYPE, 1);
  ASSERT_TRUE(operation(kGet, &info));
  EXPECT_THAT(
      info, testing::FieldsAre(0x0101, kUnitLargeTpu, kUnitLargeTpu, kSourceColorNegative, 3, TWLP_TRANSMISSIVE, 0, 0));
}

void DetectFilmHolder(const Operation& operation) {
  Preview preview;
  // The result starts at 9, so the 0 expected below has to be written by the operation.
  tag_EF_DETECTFILMHOLDER request{.Preview = preview.Data(), .HolderKind = 3, .Result = 9};
  EXPECT_TRUE(operation(kGet, &request) && request.Detected && request.Result == 0);
  // The picture stays the same and only the kind of holder asked for changes, so the detection
  // must depend on the kind.
  request.HolderKind = 2;
  EXPECT_TRUE(operation(kGet, &request) && !request.Detected);
}

void DetectImageInfo(const Operation& operation) {
  Preview preview;
  tag_EF_DETECTIMAGEINFO request{preview.Data()};
  ASSERT_TRUE(operation(kGet, &request));
  const platform::OwnedHandle list(request.Detections);
  // The layout of the returned block: a count, followed directly by the entries. Here it has room
  // for the one picture in the preview.
  struct {
    std::uint32_t count;
    tag_EF_DETECTIONINFO first;
  } found;
  // A size that fits exactly one entry is required before the copy, which would otherwise read
  // past the block.
  ASSERT_EQ(list.Bytes().size(), sizeof found);
  std::memcpy(&found, list.Bytes().data(), sizeof found);
  EXPECT_THAT((std::array<int, 5>{int(found.count), found.first.Left, found.first.Top, found.first.Location.ActualWidth,
                                  found.first.Location.ActualHeight}),
              ElementsAre(1, 10, 20, 60, 40));
}

void CalcMargin(const Operation& operation) {
  // The picture lies 2 from the left and 20 from the top. A left margin of 5 does not fit and is
  // cut to 2, while the other three stay as wanted. The frame becomes 2 + 60 + 7 = 69 wide and 6 +
  // 40 + 8 = 54 high.
  tag_EF_CALCMARGIN request{.Position = {2, 20}, .Wanted = {{5}, {6}, {7}, {8}}, .Location = kPicture};
  ASSERT_TRUE(operation(kGet, &request)) << operation.error();
  EXPECT_EQ(request.Margins, (tag_EF_FRECT{{2}, {6}, {7}, {8}}));
  EXPECT_EQ(std::pair(request.Location.FrameWidth, request.Location.FrameHeight), std::pair(69, 54));
}

void SetupExtractImage(const Operation& operation) {
  // A row of 60 pixels at three bytes takes 180 bytes, and 40 rows take 7200. The status starts at
  // -1 so that the 0 must be written.
  tag_EF_SETUPEXTRACTIMAGE request{kPicture, 0, 0, -1};
  EXPECT_TRUE(operation(kGet, &request));
  EXPECT_EQ(std::tuple(request.BytesPerRow, request.BufferSize, request.Status), std::tuple(180u, 7200u, 0));
}

void ExtractImage(const Operation& operation) {
  Preview preview;
  // Exactly the size that SetupExtractImage() expects for this picture, 180 x 40 = 7200 bytes.
  std::vector<std::uint8_t> picture(180 * 40);
  // The source image begins at the picture's first pixel but keeps the preview's row length of 360
  // bytes, while the target's rows have 180.
  tag_EF_EXTRACTIMAGE request{kPicture,
                              {&preview.pixels[20 * Preview::kRowBytes + 30], 0, 60, 40, Preview::kRowBytes, 100},
                              180,
                              7200,
                              {picture.data()},
                              -1};
  EXPECT_TRUE(operation(kGet, &request));
  EXPECT_EQ(std::tuple(request.Target.width, request.Target.resolution, request.Status), std::tuple(60u, 100u, 0));
  // The holder around the picture has the value 5, so a wrong row length or offset brings in bytes
  // other than 150.
  EXPECT_THAT(picture, testing::Each(150));
}

void AutoLocation(const Operation& operation) {
  Preview preview;
  tag_EF_AUTOLOCATION request{preview.Data()};
  EXPECT_TRUE(operation(kGet, &request) && request.Result == 0);
  // Now the preview is dark all over and there is no picture to find.
  std::ranges::fill(preview.pixels, 5);
  EXPECT_TRUE(operation(kGet, &request) && request.Result == 1);
  // The same request is used twice, and a search that finds nothing must leave the area of the
  // first one in place.
  EXPECT_THAT(request.Area, ElementsAre(10, 20, 60, 40));
}

void CompositeRatio(const Operation& operation) {
  tag_EF_RGBRATIO ratio{};
  EXPECT_TRUE(operation(kGet, &ratio));
  EXPECT_THAT(ratio, testing::FieldsAre(30, 59, 11));
}

// Clearing and feeding a page are commands.
Check MovesPaper(TW_UINT16 id) {
  // The feeder is enabled first, then a page is loaded, and only then is the command given. The
  // capability must read false afterwards although true was set, since a command does not stay on.
  return InFeeder([=](const Operation& operation) {
    Source().Scanner().LoadFeeder({sim::NoisePage(50, 50, 50)});
    bool on = true;
    EXPECT_TRUE(operation(kSet, &on)) << operation.error();
    Reads(id, false)(operation);
  });
}

// These operations return a TWAIN code instead of a bool, and so are called through a member
// pointer of their own type rather than as an Operation.
template <class Object>
void Event(Object& object, TW_UINT16 (iif::FirstBlock::*send)(CapOp, tag_EF_EVENT*)) {
  tag_EF_EVENT event{};
  EXPECT_EQ((object.*send)(kSet, &event), TWRC_NOTDSEVENT);
  Source().Scanner().PressButton(1);
  // The press is noticed by a poll, so the second question has to wait for one.
  AwaitButtonPoll();
  EXPECT_EQ((object.*send)(kSet, &event), TWRC_DSEVENT);
  EXPECT_EQ(event.TWMessage, MSG_OLDEVICEEVENT);
}

// Takes the operations in the order of their slots, and runs the checks of one rig.
template <class Layout>
class Walk {
 public:
  Walk(Rig rig, Route route) : rig_(rig), bench_(rig, route) {}

  // Checks that the member lies in the next slot of the virtual table. With pointers of 8 bytes,
  // slot 3 is stored as 3 x 8 + 1 = 25, and the division drops the extra one. The counter moves on
  // even after a mismatch, so one misplaced operation usually makes those behind it fail too.
  template <class Member>
  void Slot(const char* name, Member member) {
    // A pointer to a virtual function begins with its offset in the table, plus one on most processors.
    EXPECT_EQ((std::bit_cast<std::array<std::size_t, 2>>(member)[0] / sizeof(void*)), next_++) << name;
    name_ = name;
  }

  // Runs the check in a session of the bench if this walk has the rig that the row asks for. The
  // slots, by contrast, are checked on every rig.
  void Also(Rig rig, const std::function<void(Layout&)>& check) {
    SCOPED_TRACE(name_);
    if (rig == rig_) bench_.Session<Layout>(check);
  }

  // Wraps a member of the usual form as an Operation. The cast gives the pointer back the type
  // that the member declares, so the checks need not know it.
  template <class Owner, class Value>
  void Also(Rig rig, bool (Owner::*member)(CapOp, Value*), const Check& check) {
    Also(rig, [&](Layout& object) {
      check({[&](CapOp op, void* value) { return (object.*member)(op, static_cast<Value*>(value)); },
             [&] { return object.GetLastError(); }});
    });
  }

  // A virtual destructor takes two entries in the table under the C++ ABI used on Linux: one that
  // only destroys and one that also frees the memory.
  void SkipDestructors() { next_ += 2; }
  std::size_t Count() const { return next_; }

 private:
  Rig rig_;
  Bench bench_;
  // The slot that the next operation must have, and so at the end the size of the table.
  std::size_t next_ = 0;
  const char* name_ = "";
};

// An operation that a layout lacks takes no slot in it.
#define SLOT(name) \
  if constexpr (requires { &Layout::name; }) walk.Slot(#name, &Layout::name)
// The comma keeps both calls in the one statement under SLOT's `if constexpr`, so for a layout
// that lacks the operation the check is dropped with the slot. A semicolon there would compile the
// check for both layouts.
#define ROW(name, rig, ...) SLOT(name), walk.Also(rig, &Layout::name, __VA_ARGS__)
// A further check of the operation in the row above. It takes no slot, and having no condition it
// needs an operation that both layouts have.
#define AND(name, rig, ...) walk.Also(rig, &Layout::name, __VA_ARGS__)
// For operations with other parameters than the usual two: the row gives the body of a function
// that gets the object. The variadic argument lets the body contain commas.
#define OWN(name, rig, ...) SLOT(name), walk.Also(rig, [](Layout & object) __VA_ARGS__)

// Has to be a template for the SLOT conditions to work, as a branch is dropped uncompiled only
// where it depends on Layout. The rows must stand in the order of the virtual table; moving one
// breaks the slot check.
template <class Layout>
std::size_t WalkAll(Rig rig, Route route = Route::kEntry) {
  using U16 = std::uint16_t;
  Walk<Layout> walk(rig, route);

  // scan_test.cpp scans with these.
  SLOT(StartProc);
  SLOT(EndProc);
  SLOT(PrepareScan);
  SLOT(StartScan);
  SLOT(EndScan);
  SLOT(ProcessEvent);

  // clang-format off
  ROW(CapDocumentSource, kOffice, Both(Lists({kDocFlatbed, kDocFeederTwoPassDuplex}), Chooses(kDocFlatbed, {{CAP_FEEDERENABLED, 0}})));
  // The two choices run in this order so that the second has to turn off the duplex that the first
  // turned on.
  AND(CapDocumentSource, kOffice, Both(Chooses(kDocFeederTwoPassDuplex, {{CAP_FEEDERENABLED, 1}, {CAP_DUPLEXENABLED, 1}}),
                                       Chooses(kDocFeeder, {{CAP_FEEDERENABLED, 1}, {CAP_DUPLEXENABLED, 0}})));
  AND(CapDocumentSource, kLid, Both(Lists({0, 0x20003, 0x20004, 0, 0x20004}), Chooses(0x20005, {{CAP_OLFILMTYPE, 3}})));
  AND(CapDocumentSource, kLoader, Lists({0, 0x30003, 0x30004, 0, 0x30004}));
  AND(CapDocumentSource, kLoader, Both(Chooses(0x20004, {{ICAP_LIGHTPATH, 1}, {CAP_OLFILMTYPE, 1}, {CAP_OLAFLFILMTYPE, 1}}),
                                       Chooses(kDocFlatbed, {{ICAP_LIGHTPATH, 0}})));
  ROW(CapImageType, kOffice, Both(Lists({0x10001, 0x10008, 0x10010, 0x20001, 0x20008, 0x20010, 0x30001, 0x30008, 0x30010}),
                                  Chooses(kImageGray | 16, {{ICAP_PIXELTYPE, TWPT_GRAY}, {ICAP_BITDEPTH, 16}})));
  ROW(CapBrightness, kOffice, Range(ICAP_BRIGHTNESS, {-1000, 1000, 1, -250, 0}));
  ROW(CapContrast, kOffice, Range(ICAP_CONTRAST, {-1000, 1000, 1, 125, 0}));
  ROW(CapGamma, kOffice, Gamma);
  ROW(CapHalftone, kOffice, Halftones);
  ROW(CapOrientation, kOffice, Choice(ICAP_ORIENTATION, {0, 1, 2, 3}, 3, TWOR_ROT270));
  ROW(CapMirror, kOffice, Switch(CAP_OLMIRROR));
  ROW(CapThreshold, kOffice, Range(ICAP_THRESHOLD, {0, 255, 1, 99, 128}));
  ROW(CapPhysicalArea, kOffice, Area(ICAP_PHYSICALWIDTH, 8.5, 11.7));
  ROW(CapXferMech, kOffice, Choice(ICAP_XFERMECH, {TWSX_MEMORY, TWSX_NATIVE}, TWSX_MEMORY, TWSX_MEMORY));
  ROW(CapXResolution, kOffice, Range(ICAP_XRESOLUTION, {50, 1200, 1, 150, 72}));
  ROW(CapYResolution, kOffice, Range(ICAP_YRESOLUTION, {50, 1200, 1, 200, 72}));
  // The resolution for film can only be read under transmitted light. The four calls are: read the
  // light path, switch it, read the resolution and put the light path back, so that the caller's
  // setting survives.
  OWN(CapXNativeResolution, kLid, {
    double dpi = 0;
    EXPECT_TRUE(object.CapXNativeResolution(kGet, &dpi, TWLP_TRANSMISSIVE) && dpi == 600);
    EXPECT_THAT(Source().reached, ElementsAre(ICAP_LIGHTPATH, ICAP_LIGHTPATH, ICAP_XNATIVERESOLUTION, ICAP_LIGHTPATH));
    EXPECT_EQ(Source().Value(ICAP_LIGHTPATH), TWLP_REFLECTIVE);
  });
  ROW(CapYNativeResolution, kOffice, Reads(ICAP_YNATIVERESOLUTION, 600.0));
  ROW(CapXScaling, kOffice, Range(ICAP_XSCALING, {0.5, 2, 0.01, 1.5, 1}));
  ROW(CapYScaling, kOffice, Range(ICAP_YSCALING, {0.5, 2, 0.01, 0.75, 1}));
  ROW(CapIndicators, kOffice, Switch(CAP_INDICATORS));
  ROW(CapPixelFlavor, kOffice, Number(ICAP_PIXELFLAVOR, 1u));
  ROW(CapAutoFocus, kOffice, Switch(CAP_OLAUTOFOCUS));
  ROW(CapCMM, kOffice, Switch(CAP_OLCMM));
  ROW(CapCMMSource, kOffice, Text(CAP_OLCMMSOURCENAME, "Source", true));
  ROW(CapCMMTarget, kOffice, With({CAP_OLCMM}, Text(CAP_OLCMMTARGETNAME, std::string(129, 'x'), true)));
  // The count is signed: -1 lies in the source as 65535 and must come back as -1 and not as that
  // number.
  ROW(CapXferCount, kOffice, Both(Number(CAP_XFERCOUNT, 5), Number(CAP_XFERCOUNT, -1)));
  ROW(CapTPUType, kLid, Reads<std::uint32_t>(CAP_OLTPUTYPE, kTpuLid));
  // The state is read before and after a page is loaded in the same session, so an answer that was
  // remembered from the first time fails.
  ROW(CapFeederLoaded, kOffice, [](const Operation& operation) {
    Reads(CAP_FEEDERLOADED, false)(operation);
    Source().Scanner().LoadFeeder({sim::NoisePage(50, 50, 50)});
    Reads(CAP_FEEDERLOADED, true)(operation);
  });
  ROW(CapFeederOrder, kOffice, Reads<std::uint32_t>(CAP_FEEDERORDER, TWFO_FIRSTPAGEFIRST));
  ROW(CapCommandLevel, kOffice, Reads(CAP_OLCOMMANDLEVEL, 0u));
  ROW(CapModelID, kOffice, Reads(CAP_OLMODELID, 0x0101u));
  ROW(CapModelName, kOffice, Text(CAP_OLMODELNAME, "Sim Office"));
  ROW(CapStartButtonEnabled, kOffice, Reads(CAP_OLSTARTBUTTONENABLED, true));
  ROW(CapTableArrangement, kOffice, Reads(CAP_OLTABLEARRANGEMENT, 1u));
  ROW(CapProgress, kOffice, Refused(CAP_OLPROGRESS, kGet, TWCC_CAPBADOPERATION));  // scan_test.cpp sets it.
  ROW(CapProductName, kOffice, Text(CAP_OLPRODUCTNAME, "Sim Office"));
  ROW(CapUIMode, kOffice, UIModes);
  ROW(CapUserInterface, kOffice, Switch(CAP_OLUSERINTERFACE));
  ROW(CapColorCorrection, kOffice, Choice(CAP_OLCOLORCORRECTION, {0, 1, 2}, 2, 2));
  ROW(CapDescreening, kOffice, Switch(CAP_OLDESCREENING));
  ROW(CapDescreeningLevel, kOffice, Choice(CAP_OLDESCREENINGLEVEL, {1, 2, 3, 4}, 4, 3));
  ROW(CapMaxResForDescreening, kOffice, Reads(CAP_OLMAXRESFORDESCREENING, 600.0));
  ROW(CapDraftscan, kOffice, Switch(CAP_OLDRAFTSCAN));
  ROW(CapExposuremode, kOffice, Choice(CAP_OLEXPOSUREMODE, {0, 1, 2}, 1, 1));
  ROW(CapFocus, kOffice, Range(CAP_OLFOCUS, {-20, 60, 1, 25, 0}));
  ROW(CapLUT1, kOffice, Choice(CAP_OLLUT1, {0, 1}, 1, 1));
  ROW(CapLUT2, kOffice, Choice(CAP_OLLUT2, {0, 1, 2}, 2, 2));
  ROW(CapUnsharpMask, kOffice, Switch(CAP_OLUNSHARPMASK));
  ROW(CapUnsharpMaskLevel, kOffice, Choice(CAP_OLUNSHARPMASKLEVEL, {1, 2, 3}, 1, 0));
  ROW(CapUnsharpMaskParam, kOffice, UnsharpMaskParam);
  ROW(CapBackSideImgUpSideDown, kOffice, With({CAP_FEEDERENABLED, CAP_DUPLEXENABLED}, Switch(CAP_OLBACKSIDEIMAGEUPSIDEDOWN)));
  ROW(CapScreenGamma, kOffice, Range(CAP_OLSCREENGAMMA, {1.8, 2.2, 0.4, 1.8, 2.2}));
  ROW(CapPrintColorAccord, kOffice, Switch(CAP_OLPRINTCOLORACCORD));
  ROW(CapDustRemove, kOffice, Switch(CAP_OLDUSTREMOVAL));
  ROW(CapDustRemoveLevel, kOffice, Choice(CAP_OLDUSTREMOVALLEVEL, {0, 1, 2}, 0, 0));
  ROW(CapPhotoRestoration, kOffice, Switch(CAP_OLCOLORRESTORATION));
  ROW(CapColorAdjustment, kOffice, Switch(CAP_OLCOLORADJUSTMENT));
  ROW(CapDigitalICE, kLid, Switch(CAP_OLDIGITALICE));
  ROW(CapDigitalICELevel, kLid, Both(Choice(CAP_OLDIGITALICELEVEL, {0, 1}, 1, 1), Reads(CAP_OLDIGITALICELEVEL, 0u, kGetDefault)));
  ROW(CapMaxResForDigitalICE, kLid, Reads(CAP_OLMAXRESFORDIGITALICE, 800.0));
  ROW(CapGrainReduction, kOffice, Switch(CAP_OLGRAINREDUCTION));
  ROW(CapGrainReductionLevel, kOffice, Choice(CAP_OLGRAINREDUCTIONLEVEL, {1, 2, 3}, 3, 2));
  ROW(CapIndicatorString, kOffice, Text(CAP_OLINDICATORSTRING, "Page 2", true));
  ROW(CapAutoFeed, kOffice, InFeeder(Reads(CAP_AUTOFEED, true)));
  ROW(CapFeedPage, kOffice, MovesPaper(CAP_FEEDPAGE));
  ROW(CapClearPage, kOffice, MovesPaper(CAP_CLEARPAGE));
  ROW(CapLightSource, kOffice, Choice(ICAP_LIGHTSOURCE, {TWLS_RED, TWLS_GREEN, TWLS_BLUE, TWLS_WHITE}, TWLS_BLUE, TWLS_BLUE));
  ROW(CapFilter, kOffice, Both(Lists({TWFT_RED, TWFT_GREEN, TWFT_BLUE, TWFT_WHITE}), Chooses(TWFT_GREEN, {{ICAP_FILTER, TWFT_GREEN}})));
  ROW(CapFeederThumbnailEnabled, kOffice, Reads(CAP_OLFEEDERTHUMBNAILENABLED, true, kGetCurrent));
  ROW(CapFeederAlignment, kOffice, Both(Lists({0, 1, 2, 3}), Sets(CAP_OLFEEDERALIGNMENT, 2u)));
  ROW(CapDraftModeSupport, kOffice, Reads(CAP_OLDRAFTMODESUPPORT, false));
  OWN(CapProcessEvent, kOffice, {
    tag_EF_EVENT event{};
    EXPECT_FALSE(object.CapProcessEvent(&event));
    EXPECT_EQ(object.GetLastError(), TWRC_NOTDSEVENT);
  });
  // At the resolution of 72, the pixels 36, 72, 180 and 252 are 0.5, 1, 2.5 and 3.5 in the
  // source's units, and the default right edge of 8.5 is 612 pixels.
  OWN(CapScanArea, kOffice, {
    tag_EF_RECT pixels{36, 72, 180, 252}, area{};
    EXPECT_TRUE(object.CapScanArea(kSet, &pixels, TWUN_PIXELS) && object.CapScanArea(kGet, &area, 0));
    EXPECT_EQ(area, (tag_EF_RECT{0.5, 1, 2.5, 3.5}));
    EXPECT_TRUE(object.CapScanArea(kGetDefault, &area, TWUN_PIXELS));
    EXPECT_EQ(area.Right, 612);
    EXPECT_TRUE(object.CapScanArea(kReset, nullptr, 0) && object.CapScanArea(kGet, &area, 0));
    EXPECT_EQ(area.Right, 8.5);
  });
  ROW(CapAutoLayout, kOffice, InFeeder(Switch(CAP_OLAUTOLAYOUT)));
  ROW(CapRgbResponse, kOffice, RgbResponse);
  ROW(CapAutoExposure, kOffice, AutoExposure);
  ROW(CapRgbMatrix, kOffice, RgbMatrix);
  ROW(CapHardwareInfo, kOffice, HardwareInfo);
  OWN(CapEvent, kOffice, { Event(object, &Layout::CapEvent); });
  OWN(CapOlEvent, kOffice, { Event(object, &Layout::CapOlEvent); });
  ROW(CapSkew, kOffice, Switch(CAP_OLSKEW));
  // The location is accepted as the next image's shape, so the image information must then tell
  // the picture's 60 x 40.
  OWN(CapSkewInfo, kOffice, {
    tag_EF_LOCATIONDATA location = kPicture;
    TW_IMAGEINFO info{};
    Source().Set(CAP_OLSKEW, true, TWTY_BOOL);
    EXPECT_TRUE(object.CapSkewInfo(kSet, &location));
    object.CallDSEntry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    EXPECT_EQ(std::pair(info.ImageWidth, info.ImageLength), std::pair(60, 40));
  });
  ROW(CapColorSmoothing, kOffice, Switch(CAP_OLCOLORSMOOTHING));
  ROW(CapColorSmoothingInfo, kOffice, ColorSmoothingInfo);
  ROW(CapRedCorrectionMatrix, kOffice, Reads(DAT_OLREDCORRECTIONMATRIX, std::array<double, 9>{0.5, 0, 0, 0, 1, 0, 0, 0, 2}));
  ROW(CapSettingFrame, kLid, SettingFrame);
  SLOT(GetLastError);
  SLOT(GetLastConditionError);

  // source_list_test.cpp lists with these.
  SLOT(CreateDataSourceList);
  SLOT(GetDataSourceNum);
  SLOT(GetProductName);
  SLOT(GetDSFileName);
  SLOT(GetModelName);
  SLOT(GetDataSourceIndex);

  ROW(CapNegaModeSupport, kLid, Reads(CAP_OLNEGAMODESUPPORT, true));
  ROW(CapHolderType, kLid, Both(Reads<U16>(CAP_OLHOLDERTYPE, 3), Reads<U16>(CAP_OLHOLDERTYPE, 3, kGetCurrent)));
  // The default of 3 overwrites `size`, so the 1 read after it comes from the source and not from
  // the variable's first value.
  OWN(CapFilmSize, kLid, {
    U16 size = 1;
    Handle list = nullptr;
    EXPECT_TRUE(object.CapFilmSize(kSet, &size, nullptr) && object.CapFilmSize(kGetDefault, &size, nullptr) && size == 3);
    EXPECT_TRUE(object.CapFilmSize(kGet, &size, &list) && size == 1);
    EXPECT_THAT(TakeList(list), ElementsAre(1, 3));
  });
  OWN(GetUSMInfo, kOffice, {
    tag_EF_USMPARAM usm{};
    tag_EF_EF_REVISEBASEPARM base{};
    EXPECT_TRUE(object.GetUSMInfo(kGet, 600, 1, 2, &usm, &base));
    EXPECT_THAT(usm, testing::FieldsAre(100, 9, 4));
    EXPECT_EQ(base.Values[8], 100);
  });
  OWN(GetUSMInfoEx, kOffice, {
    tag_EF_USMPARAM usm{};
    tag_EF_EF_REVISEBASEPARM base{};
    EF_CLIPPINGPARM clip{};
    EXPECT_TRUE(object.GetUSMInfoEx(kGet, 300, 1, 2, &usm, &base, &clip));
    EXPECT_THAT((std::array{clip.ClipCtl, clip.Pairs[1][0], clip.Pairs[1][1], std::uint32_t{usm.Radius}}), ElementsAre(10000, 17, 6000, 5));
  });
  ROW(CapAFLEnabled, kLoader, [](const Operation& operation) {
    bool enabled = false;
    EXPECT_TRUE(operation(kGet, &enabled) && enabled);
    EXPECT_THAT(Source().reached, testing::IsEmpty()) << "it was asked for the document sources";
  });
  ROW(CapAFLPreviewPhysicalArea, kLoader, Area(CAP_OLAFLPREVIEWPHYSICALWIDTH, 2, 8));
  ROW(CapAFLScanPhysicalArea, kLoader, Area(CAP_OLAFLSCANPHYSICALWIDTH, 2, 3));
  ROW(CapAFLMountPhysicalArea, kLoader, Area(CAP_OLAFLMOUNTPHYSICALWIDTH, 2.5, 9));
  ROW(CapOlAFLLoaded, kLoader, Reads(CAP_OLAFLLOADED, true));
  ROW(CapLidFilmType, kLid, Number<U16>(CAP_OLLIDFILMTYPE, 1));
  ROW(CapExposureLevel, kOffice, Both(Number<U16>(CAP_OLEXPOSURELEVEL, 6), Reads<U16>(CAP_OLEXPOSURELEVEL, 4, kGetDefault)));
  // Film in the film unit needs transmitted light, but together with kDocPositiveFilm the same
  // unit must switch the light path back to reflective.
  OWN(CapSetLightPath, kLid, {
    EXPECT_TRUE(object.CapSetLightPath(kDocFilmUnit) && Source().Value(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE);
    EXPECT_TRUE(object.CapSetLightPath(kDocFilmUnit | kDocPositiveFilm) && Source().Value(ICAP_LIGHTPATH) == TWLP_REFLECTIVE);
  });
  ROW(CapLightPath, kLid, Number<U16>(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, kGetCurrent));
  ROW(CapVartoRefResolution, kOffice, Resolutions({50, 75, 100, 150}));
  ROW(CapVartoFilmResolution, kLid, Resolutions({100, 150, 200, 300}));
  ROW(CapVartoPreviewInfo, kLid, PreviewInfo);
  ROW(CapDetectFilmHolder, kLid, DetectFilmHolder);
  ROW(CapDetectImageInfo, kLid, DetectImageInfo);
  ROW(CapCalcMargin, kLoader, CalcMargin);
  ROW(CapSetupExtractImage, kLid, SetupExtractImage);
  ROW(CapExtractImage, kLid, ExtractImage);
  ROW(CapAutoLocation, kLid, AutoLocation);
  ROW(CapDuplex, kOffice, Reads<std::uint32_t>(CAP_DUPLEX, TWDX_2PASSDUPLEX));
  ROW(CapKemri, kOffice, Both(Sets<U16>(CAP_OLKEMRI, 1), Reads<U16>(CAP_OLKEMRI, 0, kGetDefault)));
  ROW(CapBLCLevel, kOffice, Both(Lists({0, 1, 2, 3}), Number(CAP_OLBLC, 2u, kGetCurrent)));
  ROW(CapCEType, kOffice, Both(Lists({0, 1, 2, 3}), Number(CAP_OLCE, 1u, kGetCurrent)));
  ROW(CapADFSupportedMinHeight, kOffice, Reads(CAP_OLADFSUPPORTEDMINHEIGHT, 2.0));
  ROW(CapADFSupportedMinWidth, kOffice, Reads(CAP_OLADFSUPPORTEDMINWIDTH, 3.0));
  ROW(CapUnits, kOffice, Number<U16>(ICAP_UNITS, TWUN_CENTIMETERS, kGetCurrent));
  ROW(CapAutoDeskew, kOffice, Switch(ICAP_AUTOMATICDESKEW));
  // The two questions differ only in the second argument and have opposite answers. `turned`
  // starts as true, so the first false has to be written.
  OWN(CapOlPreviewRotationCCW, kOffice, {
    bool turned = true;
    EXPECT_TRUE(object.CapOlPreviewRotationCCW(kGet, true, &turned) && !turned);
    EXPECT_TRUE(object.CapOlPreviewRotationCCW(kGet, false, &turned) && turned);
  });
  // The page is 425 x 550 at 50 dots, or 8.5 x 11, yet the frame must reach 14: it is the longest
  // possible one and not that of the page. The 1s at the start must be cleared.
  ROW(CapOlPossibleMaxFrame, kOffice, InFeeder([](const Operation& operation) {
    Source().Scanner().LoadFeeder({sim::NoisePage(425, 550, 50)});
    tag_EF_FRECT frame{{1}, {1}};
    EXPECT_TRUE(operation(kGet, &frame));
    EXPECT_EQ(frame, (tag_EF_FRECT{{}, {}, twain::ToFix32(8.5), twain::ToFix32(14)}));
  }));
  ROW(CapOlPDFEncryption, kOffice, Reads(CAP_OLPDFENCRYPTION, true));
  ROW(CapFeederEnable, kOffice, Switch(CAP_FEEDERENABLED));
  ROW(CapDuplexEnable, kOffice, With({CAP_DUPLEXENABLED}, Reads(CAP_DUPLEXENABLED, true)));
  ROW(CapOLFeederType, kOffice, Reads<std::uint32_t>(CAP_OLFEEDERTYPE, kDocumentFeeder, kGetDefault));
  ROW(CapOlFlatbedAlignment, kOffice, Both(Sets(CAP_OLFLATBEDALIGNMENT, 0u), Reads(CAP_OLFLATBEDALIGNMENT, 1u, kGetDefault)));
  ROW(CapOlVBI, kOffice, Switch(CAP_OLVBISUPPORT));
  ROW(CapUIModeResReference, kOffice, Reads<U16>(CAP_OLUIMODERESREF, 0));
  ROW(CapOlOCRParameterSearch, kOffice, Reads(CAP_OLOCRPARAMETERSEARCH, false));
  ROW(CapAAS, kOffice, Both(Lists({0, 1, 2, 3, 4}), Number<U16>(CAP_OLAAS, 1, kGetCurrent)));
  ROW(CapOlSuppressDeviceError, kOffice, Switch(CAP_OLSUPPRESSDEVICEERROR));
  ROW(CapAutoScan, kOffice, Refused(CAP_AUTOSCAN));
  ROW(CapOlLampSelection, kOffice, Refused(CAP_OLLAMPSELECTION));
  ROW(CapExtendedCaps, kOffice, Refused(CAP_EXTENDEDCAPS));
  ROW(CapOlBlankPageSkip, kOffice, Refused(CAP_OLBLANKPAGESKIP));
  ROW(CapOlTELevel, kOffice, Refused(CAP_OLTELEVEL));
  ROW(CapOlAutoColorDetection, kOffice, Refused(CAP_OLAUTOCOLORDETECTION));
  ROW(GetRGBCompositeRatio, kOffice, CompositeRatio);
  ROW(CapOlADFPlasticCardSupport, kOffice, Refused(CAP_OLADFPLASTICCARDSUPPORT));
  ROW(CapOlEdgeFill, kOffice, Refused(CAP_OLEDGEFILL));
  // This is a data type of its own and not a capability, so the refusal is for the protocol
  // instead of TWCC_BADCAP.
  ROW(CapOlEdgeFillArea, kOffice, Refused(DAT_OLEDGEFILLAREA, kGet, TWCC_BADPROTOCOL));
  ROW(CapDropoutColor, kOffice, Refused(CAP_OLDROPOUTCOLOR));
  ROW(CapColorEnhancement2, kOffice, Refused(CAP_OLCOLORENHANCEMENT2));
  ROW(CapColorFilter, kOffice, Refused(DAT_OLCOLORFILTER, kSet, TWCC_BADPROTOCOL));
  ROW(CapOlDoubleFeedDetection, kOffice, Refused(CAP_OLDOUBLEFEEDDETECTION));
  ROW(CapOlHWDeskew, kOffice, Refused(CAP_OLHWDESKEW));
  ROW(CapOlPunchHoleRemoval, kOffice, Refused(CAP_OLPUNCHHOLEREMOVAL));
  ROW(CapOlOverScanMargin, kOffice, Refused(CAP_OLOVERSCANMARGIN));
  ROW(CapOverScan, kOffice, Refused(ICAP_OVERSCAN, kGetCurrent));
  ROW(CapOlCompressxfer, kOffice, Refused(CAP_OLCOMPRESSXFER));
  ROW(CapAutomaticRotate, kOffice, Refused(ICAP_AUTOMATICROTATE));
  ROW(CapJpegQuality, kOffice, Refused(ICAP_JPEGQUALITY));
  ROW(CapCompression, kOffice, Reads<U16>(ICAP_COMPRESSION, TWCP_NONE, kGetCurrent));
  ROW(CapOlBSC, kOffice, Refused(CAP_OLBSC));
  ROW(CapADFMaxHeight, kOffice, Refused(CAP_OLADFMAXHEIGHT));
  ROW(CapOlDualImage, kOffice, Refused(CAP_OLDUALIMAGE, kSet));
  ROW(CapOlDualImageData, kOffice, Refused(DAT_OLDUALIMAGEDATA, kSet, TWCC_BADPROTOCOL));
  ROW(CapOlCaptureScanner, kOffice, Switch(CAP_OLCAPTURESCANNER));
  ROW(CapOlDDEParaID, kOffice, Reads(CAP_OLDDEPARAID, 7u));
  ROW(CapOlQuietMode, kOffice, Both(Number(CAP_OLQUIETMODE, 1u), Reads(CAP_OLQUIETMODE, 2u, kGetDefault)));
  ROW(CapFeederLever, kOffice, Refused(CAP_OLFEEDERLEVER));
  ROW(CapCarrierSheet, kOffice, Refused(CAP_OLCARRIERSHEET));
  ROW(CapAutoSize, kOffice, Refused(ICAP_AUTOSIZE, kSet));
  ROW(CapImageMerge, kOffice, Refused(ICAP_IMAGEMERGE, kSet));
  ROW(CapOlPlasticCardOrientation, kOffice, Refused(CAP_OLPLASTICCARDORIENTATION));
  // clang-format on
  walk.SkipDestructors();
  // The last entry, which comes after the two of the destructor.
  SLOT(CallDSEntry);
  return walk.Count();
}

// One rig in a process, because the interface remembers whether there is a film loader.
// Some operations keep their first answer for as long as their code stays loaded, which for ScanStation's copy is the
// life of the process: each rig's walk has a process of its own.
class Operations : public testing::TestWithParam<Rig> {
 protected:
  template <class Layout>
  void Walk(std::size_t expected) {
    // Where RunsAlone() is false, this process does not walk, and the count is checked only in the
    // one where it is true.
    if (!test::RunsAlone()) return;
    EXPECT_EQ(WalkAll<Layout>(GetParam()), expected);
  }
};

// The 176 are 173 named operations, the destructor's two entries and CallDSEntry(). A new
// operation in the layout needs a row in the table and a higher number here.
TEST_P(Operations, OfScanStation) { Walk<IIF>(176u); }
TEST_P(Operations, OfTheBridge) { Walk<bridge::IIF>(147u); }

// The same table as a TWAIN application. The source manager lists the data sources of the installation that its
// library lies in, so the test runs itself again in the installation of a changed copy.
constexpr char kInTheCopy[] = "IIF_TEST_IN_THE_COPY";

TEST_P(Operations, ThroughTheSourceManager) {
  namespace fs = std::filesystem;
  // The variable is set only in the second run, started below. That run walks both layouts, leaves
  // the counts in the named file and goes no further.
  if (const char* counts = std::getenv(kInTheCopy)) {
    const std::string walked = std::to_string(WalkAll<IIF>(GetParam(), Route::kManager)) + " " +
                               std::to_string(WalkAll<bridge::IIF>(GetParam(), Route::kManager));
    ASSERT_EQ(platform::SaveFile(counts, platform::AsBytes(walked)), platform::kNoErr);
    return;
  }
  const test::DataSourceCopy copy = Bench::Copy(GetParam());
  const fs::path installation = copy.Path().parent_path().parent_path().parent_path().parent_path();
  // The platform finds its installation from the real place of its core library, so that one is copied.
  const fs::path stageLibraries = fs::canonical(installation / "lib");
  fs::remove(installation / "lib");
  fs::create_directory(installation / "lib");
  for (const auto& library : fs::directory_iterator(stageLibraries)) {
    const fs::path target = installation / "lib" / library.path().filename();
    // Only the core library is a real copy, the others are links to the staged ones. Were it a
    // link too, its real place would lead back to the first installation. The cast to void gives
    // both branches the same type.
    library.path().filename() == "libolvex_platform_core.so" ? void(fs::copy_file(library.path(), target))
                                                             : fs::create_symlink(library.path(), target);
  }
  // Suite and test name include the parameter, so the filter below picks this test for this rig
  // alone.
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path counts = installation / "walked";
  // The program's path is resolved here, because in the shell /proc/self/exe would mean the shell.
  // The copied libraries come first in the search path, and both variables hold for this one
  // command only.
  const std::string command = "LD_LIBRARY_PATH='" + (installation / "lib").string() + "' " + kInTheCopy + "='" +
                              counts.string() + "' '" + fs::read_symlink("/proc/self/exe").string() +
                              "' --gtest_filter='" + test->test_suite_name() + "." + test->name() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  const auto walked = platform::ReadFile(counts, ::test::kFileMostBytes);
  // The exit code is not enough, since a run whose filter matches no test also ends with 0. The
  // counts prove that both layouts were walked, and a file that was not written compares as an
  // empty text.
  EXPECT_EQ(walked ? platform::AsText(*walked) : "", "176 147");
}

INSTANTIATE_TEST_SUITE_P(Rigs, Operations, testing::Values(kOffice, kLoader, kLid));

}  // namespace
