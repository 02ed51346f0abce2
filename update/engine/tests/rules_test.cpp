// Tables of cases for the text rules, the list reply and the settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/api/environment.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/gds_utility.h"
#include "update/engine/api/list_reply.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"
#include "update/engine/tests/cache_hold.h"

namespace update {
namespace {

TEST(Versions, CompareByBothLengthRules) {
  struct Case {
    const char* left;
    const char* right;
    int longest;
    int shortest;
  };
  // By the longest rule a missing component counts as zero, so 1.0.1 against 1.0 ends with 1
  // against 0 and gives 1. The shortest rule stops after the two components that both have and
  // gives 0. Numeric components compare as numbers, which puts 1.10 above 1.9 and makes 2.00 equal
  // to 2.
  const Case cases[] = {
      {"1.0", "1.0.0", 0, 0},  {"1.0.1", "1.0", 1, 0},   {"1.10", "1.9", 1, 1},      {"2.00", "2", 0, 0},
      {"2.0", "2.0.1", -1, 0}, {"10.8.5", "10.8", 1, 0}, {"7.90", "8.00", -1, -1},   {"1.2", "1.10", -1, -1},
      {"", "", 0, 0},          {"1.a", "1.b", -1, -1},   {"10.8.5b1", "10.8", 1, 0}, {"10.8b1", "10.8.5", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.left, c.right, true), c.longest) << c.left << " vs " << c.right;
    EXPECT_EQ(CompareVersions(c.left, c.right, false), c.shortest) << c.left << " vs " << c.right;
  }
}

TEST(Patterns, GlobsBecomeAnchoredExpressions) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The whole text has to fit, so "MANUAL?" takes MANUAL1 but not MANUAL12, and "*" does not run
  // across a blank. A pattern that fails to compile matches nothing here, not even itself, whereas
  // RcxPatternMatches counts it as a match; the two cannot stand in for each other.
  const Case cases[] = {{"AB?0*", "AB10", true},
                        {"AB?0*", "ABX0Z9", true},
                        {"AB?0*", "AB1", false},
                        {"MANUAL?", "MANUAL1", true},
                        {"MANUAL?", "MANUAL12", false},
                        {"A.B", "AxB", false},
                        {"A*", "A B", false},
                        {"[", "[", false},
                        {"UpdateCenter2", "UpdateCenter2", true},
                        {"A+B", "AAB", true},
                        // Too costly to compile, so taken as broken: at once, not after gigabytes.
                        {"(A+B+C+D+E+F+G+H+I+J+)", "ABCDEFGHIJ", false},
                        {"(A{1000}){1000}", "A", false}};
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
  // With false as the third argument the pattern may match anywhere: "B?0" finds B10 inside the
  // text.
  EXPECT_TRUE(MatchesPattern("B?0", "xAB10x", false));
}

TEST(Texts, SmallRules) {
  // 1572864 divided by 1048576 is 1.5; a text that is no number gives "0.0" and not an empty
  // result.
  EXPECT_EQ(MegabytesText("1572864"), "1.5");
  EXPECT_EQ(MegabytesText("many"), "0.0");
  EXPECT_EQ(HexValue(" 0x12A"), 0x12Au);
  EXPECT_EQ(HexValue("zz"), 0u);
  EXPECT_EQ(SpaceEscapedUrl("a b"), "a%20b");
  EXPECT_EQ(PercentEscapedUrl("https://go.example/r?PRN=Sample_\xC3\xA9 10&SID=a|b"),
            "https://go.example/r?PRN=Sample_%C3%A9%2010&SID=a%7Cb");
  // What the service encoded already stays as it is; a "%" that begins no escape is escaped.
  EXPECT_EQ(PercentEscapedUrl("https://go.example/r?PRN=A%26B%3d&X=100%&Y=%zz%4"),
            "https://go.example/r?PRN=A%26B%3d&X=100%25&Y=%25zz%254");
  EXPECT_EQ(UrlQuery("https://h/p?A=1&B=2"), "A=1&B=2");
  // A second "?" leaves it open where the query begins, so there is no result.
  EXPECT_FALSE(UrlQuery("https://h/p?a?b"));
  // Empty text holds no character that is not a digit, so it passes; a caller that needs a number
  // must test for emptiness itself.
  EXPECT_TRUE(IsDigits(""));
  EXPECT_EQ(ConvertModelName("OLVEX Sample Printer (USB)"), "Sample Printer");
  // CR LF counts as one break, or an empty paragraph would appear between a and b.
  EXPECT_EQ(SplitParagraphs("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(IsSafeComponent(bad)) << bad;
  // The length is given because a plain literal would end at the zero byte and leave just "a", a
  // good name.
  EXPECT_FALSE(IsSafeComponent(std::string_view("a\0b", 3)));
  EXPECT_TRUE(IsSafeComponent("Driver 1.pkg"));
  EXPECT_TRUE(IsValidUtf8("gr\xC3\xBC\xC3\x9F"));
  EXPECT_FALSE(IsValidUtf8("\xFF\xFE"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  // These two bytes are an overlong form of "/", which UTF-8 forbids; a decoder that took them
  // would let a separator past a check on bytes.
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
}

TEST(ListReply, BlocksForThisArchitectureOnly) {
  // Text before the first block is skipped, and a third field in the header does no harm. Driver3
  // is followed by "[" with no line end between, yet its value ends there. The last three blocks
  // fall away for another architecture, a blank after the "]", and an empty name.
  const std::string reply =
      "junk [ModelA;MacI10;Other]\r\nScannerDriver=Driver1;62:Utility2\r\n[ModelA;MacI10]\r\nScannerDriver=Driver3"
      "[ModelB;Win]\nScannerDriver=X\n[ModelC;MacI10] \nScannerDriver=Y\n[;MacI10]\nScannerDriver=Z\n";
  const ModelList list = ParseModelList(reply, ConvertModelName);
  ASSERT_EQ(EntryCount(list.models), 1u);
  // The two ModelA blocks add up to one entry in the order of the reply, and the code is taken off
  // "62:Utility2" and kept in ctiCodes.
  EXPECT_EQ(TextsOf(*list.models.Find("ModelA"), "softwareList"),
            (std::vector<std::string>{"Driver1", "Utility2", "Driver3"}));
  EXPECT_EQ(list.ctiCodes, std::vector<std::string>{"62"});
}

TEST(ListReply, ModelEntriesWithListCodes) {
  // A code may stand on either side of the colon, as in "62:B" and "C:63", and "D:" with nothing
  // after the colon is plain D. Code 62 comes twice and is listed once.
  const ModelList list = ParseModelList("[M;MacI10]\nScannerDriver=A;62:B;C:63;D:;62:E\n", ConvertModelName);
  EXPECT_EQ(TextsOf(*list.models.Find("M"), "softwareList"), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(list.ctiCodes, (std::vector<std::string>{"62", "63"}));
  const ModelList twice = ParseModelList(
      "[OLVEX M (USB);MacI10]\nScannerDriver=A;B\n[M;MacI10]\nScannerDriver=B;C\n[M;MacI10]\nx=y\n", ConvertModelName);
  // Converting "OLVEX M (USB)" gives M, so all three blocks fall together. B stays twice, as names
  // are not thinned out the way codes are, and the block without a ScannerDriver line does not
  // clear the list.
  EXPECT_EQ(TextsOf(*twice.models.Find("M"), "softwareList"), (std::vector<std::string>{"A", "B", "B", "C"}));
}

TEST(ListReply, ABlockOfBrokenTextCostsOnlyItself) {
  // A name, and then a value, that are not UTF-8, between good blocks.
  for (const char* broken : {"[Bad\xC3\x28Name;MacI10]\nScannerDriver=X\n", "[Bad;MacI10]\nScannerDriver=\xFF\xFE\n"}) {
    const ModelList list =
        ParseModelList(std::string("[First;MacI10]\nScannerDriver=A\n") + broken + "[Last;MacI10]\nScannerDriver=B\n",
                       ConvertModelName);
    // Two entries mean that the broken block left none of its own and that the block after it was
    // still reached.
    EXPECT_EQ(EntryCount(list.models), 2u) << broken;
    EXPECT_TRUE(list.models.Find("FIRST") || list.models.Find("First")) << broken;
    EXPECT_TRUE(list.models.Find("LAST") || list.models.Find("Last")) << broken;
  }
}

TEST(ListReply, SoftwareBlocksMergeWithTheirInformation) {
  // A block whose name ends in Info gives its location to the entry without that ending, as
  // informationURL. That is how ScannerUtility gets both addresses, and why the block named just
  // "Info" ends up under the empty name.
  const PropertyList map = ParseSoftwareList(
      "[ScannerUtility;MacI10]\nDriverVersion=2.1\nDriverLocation=https://h/a.pkg\nDriverSize=1572864\n"
      "[ScannerUtilityInfo;MacI10]\nDriverLocation=https://h/a.plist\n"
      "[Other;MacI10]\nDriverLocation=https://h/b?x=1\nDriverSize=no\n[Info;MacI10]\nDriverLocation=u\n");
  const PropertyList* utility = map.Find("ScannerUtility");
  ASSERT_TRUE(utility);
  EXPECT_EQ(TextOf(*utility, "version"), "2.1");
  EXPECT_EQ(TextOf(*utility, "downloadURL"), "https://h/a.pkg");
  EXPECT_EQ(TextOf(*utility, "size"), "1.5");
  EXPECT_EQ(TextOf(*utility, "informationURL"), "https://h/a.plist");
  const PropertyList* other = map.Find("Other");
  ASSERT_TRUE(other);
  EXPECT_FALSE(Has(*other, "downloadURL"));  // two "=" in the line
  EXPECT_EQ(TextOf(*other, "size"), "0.0");
  EXPECT_TRUE(map.Find(""));
}

TEST(ListReply, DriverListsUseTheirKindsRules) {
  // A rule left empty skips its step. A confirm that returns an empty record drops the entry: 7.90
  // is below 8.00, so P1 goes and P2 stays.
  DriverListRules rules{
      .convertName = {},
      .convertValue = {},
      .confirm =
          [](PropertyList record) {
            return CompareVersions(TextOf(record, "version").value_or(""), "8.00") < 0 ? PropertyList() : record;
          },
      .isNecessary = {}};
  const auto list = ParseDriverList("[P1;MacI10]\nDriverVersion=7.90\n[P2;MacI10]\nDriverVersion=8.00\nX=1\n", rules);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->Find("P1"));
  EXPECT_EQ(TextOf(*list->Find("P2"), "X"), "1");
  // When no entry is left there is no list at all, which a caller can tell from a list.
  EXPECT_FALSE(ParseDriverList("[P1;MacI10]\nDriverVersion=7.90\n", rules));
}

TEST(Settings, BuiltInServerWithoutSettingFile) {
  const SettingModeManager& settings = SettingModeManager::Shared();
  EXPECT_FALSE(settings.IsAccessDummyServer());
  EXPECT_TRUE(settings.ModelListUrl().starts_with(BuiltInServerBase()));
  // An empty code falls back to CTI=61, while "62" is passed through. The address ends at "LG2=",
  // with no language after it.
  EXPECT_TRUE(settings.SoftwareListUrl("").ends_with("PR=SW&CTI=61&LG2="));
  EXPECT_TRUE(settings.SoftwareListUrl("62").ends_with("PR=SW&CTI=62&LG2="));
  EXPECT_TRUE(settings.ScannerListUrl(1).ends_with("PR=SC&CTI=15&LG2="));
  EXPECT_FALSE(DebugPlistManager::Shared());
  EXPECT_FALSE(settings.IsWriteLog());
}

TEST(Settings, CacheKeepsRepliesAndArrays) {
  const CacheHold hold;
  CacheManager& cache = CacheManager::Shared();
  // An empty reply is a reply: it exists and reads back as empty text, unlike a missing one, which
  // has no value.
  cache.CacheData(std::string(""), "PR=SW&CTI=61&LG2=EN");
  EXPECT_TRUE(cache.IsCacheExist("PR=SW&CTI=61&LG2=EN"));
  EXPECT_EQ(cache.DataFromCache("PR=SW&CTI=61&LG2=EN"), "");
  EXPECT_FALSE(cache.IsNeedCacheUpdate("PR=SW&CTI=61&LG2=EN"));
  cache.CacheDataArray(TextArray({"a", "b"}), "list");
  EXPECT_EQ(cache.DataArrayFromCache("list")->As<PropertyList::Array>()->size(), 2u);
  EXPECT_FALSE(cache.IsCacheExist("../escape"));
  cache.DeleteAllCache();
  EXPECT_FALSE(cache.IsCacheExist("list"));
  EXPECT_EQ(CurrentLanguageNumber("EN"), 12);
  EXPECT_EQ(CurrentLanguageNumber("XX"), 0);
}

// The cache lies in the installation, which may let others write: a reply that another user could have written
// there is no reply of the server's. It counts as not cached, so that the server is asked again.
TEST(Settings, CachedReplyThatOthersCouldWriteIsNotBelieved) {
  const CacheHold hold;
  CacheManager& cache = CacheManager::Shared();
  const std::string name = "PR=INK&PR=AIO&PR=SC&CTI=60&LG2=EN";
  cache.CacheData(std::string("<plist/>"), name);
  const std::string path = JoinPath(MachinePath(kCacheFolder), name);
  // 0666 lets the group and others write, 0620 just the group, so write permission for the group
  // alone is enough to refuse the file.
  for (const unsigned mode : {0666u, 0620u}) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_FALSE(cache.IsCacheExist(name)) << std::oct << mode;
    EXPECT_FALSE(cache.DataFromCache(name)) << std::oct << mode;
  }
  // The contents are untouched, and at 0644 the file counts again: the mode is judged at the time
  // of the call, not remembered from when the reply was stored.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_TRUE(cache.IsCacheExist(name));
  EXPECT_EQ(cache.DataFromCache(name), "<plist/>");
  cache.DeleteAllCache();
}

TEST(Settings, CacheAgeRule) {
  // The limit itself is stale, one below it is not. A negative age, from a time that lies ahead of
  // the clock, counts as fresh.
  EXPECT_FALSE(IsStaleAge(43199));
  EXPECT_TRUE(IsStaleAge(43200));
  EXPECT_FALSE(IsStaleAge(-5));
}

}  // namespace
}  // namespace update

namespace update {
namespace {

TEST(SharedUtility, TextAndFileHelpers) {
  // Both spellings of the maker's word go, together with the underscore or blank that follows
  // them.
  EXPECT_EQ(ConvertDeviceId("OLVEX_ABC Olvex DEF"), "ABC DEF");
  EXPECT_EQ(ConvertDeviceId(""), "");
  EXPECT_EQ(CutStringFromString("a-b-c", "-"), "abc");
  // An empty text to cut gives no result instead of the unchanged string.
  EXPECT_FALSE(CutStringFromString("a-b", ""));
  EXPECT_EQ(SplitStringForNewLine("a\rb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitStringForNewLine("a\r\nb\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitStringForNewLine("abc"), std::vector<std::string>{"abc"});
  // Empty text gives no list, whereas text without a break gives a list of one.
  EXPECT_FALSE(SplitStringForNewLine(""));
  EXPECT_FALSE(IsValue(std::string()));
  EXPECT_EQ(IsoCode("de_AT"), "DE");
  EXPECT_EQ(IsoCode("zh-Hant"), "ZH");
  const test::SavedVariables locale{"LC_ALL"};
  // setenv changes the whole process, so the object that saves LC_ALL has to be made before this
  // call.
  setenv("LC_ALL", "de_AT.UTF-8", 1);
  EXPECT_EQ(Region(), "AT");
  setenv("LC_ALL", "C", 1);
  // The locale "C" names no region, and US is taken in its place.
  EXPECT_EQ(Region(), "US");
  const std::string folder = *MakeTemporaryFolder();
  std::ofstream(folder + "/one") << "1";
  std::filesystem::create_directories(folder + "/two");
  // Just plain files that exist are kept: "two" is a folder and "three" is not there.
  EXPECT_EQ(AddPathFile(folder, {"one", "two", "three"}), std::vector<std::string>{folder + "/one"});
  EXPECT_FALSE(AddPathFile(folder, {}));
  EXPECT_FALSE(FindApplicationAtPath(folder));
  // The folder still holds "one" and "two", so removal has to take the contents as well.
  EXPECT_TRUE(RemoveFile(folder));
  EXPECT_FALSE(DirectoryContentsAtPath(folder));
  // The decimal digits of the components are set side by side as hexadecimal digits: 10.9.0
  // becomes 0x1090 and, below, 10.4.10 becomes 0x10410.
  EXPECT_EQ(OsVersion(), 0x1090u);
  EXPECT_EQ(HexVersionOf("10.4.10"), 0x10410u);
  EXPECT_EQ(SoftwareKeyToUpdateSelf(), "UpdateCenter2");
  const char* arguments[] = {"UpdateCenter", "-CD:WEBINSTX", "-CD:E"};
  SetProcessArguments(3, arguments);
  // "-CD:WEBINSTX" does not count as the web installer's argument, while "-CD:E" alone is enough
  // for the other installer.
  EXPECT_FALSE(IsLaunchedByWebInstaller());
  EXPECT_TRUE(IsLaunchedByOaiCdInstaller());
}

}  // namespace
}  // namespace update
