// The setup-script reader on small files written by the test: encodings, comments, quotes, brackets, the open
// flags, the end marks, stray bytes, then lookups, fields, counts, positions and substitution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install/script/api/inf_walk.h"

namespace install::script {
namespace {

namespace fs = std::filesystem;

class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("olvex-reader-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Returns the path in UTF-16, so that a call can go straight into OpenInfFile. A second call
  // with the same name replaces the content.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return Utf16(path.string());
  }
  // The compiled text with NUL shown as "|" and the end mark as "$".
  static std::string Shown(const CInfWalk& walk) {
    std::string out;
    // Script() is dereferenced unchecked, so the walker must be open. Units are converted one at a
    // time, which works for characters of a single UTF-16 unit, such as the ones used here, but
    // not for surrogate pairs.
    for (char16_t c : *walk.Script())
      out += c == 0 ? std::string("|") : c == kEndMark ? std::string("$") : Utf8(std::u16string(1, c));
    return out;
  }
  std::string Compiled(const std::string& bytes, std::uint32_t flags) {
    CInfWalk walk;
    // A refused file yields a text that no script compiles to, so a failed open shows up as an
    // ordinary mismatch.
    if (!walk.OpenInfFile(Write("s.oif", bytes), flags, kDefaultCStringEncoding)) return "<none>";
    return Shown(walk);
  }
  fs::path folder_;
};

// Writes out UTF-16 bytes by hand, whatever the byte order of the machine. The euro sign U+20AC
// becomes AC 20 in little-endian and 20 AC in big-endian order.
std::string Utf16Bytes(const std::string& utf8, bool bigEndian, bool mark) {
  std::string out;
  if (mark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : Utf16(utf8)) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST_F(Reader, CompilesEachSyntaxRule) {
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because one case holds a NUL in the middle of its
    // bytes.
    std::string bytes;
    std::uint32_t flags;
    const char* compiled;
  };
  // Compiled lines end in NUL, and a header after the first line has one more NUL before it, as in
  // "x=1||[B]". The text closes with four NULs and the end mark, even for an empty file. The
  // literal after 0x1A is split because the b that follows would otherwise be read as a further
  // hex digit. Text before a NUL is kept as a last line, whereas a malformed byte costs its whole
  // line.
  const Case cases[] = {
      {"sections get an empty line before them", "[A]\r\nx=1\r\n[B]\ny=2\n", 0, "[A]|x=1||[B]|y=2||||$"},
      {"blanks go with flags 0", "  Path = Program Files\\x\n", 0, "Path=ProgramFiles\\x||||$"},
      {"blanks stay with flag 1", "Path = Program Files\\x\n", 1, "Path = Program Files\\x||||$"},
      {"tabs become commas with flag 2", "A\tB\tC\n\"a\tb\"\n", 2, "A,B,C|\"a\tb\"||||$"},
      {"quotes keep blanks and semicolons", "k = \"a; b\" ; note\n", 0, "k=\"a; b\"||||$"},
      {"brackets keep blanks", "[My Section]\nv = [a b] c\n", 0, "[My Section]|v=[a b]c||||$"},
      {"comment and blank lines leave nothing", "; head\n   \n\t\na=1\n;x\n", 0, "a=1||||$"},
      {"0x1A ends the script",
       "a=1\n\x1A"
       "b=2\n",
       0, "a=1||||$"},
      {"NUL ends the script", std::string("a=1\nb", 5) + std::string(1, '\0') + "c\n", 0, "a=1|b||||$"},
      {"empty file", "", 0, "||||$"},
      {"last line without a break", "[S]\nk=v", 0, "[S]|k=v||||$"},
      {"utf-8 mark is not text", "\xEF\xBB\xBFk=\xC3\xA9\n", 0, "k=\xC3\xA9||||$"},
      {"a stray byte drops only its line", "a=1\nb=\x80x\nc=3\n", 0, "a=1|c=3||||$"},
      {"a truncated lead at the end", "a=1\nb=\xC3", 0, "a=1||||$"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.bytes, c.flags), c.compiled) << c.name;
}

TEST_F(Reader, EncodingsCompileAlike) {
  const std::string text = "[Strings]\r\nNAME = \"Caf\xC3\xA9 \xE2\x82\xAC\" ; c\r\n";
  // The unmarked UTF-8 result is the yardstick for the marked forms. The sample mixes one-, two-
  // and three-byte characters, which are a single unit each in UTF-16, so a slip in decoding or a
  // mark left in the text would show.
  const std::string plain = Compiled(text, 0);
  EXPECT_EQ(plain, "[Strings]|NAME=\"Caf\xC3\xA9 \xE2\x82\xAC\"||||$");
  EXPECT_EQ(Compiled("\xEF\xBB\xBF" + text, 0), plain);
  EXPECT_EQ(Compiled(Utf16Bytes(text, false, true), 0), plain);
  EXPECT_EQ(Compiled(Utf16Bytes(text, true, true), 0), plain);
  // Without a mark UTF-16 is read as bytes and ends at its first zero byte.
  EXPECT_EQ(Compiled(Utf16Bytes(text, false, false), 0), "[||||$");
  // An odd trailing byte of big-endian data is ignored.
  EXPECT_EQ(Compiled(Utf16Bytes("a=1", true, true) + "x", 0), "a=1||||$");
}

TEST_F(Reader, OpeningAndClosing) {
  CInfWalk walk;
  EXPECT_FALSE(walk.OpenInfFile(u"", 0, 0));
  ASSERT_TRUE(walk.OpenInfFile(Write("a.oif", "[S]\nk=v\n"), 0, 0));
  // Sets a current line first, so that the checks after closing show that the position went with
  // the script.
  ASSERT_TRUE(walk.FindFirstLine(u"S", u"k"));
  // An empty path changes nothing; a missing file closes the open one.
  EXPECT_FALSE(walk.OpenInfFileW(nullptr, 0, 0));
  EXPECT_TRUE(walk.IsOpen());
  EXPECT_FALSE(walk.OpenInfFileA((folder_ / "missing.oif").c_str(), 0, kEncodingUtf8));
  EXPECT_FALSE(walk.IsOpen());
  // On a closed walker the lookups, counts and position calls answer false or zero.
  EXPECT_FALSE(walk.FindFirstLine(u"S"));
  EXPECT_EQ(walk.GetFieldCount(), 0U);
  EXPECT_FALSE(walk.SaveRestorePosition(true));
  EXPECT_FALSE(walk.OpenInfFile(Utf16(folder_.string()), 0, 0)) << "a folder is no script";

  // A script of gigabytes is damaged, and is refused without being read: it would be held three times over.
  const std::u16string huge = Write("huge.oif", "[S]\nk=v\n");
  // The file begins as a valid script and is then stretched to 4 GiB, so its size is the only
  // ground for refusal. The braces make the shift run in uintmax_t, since 4 << 30 does not fit a
  // 32-bit int.
  fs::resize_file(folder_ / "huge.oif", std::uintmax_t{4} << 30);
  EXPECT_FALSE(walk.OpenInfFile(huge, 0, 0));
  EXPECT_FALSE(walk.IsOpen());
}

TEST_F(Reader, RefusesAPipeInAScriptsPlaceWithoutWaitingOnIt) {
  // Far longer than a refusal takes even under a sanitizer; a reader that waits for a writer never ends.
  constexpr unsigned kHangSeconds = 20;
  const std::string pipe = folder_ / "pipe.oif";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // In a child, which the alarm ends when the reader hangs: 0 for a refusal, 1 for a pipe taken as a script.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGALRM is left at its default action, which ends the process. That is how the parent can
    // tell a hang from an answer.
    alarm(kHangSeconds);
    CInfWalk walk;
    // _exit skips exit handlers and the fixture's TearDown, so the child neither deletes the
    // parent's folder nor flushes output buffered before the fork a second time.
    _exit(walk.OpenInfFile(Utf16(pipe), 0, 0) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Must come before WEXITSTATUS, which has a meaning only for a child that exited by itself.
  ASSERT_FALSE(WIFSIGNALED(status)) << "the reader hung on the pipe";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Field 0 is the key before the first equals sign, and the count covers the fields after it.
TEST_F(Reader, FieldsAndCounts) {
  struct Case {
    const char* line;
    std::size_t count;
    const char* fields[4];  // fields 0 to 3, null when absent
  };
  // A line without an equals sign has no field 0 when it holds commas, but a lone word is readable
  // as field 0 and as field 1 while its count is 0. An empty field is counted yet reads as absent,
  // and a trailing comma adds nothing: "k=x,,y," counts 3, with field 2 absent. Later equals signs
  // separate like commas, and quotes vanish from the value while protecting separators inside
  // them.
  const Case cases[] = {
      {"Name=\" x\",2", 2, {"Name", " x", "2", nullptr}},
      {"A,B,C", 3, {nullptr, "A", "B", "C"}},
      {"Word", 0, {"Word", "Word", nullptr, nullptr}},
      {"Key=", 0, {"Key", nullptr, nullptr, nullptr}},
      {"Key=,x", 2, {"Key", nullptr, "x", nullptr}},
      {"a=b=c", 2, {"a", "b", "c", nullptr}},
      {"k=\"a,b\",\"c=d\"", 2, {"k", "a,b", "c=d", nullptr}},
      {"k=a\"b\"c", 1, {"k", "abc", nullptr, nullptr}},
      {"k=x,,y,", 3, {"k", "x", nullptr, "y"}},
  };
  for (const Case& c : cases) {
    const std::u16string line = Utf16(c.line);
    EXPECT_EQ(CInfWalk::GetFieldCountW(line.c_str()), c.count) << c.line;
    for (std::size_t n = 0; n < 4; ++n) {
      // The marker text shows that a failed ParseField leaves its output alone.
      std::u16string out = u"untouched";
      const bool found = CInfWalk::ParseField(line, n, out);
      if (c.fields[n]) {
        EXPECT_TRUE(found && Utf8(out) == c.fields[n]) << c.line << " field " << n << ": " << Utf8(out);
      } else {
        EXPECT_FALSE(found) << c.line << " field " << n;
        EXPECT_EQ(out, u"untouched");
      }
    }
  }
  // A small buffer: the whole length is reported, what fits is copied, the answer is false.
  char16_t small[3] = {u'?', u'?', u'?'};
  std::size_t length = 0;
  EXPECT_FALSE(CInfWalk::ParseFieldW(u"k=abcdef", 1, small, 3, &length));
  EXPECT_EQ(length, 6U);
  // Compared by length because the three copied units fill the buffer and leave no place for a
  // terminator. The two units of the next call do leave one.
  EXPECT_EQ(std::u16string(small, 3), u"abc");
  EXPECT_TRUE(CInfWalk::ParseFieldW(u"k=ab", 1, small, 3, &length));
  EXPECT_EQ(std::u16string(small), u"ab");
  // The byte forms count bytes of the converted text.
  char bytes[8] = {};
  // The value has three characters but five bytes. With its terminator it needs six, so the buffer
  // of 8 suffices and a size of 5 is refused although the text itself would fit.
  EXPECT_TRUE(CInfWalk::ParseFieldA("k=\xC3\xA9t\xC3\xA9", 1, bytes, sizeof bytes, &length));
  EXPECT_EQ(length, 5U);
  EXPECT_STREQ(bytes, "\xC3\xA9t\xC3\xA9");
  EXPECT_FALSE(CInfWalk::ParseFieldA("k=\xC3\xA9t\xC3\xA9", 1, bytes, 5, &length));
  EXPECT_EQ(CInfWalk::GetFieldCountA("a,b"), 2U);
}

TEST_F(Reader, FindsSectionsAndKeys) {
  CInfWalk walk;
  // The header with text after its bracket must still be found as Strings, and the quoted key must
  // be found without its quotes.
  ASSERT_TRUE(walk.OpenInfFile(Write("f.oif",
                                     "; first line is a comment\n"
                                     "[Strings] trailing\nPRODUCT_NAME = Scanner\nProduct=1\n\"My Key\" = q\n"
                                     "[Empty]\n[Other]\nProd=2\nx=1\nProd=3\n"),
                               0, 0));
  std::u16string out;
  EXPECT_TRUE(walk.FindFirstLine(u"STRINGS", u"product_name"));
  EXPECT_TRUE(walk.GetStringField(1, out));
  EXPECT_EQ(out, u"Scanner");
  // Prod is only a prefix in Strings. The exact key stands in the section Other, which a search
  // within Strings must not reach.
  EXPECT_FALSE(walk.FindFirstLineA("Strings", "Prod")) << "a key must be followed by end, = or ,";
  EXPECT_TRUE(walk.FindFirstLine(u"Strings", u"My Key"));
  EXPECT_TRUE(walk.GetStringField(1, out));
  EXPECT_EQ(out, u"q");
  EXPECT_EQ(walk.GetLineCount(u"strings"), 3U);
  EXPECT_EQ(walk.GetLineCountA("Empty"), 0U);
  EXPECT_EQ(walk.GetLineCount(u"Missing"), 0U);
  EXPECT_EQ(walk.GetLineCount(u""), 0U);
  // Empty exists but has no line to stand on, so the answer is the same as for a section that is
  // absent.
  EXPECT_FALSE(walk.FindFirstLine(u"Empty"));
  EXPECT_FALSE(walk.FindFirstLine(u"Missing"));

  // Matching walks on through the section only.
  ASSERT_TRUE(walk.FindFirstLine(u"Other", u"prod"));
  EXPECT_TRUE(walk.GetStringField(1, out));
  EXPECT_EQ(out, u"2");
  // Steps over x=1 from Prod=2 to Prod=3. The next call finds no further match before the section
  // ends.
  EXPECT_TRUE(walk.FindNextMatchLine(u"PROD"));
  EXPECT_TRUE(walk.GetStringField(1, out));
  EXPECT_EQ(out, u"3");
  EXPECT_FALSE(walk.FindNextMatchLineA("Prod"));

  // Walking line by line: false at the section's end, then onto the next header.
  ASSERT_TRUE(walk.FindFirstLine(u"Strings"));
  EXPECT_TRUE(walk.FindNextLine());
  EXPECT_TRUE(walk.FindNextLine());
  EXPECT_FALSE(walk.FindNextLine());
  EXPECT_TRUE(walk.FindNextLine());
  EXPECT_TRUE(walk.GetLineText(out));
  EXPECT_EQ(out, u"[Empty]");
}

TEST_F(Reader, LineTexts) {
  CInfWalk walk;
  ASSERT_TRUE(walk.OpenInfFile(Write("l.oif", "[S]\nkey=\"v,1\"\nplain\n"), 0, 0));
  char16_t buffer[32];
  // Asking for the length also makes the line current, which the next call depends on as it names
  // no section. The 9 is three units of key, the equals sign and five units of quoted value.
  EXPECT_EQ(walk.GetLineTextW(u"S", u"key", nullptr, 0), 9U);
  EXPECT_EQ(walk.GetLineTextW(buffer, 32), 9U);
  EXPECT_EQ(std::u16string(buffer), u"key=\"v,1\"");
  // When the text is cut the answer is the buffer size, here 3 and below 4, and not the full
  // length of 9. A caller cannot tell a cut text from one of exactly that length.
  EXPECT_EQ(walk.GetLineTextW(buffer, 3), 3U) << "a short buffer gets a truncated text";
  char bytes[32];
  EXPECT_EQ(walk.GetLineTextA("S", "key", bytes, sizeof bytes), 9U);
  EXPECT_STREQ(bytes, "key=\"v,1\"");
  EXPECT_EQ(walk.GetLineTextA(bytes, 4), 4U);
  // A key that is not found yields 0 and keeps the current line, for the split into key and value
  // below still reads the key line.
  EXPECT_EQ(walk.GetLineTextW(u"S", u"none", buffer, 32), 0U);

  std::u16string key, value;
  walk.GetLineText(key, value);
  EXPECT_EQ(key, u"key");
  EXPECT_EQ(value, u"\"v,1\"") << "raw, quotes kept";
  ASSERT_TRUE(walk.FindNextLine());
  walk.GetLineText(key, value);
  EXPECT_EQ(key, u"");
  EXPECT_EQ(value, u"plain");
  // The odd starting values prove that both lengths are written as zero when there is no current
  // line.
  std::size_t keyLength = 99, valueLength = 99;
  walk.FindNextLine();  // past the section: no current line
  walk.GetLineTextW(nullptr, &keyLength, nullptr, &valueLength);
  EXPECT_EQ(keyLength + valueLength, 0U);
}

TEST_F(Reader, PositionsAndSubstitution) {
  CInfWalk walk;
  ASSERT_TRUE(walk.OpenInfFile(Write("p.oif", "[Strings]\nNAME=Olvex\nEMPTY=\n[Main]\nTitle=x\n"), 0, 0));
  ASSERT_TRUE(walk.FindFirstLine(u"Main", u"Title"));
  EXPECT_TRUE(walk.SaveRestorePosition(false)) << "the bottom record stays";
  std::u16string out;
  // A doubled percent sign becomes one, NAME is replaced, MISSING has no line and stays with its
  // signs, and EMPTY has a line without a value and so disappears. In the next two inputs a
  // percent sign without a partner is kept.
  EXPECT_TRUE(walk.ReplaceStringFromSection(u"Strings", u"100%% %NAME% %MISSING%%EMPTY%!", out));
  EXPECT_EQ(out, u"100% Olvex %MISSING%!");
  EXPECT_TRUE(walk.ReplaceStringFromSection(u"Strings", u"a%b", out));
  EXPECT_EQ(out, u"a%b");
  EXPECT_TRUE(walk.ReplaceStringFromSection(u"Strings", u"end%", out));
  EXPECT_EQ(out, u"end%");
  EXPECT_TRUE(walk.GetLineText(out));
  EXPECT_EQ(out, u"Title=x") << "the lookups left the current line alone";

  // A short buffer: the needed length is reported and the answer is false.
  char16_t small[4];
  std::size_t length = 0;
  EXPECT_FALSE(walk.ReplaceStringFromSectionW(u"Strings", u"%NAME%", small, 4, &length));
  // The reported length leaves out the terminator, so a caller needs room for one unit more: Olvex
  // takes 5 and a buffer of 6.
  EXPECT_EQ(length, 5U);
  char bytes[16];
  EXPECT_TRUE(walk.ReplaceStringFromSectionA("Strings", "[%NAME%]", bytes, sizeof bytes, &length));
  EXPECT_STREQ(bytes, "[Olvex]");
  EXPECT_EQ(length, 7U);

  // A saved position is moved alone and dropped again.
  ASSERT_TRUE(walk.SaveRestorePosition(true));
  ASSERT_TRUE(walk.FindFirstLine(u"Strings"));
  ASSERT_TRUE(walk.SaveRestorePosition(false));
  EXPECT_TRUE(walk.GetLineText(out));
  EXPECT_EQ(out, u"Title=x");
}

TEST_F(Reader, MergeAttachAndDetach) {
  CInfWalk first, second;
  ASSERT_TRUE(first.OpenInfFile(Write("1.oif", "[A]\na=1\n"), 0, 0));
  ASSERT_TRUE(second.OpenInfFile(Write("2.oif", "[B]\nb=2\n"), 0, 0));
  ASSERT_TRUE(first.FindFirstLine(u"A"));
  // Merging appends the other script's text behind one empty line and keeps a single closing tail.
  // The current line is lost, so a new lookup has to come before any line is read.
  ASSERT_TRUE(first.MurgeContext(second));
  EXPECT_EQ(Shown(first), "[A]|a=1||[B]|b=2||||$");
  EXPECT_EQ(first.CurrentLine(), nullptr);
  EXPECT_TRUE(first.FindFirstLine(u"B", u"b"));
  // Detach hands the script over and leaves the walker closed. Attach refuses null and otherwise
  // replaces what the walker held, without a current line.
  ScriptPtr script = first.Detach();
  EXPECT_FALSE(first.IsOpen());
  EXPECT_FALSE(first.Attach(nullptr));
  ASSERT_TRUE(second.Attach(std::move(script)));
  EXPECT_EQ(second.CurrentLine(), nullptr);
  // The script that second opened had only section B, so finding A proves that the attached one is
  // in use.
  EXPECT_TRUE(second.FindFirstLine(u"a"));
  CInfWalk closed;
  EXPECT_FALSE(closed.MurgeContext(second));
}

TEST(Numbers, PlainAndExpressions) {
  struct Case {
    const char* text;
    std::int64_t plain, expression;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // In hex text G counts as 16, so 0xG1 is 16 * 16 + 1 = 257. The expression form applies one
  // operator and ignores the rest: 2+3*4 is 5. Division by zero returns the left operand. Literals
  // that are too large stop at the limits, but sums wrap, and the lowest value divided by -1 stays
  // the lowest value.
  const Case cases[] = {
      {"0x1F", 31, 31},
      {"0X1f", 31, 31},
      {"0o17", 15, 15},
      {"0x", 0, 0},
      {"0xG1", 257, 257},
      {"42", 42, 42},
      {"-7", -7, -7},
      {"3.9", 3, 3},
      {" 12", 12, 12},
      {"1e3", 1000, 1000},
      {"", 0, 0},
      {"abc", 0, 0},
      {"0x10+1", 16, 17},
      {"10-3", 10, 7},
      {"6*7", 6, 42},
      {"7/2", 7, 3},
      {"-5", -5, -5},
      {"8/0", 8, 8},
      {"2+3*4", 2, 5},
      {"5-", 5, 5},
      {"99999999999999999999", kMax, kMax},
      {"-99999999999999999999", kMin, kMin},
      {"9223372036854775807+1", kMax, kMin},
      {"0x8000000000000000/0xFFFFFFFFFFFFFFFF", kMin, kMin},
  };
  for (const Case& c : cases) {
    const std::u16string text = Utf16(c.text);
    EXPECT_EQ(CInfWalk::hatol(text), c.plain) << c.text;
    EXPECT_EQ(CInfWalkInfo::hatol(text), c.expression) << c.text;
  }
  EXPECT_EQ(CInfWalk::hatolA("0x1F"), 31);
  EXPECT_EQ(CInfWalk::hatolA(" -12x"), -12);
  EXPECT_EQ(CInfWalk::hatolA("3.9"), 3);
  // Division cuts towards zero, so -3.5 becomes -3 and not -4.
  EXPECT_EQ(CalcDivision(-7, 2), -3);
}

TEST(Paths, StripJoinAndName) {
  struct Strip {
    const char* path;
    const char* stripped;
  };
  // A drive root keeps its backslash and a colon separator stays on the remainder, while a name
  // directly under a single slash is left whole. A trailing slash does not count as a part of its
  // own: dir/sub/ becomes dir.
  const Strip strips[] = {{"C:\\dir\\file", "C:\\dir"},
                          {"C:\\dir", "C:\\"},
                          {"dir/sub/", "dir"},
                          {"file", "file"},
                          {"/", "/"},
                          {"\\\\server", "\\\\server"},
                          {"Disk:Folder:File", "Disk:Folder:"},
                          {"/usr", "/usr"}};
  for (const Strip& s : strips) {
    char buffer[64];
    // Paths are edited in place, so a writable copy is needed. For catpathA the buffer must also
    // have room for the joined text.
    std::strcpy(buffer, s.path);
    EXPECT_STREQ(CInfWalk::StripPathNameA(buffer), s.stripped) << s.path;
    std::u16string wide = Utf16(s.path);
    EXPECT_EQ(Utf8(CInfWalk::StripPathNameW(wide.data())), s.stripped) << s.path;
  }
  struct Join {
    const char* base;
    const char* relative;
    const char* joined;
  };
  // A backslash is added unless the base is empty, ends in a separator, or the relative path
  // starts with a single slash. A drive prefix on the relative path is dropped.
  const Join joins[] = {{"C:\\dir\\sub", "..\\x", "C:\\dir\\x"},
                        {"dir", ".", "dir"},
                        {"dir", "./a", "dir\\a"},
                        {"dir", "/a", "dir/a"},
                        {"dir", "//a", "dir\\//a"},
                        {"dir/", "a", "dir/a"},
                        {"", "a", "a"},
                        {"base", "D:sub", "base\\sub"}};
  for (const Join& j : joins) {
    char buffer[64];
    std::strcpy(buffer, j.base);
    EXPECT_STREQ(CInfWalk::catpathA(buffer, j.relative), j.joined) << j.base << " + " << j.relative;
    // Zero-filled, because std::copy brings no terminator for the base.
    char16_t wide[64] = {};
    const std::u16string base = Utf16(j.base), relative = Utf16(j.relative);
    std::copy(base.begin(), base.end(), wide);
    EXPECT_EQ(Utf8(CInfWalk::catpathW(wide, relative.c_str())), j.joined);
  }
  EXPECT_STREQ(CInfWalk::FileNameA("a/b/c.txt"), "c.txt");
  EXPECT_STREQ(CInfWalk::FileNameA("a/b/"), "");
  EXPECT_EQ(std::u16string(CInfWalk::FileNameW(u"plain")), u"plain");
}

TEST(WideStrings, CompareCopyAndStep) {
  // The limit applies to the first text only. Its seven units are held against the whole second
  // text, so the bracket is ignored, while the shorter Str sorts before STRINGS.
  EXPECT_EQ(_wcsnicmp(u"Strings]", u"STRINGS", 7), 0);
  EXPECT_EQ(_wcsnicmp(u"Str", u"STRINGS", 7), -1);
  EXPECT_EQ(wcsicmp(u"abc", u"ABD"), -1);
  EXPECT_EQ(wcscmp(u"abc", u"ABC"), 1);
  EXPECT_EQ(wcscmp(nullptr, u""), 0);
  EXPECT_EQ(wcslen(nullptr), 0U);
  char16_t buffer[16] = u"ab";
  EXPECT_EQ(wcscat(buffer, u"cd"), buffer + 4);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  wcsncpy(buffer, u"XYZ", 2);
  EXPECT_EQ(std::u16string(buffer), u"XYcd") << "no terminator written";
  // The literal is split so that the a is not taken as another hex digit after 80.
  const char utf8[] =
      "\xC3\xA9\x80"
      "a";
  EXPECT_EQ(CharNextExA(kEncodingUtf8, utf8, 0), utf8 + 2);
  EXPECT_EQ(CharNextExA(kEncodingUtf8, utf8 + 2, 0), utf8 + 3);
  EXPECT_EQ(CharNextExA(0, utf8, 0), utf8 + 1);
}

}  // namespace
}  // namespace install::script
