/*
 * Checks the string class where its index arithmetic could overflow, where an argument points into
 * its own text, and where numbers do not fit, then the string stream and the character set
 * conversions. Most conversions are compared byte for byte with what the system's iconv command
 * makes of the same input, so these tests need that command and the sets they name. Bytes turns a
 * result into a std::string for the comparison, because encoded text may hold zero bytes.
 */
#include <climits>
#include <string>

#include "net/base/api/iconv_wrapper.h"
#include "net/base/api/string.h"
#include "net/base/api/string_stream.h"
#include "net/base/tests/helpers.h"

namespace {

constexpr auto kCP1252 = static_cast<OV_CHARSET>(18), kKOI8R = static_cast<OV_CHARSET>(13),
               kISO2022JP = static_cast<OV_CHARSET>(44), kGB18030 = static_cast<OV_CHARSET>(50),
               kBIG5 = static_cast<OV_CHARSET>(52), kUCS4 = static_cast<OV_CHARSET>(76),
               kUTF7 = static_cast<OV_CHARSET>(85);

// Copies by length and not up to a terminator, so UTF-16 results keep their zero bytes.
std::string Bytes(const COVString& text) { return std::string(text.View()); }

TEST(StringTest, SubStringAndSearchesKeepWithinTheText) {
  const COVString text("abcdef");
  EXPECT_EQ(Bytes(text.SubString(2, INT32_MAX)), "cdef");  // start + count would overflow
  EXPECT_EQ(Bytes(text.SubString(4, 100)), "ef");
  EXPECT_EQ(text.SubString(6).GetLength(), 0);
  // A start beyond the end and a negative start both give an empty text. Neither is moved to the
  // nearest valid position.
  EXPECT_EQ(text.SubString(INT32_MAX, INT32_MAX).GetLength(), 0);
  EXPECT_EQ(text.SubString(-3, 2).GetLength(), 0);

  // A start beyond the text is brought back to its end, so the last bc, at 4, is found.
  EXPECT_EQ(COVString::RFindString("abcabc", INT32_MAX, 6, "bc", 2), 4);
  EXPECT_EQ(COVString::RFindString("abcabc", 100, 6, "abc", 3), 3);
  // The -5 is not an offset: five back from the end is position 1, from where just the abc at 0
  // could be found. The whole text is searched instead.
  EXPECT_EQ(COVString::RFindString("abcabc", -5, 6, "abc", 3), 3);  // negative: from the end
  EXPECT_EQ(COVString::FindString("abcabc", INT32_MAX, 6, "a", 1), -1);
  // Adding the two letters of the pattern to this start would pass the 32-bit range, so the check
  // must not compute that sum.
  EXPECT_EQ(text.Find("ef", INT32_MAX - 1), -1);
  EXPECT_EQ(text.RFind('a', INT32_MAX), 0);
}

TEST(StringTest, AppendingOrAssigningItselfKeepsTheText) {
  COVString text("abc");
  // The source is the buffer that has to grow, so its letters must be taken over before the old
  // storage is released.
  text += text;
  EXPECT_EQ(Bytes(text), "abcabc");
  // Appends the letters at 1 and 2 of the string's own text, which are bc.
  text.Append(text.View().data() + 1, 2);
  EXPECT_EQ(Bytes(text), "abcabcbc");
  COVString& same = text;
  text = same;
  EXPECT_EQ(Bytes(text), "abcabcbc");
  // The pointer skips abc. The old text must stay readable until the remaining five letters have
  // been copied.
  text = static_cast<const char*>(text) + 3;  // a pointer into itself
  EXPECT_EQ(Bytes(text), "abcbc");
}

TEST(StringTest, NumbersSaturateOrTruncateByFamily) {
  // 4294967296 is 2 to the 32nd, so its low 32 bits are 0, and one more gives 1. For -2147483649
  // the unsigned reading wraps to 4294967296 - 2147483649 = 2147483647, while the signed one stops
  // at its minimum. Reading ends at the first character that is no digit, so 12.7 gives 12.
  const struct {
    const char* text;
    std::uint32_t uLong;   // saturates, as strtoul does
    std::uint32_t uInt32;  // keeps the low 32 bits
    std::int32_t sLong;
  } cases[] = {
      {"4294967296", UINT32_MAX, 0, INT32_MAX},
      {"4294967297", UINT32_MAX, 1, INT32_MAX},
      {"12.7", 12, 12, 12},
      {"-1", UINT32_MAX, UINT32_MAX, -1},  // as strtoul reads it
      {"-2147483649", 2147483647, 2147483647, INT32_MIN},
      {"abc", 9, 9, 9},
  };
  for (const auto& c : cases) {
    const COVString text(c.text);
    // The 9 is the default, which comes back when the text holds no number at all, as with abc.
    EXPECT_EQ(text.ToULong(9), c.uLong) << c.text;
    EXPECT_EQ(text.ToUInt32(9), c.uInt32) << c.text;
    EXPECT_EQ(text.ToLong(9), c.sLong) << c.text;
  }
}

TEST(StringTest, StringStreamReadsNothingOutsideItsText) {
  COVStringStream stream;
  stream.SetString("hello");
  std::uint8_t buffer[8] = {};
  stream.Seek(-2);
  // Zero and a negative result are both accepted; what counts is that the buffer stays untouched.
  EXPECT_LE(stream.Read(buffer, 3), 0);
  EXPECT_EQ(buffer[0], 0);
  stream.Seek(3);
  // The request is far larger than both the text and the buffer. Just the two letters after
  // position 3 may be copied, and position plus count must not overflow on the way.
  EXPECT_EQ(stream.Read(buffer, INT32_MAX), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "lo");
}

// Conversions to and from UTF-8 of a text that every set of the table can hold.
TEST(CharsetTest, ConversionsAgreeWithTheIconvCommand) {
  // The literal is split because a hex escape takes all hex digits that follow, and the e would
  // become part of it.
  const std::string latin =
      "Gr\xC3\xBC\xC3\x9F"
      "e, caf\xC3\xA9";
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\x82\xEF\xBD\xB1";
  // The first character lies beyond U+FFFF, so in UTF-16 it needs a pair of surrogates.
  const std::string symbols = "\xF0\x9D\x84\x9E \xE2\x82\xAC";
  // The euro sign is added for CP1252 and left out for ISO-8859-1, which has no place for it.
  const struct {
    OV_CHARSET charset;
    const char* name;
    std::string text;
  } cases[] = {
      {OV_CHARSET_ISO_8859_1, "ISO-8859-1", latin},      {kCP1252, "CP1252", latin + "\xE2\x82\xAC"},
      {OV_CHARSET_EUC_JP, "EUC-JP", japanese},           {OV_CHARSET_CP932, "CP932", japanese},
      {OV_CHARSET_UTF16BE, "UTF-16BE", latin + symbols}, {OV_CHARSET_UTF16LE, "UTF-16LE", japanese + symbols},
      {kKOI8R, "KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8"},    {kGB18030, "GB18030", japanese},
      {kBIG5, "BIG5", "\xE4\xB8\xAD\xE6\x96\x87"},
  };
  for (const auto& c : cases) {
    const std::string expected = net::test::Iconv("UTF-8", c.name, c.text);
    const COVString there = COVIconvWrapper::ConvertString(OV_CHARSET_UTF8, c.text.data(),
                                                           static_cast<std::int32_t>(c.text.size()), c.charset, false);
    EXPECT_EQ(there.GetCharset(), c.charset) << c.name;
    EXPECT_EQ(Bytes(there), expected) << c.name;
    // The way back starts from the command's bytes and not from the first result, so two errors
    // that cancel each other out cannot pass.
    const COVString back = COVIconvWrapper::ConvertString(
        c.charset, expected.data(), static_cast<std::int32_t>(expected.size()), OV_CHARSET_UTF8, false);
    EXPECT_EQ(Bytes(back), net::test::Iconv(c.name, "UTF-8", expected)) << c.name;
  }
}

TEST(CharsetTest, StatefulTargetsGetTheirClosingSequence) {
  const std::string text = "a\xE3\x81\x82";  // a, then hiragana a
  // ISO-2022-JP has to return to ASCII by an escape sequence, and UTF-7 has to finish its encoded
  // run. Both come after the last character, so a converter that stops there without flushing its
  // state would lose them.
  for (const auto& [charset, name] : {std::pair{kISO2022JP, "ISO-2022-JP"}, {kUTF7, "UTF-7"}}) {
    const COVString converted = COVIconvWrapper::ConvertString(OV_CHARSET_UTF8, text.data(),
                                                               static_cast<std::int32_t>(text.size()), charset, false);
    EXPECT_EQ(Bytes(converted), net::test::Iconv("UTF-8", name, text)) << name;
  }
}

// A code unit is as wide as the C library writes one letter, without a leading mark.
TEST(CharsetTest, CodeUnitsAreAsWideAsTheIconvCommandWritesALetter) {
  const struct {
    std::int32_t tag;
    const char* name;  // as the command knows it, in the byte order that the tag means
  } kCases[] = {{0, "ASCII"},    {41, "EUC-JP"},  {43, "CP932"},    {72, "UTF-8"},    {73, "UCS-2BE"},
                {75, "UCS-2LE"}, {76, "UCS-4BE"}, {81, "UTF-16LE"}, {82, "UTF-32BE"}, {84, "UTF-32LE"},
                {85, "UTF-7"},   {88, "UCS-2LE"}, {89, "UCS-4LE"}};
  for (const auto& c : kCases) {
    std::string unit = net::test::Iconv("ASCII", c.name, "a");
    // Takes off a byte order mark if the command wrote one: FF FE 61 00 becomes 61 00, a width of
    // 2.
    if (unit.size() > 1 && (unit.starts_with("\xFF\xFE") || unit.starts_with("\xFE\xFF"))) unit.erase(0, 2);
    EXPECT_EQ(COVIconvWrapper::GetCharSize(static_cast<OV_CHARSET>(c.tag)), std::ssize(unit)) << c.name;
  }
  // A set that announces itself before its first letter, one that the library does not know, and no set at all.
  EXPECT_EQ(COVIconvWrapper::GetCharSize(static_cast<OV_CHARSET>(59)), 1);
  EXPECT_EQ(COVIconvWrapper::GetCharSize(static_cast<OV_CHARSET>(27)), 1);
  EXPECT_EQ(COVIconvWrapper::GetCharSize(static_cast<OV_CHARSET>(500)), 1);
  // The system's set has no width of its own; it answers with that of the set it resolves to.
  EXPECT_EQ(COVIconvWrapper::GetCharSize(OV_CHARSET_SYSTEM),
            COVIconvWrapper::GetCharSize(COVIconvWrapper::GetOSCharset()));
}

TEST(CharsetTest, OnlyAUnicodeTargetLosesItsLeadingMark) {
  const std::string marks =
      "\xC3\xBF\xC3\xBE"
      "a";  // y-diaeresis and thorn: FF FE in Latin-1
  // The length of 5 counts bytes: two letters of two bytes each and the a.
  const COVString latin =
      COVIconvWrapper::ConvertString(OV_CHARSET_UTF8, marks.data(), 5, OV_CHARSET_ISO_8859_1, false);
  // In Latin-1 these two bytes are letters. Taking them for a byte order mark would lose the start
  // of the text.
  EXPECT_EQ(Bytes(latin),
            "\xFF\xFE"
            "a");
  const COVString wide = COVIconvWrapper::ConvertString(OV_CHARSET_UTF8, "abc", 3, OV_CHARSET_UTF16, false);
  // Three letters of two bytes each; a mark would make it 8.
  EXPECT_EQ(wide.GetLength(), 6);
  EXPECT_EQ(COVIconvWrapper::CheckBOM(wide.View().data(), wide.GetLength()), -1);
}

TEST(CharsetTest, ShiftJisKeepsBackslashAndTilde) {
  // Some Shift_JIS tables put a yen sign and an overline at the codes 5C and 7E, which would
  // change both characters or refuse them.
  const COVString sjis = COVIconvWrapper::ConvertString(OV_CHARSET_UTF8, "a~\\", 3, OV_CHARSET_SHIFT_JIS, false);
  EXPECT_EQ(Bytes(sjis), "a~\\");
  const COVString back = COVIconvWrapper::ConvertString(OV_CHARSET_SHIFT_JIS, "a~\\", 3, OV_CHARSET_UTF8, false);
  EXPECT_EQ(Bytes(back), "a~\\");
  // Names are matched with their case, so the lower-case form is unknown.
  EXPECT_EQ(COVIconvWrapper::CharsetStringToEnum("utf-8"), OV_CHARSET_UNKNOWN);
  EXPECT_EQ(COVIconvWrapper::CharsetStringToEnum("UTF-8"), OV_CHARSET_UTF8);
  EXPECT_EQ(COVIconvWrapper::GetCharSize(OV_CHARSET_UTF16), 2);
  EXPECT_EQ(COVIconvWrapper::GetCharSize(kUCS4), 4);
  // MBCS names no fixed set but stands for the one the system uses.
  EXPECT_EQ(COVIconvWrapper::CharsetStringToEnum("MBCS"), COVIconvWrapper::GetOSCharset());
}

}  // namespace
