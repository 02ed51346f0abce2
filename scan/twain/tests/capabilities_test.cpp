/*
 * Checks how the capability set answers a host, by sending capability messages through a test
 * session and comparing the raw container bytes that come back. One table-driven test walks a list
 * of expected rows, each in a freshly opened session, and then probes the 16-bit capability
 * numbers that the table does not know. The tests after it cover what a table cannot show: missing
 * hardware, malformed lists, values that change one another, calls passed on to the scanner, and
 * frames in several units. Within a test the session keeps its state, so the order of the Set
 * calls is part of what is being checked.
 */
#include <set>

#include "scan/twain/tests/session.h"

using testing::ElementsAre;
using testing::FloatNear;

namespace {

class Capabilities : public Session {
 protected:
  // Takes the item count from where a one-value container has its item and then reads 16-bit items
  // at the enumeration offset. It therefore suits enumerations of two-byte items, not arrays,
  // whose list starts earlier.
  std::vector<TW_UINT16> List(TW_UINT16 id) {
    const Reply reply = Ask(id, MSG_GET);
    std::vector<TW_UINT16> items;
    for (TW_UINT32 i = 0; i < reply.At<TW_UINT32>(); ++i)
      items.push_back(reply.At<TW_UINT16>(kEnumerationList + 2 * i));
    return items;
  }

  // The tolerance is needed because a TW_FIX32 moves in steps of 1/65536 and the expected paper
  // sizes and centimetres are themselves rounded.
  void ExpectFrame(double left, double top, double right, double bottom, TW_UINT16 msg = MSG_GETCURRENT) {
    const auto frame = Ask(ICAP_FRAMES, msg).At<TW_FRAME>();
    const std::vector sides{twain::ToFloat(frame.Left), twain::ToFloat(frame.Top), twain::ToFloat(frame.Right),
                            twain::ToFloat(frame.Bottom)};
    EXPECT_THAT(sides, testing::Pointwise(FloatNear(0.001f), std::vector{left, top, right, bottom}));
  }

  // Reads 130 bytes, so it fits TWTY_STR128 answers only. The temporary array lives until the end
  // of the full expression, by which time the returned string has copied the characters.
  std::string Text(TW_UINT16 id, TW_UINT16 msg) { return Ask(id, msg).At<std::array<char, 130>>().data(); }

  // The current value as a one-value container, taken from whatever MSG_GET answers.
  Value CurrentByGet(TW_UINT16 id) {
    const Reply all = Ask(id, MSG_GET);
    const auto type = all.At<TW_UINT16>(0);
    // Bytes per item, needed to step through an enumeration. A frame is four TW_FIX32 of 4 bytes,
    // and the final 2 serves the flags and 16-bit integers.
    const std::size_t size = type == TWTY_STR128                         ? 130
                             : type == TWTY_STR32                        ? 34
                             : type == TWTY_FRAME                        ? 16
                             : type == TWTY_FIX32 || type == TWTY_UINT32 ? 4
                                                                         : 2;
    // An enumeration keeps its current index at byte 8 and its items from byte 16, so index 2 of a
    // 16-bit list gives 16 + 2 * 2 = 20. An array would be taken for a one-value container here,
    // which is why the array capabilities have no row in the table.
    const std::size_t offset = all.shape == TWON_RANGE         ? offsetof(TW_RANGE, CurrentValue)
                               : all.shape == TWON_ENUMERATION ? kEnumerationList + size * all.At<TW_UINT32>(8)
                                                               : kOneValueItem;
    EXPECT_LE(offset + size, all.bytes.size());
    return {type, {all.bytes.begin() + offset, all.bytes.begin() + offset + size}};
  }

  // Compares the type and then as many item bytes as the expected value has, starting at byte 4,
  // so padding after a short item is ignored. The ASSERT leaves only this helper when the request
  // was refused; the calling test carries on.
  void ExpectAnswer(TW_UINT16 id, TW_UINT16 msg, const Value& expected) {
    const Reply reply = Ask(id, msg);
    ASSERT_EQ(reply.outcome, kOk);
    EXPECT_EQ(reply.shape, TWON_ONEVALUE);
    EXPECT_EQ(reply.At<TW_UINT16>(0), expected.type);
    EXPECT_THAT(Bytes(reply.bytes.begin() + 4, reply.bytes.begin() + 4 + expected.item.size()), expected.item);
  }

  // Duplex feeding and a film loader at once, so that no capability is out of reach.
  void OpenWithEverything() {
    // Starts a new session, so settings made earlier in the test are gone. The feeder has to come
    // before duplex: in the other order the duplex length limit is not applied, as the paper size
    // test shows.
    Reopen(WithFilmUnit(kTPUKindFilmLoader));
    Set(CAP_FEEDERENABLED, true);
    Set(CAP_DUPLEXENABLED, true);
    // Brings CAP_OLCMMTARGETNAME within reach; at the default colour correction it is otherwise
    // refused with TWCC_BADCAP.
    Set(CAP_OLCMM, true);
  }
};

Value Short(TW_UINT16 number, TW_UINT16 type = TWTY_UINT16) { return Value::Of(type, number); }
Value Flag(bool flag) { return Short(flag, TWTY_BOOL); }
Value Fix(double real) { return Value::Real(real); }
Value Text128(std::string_view text) { return Value::Of(TWTY_STR128, TerminatedString<String128>(text)); }
Value Text32(std::string_view text) { return Value::Of(TWTY_STR32, TerminatedString<String32>(text)); }
// Halftone names are built by the enumeration's own item maker and not by TerminatedString, so do
// not swap in Text32 when adding a row.
Value Halftone(std::string_view name) { return Value::Of(TWTY_STR32, CEnumStr32::MakeItem(name)); }

// What one capability is expected to do. A row without `other` must refuse both MSG_SET and
// MSG_RESET; a row with it must accept that value and return to `initial` on reset.
struct Row {
  TW_UINT16 id;
  Value initial;
  std::optional<Value> other;  // none: it cannot be set
  std::optional<Value> bad;    // beside a value of the wrong type
  // A message whose bit is cleared here must be refused with TWCC_CAPBADOPERATION. MSG_GET is
  // asked whatever the mask says.
  Messages reads = kReads;
};

// Leaves `bad` empty, so the test falls back to sending the initial bytes under a wrong type.
Row Switch(TW_UINT16 id, bool initial = false) { return {id, Flag(initial), Flag(!initial)}; }
// The numbers become TWTY_UINT16 items. Here `bad` has the right type but a value outside the
// accepted ones, so it tests the value check and not the type check.
Row Choice(TW_UINT16 id, int initial, int other, int bad, Messages reads = kReads) {
  return {id, Short(initial), Short(other), Short(bad), reads};
}
// Most bad values lie just past a limit, such as 1001 for a brightness that accepts -1000, so an
// error of one step in a limit shows up.
Row Range(TW_UINT16 id, double initial, double other, double bad) { return {id, Fix(initial), Fix(other), Fix(bad)}; }
// Read-only capability: with no `other`, the test expects even its present value to be refused
// when set.
Row Fact(TW_UINT16 id, Value value, Messages reads = kReads) { return {id, std::move(value), {}, {}, reads}; }

std::vector<Row> Rows() {
  // For capabilities that answer MSG_GET and MSG_GETDEFAULT but refuse MSG_GETCURRENT.
  constexpr Messages kNoCurrent = kReads & ~MessageBit(MSG_GETCURRENT);
  // The initial values hold for the session that OpenWithEverything leaves: the 16 inch frame, for
  // example, is the feeder's, not the glass's. Where `other` equals `initial`, as for CAP_AUTOFEED
  // or ICAP_COMPRESSION, setting is legal but has nothing different to offer. CAP_CLEARPAGE and
  // CAP_FEEDPAGE stay at false because setting them to true is a command to the scanner.
  std::vector<Row> rows = {
      {CAP_XFERCOUNT, Short(0xFFFF, TWTY_INT16), Short(3, TWTY_INT16)},
      {CAP_AUTOFEED, Flag(true), Flag(true), Flag(false)},
      {CAP_CLEARPAGE, Flag(false), Flag(false)},
      {CAP_FEEDPAGE, Flag(false), Flag(false)},
      {ICAP_FRAMES, Value::Frame(0, 0, 8.5, 16), Value::Frame(1, 2, 3, 4)},
      {ICAP_HALFTONES, Halftone("None"), Halftone("Dither B"), Value::Of(TWTY_STR32, String32{34})},
      {CAP_OLCMMSOURCENAME, Text128("Paper"), Text128("Mine")},
      {CAP_OLCMMTARGETNAME, Text128(""), Text128("Mine")},
      {CAP_OLINDICATORSTRING, Text32(""), Text32("Busy"), Value{TWTY_STR32, std::vector<std::uint8_t>(34, 'x')}},
      {CAP_OLCAPTURESCANNER, Flag(false), Flag(true), Short(2, TWTY_BOOL)},
      Switch(CAP_INDICATORS, true),
      Switch(CAP_OLCOLORADJUSTMENT, true),
      Switch(CAP_OLSTARTBUTTONENABLED, true),
      Choice(ICAP_BITDEPTH, 8, 16, 1),
      Choice(ICAP_BITORDER, 1, 1, 0),
      Choice(ICAP_COMPRESSION, 0, 0, 1),
      Choice(ICAP_IMAGEFILEFORMAT, 1, 1, 0),
      Choice(ICAP_LIGHTPATH, 0, 1, 2),
      Choice(ICAP_LIGHTSOURCE, 4, 1, 3),
      Choice(ICAP_ORIENTATION, 0, 3, 4),
      Choice(ICAP_PIXELFLAVOR, 0, 1, 2),
      Choice(ICAP_PIXELTYPE, 2, 0, 3),
      Choice(ICAP_PLANARCHUNKY, 0, 0, 1),
      Choice(ICAP_SUPPORTEDSIZES, 0, TWSS_A5, TWSS_A3),
      Choice(ICAP_UNITS, 0, 5, 2),
      Choice(ICAP_XFERMECH, TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE),
      Choice(CAP_OLUIMODE, 0, 4, 3),
      Choice(CAP_OLCOLORCORRECTION, 0, 2, 3),
      Choice(CAP_OLEXPOSUREMODE, 0, 2, 3),
      Choice(CAP_OLFILMTYPE, 0, 3, 4),
      Choice(CAP_OLLUT1, 0, 1, 2),
      Choice(CAP_OLLUT2, 0, 2, 3),
      Choice(CAP_OLDESCREENINGLEVEL, 0, 3, 4),
      Choice(CAP_OLUNSHARPMASKLEVEL, 1, 2, 3),
      Choice(CAP_OLDUSTREMOVALLEVEL, 1, 2, 3),
      Choice(CAP_OLDIGITALICELEVEL, 0, 1, 2),
      Choice(CAP_OLGRAINREDUCTIONLEVEL, 1, 2, 3),
      Choice(CAP_OLFILMSIZE, 6, 5, 7),
      Choice(CAP_OLAFLFILMTYPE, 0, 1, 2),
      Choice(CAP_OLLIDFILMTYPE, 0, 1, 2),
      Choice(CAP_OLEXPOSURELEVEL, 4, 7, 0),
      Choice(CAP_OLBLC, 0, 3, 4),
      Choice(CAP_OLCE, 3, 0, 4),
      Choice(CAP_OLAAS, 0, 1, 3),
      Choice(CAP_OLQUIETMODE, 2, 0, 3),
      Choice(CAP_OLFEEDERALIGNMENT, 0, 3, 4, kNoCurrent),
      Choice(CAP_OLKEMRI, 0, 1, 2, kNoCurrent),
      Choice(CAP_OLFLATBEDALIGNMENT, 0, 1, 2, kNoCurrent),
      Range(ICAP_BRIGHTNESS, 0, -1000, 1001),
      Range(ICAP_CONTRAST, 0, 1000, -1001),
      Range(ICAP_GAMMA, 2.2, 0.5, 3.01),
      Range(ICAP_THRESHOLD, 128, 255, 256),
      Range(ICAP_XRESOLUTION, 72, 1200, 1201),
      Range(ICAP_YRESOLUTION, 72, 50, 49),
      Range(ICAP_XSCALING, 1, 1.234, 2.01),
      Range(ICAP_YSCALING, 1, 0.5, 0.49),
      Range(CAP_OLFOCUS, 0, -20, 61),
      Range(CAP_OLSCREENGAMMA, 2.2, 1.8, 1.7),
      Fact(CAP_DEVICEONLINE, Flag(true)),
      Fact(CAP_DUPLEX, Short(TWDX_2PASSDUPLEX)),
      Fact(CAP_FEEDERLOADED, Flag(true)),
      Fact(CAP_FEEDERORDER, Short(TWFO_LASTPAGEFIRST)),
      Fact(CAP_FEEDERALIGNMENT, Short(TWFA_LEFT)),
      Fact(CAP_SUPPORTEDCAPS, Short(CAP_AUTOFEED)),
      Fact(CAP_UICONTROLLABLE, Flag(true)),
      Fact(ICAP_PHYSICALWIDTH, Fix(8.5)),
      Fact(ICAP_PHYSICALHEIGHT, Fix(16)),
      Fact(ICAP_XNATIVERESOLUTION, Fix(600)),
      Fact(ICAP_YNATIVERESOLUTION, Fix(1200)),
      Fact(CAP_OLVERSION, Short(0x0501)),
      Fact(CAP_OLTPUENABLED, Flag(true)),
      Fact(CAP_OLPRODUCTNAME, Text32("Desk")),
      Fact(CAP_OLMODELNAME, Text32("D1")),
      Fact(CAP_OLCOMMANDLEVEL, Short(1)),
      Fact(CAP_OLMODELID, Value::Number(TWTY_UINT32, 0x77)),
      Fact(CAP_OLDDEPARAID, Value::Number(TWTY_UINT32, 0)),
      Fact(CAP_OLMAXRESFORDESCREENING, Fix(1000)),
      Fact(CAP_OLMAXRESFORDIGITALICE, Fix(800)),
      Fact(CAP_OLTABLEARRANGEMENT, Short(0)),
      Fact(CAP_OLTPUTYPE, Short(kTpuFilmLoader)),
      Fact(CAP_OLUIMODERESREF, Short(0)),
      Fact(CAP_OLAFLENABLED, Flag(true)),
      Fact(CAP_OLAFLLOADED, Flag(true)),
      Fact(CAP_OLFEEDERTYPE, Short(0)),
      Fact(CAP_OLAFLPREVIEWPHYSICALHEIGHT, Fix(7)),
      Fact(CAP_OLAFLPREVIEWPHYSICALWIDTH, Fix(1)),
      Fact(CAP_OLAFLSCANPHYSICALHEIGHT, Fix(1.5)),
      Fact(CAP_OLAFLSCANPHYSICALWIDTH, Fix(1)),
      Fact(CAP_OLAFLMOUNTPHYSICALHEIGHT, Fix(9)),
      Fact(CAP_OLAFLMOUNTPHYSICALWIDTH, Fix(3)),
      Fact(CAP_OLADFSUPPORTEDMINHEIGHT, Fix(2)),
      Fact(CAP_OLADFSUPPORTEDMINWIDTH, Fix(0)),
      Fact(CAP_OLFEEDERTHUMBNAILENABLED, Flag(false)),
      Fact(CAP_OLPDFENCRYPTION, Flag(false)),
      Fact(CAP_OLHOLDERTYPE, Short(6), kReads & ~MessageBit(MSG_GETDEFAULT)),
      Fact(CAP_OLNEGAMODESUPPORT, Short(0), kGetOnly),
      Fact(CAP_OLDRAFTMODESUPPORT, Flag(false), kGetOnly),
      Fact(CAP_OLPREVIEWROTATIONCCW, Flag(false), kGetOnly),
      Fact(CAP_OLOCRPARAMETERSEARCH, Flag(true), kGetOnly),
      Fact(CAP_OLPOSSIBLEMAXFRAME, Value::Frame(0, 0, 8.5, 14), kGetOnly),
  };
  // Switches that start and default to off and need no special reads or bad value.
  for (const TW_UINT16 id : {CAP_FEEDERENABLED,
                             CAP_DUPLEXENABLED,
                             ICAP_AUTOMATICDESKEW,
                             CAP_OLDESCREENING,
                             CAP_OLDRAFTSCAN,
                             CAP_OLUNSHARPMASK,
                             CAP_OLPRINTCOLORACCORD,
                             CAP_OLAUTOLAYOUT,
                             CAP_OLUSERINTERFACE,
                             CAP_OLAUTOFOCUS,
                             CAP_OLBACKSIDEIMAGEUPSIDEDOWN,
                             CAP_OLCMM,
                             CAP_OLCOLORSMOOTHING,
                             CAP_OLMIRROR,
                             CAP_OLSKEW,
                             CAP_OLCOLORRESTORATION,
                             CAP_OLDUSTREMOVAL,
                             CAP_OLDIGITALICE,
                             CAP_OLGRAINREDUCTION,
                             CAP_OLVBISUPPORT,
                             CAP_OLSUPPRESSDEVICEERROR})
    rows.push_back(Switch(id));
  return rows;
}

// Runs a row through its life: initial value, accepted change, three refused changes, the value
// still in place, then reset.
TEST_F(Capabilities, EveryOneAgreesWithItselfAndRefusesBadValues) {
  // These have neither a current value nor a default; the tests below have them.
  std::set<TW_UINT16> known{ICAP_FILTER, CAP_OLPROGRESS, CAP_OLVARTOREFRESOLUTION, CAP_OLVARTOFILMRESOLUTION};
  for (const Row& row : Rows()) {
    SCOPED_TRACE(testing::Message() << "capability 0x" << std::hex << row.id);
    known.insert(row.id);
    // Reopened for each row, so that a value set by one row cannot alter the initial value of the
    // next.
    OpenWithEverything();
    // OpenWithEverything has just turned these three on, while their rows expect them to start at
    // false.
    if (row.id == CAP_FEEDERENABLED || row.id == CAP_DUPLEXENABLED || row.id == CAP_OLCMM) Set(row.id, false);
    // This switch and CAP_OLCMM exclude each other, so setting it to true would be refused while
    // the other is on.
    if (row.id == CAP_OLPRINTCOLORACCORD) Set(CAP_OLCMM, false);

    // Checks that the three ways of reading agree. MSG_GETDEFAULT is compared with the initial
    // value even after a change, since setting the current value must leave the default alone.
    const auto expectValue = [&](const Value& current) {
      EXPECT_EQ(CurrentByGet(row.id).item, current.item);
      for (const TW_UINT16 msg : {MSG_GETCURRENT, MSG_GETDEFAULT}) {
        if (row.reads & MessageBit(msg))
          ExpectAnswer(row.id, msg, msg == MSG_GETCURRENT ? current : row.initial);
        else
          EXPECT_EQ(Ask(row.id, msg).outcome, Refused(TWCC_CAPBADOPERATION));
      }
    };
    expectValue(row.initial);
    if (!row.other) {
      EXPECT_EQ(Set(row.id, row.initial), Refused(TWCC_CAPBADOPERATION));
      EXPECT_EQ(Ask(row.id, MSG_RESET).outcome, Refused(TWCC_CAPBADOPERATION));
      continue;
    }

    EXPECT_EQ(Set(row.id, *row.other), kOk);
    // Without a bad value of its own, the row sends its initial bytes labelled TWTY_INT8, so the
    // type alone has to cause the refusal.
    EXPECT_EQ(Set(row.id, row.bad.value_or(Value{TWTY_INT8, row.initial.item})), Refused(TWCC_BADVALUE));
    EXPECT_EQ(Set(row.id, Value{TWTY_STR255, row.initial.item}), Refused(TWCC_BADVALUE));
    // The payload is the two bytes of the item type and nothing more, so it ends before byte 4,
    // where the item would start.
    EXPECT_EQ(Send(row.id, TWON_ONEVALUE, Short(row.initial.type).item), Refused(TWCC_BADVALUE))
        << "no room for an item";
    // The refused requests must have left the accepted value untouched.
    expectValue(*row.other);
    EXPECT_EQ(Ask(row.id, MSG_RESET).outcome, kOk);
    expectValue(row.initial);
  }

  // Uses the session that the last row left open, with feeder, duplex and film loader present.
  // Going through a set counts distinct numbers, so a duplicate in the list cannot make up for a
  // missing one. A new capability needs both a row and a higher count here.
  const auto listed = List(CAP_SUPPORTEDCAPS);
  EXPECT_EQ(std::set(listed.begin(), listed.end()).size(), 120u);
  EXPECT_THAT(listed, testing::IsSubsetOf(known));
  // The counter is an int because a 16-bit one would wrap from 0xFFFF to 0 and the loop would not
  // end. ASSERT stops at the first wrong answer instead of reporting thousands.
  for (int id = 0; id <= 0xFFFF; ++id) {
    if (!known.contains(id)) {
      ASSERT_EQ(Ask(id, MSG_GET).outcome, Refused(TWCC_BADCAP)) << id;
    }
  }
}

TEST_F(Capabilities, WhatTheScannerLacksIsRefused) {
  // A plain flatbed without option flags. Its area is in pixels at the maximum resolution, so 5100
  // by 6600 at 600 dpi is 8.5 by 11 inches.
  Open({.dwMinResolution = 50, .dwMaxResolution = 600, .dwFlatbedWidth = 5100, .dwFlatbedHeight = 6600});
  for (const TW_UINT16 id :
       {CAP_FEEDERENABLED, CAP_AUTOFEED, CAP_DUPLEXENABLED, CAP_FEEDERLOADED, CAP_FEEDERORDER, CAP_OLFILMTYPE,
        CAP_OLFOCUS, CAP_OLAUTOFOCUS, CAP_OLAUTOLAYOUT, CAP_OLDUSTREMOVAL, CAP_OLDIGITALICE, CAP_OLDIGITALICELEVEL,
        CAP_OLAFLLOADED, CAP_OLFEEDERTYPE, CAP_OLLIDFILMTYPE, CAP_OLQUIETMODE, CAP_OLSTARTBUTTONENABLED})
    EXPECT_EQ(Ask(id, MSG_GET).outcome, Refused(TWCC_BADCAP)) << id;
  // Refused with a different code from the group above: TWCC_CAPUNSUPPORTED, not TWCC_BADCAP.
  EXPECT_EQ(Ask(CAP_FEEDERALIGNMENT).outcome, Refused(TWCC_CAPUNSUPPORTED));
  // Without a feeder, turning it on is a bad value, yet turning it off succeeds, although MSG_GET
  // on the same capability is refused.
  EXPECT_EQ(Set(CAP_FEEDERENABLED, true), Refused(TWCC_BADVALUE));
  EXPECT_EQ(Set(CAP_FEEDERENABLED, false), kOk);
  EXPECT_EQ(Set(ICAP_LIGHTPATH, TWLP_REFLECTIVE), Refused(TWCC_BADCAP));
  EXPECT_THAT(List(ICAP_BITDEPTH), ElementsAre(1, 8));
  // Only sizes that fit 8.5 by 11 inches are offered; A4 is missing because it is about 11.7
  // inches high.
  EXPECT_THAT(List(ICAP_SUPPORTEDSIZES), ElementsAre(TWSS_NONE, TWSS_B5LETTER, TWSS_USLETTER, TWSS_A5, TWSS_A6));
}

TEST_F(Capabilities, ListsFromTheHostAreReadWithinTheirHandles) {
  Open();
  // Copies the words out as bytes in memory order. The copy is made before the by-value list is
  // destroyed.
  const auto words = [](std::vector<TW_UINT16> list) {
    const auto* first = reinterpret_cast<std::uint8_t*>(list.data());
    return Bytes(first, first + 2 * list.size());
  };
  // Lays out type, padding, then count, current index and default index as 32-bit numbers with the
  // low word first, and finally two items from byte 16 on.
  const auto enumeration = [&](TW_UINT16 count, TW_UINT16 current) {
    return words({TWTY_INT16, 0, count, 0, current, 0, 0, 0, TWPT_RGB, TWPT_GRAY});
  };
  // The first has index 2 in a list whose indexes are 0 and 1. The second claims three items,
  // which makes index 2 legal by the count, but the handle holds only two.
  EXPECT_EQ(Send(ICAP_PIXELTYPE, TWON_ENUMERATION, enumeration(2, 2)), Refused(TWCC_BADVALUE));
  EXPECT_EQ(Send(ICAP_PIXELTYPE, TWON_ENUMERATION, enumeration(3, 2)), Refused(TWCC_BADVALUE));
  // Nine items are claimed and the ninth is current, but the handle ends where the list would
  // begin.
  EXPECT_EQ(Send(CAP_OLAAS, TWON_ENUMERATION, words({TWTY_UINT16, 0, 9, 0, 8, 0, 0, 0})), Refused(TWCC_BADVALUE));
  EXPECT_EQ(Send(ICAP_FILTER, TWON_ARRAY, words({TWTY_UINT16, 0, 3, 0, TWFT_RED})), Refused(TWCC_BADVALUE));
  EXPECT_EQ(Send(ICAP_PIXELTYPE, TWON_ENUMERATION, enumeration(2, 1)), kOk);
  // Index 1 selects TWPT_GRAY, which is 1. The comparison covers all 32 bits of the item, and the
  // value is expected in both halves.
  EXPECT_EQ(Ask(ICAP_PIXELTYPE).At<TW_UINT32>(), 0x10001u);

  // The warning about a second filter must not stick to the requests that follow.
  EXPECT_EQ(Send(ICAP_FILTER, TWON_ARRAY, words({TWTY_UINT16, 0, 2, 0, TWFT_BLUE, TWFT_RED})),
            Outcome{TWRC_CHECKSTATUS});
  EXPECT_EQ(Set(CAP_OLMIRROR, true), kOk);
  // The first filter in the list decides the light source, and the next lines show that the link
  // works the other way too: setting the source to green rewrites the filter.
  EXPECT_EQ(Number(ICAP_LIGHTSOURCE), TWLS_BLUE);
  Set(ICAP_LIGHTSOURCE, TWLS_GREEN);
  EXPECT_EQ(Ask(ICAP_FILTER, MSG_GET).At<TW_UINT16>(kArrayList), TWFT_GREEN);
  EXPECT_EQ(Ask(CAP_OLVARTOFILMRESOLUTION, MSG_GET).At<TW_INT16>(kArrayList), 96);
}

TEST_F(Capabilities, DependentValuesFollowAndRivalsExcludeEachOther) {
  Open();
  Set(ICAP_PIXELTYPE, TWPT_BW);
  // Black and white forces one bit, and a depth of 8 is then refused until the pixel type changes.
  EXPECT_EQ(Number(ICAP_BITDEPTH), 1);
  EXPECT_EQ(Set(ICAP_BITDEPTH, 8), Refused(TWCC_BADVALUE));
  Set(ICAP_PIXELFLAVOR, TWPF_VANILLA);
  Set(ICAP_PIXELTYPE, TWPT_RGB);
  EXPECT_EQ(Number(ICAP_BITDEPTH), 8);
  // Going back to colour also undoes the vanilla flavour chosen under black and white.
  EXPECT_EQ(Number(ICAP_PIXELFLAVOR), TWPF_CHOCOLATE);

  // Both orders are tried because whichever switch is on first must block the other. The first is
  // turned off at the end of a round, or it would block the next one.
  for (const auto& [first, second] : {std::pair{CAP_OLCMM, CAP_OLPRINTCOLORACCORD},
                                      {CAP_OLPRINTCOLORACCORD, CAP_OLCMM},
                                      {CAP_OLDIGITALICE, CAP_OLDUSTREMOVAL},
                                      {CAP_OLDUSTREMOVAL, CAP_OLDIGITALICE}}) {
    EXPECT_EQ(Set(first, true), kOk);
    EXPECT_EQ(Set(second, true), Refused(TWCC_BADVALUE));
    Set(first, false);
  }
  // Here the later setting wins instead of being refused: turning the capability on puts the
  // halftone back to None, and choosing the halftone puts the capability back to 0.
  for (const auto& [id, halftone] : {std::pair{CAP_OLAAS, "Area Segmentation"}, {CAP_OLKEMRI, "Text Enhancement"}}) {
    SetHalftone(halftone);
    Set(id, 1);
    ExpectAnswer(ICAP_HALFTONES, MSG_GETCURRENT, Halftone("None"));
    SetHalftone(halftone);
    EXPECT_EQ(CurrentByGet(id).item, Short(0).item);
  }

  // Only Y moves, so the axes differ. Since 600 is below the 1000 that the table gives as the
  // descreening limit, unequal axes are enough for a refusal; 1001 on both axes then tests the
  // limit itself.
  Set(ICAP_YRESOLUTION, 600.0);
  EXPECT_EQ(Set(CAP_OLDESCREENING, true), Refused(TWCC_OLDESCREENINGRESOLUTION));
  EXPECT_EQ(Set(CAP_OLGRAINREDUCTION, true), Refused(TWCC_OLDESCREENINGRESOLUTION));
  SetResolution(1001);
  EXPECT_EQ(Set(CAP_OLDESCREENING, true), Refused(TWCC_OLDESCREENINGRESOLUTION));
  // With this switch on, wider ranges apply: the table expects 1201 dpi and a scaling of 2.01 to
  // be refused, while 2400 and 4.0 pass here.
  Set(CAP_OLUSERINTERFACE, true);
  EXPECT_EQ(Set(ICAP_XRESOLUTION, 2400.0), kOk);
  EXPECT_EQ(Set(ICAP_XSCALING, 4.0), kOk);
}

TEST_F(Capabilities, SomeAreCommandsToTheScanner) {
  Open();
  // The frame starts at 1 inch and is 2 inches wide, which matches "focus 300+600" in the call
  // list at 300 to the inch.
  Set(ICAP_FRAMES, Value::Frame(1, 0, 3, 1));
  Set(CAP_OLAUTOFOCUS, true);
  EXPECT_EQ(Real(CAP_OLFOCUS), 25);
  Set(CAP_FEEDERENABLED, true);
  Set(CAP_FEEDPAGE, true);
  Set(CAP_CLEARPAGE, true);
  // Reading gives false straight after setting true, because the request is carried out and not
  // stored.
  EXPECT_EQ(Number(CAP_CLEARPAGE), false);
  Set(CAP_OLEXPOSURELEVEL, 2);
  Set(CAP_OLSTARTBUTTONENABLED, true);
  Ask(CAP_OLSTARTBUTTONENABLED);
  // The second true must not capture again: the call list has one "capture" and one "release" for
  // three requests.
  for (const bool hold : {true, true, false}) Set(CAP_OLCAPTURESCANNER, hold);
  // ElementsAre needs the same calls in the same order, so an additional or repeated scanner call
  // fails the test as well.
  EXPECT_THAT(Calls(), ElementsAre("focus 300+600", "feed", "eject", "exposure 2", "control 2", "control 1", "capture",
                                   "release"));

  // A busy scanner reads as captured although it was released above, so these answers follow the
  // scanner's status and not the last value set.
  engine.status = kScBusy;
  EXPECT_EQ(Number(CAP_OLCAPTURESCANNER), true);
  EXPECT_EQ(Number(CAP_FEEDERLOADED), false);
}

TEST_F(Capabilities, TargetProfileFollowsPixelTypeAndGamma) {
  Open(WithFilmUnit(kTPUKindPlain));
  EXPECT_EQ(Ask(CAP_OLCMMTARGETNAME, MSG_GET).outcome, Refused(TWCC_BADCAP));
  // Correction by the host is enough to make the target name available; CAP_OLCMM is still off at
  // this point.
  Set(CAP_OLCOLORCORRECTION, kCorrectionByHost);
  EXPECT_EQ(Text(CAP_OLCMMTARGETNAME, MSG_GET), "OW-sRGB");
  Set(CAP_OLCMM, true);
  Set(CAP_OLCMMTARGETNAME, Text128("Mine"));
  Set(ICAP_PIXELTYPE, TWPT_GRAY);
  Set(CAP_OLSCREENGAMMA, 1.8);
  // Grey with a screen gamma of 1.8 selects this profile. MSG_GET reports the derived name, while
  // MSG_GETCURRENT keeps the one the application set, so the two may differ here.
  EXPECT_EQ(Text(CAP_OLCMMTARGETNAME, MSG_GET), "OW-GRAY18");
  EXPECT_EQ(Text(CAP_OLCMMTARGETNAME, MSG_GETCURRENT), "Mine");

  Set(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
  Set(CAP_OLCMMSOURCENAME, Text128(""));
  EXPECT_EQ(Text(CAP_OLCMMSOURCENAME, MSG_GET), "Film");
  // The table expects 600 for this on the reflective path; on the transmissive path the film
  // unit's figure is reported.
  EXPECT_EQ(Real(ICAP_XNATIVERESOLUTION), 1200);
  EXPECT_EQ(Real(CAP_OLMAXRESFORDIGITALICE), 1100);
}

TEST_F(Capabilities, FrameIsClampedAndExchangedInTheChosenUnit) {
  Open();
  // Left and right lie outside the glass and are pulled in to 0 and 8.5; top and bottom are within
  // it and stay.
  Set(ICAP_FRAMES, Value::Frame(-1, 1, 20, 2));
  ExpectFrame(0, 1, 8.5, 2);
  Set(ICAP_UNITS, TWUN_CENTIMETERS);
  // The stored frame is unchanged and only its reading is converted: 8.5 * 2.54 = 21.59.
  ExpectFrame(0, 2.54, 21.59, 5.08);
  EXPECT_NEAR(Real(CAP_OLADFSUPPORTEDMINHEIGHT), 5.08, 0.001);

  SetResolution(300);
  Set(ICAP_UNITS, TWUN_PIXELS);
  Set(ICAP_FRAMES, Value::Frame(1, 7, 302, 9999));
  // 11.7 inches at 300 dpi are about 3510 pixels, and the clamped bottom comes out as 3509. The
  // other three sides come back exactly as set.
  ExpectFrame(1, 7, 302, 3509);
  EXPECT_EQ(Real(ICAP_PHYSICALWIDTH), 2550);
  Ask(ICAP_FRAMES, MSG_RESET);
  ExpectFrame(0, 0, 2550, 3509);

  // 8.5 inches at 4800 dpi are more pixels than a TW_FIX32 holds.
  Set(CAP_OLUSERINTERFACE, true);
  // 8.5 * 4800 = 40800, so the width saturates at the largest TW_FIX32. The frame set next stays
  // below 32768 and must come back exactly. The user interface switch comes first because 4800 dpi
  // is refused without it.
  SetResolution(4800);
  EXPECT_EQ(Ask(ICAP_PHYSICALWIDTH).At<TW_FIX32>(), (TW_FIX32{32767, 0xFFFF}));
  Set(ICAP_FRAMES, Value::Frame(100, 0, 30000, 10));
  ExpectFrame(100, 0, 30000, 10);
}

TEST_F(Capabilities, SourceAndPaperSizeMoveTheFrame) {
  HardwareInfo hardware = OfficeScanner();
  // 3556 / 254 = 14, the height in inches expected below once duplex is on.
  hardware.dwDuplexLengthLimit = 3556;
  Open(hardware);
  Set(ICAP_SUPPORTEDSIZES, TWSS_USLEGAL);
  // Legal paper is 14 inches long, but the glass ends at 11.7, so the frame is cut there. The
  // feeder's 16 inch area then lets the same paper size reach its full 14.
  ExpectFrame(0, 0, 8.5, 11.7);
  Set(CAP_FEEDERENABLED, true);
  ExpectFrame(0, 0, 8.5, 14);
  // The default frame is the whole feeder area and does not follow the chosen paper size.
  ExpectFrame(0, 0, 8.5, 16, MSG_GETDEFAULT);
  Set(CAP_DUPLEXENABLED, true);
  EXPECT_EQ(Real(ICAP_PHYSICALHEIGHT), 14);
  Set(ICAP_SUPPORTEDSIZES, TWSS_A4LETTER);
  ExpectFrame(0, 0, 8.2677, 11.6929);
  Set(ICAP_FRAMES, Value::Frame(0, 0, 1, 1));
  // A frame set by hand no longer matches a named paper, so the size falls back to none.
  EXPECT_EQ(Number(ICAP_SUPPORTEDSIZES), TWSS_NONE);
  // Resetting the feeder switch selects the glass again, and with it the full glass frame in place
  // of the 1 by 1 inch one.
  Ask(CAP_FEEDERENABLED, MSG_RESET);
  ExpectFrame(0, 0, 8.5, 11.7);

  // In this order the limit has not been applied, and the scan is refused.
  Reopen(hardware);
  Set(CAP_DUPLEXENABLED, true);
  Set(CAP_FEEDERENABLED, true);
  EXPECT_EQ(Enable(), Refused(TWCC_CAPSEQERROR));

  Reopen(WithFilmUnit(kTPUKindLid));
  EXPECT_EQ(Set(ICAP_LIGHTPATH, 7), Refused(TWCC_BADVALUE));
  // The refused light path must not have moved the frame to the film area.
  ExpectFrame(0, 0, 8.5, 11.7);
  Set(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
  ExpectFrame(0, 0, 3, 9);
  // The film type in the lid chooses the area as well, so changing it replaces the 3 by 9 inch
  // frame without touching the light path.
  Set(CAP_OLLIDFILMTYPE, 1);
  ExpectFrame(0, 0, 8, 10);
}

TEST(Fix32, RoundsAwayFromZeroAndSaturates) {
  // The fraction always counts upwards from the whole part, so -1.5 is -2 plus 0x8000 / 65536.
  EXPECT_EQ(twain::ToFix32(-1.5), (TW_FIX32{-2, 0x8000}));
  // 0.00001 * 65536 is about 0.66, which rounds to one step and not to zero.
  EXPECT_EQ(twain::ToFix32(0.00001), (TW_FIX32{0, 1}));
  EXPECT_EQ(twain::ToFix32(-40800), (TW_FIX32{-32768, 0}));
  // NaN has no place in the range and becomes zero.
  EXPECT_EQ(twain::ToFix32(NAN), TW_FIX32{});
}

}  // namespace
