// What a property list's values are read as: whole, or the list is refused. Never a piece of a value, never a number
// bent to fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/property_list.h"

namespace platform {
namespace {

using List = PropertyList;

// The value in a plist element, after the declaration and the document type given.
std::string InPlist(std::string_view value, std::string_view type = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::string(type) + "<plist version=\"1.0\">" +
         std::string(value) + "</plist>";
}

TEST(PropertyListValues, TextThatMarkupInterruptsIsTakenWhole) {
  constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
  constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::string_view xml;
    List value;
  } cases[] = {
      {"<string>AAAAA<!-- c -->ZZZZZ</string>", List("AAAAAZZZZZ")},
      {"<string>1.0<!-- -->.5</string>", List("1.0.5")},
      {"<string>1.0<?note x?>.5</string>", List("1.0.5")},
      {"<string>x<![CDATA[a<b&c]]>y</string>", List("xa<b&cy")},
      {"<string>&#x41;&#66;&amp;&lt;&#233;&#x00000041;</string>", List("AB&<\xC3\xA9"
                                                                       "A")},
      // A line end is a line feed, however the file ends its lines; a carriage return is one only by reference.
      {"<string>a\r\nb\rc\n</string>", List("a\nb\nc\n")},
      {"<string>a&#13;&#10;b</string>", List("a\r\nb")},
      {"<string>  with blanks  </string>", List("  with blanks  ")},
      {"<string/>", List("")},
      {"<data>AAEC<!-- c -->AwQ=</data>", List(Bytes{0, 1, 2, 3, 4})},
      {"<data><![CDATA[AAEC]]>AwQ=</data>", List(Bytes{0, 1, 2, 3, 4})},
      {"<data>\n\tAAEC\n\tAw==\n\t</data>", List(Bytes{0, 1, 2, 3})},
      {"<integer>1<!-- -->2</integer>", List(std::int64_t{12})},
      {"<integer> -5 </integer>", List(std::int64_t{-5})},
      {"<integer>+7</integer>", List(std::int64_t{7})},
      {"<integer>010</integer>", List(std::int64_t{10})},
      {"<integer>0x1F</integer>", List(std::int64_t{31})},
      {"<integer>9223372036854775807</integer>", List(kMost)},
      {"<integer>-9223372036854775808</integer>", List(kLeast)},
      {"<integer>9223372036854775808</integer>", List(std::uint64_t{1} << 63)},
      {"<integer>18446744073709551615</integer>", List(std::numeric_limits<std::uint64_t>::max())},
      {"<integer>0xFFFFFFFFFFFFFFFF</integer>", List(std::numeric_limits<std::uint64_t>::max())},
      {"<real>-0.5</real>", List(-0.5)},
      {"<real>+infinity</real>", List(std::numeric_limits<double>::infinity())},
      {"<real>2<![CDATA[5]]>e-1</real>", List(2.5)},
      {"<date>2001-01-02T00:00:00Z</date>", List(List::Date{86400})},
      {"<date>1937-08-16T20:26:40Z</date>", List(List::Date{-2'000'000'000})},
      {"<date>2200-01-01T00:00:00Z</date>", List(List::Date{6'279'811'200})},
      {"<date>0001-01-01T00:00:00Z</date>", List(List::Date{-63'113'904'000})},
      {"<date>9999-12-31T23:59:59Z</date>", List(List::Date{252'423'993'599})},
      {"<true></true>", List(true)},
      {"<false> <!-- no --> </false>", List(false)},
      {"<dict><key>a<!-- -->b</key><!-- between --><true/></dict>", List(List::Dictionary{{"ab", List(true)}})},
  };
  for (const auto& [xml, value] : cases) {
    const Result<List> read = List::Parse(AsBytes(InPlist(xml)));
    EXPECT_EQ(read.error, kNoErr) << xml;
    EXPECT_TRUE(*read == value) << xml << " read as " << read->ToXml();
  }
}

TEST(PropertyListValues, AValueThatCannotBeTakenWholeRefusesTheList) {
  for (const std::string_view xml :
       {// Text that is not all text, or names what no text holds.
        "<string>a<b/>c</string>", "<string>a&bogus;b</string>", "<string>a&#0;b</string>", "<string>&#xD800;</string>",
        "<string>&#x110000;</string>", "<string>cut",
        // Numbers with more than a number, or past 64 signed bits.
        "<integer>12abc</integer>", "<integer>18446744073709551616</integer>", "<integer>-0x8000000000000001</integer>",
        "<integer>-9223372036854775809</integer>", "<integer>1_000</integer>",
        "<integer>99999999999999999999</integer>", "<integer></integer>", "<integer/>", "<integer>--5</integer>",
        "<integer>+-5</integer>", "<integer>1 2</integer>", "<integer>0x</integer>", "<integer>1.0</integer>",
        "<real>1.5abc</real>", "<real>abc</real>", "<real></real>", "<real>1e999</real>", "<real>+-1</real>",
        "<real>0x1p3</real>",
        // Dates that name no moment, or one past what a date holds.
        "<date>junk</date>", "<date></date>", "<date>2020-01-01</date>", "<date>2020-01-01T00:00:00Zjunk</date>",
        "<date>2020-13-01T00:00:00Z</date>", "<date>2021-02-29T00:00:00Z</date>", "<date>2020-01-01T24:00:00Z</date>",
        "<date>0000-12-31T23:59:59Z</date>", "<date>2020-01-01T00:00:00.5Z</date>", "<date>2020-01-01T00:00Z</date>",
        // Base64 that is none, or cut.
        "<data>A!!A</data>", "<data>AAE</data>", "<data>A=AA</data>", "<data>AA==AAAA</data>",
        // Truths with content.
        "<true>x</true>", "<false>1</false>", "<true><string>a</string></true>",
        // Dictionaries that are not one.
        "<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>", "<dict><key>a</key></dict>",
        "<dict><key>a</key><!-- none --></dict>", "<dict><string>a</string></dict>",
        "<dict>text<key>a</key><true/></dict>", "<array>text<true/></array>", "<uid>1</uid>",
        "<array><![CDATA[ ]]></array>",
        // Elements of a namespace are none of ours.
        "<x:dict xmlns:x=\"urn:x\"/>", "<array xmlns:x=\"urn:x\"><x:true/></array>",
        // More than one value.
        "<true/><false/>"}) {
    EXPECT_EQ(List::Parse(AsBytes(InPlist(xml))).error, kDamagedFile) << xml;
  }
  using namespace std::string_literals;
  for (const std::string& text :
       {InPlist("<true/>") + "junk", InPlist("<true/>") + InPlist("<false/>"),
        InPlist("<string>&x;</string>", "<!DOCTYPE plist [<!ENTITY x \"y\">]>"),
        InPlist("<string>AAAA\0ZZZZ</string>"s), InPlist("<string><![CDATA[AAAA\0ZZZZ]]></string>"s),
        InPlist("<dict><key><![CDATA[k\0ey]]></key><true/></dict>"s),
        // An instruction without a target is none: not closed by its own "?>".
        InPlist("<string>AA<?>ZZ?>YY</string>"), "<?>x?>" + InPlist("<true/>"),
        // No tag holds a "<", in a quoted value or out of one.
        "<plist v<!--x=\"1\"><true/></plist>"s, InPlist("<string a=\"<\">x</string>"),
        InPlist("<dict <![CDATA[x>]]></dict>")}) {
    EXPECT_EQ(List::Parse(AsBytes(text)).error, kDamagedFile) << text;
  }
}

// Text comes in whatever encoding the document declares or its byte-order mark shows, and is read as UTF-8.
TEST(PropertyListValues, TextIsReadInTheEncodingThatTheDocumentGives) {
  using namespace std::string_literals;
  const auto declared = [](std::string_view encoding, std::string_view text) {
    return "<?xml version=\"1.0\" encoding=" + std::string(encoding) + "?><plist><string>" + std::string(text) +
           "</string></plist>";
  };
  // The document in UTF-16 of either order, with its mark.
  const auto utf16 = [](std::string_view ascii, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  const std::string plain = "<plist><string>caf&#233;</string></plist>";
  const struct {
    std::string text;
    std::optional<std::string> value;  // None: refused.
  } cases[] = {
      {declared("\"ISO-8859-1\"", "caf\xE9"), "caf\xC3\xA9"},
      {declared("'windows-1252'", "\x80"), "\xE2\x82\xAC"},
      {declared("\"latin1\"", "cafe"), "cafe"},
      {declared("\"UTF-8\"", "caf\xC3\xA9"), "caf\xC3\xA9"},
      {"\xEF\xBB\xBF" + declared("\"UTF-8\"", "caf\xC3\xA9"), "caf\xC3\xA9"},
      {"\xEF\xBB\xBF" + plain, "caf\xC3\xA9"},
      {utf16(plain, true), "caf\xC3\xA9"},
      {utf16(plain, false), "caf\xC3\xA9"},
      {"<?xml version=\"1.0\"?><plist><string>caf\xC3\xA9</string></plist>", "caf\xC3\xA9"},
      // Bytes that are no text in the encoding, or an encoding that is none.
      {"<?xml version=\"1.0\"?><plist><string>caf\xE9</string></plist>", std::nullopt},
      {declared("\"UTF-8\"", "\xC0\xAF"), std::nullopt},
      {declared("\"no-such-encoding\"", "cafe"), std::nullopt},
      // A declaration stands first or nowhere.
      {"<!-- --><?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xE9</string></plist>", std::nullopt},
      {InPlist("<string>a<?xml version=\"1.0\"?>b</string>"), std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    const Result<List> read = List::Parse(AsBytes(text));
    if (!value) {
      EXPECT_EQ(read.error, kDamagedFile) << text << " read as " << read->ToXml();
    } else {
      ASSERT_EQ(read.error, kNoErr) << text;
      EXPECT_TRUE(*read == List(*value)) << text << " read as " << read->ToXml();
    }
  }
}

// Nothing is read from outside the bytes, and no entity that a document declares is expanded: a list that declares
// or names one is refused, and one that names an outside definition of its type is read without it.
TEST(PropertyListValues, NothingIsLoadedOrExpandedFromADocumentType) {
  const std::string outside = std::string(::testing::TempDir()) + "/plist_outside_entity.dtd";
  ASSERT_EQ(SaveFile(FileRef(outside), AsBytes("<!ENTITY x \"secret\">")), kNoErr);
  const std::string type = "<!DOCTYPE plist SYSTEM \"file://" + outside + "\">";
  for (const std::string& text : {
           InPlist("<string>&x;</string>", "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" + outside + "\">]>"),
           InPlist("<string/>", "<!DOCTYPE plist [<!ENTITY % p SYSTEM \"file://" + outside + "\"> %p;]>"),
           InPlist("<string>&b;</string>",
                   "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"),
           InPlist("<string>x</string>", "<!DOCTYPE plist [<!ELEMENT plist ANY>]>"),
           InPlist("<string>&undeclared;</string>"),
           InPlist("<string>&x;</string>", type),
       }) {
    EXPECT_EQ(List::Parse(AsBytes(text)).error, kDamagedFile) << text;
  }
  const std::string typed = InPlist("<string>x</string>", type);
  const Result<List> read = List::Parse(AsBytes(typed));
  ASSERT_EQ(read.error, kNoErr);
  EXPECT_TRUE(*read == List("x"));
}

// A binary list of the objects given, the first the root, with offsets of two bytes and references of one.
std::string Binary(const std::vector<std::string>& objects) {
  ByteWriter out;
  out.Text("bplist00");
  std::vector<std::uint16_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(static_cast<std::uint16_t>(out.Position()));
    out.Text(object);
  }
  const auto table = static_cast<std::uint64_t>(out.Position());
  for (const std::uint16_t offset : offsets) out.U16(offset);
  for (int i = 0; i < 6; ++i) out.U8(0);
  out.U8(2).U8(1).U64(objects.size()).U64(0).U64(table);
  return std::string(AsText(out.Written()));
}

// An array that holds `object` alone.
std::string BinaryOf(const std::string& object) { return Binary({"\xA1\x01", object}); }

std::string Bits(std::uint64_t value, std::size_t width = 8) {
  ByteWriter out;
  out.Unsigned(value, width);
  return std::string(AsText(out.Written()));
}

std::string BinaryDate(double seconds) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &seconds, sizeof bits);
  return BinaryOf("\x33" + Bits(bits));
}

TEST(PropertyListValues, ABinaryListsValuesAreWholeOrRefused) {
  using namespace std::string_literals;
  const auto one = [](List value) { return List(List::Array{std::move(value)}); };
  const std::uint64_t all = ~std::uint64_t{0};
  const struct {
    std::string bytes;
    std::optional<List> value;  // None: refused.
  } cases[] = {
      {BinaryOf("\x13" + Bits(all)), one(List(std::int64_t{-1}))},
      {BinaryOf("\x14" + Bits(0) + Bits(5)), one(List(std::int64_t{5}))},
      {BinaryOf("\x14" + Bits(all) + Bits(all - 4)), one(List(std::int64_t{-5}))},
      {BinaryOf("\x14" + Bits(0) + Bits(all)), one(List(all))},
      {BinaryOf("\x14" + Bits(0) + Bits(std::uint64_t{1} << 63)), one(List(std::uint64_t{1} << 63))},
      // The same 64 bits, negative in one place and unsigned in another, cannot both be told.
      {Binary({"\xA2\x01\x02", "\x14" + Bits(0) + Bits(all), "\x13" + Bits(all)}), std::nullopt},
      {Binary({"\xA2\x01\x02", "\x14" + Bits(0) + Bits(all), "\x14" + Bits(all) + Bits(all)}), std::nullopt},
      {Binary({"\xA2\x01\x02", "\x14" + Bits(0) + Bits(all), "\x13" + Bits(5)}),
       List(List::Array{List(all), List(std::int64_t{5})})},
      {BinaryOf("\x14" + Bits(1) + Bits(0)), std::nullopt},
      {BinaryOf("\x14" + Bits(0) + Bits(1u << 16, 4)), std::nullopt},  // Cut short.
      {BinaryOf("\x15" + Bits(0) + Bits(0) + Bits(0) + Bits(5)), std::nullopt},
      {BinaryDate(86400.75), one(List(List::Date{86400}))},
      {BinaryDate(1e12), std::nullopt},
      {BinaryDate(-1e10), std::nullopt},
      {BinaryDate(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
      {BinaryOf("\x54"
                "AAZZ"),
       one(List("AAZZ"))},
      {BinaryOf("\x54"
                "AA\0Z"s),
       std::nullopt},
      {BinaryOf("\x62\0A\0\0"s), std::nullopt},
      // What XML could not carry back: a control character, a byte past ASCII in an ASCII string, U+FFFF.
      {BinaryOf("\x53"
                "A\tB"),
       one(List("A\tB"))},
      {BinaryOf("\x53"
                "A\x01"
                "B"),
       std::nullopt},
      {BinaryOf("\x53"
                "A\xC3\xA9"),
       std::nullopt},
      {BinaryOf("\x61\xFF\xFF"), std::nullopt},
      {BinaryOf("\x62\xD8\x3D\xDE\x00"s), one(List("\xF0\x9F\x98\x80"))},
      {BinaryOf("\x61\xD8\x3D"), std::nullopt},      // Half a pair, at the end
      {BinaryOf("\x62\xDE\x00\0A"s), std::nullopt},  // or before the rest.
      {BinaryOf("\x58"
                "AAZZ"),
       std::nullopt},  // Longer than what holds it.
      {Binary({"\xD1\x01\x02", "\x51k", "\x09"}), List(List::Dictionary{{"k", List(true)}})},
      {Binary({"\xD2\x01\x01\x02\x03", "\x51k", "\x09", "\x08"}), std::nullopt},  // One key twice.
      {Binary({"\xD1\x01\x02", "\x10\x07", "\x09"}), std::nullopt},               // A key that is no text.
  };
  for (const auto& [bytes, value] : cases) {
    const Result<List> read = List::Parse(AsBytes(bytes));
    if (!value) {
      EXPECT_EQ(read.error, kDamagedFile) << ::testing::PrintToString(bytes) << " read as " << read->ToXml();
    } else {
      EXPECT_EQ(read.error, kNoErr) << ::testing::PrintToString(bytes);
      EXPECT_TRUE(*read == *value) << ::testing::PrintToString(bytes) << " read as " << read->ToXml();
    }
  }
}

// What the suite writes loads as it was, numbers at both ends of their range, odd text and dates included.
TEST(PropertyListValues, WhatIsWrittenIsReadUnchanged) {
  const List list(List::Dictionary{
      {"least", List(std::numeric_limits<std::int64_t>::min())},
      {"most", List(std::numeric_limits<std::int64_t>::max())},
      {"unsigned", List(std::numeric_limits<std::uint64_t>::max())},
      {"reals", List(List::Array{List(1e300), List(1.0 / 3), List(-0.0), List(5e-324),
                                 List(-std::numeric_limits<double>::infinity())})},
      {"text <&>\"' \t\n\r",
       List(" \tlines\r\nand \r ]]> <!-- --> &#13; \xF0\x9F\x98\x80 \xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\x7F ")},
      {"dates",
       List(List::Array{List(List::Date{std::numeric_limits<std::int32_t>::min()}), List(List::Date{-63'113'904'000}),
                        List(List::Date{252'423'993'599}), List(List::Date{-1})})},
      {"data", List(Bytes(100, 0xAB))},
      {"short data", List(Bytes{1})},
      {"no data", List(Bytes{})},
      {"", List(List::Dictionary{})},
  });
  EXPECT_TRUE(list.IsWritableAsXml());
  const Result<List> read = List::Parse(AsBytes(list.ToXml()));
  ASSERT_EQ(read.error, kNoErr) << list.ToXml();
  EXPECT_TRUE(*read == list) << read->ToXml();
  EXPECT_TRUE(std::signbit(*read->Find("reals")->As<List::Array>()->at(2).As<double>()));
}

// A value that XML cannot carry is not saved, and the file keeps what it held.
TEST(PropertyListValues, AValueThatXmlCannotCarryIsNotSaved) {
  const std::string path = std::string(::testing::TempDir()) + "/plist_not_saved.plist";
  const List kept(List::Dictionary{{"kept", List(true)}});
  ASSERT_EQ(kept.Save(FileRef(path)), kNoErr);
  for (const List& value :
       {List("control \x01"), List("half \xC3"), List("overlong \xC0\xAF"), List("surrogate \xED\xA0\x80"),
        List("\xEF\xBF\xBE"), List(List::Dictionary{{"key \x1F", List(true)}}), List(List::Date{-63'113'904'001}),
        List(List::Array{List(List::Date{252'423'993'600})})}) {
    EXPECT_FALSE(value.IsWritableAsXml()) << value.ToXml();
    EXPECT_EQ(value.Save(FileRef(path)), kBadParameter) << value.ToXml();
    const Result<List> read = List::Read(FileRef(path), 1 << 20);
    ASSERT_EQ(read.error, kNoErr);
    EXPECT_TRUE(*read == kept);
  }
  EXPECT_TRUE(List(std::uint64_t{5}) == List(std::int64_t{5}));
}

}  // namespace
}  // namespace platform
