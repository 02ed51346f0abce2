// A package's two scripts as one file set: where they are found, the language columns of the table, key lookups
// with the base section, the section history, reserved strings in their order, the looks and systems that the
// setup file describes, and the package's model list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "install/script/api/file_set.h"

namespace install::script {
namespace {

namespace fs = std::filesystem;

// Keeps the last title passed to RecordFailure, which as a plain function has nowhere else to
// leave it.
std::string g_failure;
void RecordFailure(const std::string& title) { g_failure = title; }

// Gives each test an empty folder of its own as working directory, because the list looks for its
// scripts from there. Tests write their files first and then create the list, whose constructor
// reads them.
class FileSet : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The process id keeps test programs that run at the same time out of each other's folder.
    root_ = fs::temp_directory_path() / ("olvex-fileset-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::current_path(root_);
    g_failure.clear();
    CInfWalkList::SetStartFailureFunc(RecordFailure);
  }
  void TearDown() override {
    // These hooks are static and would otherwise stay in place for the tests that follow.
    CInfWalkList::SetStartFailureFunc(nullptr);
    CInfWalkList::SetFontAvailableFunc(nullptr);
    // Leave the folder before it is deleted, so the process does not stay in a directory that is
    // gone.
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    // Binary mode writes the line ends exactly as the test gives them.
    std::ofstream(root_ / path, std::ios::binary) << text;
  }
  // A package with the given setup text and a table of English and Japanese columns.
  std::unique_ptr<CInfWalkList> Package(const std::string& setup, const std::string& strings = {}) {
    Write("Setup.oif", setup);
    // A row's first field is its key, followed by up to five texts: two for English, one for
    // English.Mac, one for Japanese and one for Japanese.Mac.
    Write("Setup.csv",
          "[Languages]\nLanguage\tEnglish\tEnglish\tEnglish.Mac\tJapanese\tJapanese.Mac\n[Strings]\n" + strings);
    // A second call in the same test overwrites both files, so the new list reads only the new
    // texts.
    return std::make_unique<CInfWalkList>();
  }
  fs::path old_, root_;
};

// Nothing lies beside the working directory's root here, so the first list can only have found the
// pair in _cdres.
TEST_F(FileSet, ScriptsAreFoundBesideOrInTheResourceFolder) {
  Write("_cdres/Setup.oif", "[Main]\nMode=3\n");
  Write("_cdres/Setup.csv", "[Strings]\n");
  {
    CInfWalkList list;
    EXPECT_EQ(g_failure, "");
    ASSERT_NE(list.GetCurrentEif(), nullptr);
    EXPECT_EQ(list.GetModeType(), 3);
  }
  // A setup file without its table does not start.
  fs::remove(root_ / "_cdres/Setup.csv");
  CInfWalkList missing;
  // The title was recorded while the list was being constructed; no other call is needed to
  // trigger it.
  EXPECT_EQ(g_failure, "OLVEX Information file error Execution program specified does not exist.");
  EXPECT_EQ(missing.GetCurrentEif(), nullptr);
  std::string value;
  // A list that did not start still answers lookups, with false.
  EXPECT_FALSE(missing.GetInfFileKeyValue("Main", "Mode", 1, value, true));
}

TEST_F(FileSet, ModeAndResourceFolder) {
  struct Case {
    const char* main;
    std::int32_t mode;
  };
  // Mode 7 and a missing Mode both fall back to 1, while 2 and 3 are kept.
  for (const Case& c : {Case{"Mode=7\n", 1}, Case{"", 1}, Case{"Mode=3\n", 3}, Case{"Mode=2\nDirMember=res\n", 2}}) {
    auto list = Package(std::string("[Main]\n") + c.main);
    EXPECT_EQ(list->GetModeType(), c.mode) << c.main;
  }
  auto list = Package("[Main]\nDirMember=media\n");
  std::string path = "a/b.txt";
  // The path is changed in place: a/b.txt gets the working directory and the DirMember folder
  // media in front. An empty path is refused.
  ASSERT_TRUE(list->GetPathToDirMemberPathWithFullPath(path, true));
  EXPECT_EQ(path, (root_ / "media/a/b.txt").string());
  path.clear();
  EXPECT_FALSE(list->GetPathToDirMemberPathWithFullPath(path, true));
}

// With Japanese selected, the rows lose their last columns one after another, which shows the
// order of the fallback: Japanese.Mac, Japanese, English.Mac and at last the first text of the
// row.
TEST_F(FileSet, TableTextsFollowTheLanguageColumns) {
  auto list = Package("[Main]\n",
                      "All\tdefault\tenglish\t\"english mac\"\tjapanese\t\"japanese mac\"\n"
                      "NoMac\tdefault\tenglish\t\"english mac\"\tjapanese\n"
                      "NoJapanese\tdefault\tenglish\t\"english mac\"\n"
                      "OnlyDefault\tdefault\n");
  list->SetSearchField("Japanese");
  struct Case {
    const char* key;
    const char* text;
  };
  for (const Case& c : {Case{"All", "japanese mac"}, Case{"NoMac", "japanese"}, Case{"NoJapanese", "english mac"},
                        Case{"OnlyDefault", "default"}}) {
    std::string text;
    EXPECT_TRUE(list->GetCsvFileKeyValue("Strings", c.key, text, nullptr, true, false, kCsvSearchKey)) << c.key;
    EXPECT_EQ(text, c.text) << c.key;
    std::string line;
    // Searching by line has to pick the same column as searching by key.
    EXPECT_TRUE(list->GetCsvFileKeyValue("Strings", c.key, line, nullptr, true, false, kCsvSearchLine)) << c.key;
    EXPECT_EQ(line, c.text) << c.key;
  }
  std::string text;
  EXPECT_FALSE(list->GetCsvFileKeyValue("Strings", "Missing", text, nullptr, true, false, kCsvSearchKey));
  // The key exists, so it is the unknown search mode 5 that makes this fail.
  EXPECT_FALSE(list->GetCsvFileKeyValue("Strings", "All", text, nullptr, true, false, CsvSearchModeT(5)));
  EXPECT_EQ(text, "");
}

TEST_F(FileSet, KeysFallBackToTheBaseSectionOnlyWhenItIsOn) {
  auto list = Package("[Main]\nA=1\n[Base]\nB=2,two\n[Other]\nBaseSection=Base\n");
  std::string value;
  // B stands only in Base, and no base section has been set on the list yet.
  EXPECT_FALSE(list->GetInfFileKeyValue("Main", "B", 1, value, true));
  // Here the base is named by the BaseSection line of Other itself; field 2 of B=2,two is two.
  EXPECT_TRUE(list->GetInfFileKeyValueWithBaseSection("Other", "B", 2, value, true));
  EXPECT_EQ(value, "two");
  // The name alone is not enough; the fallback has to be switched on as well.
  list->SetBaseSection("Base");
  list->SetBaseSectionEnable(true);
  EXPECT_TRUE(list->GetInfFileKeyValue("Main", "B", 1, value, true));
  EXPECT_EQ(value, "2");
  EXPECT_TRUE(list->GetInfFileKeyValue("Main", "B", static_cast<std::size_t>(-1), value, true));
  EXPECT_EQ(value, "B=2,two");
  list->SetBaseSectionEnable(false);
  // A value set beforehand shows that a failed lookup does not touch the output.
  value = "kept";
  EXPECT_FALSE(list->GetInfFileKeyValue("Main", "B", 1, value, true));
  EXPECT_EQ(value, "kept");
}

TEST_F(FileSet, SectionHistory) {
  auto list = Package("[Main]\n");
  // A reference to the live history, so each check below sees the state after the call before it.
  const auto& history = list->GetInfoFile(kInfoFile1)->back().sections;
  // Starts with a number that none of the checks expects.
  std::uint32_t steps = 99;
  EXPECT_TRUE(list->AddSection("A", &steps, false));
  EXPECT_TRUE(list->AddSection("B", &steps, false));
  EXPECT_TRUE(list->AddSection("C", &steps, false));
  EXPECT_EQ(history, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(list->BackSection(0));
  EXPECT_EQ(list->GetCurrentSection(), "B") << "0 goes one section back";
  // A section of the path is gone to again instead of being added.
  EXPECT_FALSE(list->AddSection("c", &steps, false));
  EXPECT_EQ(steps, 1u);
  EXPECT_EQ(list->GetCurrentSection(), "c");
  // From c, the third section, two back is A.
  EXPECT_TRUE(list->BackSection(1));
  EXPECT_EQ(list->GetCurrentSection(), "A") << "1 goes two sections back";
  // Somewhere new drops the path that led on from here.
  EXPECT_TRUE(list->AddSection("D", &steps, false));
  EXPECT_EQ(steps, 2u);
  EXPECT_EQ(history, (std::vector<std::string>{"A", "D"}));
  EXPECT_FALSE(list->AddSection("a", &steps, false));
  EXPECT_EQ(steps, 2u);
  list->DeleteSection(0);
  EXPECT_EQ(history, (std::vector<std::string>{"A"}));
  EXPECT_EQ(list->GetCurrentSection(), "A");
  // The step counter may be null, and the section gets into the history although the setup file
  // has only Main.
  list->AddSection("Nowhere", nullptr, true);
  EXPECT_EQ(history, (std::vector<std::string>{"A", "Nowhere"}));
}

TEST_F(FileSet, EntryNamesLeaveThePositionAlone) {
  auto list = Package("[Main]\nA=1\nB=2\n[Items]\nx=1,2\ny=3\n");
  std::string value;
  // Leaves the current line at B=2, which the last check reads again after three calls to
  // GetEntryName.
  ASSERT_TRUE(list->GetInfFileKeyValue("Main", "B", 1, value, false));
  std::vector<std::string> names;
  const std::string missing = "Missing", items = "Items";
  // A section that is not there gives false, and the names checked below show that it added
  // nothing.
  EXPECT_FALSE(list->GetEntryName(&missing, names, true));
  EXPECT_TRUE(list->GetEntryName(&items, names, true));
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  names.clear();
  // With the last argument off, whole lines are returned instead of the names before the equals
  // sign.
  EXPECT_TRUE(list->GetEntryName(&items, names, false));
  EXPECT_EQ(names, (std::vector<std::string>{"x=1,2", "y=3"}));
  std::string line;
  EXPECT_TRUE(list->GetLineText(line, nullptr));
  EXPECT_EQ(line, "B=2");
}

TEST_F(FileSet, ReservedStringsAndTheirOrder) {
  auto list = Package("[Main]\nReplaceEntry=Title,Missing\n",
                      "Title\t\"The %QUOTATION%Title%QUOTATION%\"\n"
                      "Gone\t%NULL%\n");
  list->SetSearchField("English");
  // Two spellings are one key: the second call replaces the value, and the size of 2 is one key
  // and one value.
  EXPECT_TRUE(list->SetReserveString("%Key%", "one", kReserveCaller));
  EXPECT_TRUE(list->SetReserveString("%KEY%", "two", kReserveCaller));
  EXPECT_EQ(list->GetReserveStringArray(kReserveCaller)->size(), 2u);
  EXPECT_EQ(list->GetReserveString("%key%", kReserveCaller), "two");
  list->SetReserveString("%EMPTY%", "%null%", kReserveCaller);
  list->SetReserveString("%MODEL_NAME%", "A/B", kReserveModel);
  // The number 7 lies outside the tables and has to be refused.
  EXPECT_FALSE(list->SetReserveString("%X%", "y", ReserveStringT(7)));

  struct Case {
    const char* text;
    bool escapes, fileNameForm;
    std::string expanded;
  };
  // This path depends on the machine, so the expected text is built from the stored value.
  const std::string temporary = *list->GetReserveString("%COMMON_TEMPORARY%", kReserveSystem);
  // The cases cover matching without case, the empty value, the bare key, the slash in file names,
  // a table text with system placeholders, an unknown name that stays, and escapes with the switch
  // on and off.
  const Case cases[] = {
      {"[%key%]", false, false, "[two]"},
      {"[%EMPTY%]", false, false, "[]"},
      {"%app_path_posix%", false, false, *list->GetReserveString("%APP_PATH_POSIX%", kReserveSystem)},
      {"COMMON_TEMPORARY/x", false, false, temporary + "/x"},
      {"%MODEL_NAME%.pdf", false, true, "A_B.pdf"},
      {"%MODEL_NAME%.pdf", false, false, "A/B.pdf"},
      {"%Title%", false, false, "The \"Title\""},
      {"%Gone%|%Unknown%", false, false, "|%Unknown%"},
      {"a%\\n%b", true, false, "a\nb"},
      {"a%\\n%b", false, false, "a%\\n%b"},
      {"%\xC2\xA5r%", true, false, "\r"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // Without a table walker the list uses its own Setup.csv, where Title and Gone come from.
    list->ReplaceString(text, nullptr, nullptr, c.escapes, c.fileNameForm);
    EXPECT_EQ(text, c.expanded) << c.text;
  }
  // Before this call %Title% came from the table on each expansion; now its finished text is in
  // the system table too.
  list->SetCsvReplaceEntry();
  EXPECT_EQ(list->GetReserveString("%Title%", kReserveSystem), "The \"Title\"");
  EXPECT_EQ(list->GetReserveString("%Missing%", kReserveSystem), std::nullopt);

  // The third pair is 2048 times 1024 megabytes, which divided by 1024 is 2048.0 and gets its
  // comma. The last rounds down to zero.
  for (const auto& [megabytes, text] : {std::pair{999.0, "999 MB"}, std::pair{1000.0, "1.0 GB"},
                                        std::pair{2048.0 * 1024, "2,048.0 GB"}, std::pair{0.2, "0 MB"}}) {
    list->SetAllAppUseCapacity(megabytes);
    EXPECT_EQ(list->GetReserveString("%ALLAPP_USE%", kReserveSystem), text) << megabytes;
  }
  list->InitRemainingTime(100, 7);
  EXPECT_EQ(list->GetReserveString("%REMAINING_TIME%", kReserveSystem), "...");
  EXPECT_EQ(list->GetReserveString("%REMAINING_SPECIFIED_TIME%", kReserveSystem), "7");
  // With add off the call removes the pair; the value given is not used.
  EXPECT_TRUE(list->AddReserveString("%KEY%", "", kReserveCaller, false));
  EXPECT_EQ(list->GetReserveString("%key%", kReserveCaller), std::nullopt);
}

// Stands in for the font system: one family exists, whatever the size.
bool OnlyHelvetica(std::string_view family, double) { return family == "Helvetica"; }
// Only language 14 with region 14 is Japanese, which are the two halves of 0x000E000E in the
// mapping below.
std::string Locale(std::uint16_t language, std::uint16_t region) {
  return language == 14 && region == 14 ? "ja_JP" : "xx_" + std::to_string(language);
}

TEST_F(FileSet, LooksLanguagesAndSystems) {
  auto list = Package(
      "[FontSpec]\nTitle=\"Nonesuch,Helvetica\",18,5\nPlain=Nonesuch\n"
      "[LanguagesMapping]\n3=ja_JP\n4=0x000E000E\n"
      "[OS.Definition]\n1=PCPPC,,10.4,10.6\n2=PCITL,,10.4,10.6\n3=,,,\n");
  CInfWalkList::SetFontAvailableFunc(OnlyHelvetica);
  FontSpecStyle style;
  // The first family is not available, so the second is taken. The key is found without regard to
  // case, and the last number, 5, sets both bold and underline.
  ASSERT_TRUE(list->GetFontSpec("title", style));
  EXPECT_EQ(style.font, "Helvetica");
  EXPECT_EQ(style.size, 18);
  EXPECT_EQ(style.traits, 2u) << "bold";
  EXPECT_TRUE(style.underline);
  ASSERT_TRUE(list->GetFontSpec("Plain", style));
  // When no listed family is available the font name is empty, and a missing size becomes 13.
  EXPECT_EQ(style.font, "");
  EXPECT_EQ(style.size, 13);
  EXPECT_FALSE(list->GetFontSpec("Missing", style));

  std::optional<Rgb> colour;
  EXPECT_TRUE(list->GetColor("Item=x,255,0,0+0", colour, kTextColor));
  EXPECT_EQ(colour->red, 255);
  EXPECT_EQ(colour->green, 0);
  // One component is missing, so the call fails and also clears the colour left by the call
  // before.
  EXPECT_FALSE(list->GetColor("Item=x,255,0", colour, kTextColor));
  EXPECT_FALSE(colour);
  // Six numbers fill the text and background colours but not the highlight, so the result is false
  // although two colours were set.
  EXPECT_FALSE(list->GetAllColor("Item=x,1,2,3,4,5,6", style));
  EXPECT_TRUE(style.textColor && style.backgroundColor && !style.highlightColor);

  SystemInfo system;
  // The version is written in hexadecimal digits: 0x1068 is 10.6.8, inside the range 10.4 to 10.6
  // of the definitions above.
  system.lRealSystemVersion = system.lSystemVersion = 0x1068;
  system.ulLangRegionCode = 0x0009;
  system.strISOCode = "ja_JP";
  EXPECT_EQ(list->GetMappedLangCode(system), 0x0009u) << "without the locale table nothing matches";
  const CFLocaleFunc locale{Locale};
  list->SetLocaleFunc(&locale);
  // The locale function turns 0x000E000E into ja_JP, so entry 4 matches the ISO code of the
  // system.
  EXPECT_EQ(list->GetMappedLangCode(system), 4u) << "the last match wins";
  EXPECT_TRUE(list->CompareCurrentLang(system, "ja_JP"));
  EXPECT_FALSE(list->CompareCurrentLang(system, "JA_JP"));
  // With 10.2.8 as the real version the region code is compared and the ISO code no longer
  // matches.
  system.lRealSystemVersion = 0x1028;
  system.ulLangRegionCode = 0x000E000E;
  EXPECT_TRUE(list->CompareCurrentLang(system, "0x000E000E"));
  EXPECT_FALSE(list->CompareCurrentLang(system, "ja_JP"));

  system.SystemArchiType = kArchiIntel;
  EXPECT_EQ(list->GetSystemFlag(system), 2);
  system.lSystemVersion = 0x1070;
  EXPECT_EQ(list->GetSystemFlag(system), 0);
  system.lSystemVersion = 0x1068;
  system.SystemArchiType = kArchiPowerPC;
  EXPECT_EQ(list->GetSystemFlag(system), 1);
  EXPECT_FALSE(CInfWalkList::IsMatchOptionFlag(1, system));
  EXPECT_TRUE(CInfWalkList::IsMatchOptionFlag(2, system));
}

TEST_F(FileSet, ModelList) {
  // The model files must exist before the list is created, since its constructor collects them.
  // They are written out of order, yet a.omi is expected first.
  Write("_model/b.omi", "[Strings]\nPRODUCT_NAME\tBee\t\"Bee 2\"\nMODEL_NAME\tB/2\nEMPTY\t%NULL%\n");
  Write("_model/a.omi", "[Strings]\nPRODUCT_NAME\tAy\n");
  Write("_model/z.omi", "[Strings]\nPRODUCT_NAME\t%NULL%\n");
  auto list = Package("[Main]\n");
  std::string name;
  ASSERT_TRUE(list->GetProductNameFromItemNum(0, name));
  EXPECT_EQ(name, "Ay");
  ASSERT_TRUE(list->GetProductNameFromItemNum(1, name));
  // The product name comes from field 3 when there is one; a.omi has only field 2, which gives Ay.
  EXPECT_EQ(name, "Bee 2");
  EXPECT_FALSE(list->GetProductNameFromItemNum(2, name)) << "a product of %NULL% is not listed";

  const std::string lower = "bee 2", exact = "Bee 2";
  // Marks the model table: the string survives a failed lookup and is gone after a successful one,
  // which clears the table before filling it.
  list->SetReserveString("%OLD%", "x", kReserveModel);
  // Product names are compared with case here, so bee 2 does not find Bee 2.
  EXPECT_FALSE(list->ReadModelInfoFile(&lower));
  EXPECT_EQ(list->GetReserveString("%OLD%", kReserveModel), "x");
  ASSERT_TRUE(list->ReadModelInfoFile(&exact));
  EXPECT_EQ(list->GetReserveString("%OLD%", kReserveModel), std::nullopt);
  EXPECT_EQ(list->GetReserveString("%PRODUCT_NAME%", kReserveModel), "Bee 2");
  EXPECT_EQ(list->GetReserveString("%EMPTY%", kReserveModel), "");
  std::string text = "%MODEL_NAME%";
  // With the file name form on, the slash of B/2 becomes an underscore.
  list->ReplaceString(text, nullptr, nullptr, false, true);
  EXPECT_EQ(text, "B_2");
}

}  // namespace
}  // namespace install::script
