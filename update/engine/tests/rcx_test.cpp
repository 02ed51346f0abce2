// Tables of cases for firmware description files: their text form, and the rules that compare their version with a
// device's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/api/bytes.h"
#include "tests/support/api/files.h"
#include "update/engine/api/rcx.h"

namespace update {
namespace {

// A file of the given key lines below the two header lines, with CR LF line ends.
std::string Rcx(const std::string& body) {
  std::string text = "RCX\r\nMARUT OLVEX OlvexNet Form\r\n";
  std::size_t start = 0;
  // Each piece up to a line feed is copied with CR LF in its place, and start moves just past the
  // line feed. For "[A]\n1" this appends "[A]\r\n" and leaves start at 4, where "1" remains.
  for (std::size_t at; (at = body.find('\n', start)) != std::string::npos; start = at + 1) {
    text += body.substr(start, at - start) + "\r\n";
  }
  // What follows the last line feed is added as it stands, so a body without a final line feed
  // keeps an open last line and an empty body gives the header alone.
  return text + body.substr(start);
}

std::optional<RcxSections> Parse(const std::string& text) { return RCXParser::ParseData(platform::AsBytes(text)); }

// Goes in through the bytes rather than a file, so that the header, kind and comparison cases need
// no folder on disk.
std::optional<RCXDataModel> Model(const std::string& text) {
  return RCXDataModel::InitWithRCXData(platform::AsBytes(text));
}

TEST(RcxParser, ReadsSectionsKeysAndValues) {
  // The byte 0xFF at the end does no harm because it follows the form feed, where the text part
  // ends; a byte that is not UTF-8 ahead of a form feed rejects the file, as the next test shows.
  const auto sections =
      Parse(Rcx("# a comment\n\n[a]\nkey = \"ab\"\n 2\t=\"\"\nx=\"a=b\"\ny=\"first\" \"second\"\nno quotes=plain\n"
                "open=\"never closed\n[D]\n3=\"ZZ01\"\n[]\nlost=\"1\"\n[a]\nagain=\"1\"\n\f\x01\xff binary"));
  ASSERT_TRUE(sections);
  // The repeated section starts afresh; keys after the empty name belong nowhere.
  const std::map<std::string, std::string> a{{"AGAIN", "1"}};
  // The map must equal {AGAIN: 1} exactly, so a key left over from the first [a] block would fail
  // here. The section is written as "a" and found as "A".
  EXPECT_EQ(sections->at("A"), a);
  EXPECT_EQ(sections->at("D").at("3"), "ZZ01");
  // Just A and D: neither the empty name nor the bytes after the form feed add a section.
  EXPECT_EQ(sections->size(), 2u);

  // The same key lines without a second [a], since in the text above that section wipes out what
  // the first one read.
  const auto first = Parse(Rcx("[A]\nkey = \"ab\"\n 2\t=\"\"\nx=\"a=b\"\ny=\"first\" \"second\"\nn=plain\no=\"open\n"));
  ASSERT_TRUE(first);
  // Key names are trimmed and put in capitals, values stay as written. The line of x is dropped
  // for its second "=", though it stands inside the quotes, n for having no quotes, and o for a
  // quote that does not close. Y keeps its first quoted text, and 2 keeps an empty value instead
  // of vanishing.
  const std::map<std::string, std::string> expected{{"KEY", "ab"}, {"2", ""}, {"Y", "first"}};
  EXPECT_EQ(first->at("A"), expected);
}

TEST(RcxParser, RejectsWhatIsNoFile) {
  // In order: no text, a form feed that cuts off everything before the header, a byte that is not
  // UTF-8, a blank after the second header line, line feeds without carriage returns, a wrong
  // second line, a key outside a section, a section without a name, and an end after the first
  // header line.
  const std::string cases[] = {
      "",
      "\f" + Rcx("[A]\n"),
      Rcx("[A]\n1=\"\xe9\"\n"),
      "RCX\r\nMARUT OLVEX OlvexNet Form \r\n[A]\r\n",
      "RCX\nMARUT OLVEX OlvexNet Form\n[A]\n1=\"2\"\n",
      "RCX\r\nsomething else\r\n[A]\r\n",
      Rcx("1=\"2\"\n"),
      Rcx("[]\n"),
      "RCX\r\n",
  };
  for (const std::string& text : cases) EXPECT_FALSE(Parse(text)) << text;
  // The counterpart that must parse: comments and blank lines may stand before and between the
  // header lines, and a section without keys is enough.
  EXPECT_TRUE(Parse("# first\r\n\r\nRCX\r\n#\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n"));
}

TEST(RcxDataModel, ChecksHeaderVersionAndFileType) {
  struct Case {
    const char* header;
    const char* type;
    int kind;  // -1: rejected
  };
  // Key 1 must be "2" or "3", and key 2 picks the kind: 8 gives 0, 11 gives 1, 13 gives 2 and 15
  // gives 3. Another or an empty value in either key rejects the model instead of falling back to
  // some kind.
  const Case cases[] = {{"2", "8", 0},  {"3", "11", 1}, {"2", "13", 2}, {"3", "15", 3},
                        {"4", "8", -1}, {"2", "9", -1}, {"", "8", -1},  {"3", "", -1}};
  for (const Case& c : cases) {
    const auto model = Model(Rcx(std::string("[A]\n1=\"") + c.header + "\"\n2=\"" + c.type + "\"\n"));
    EXPECT_EQ(model ? model->VersionCheckKind() : -1, c.kind) << c.header << "/" << c.type;
  }
  // A missing key 1 is refused just as an empty one is.
  EXPECT_FALSE(Model(Rcx("[A]\n2=\"8\"\n")));
}

TEST(RcxDataModel, ReadsAFileOnlyWhenItIsAPlainFileOfADescriptionsSize) {
  const std::filesystem::path folder = test::FreshFolder("rcx");
  // Kept in a variable because the oversized file below begins with the very same text, so its
  // refusal cannot come from the description.
  const std::string good = Rcx("[A]\n1=\"2\"\n2=\"8\"\n");
  test::WriteFile(folder / "good.rcx", good);
  EXPECT_TRUE(RCXDataModel::InitWithRCXFile((folder / "good.rcx").string()));
  // The same description, then a binary part past the bound: an archive's member is not read whole into memory.
  {
    // The inner scope matters: its end closes the stream, which writes out what is buffered before
    // the reader is given the file.
    std::ofstream out(folder / "huge.rcx", std::ios::binary);
    out << good << '\f';
    // Seeking past the end and writing one byte makes the file one byte longer than the bound
    // without writing the gap. With a bound of 100 the x would lie at offset 100 and the size
    // would be 101.
    out.seekp(static_cast<std::streamoff>(kMaxRcxFileBytes));
    out << 'x';
  }
  EXPECT_FALSE(RCXDataModel::InitWithRCXFile((folder / "huge.rcx").string()));
  // The link leads to the file accepted above, so it is refused for being a link and not for its
  // contents.
  std::filesystem::create_symlink(folder / "good.rcx", folder / "link.rcx");
  EXPECT_FALSE(RCXDataModel::InitWithRCXFile((folder / "link.rcx").string()));
  EXPECT_FALSE(RCXDataModel::InitWithRCXFile((folder / "missing.rcx").string()));
}

TEST(RcxDataModel, SurvivesItsDictionaryForm) {
  const auto model = Model(Rcx("[A]\n1=\"2\"\n2=\"11\"\n[D]\n3=\"AB12\"\n7=\"$(0,2)\"\n"));
  ASSERT_TRUE(model);
  const RCXDataModel copy = RCXDataModel::InitWithDictionary(model->DictionaryRepresentation());
  EXPECT_EQ(copy.Information(), model->Information());
  EXPECT_EQ(copy.VersionCheckKind(), 1);
  // The format $(0,2) takes "AB" from the file's version and "AA" from the device's, so 1 shows
  // that both the version and the format came through the dictionary.
  EXPECT_EQ(copy.CompareVersion("AA99"), 1);
  // This way in returns a model and not an optional, so an empty dictionary cannot be refused; it
  // gives kind 0.
  EXPECT_EQ(RCXDataModel::InitWithDictionary(PropertyList{PropertyList::Dictionary{}}).VersionCheckKind(), 0);
}

TEST(RcxVersionList, ExtractsPartsByFormat) {
  struct Case {
    const char* version;
    const char* format;
    std::vector<std::string> list;
  };
  // Commas part the elements and "+" joins pieces within one: $(10,1), $(11,1) and $(8,2) give K,
  // L and IJ, so KLIJ. Without a length a piece runs to the end, a length past the end is cut, and
  // a start that is no number counts as 0. One malformed piece empties the whole list, even when a
  // good element stands before it.
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQ", "$(0,5),$(10,1)+$(11,1)+$(8,2)", {"ABCDE", "KLIJ"}},
      {"ABCDEF", "$(2)", {"CDEF"}},
      {"ABCDEF", "$(4,10)", {"EF"}},
      {"ABCDEF", "$(6,2)", {""}},
      {"ABCDEF", "$(9)", {""}},
      {"ABCDEF", "$(x,2)", {"AB"}},
      {"ABCDEF", "$(1,2,3)", {}},
      {"ABCDEF", "$1,2", {}},
      {"ABCDEF", "$(0,2),$(oops", {}},
      // A negative start or length would read before the version.
      {"ABCDEF", "$(-3,2)", {}},
      {"ABCDEF", "$(1,-2)", {}},
      {"ABCDEF", "$(-1)", {}},
  };
  // An empty list and a list of one empty text are different results: the first means a bad
  // format, the second a start at or past the end of the version.
  for (const Case& c : cases) EXPECT_EQ(RcxVersionList(c.version, c.format), c.list) << c.format;
}

TEST(RcxPatterns, SearchAnywhereAndCountBrokenOnesAsMatching) {
  bool compiled = false;
  EXPECT_TRUE(RcxPatternMatches("X*", "aaXbb", &compiled));
  EXPECT_TRUE(compiled);
  // A dot stands for itself, while "?" in the next line stands for one character.
  EXPECT_FALSE(RcxPatternMatches("A.B", "AxB"));
  EXPECT_TRUE(RcxPatternMatches("A?B", "zAxBz"));
  // A pattern that does not compile counts as a match, and just the third argument tells it from a
  // real one.
  EXPECT_TRUE(RcxPatternMatches("(", "anything", &compiled));
  EXPECT_FALSE(compiled);
  EXPECT_TRUE(RcxPatternMatches("A+B", "xAAB", &compiled));
  EXPECT_TRUE(compiled);
  // Stacked repetitions would take the expression compiler gigabytes; they count as not compiling.
  EXPECT_TRUE(RcxPatternMatches("*A(B" + std::string(40, '+'), "no", &compiled));
  EXPECT_FALSE(compiled);
  // Nested counts multiply: 1000 times 1000 asks for a million copies of A, however short the
  // pattern looks.
  EXPECT_TRUE(RcxPatternMatches("(A{1000}){1000}", "no", &compiled));
  EXPECT_FALSE(compiled);
}

// One printer file of each kind, compared with device versions.
TEST(RcxCompare, PrinterRules) {
  struct Case {
    std::string file;
    const char* device;
    int result;
  };
  const std::string fy10 = "[A]\n1=\"2\"\n2=\"8\"\n[D]\n3=\"ABCDEF0000.FY10\"\n";
  // Against this file "AB1234567790CDEFG" has a 7 where the file has an 8, so the file is newer
  // and the result 1. "AB12345678A0CDEFG" has an A where the file has a 9, and letters sort after
  // digits, so -1.
  const std::string fy = "[A]\n1=\"2\"\n2=\"8\"\n[D]\n3=\"AB1234567890CDEFG\"\n";
  // The blanks belong to the test: the format must be read as $(0,2), or AA99 and AC00 below would
  // not give 1 and -1.
  const std::string kind1 = "[A]\n1=\"2\"\n2=\"11\"\n[D]\n3=\"AB12\"\n7=\" $(0, 2)\"\n";
  // The result is 1 when the file is newer than the device, -1 when it is older, and 0 when they
  // are equal or a rule or a missing format rules the comparison out.
  const Case cases[] = {
      // Only the first six characters count when the file's version names the FY10 form.
      {fy10, "ABCDEE99999999999", 1},
      {fy10, "ABCDEFZZZZZZZZZZZ", 0},
      {fy10, "ABCDEFZZZZZZZZZZ", 0},  // sixteen characters: no format
      {fy, "AB1234567890CDEFG", 0},
      {fy, "AB1234567790CDEFG", 1},
      {fy, "AB12345678A0CDEFG", -1},
      {fy, "AB1234567890CDEF", 0},
      {fy, "", 0},
      {"[A]\n1=\"2\"\n2=\"8\"\n[D]\n3=\"XX01AB\"\n", "YYYY00A9ZZZ", 1},
      {"[A]\n1=\"2\"\n2=\"8\"\n[D]\n3=\"XXXXABCD\"\n", "xx9xAB", 0},
      {kind1, "AA99", 1},
      {kind1, "AB00", 0},
      {kind1, "AC00", -1},
      // Elements compare as text: "9" is greater than "10".
      {"[A]\n1=\"2\"\n2=\"11\"\n[D]\n3=\"9\"\n7=\"$(0)\"\n", "10", 1},
      // An earlier smaller element does not end the comparison.
      {"[A]\n1=\"2\"\n2=\"15\"\n[D]\n3=\"1.9\"\n7=\"$(0,1),$(2,1)\"\n", "2.1", 1},
      {"[A]\n1=\"2\"\n2=\"11\"\n[D]\n3=\"AB12\"\n", "AA99", 0},
      {"[A]\n1=\"2\"\n2=\"11\"\n[D]\n3=\"AB12\"\n7=\"$(-1,2)\"\n", "AA99", 0},
      // Machine identifiers: "12" over the last eleven characters, "16" over the whole version.
      {"[A]\n1=\"2\"\n2=\"11\"\n12=\"X*\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AX000000000000000000", 0},
      {"[A]\n1=\"2\"\n2=\"11\"\n12=\"Q,X*\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "A00000000000000000X0", 1},
      {"[A]\n1=\"2\"\n2=\"11\"\n16=\"AX\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AX000000000000000000", 1},
      {"[A]\n1=\"2\"\n2=\"11\"\n16=\"QQ\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AX000000000000000000", 0},
      // Updatable and excluded versions.
      {"[A]\n1=\"2\"\n2=\"11\"\n14=\"CD\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AB12CD", 1},
      {"[A]\n1=\"2\"\n2=\"11\"\n14=\"QQ,\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AB12CD", 0},
      {"[A]\n1=\"2\"\n2=\"11\"\n15=\"12\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AB12CD", 0},
      {"[A]\n1=\"2\"\n2=\"11\"\n15=\"77\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AB12CD", 1},
      {"[A]\n1=\"2\"\n2=\"11\"\n15=\"(,12\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AB12CD", 1},
      {"[A]\n1=\"2\"\n2=\"11\"\n14=\"QQ\"\n15=\"77\"\n[D]\n3=\"Z\"\n7=\"$(0,1)\"\n", "AB12CD", 0},
  };
  for (const Case& c : cases) {
    const auto model = Model(Rcx(c.file));
    ASSERT_TRUE(model) << c.file;
    EXPECT_EQ(model->CompareVersion(c.device), c.result) << c.file << " against " << c.device;
  }
}

TEST(RcxCompare, ScannerComponents) {
  // A device's text is cut into groups of eight characters: a name of four, filled up with blanks,
  // and a version of four. The format $(1,4) takes 0200 from X0200. The section with the empty
  // name carries 9999, so it would show up as newer if it were ever compared.
  const auto model =
      Model(Rcx("[A]\n1=\"3\"\n2=\"13\"\n[Z_MAIN]\n1=\"MAIN\"\n3=\"X0200\"\n10=\"$(1,4)\"\n"
                "[Z_SUB]\n1=\"SUB\"\n3=\"0105\"\n10=\"$(0,2),$(2,2)\"\n[Z_NONE]\n1=\"\"\n3=\"9999\"\n10=\"$(0)\"\n"));
  ASSERT_TRUE(model);
  struct Case {
    const char* device;
    int result;
  };
  // In "OTHR0100MAIN0100x" the first group matches no section, the second sets 0100 against the
  // file's 0200 and gives 1, and the lone x is too short for a group.
  const Case cases[] = {
      {"MAIN0100SUB 0900", 1},                    // the main component is older
      {"MAIN0200SUB 0900", 0},                    // SUB is skipped (two elements); MAIN is current
      {"MAIN0300", -1},         {"OTHR0100", 0},  // no component of the file
      {"MAIN010", 0},                             // an incomplete group is left out
      {"OTHR0100MAIN0100x", 1}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(model->CompareVersion(c.device), c.result) << c.device;
}

TEST(RcxCompare, AgainstAnotherFile) {
  const auto mine = Model(Rcx("[A]\n1=\"2\"\n2=\"11\"\n[D]\n3=\"AB12\"\n7=\"$(0,4)\"\n"));
  const auto older = Model(Rcx("[A]\n1=\"2\"\n2=\"11\"\n[D]\n3=\"AB11\"\n7=\"$(0,4)\"\n"));
  const auto unnamed = Model(Rcx("[A]\n1=\"2\"\n2=\"11\"\n"));
  ASSERT_TRUE(mine && older && unnamed);
  EXPECT_EQ(mine->CompareVersionWithRCXDataModel(*older), 1);
  // For an equal or older file the test asks just that the result is not 1, so it does not fix
  // which other value comes back.
  EXPECT_NE(mine->CompareVersionWithRCXDataModel(*mine), 1);
  EXPECT_NE(older->CompareVersionWithRCXDataModel(*mine), 1);
  // The other file has no section D and so no version; a file that has one counts as newer.
  EXPECT_EQ(mine->CompareVersionWithRCXDataModel(*unnamed), 1);
}

}  // namespace
}  // namespace update
