// The shared preference files: moving from the earlier path, printer entries, service values, ink information and
// the byte searches under them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/core/api/folders.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/preferences.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// The bytes are copied from the view's range, so no terminating zero is added, and B("a") is
// exactly one byte.
platform::Bytes B(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

// The mask 07777 keeps the sticky, setuid and setgid bits beside the permissions, so a sticky
// folder reads as 01777. A path that cannot be examined gives 0, which no expected mode here
// equals.
unsigned ModeOf(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Each case works in a folder named after itself, so cases cannot see each other's files. The
// fixture only sets the two paths; a case that needs a file or folder there creates it first.
class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::Home() / "prefs" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files left by an earlier run would otherwise be loaded as current preferences or moved in as
    // earlier ones.
    fs::remove_all(root_);
    preference_.SetPreferencePath((root_ / "now" / "shared" / "file.plist").string());
    preference_.SetOldPreferencePath((root_ / "old" / "Plugin" / "file.plist").string());
  }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // content is on disk before a case loads it.
  void WriteOld(const std::string& plist) {
    fs::create_directories(root_ / "old" / "Plugin");
    std::ofstream(root_ / "old" / "Plugin" / "file.plist") << plist;
  }
  fs::path root_;
  OlvexPreferenceBase preference_;
};

// The one entry is a true StopService. A fresh object reports false, so reading true shows that
// the value came from the earlier file.
constexpr const char* kOldContent =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>StopService</key><true/>"
    "</dict></plist>";

TEST_F(Preferences, MovesOnceFromTheEarlierPath) {
  WriteOld(kOldContent);
  ASSERT_TRUE(preference_.LoadPreference());
  EXPECT_TRUE(preference_.StopService());
  EXPECT_EQ(ModeOf(preference_.PreferencePath()), 0644u);
  // The shared folder is writable by everyone, and the sticky bit keeps users from removing or
  // renaming each other's files in it.
  EXPECT_EQ(ModeOf(root_ / "now" / "shared"), 01777u);
  // The move takes the earlier file's own folder away too, but stops there: the parent stays.
  EXPECT_FALSE(fs::exists(root_ / "old" / "Plugin"));
  EXPECT_TRUE(fs::exists(root_ / "old"));
}

TEST_F(Preferences, AnUnreadableCurrentFileGivesWayToTheEarlierOne) {
  WriteOld(kOldContent);
  fs::create_directories(root_ / "now" / "shared");
  // Opening the stream creates a file of zero bytes, which exists but holds no property list.
  // Existence alone must therefore not stop the move from the earlier path.
  std::ofstream(preference_.PreferencePath()).flush();
  ASSERT_TRUE(preference_.LoadPreference());
  EXPECT_TRUE(preference_.StopService());

  // With no path set, loading and writing both report failure. This differs from a path at which
  // no file exists, which loads successfully as an empty dictionary.
  OlvexPreferenceBase pathless;
  EXPECT_FALSE(pathless.LoadPreference());
  EXPECT_FALSE(pathless.WritePreference());
  OlvexPreferenceBase missing;
  missing.SetPreferencePath((root_ / "none" / "x.plist").string());
  EXPECT_TRUE(missing.LoadPreference());
  EXPECT_EQ(EntryCount(*missing.Preference()), 0u);
}

// A damaged file of this user's is set aside by the read; where it cannot be (a folder stands at that name), it stays
// in the way and no save replaces it, nor does the earlier file move over it.
TEST_F(Preferences, ADamagedFileThatCannotBeSetAsideIsNeverSavedOver) {
  WriteOld(kOldContent);
  const std::string path = preference_.PreferencePath();
  fs::create_directories(fs::path(path).parent_path());
  // The text breaks off inside the string element, so it cannot be parsed, yet it holds a value
  // whose loss would matter.
  constexpr std::string_view kDamaged = "<plist><dict><key>ServerURL</key><string>kept";
  // The blocked round must come first: it checks that the earlier folder is still in place, which
  // the round that can save need not leave there.
  for (const bool blocked : {true, false}) {
    // Opening the stream truncates the file, so both rounds start from the same damaged bytes.
    std::ofstream(path) << kDamaged;
    fs::remove_all(path + ".corrupt");
    // A folder at the .corrupt name keeps the damaged file from being renamed to it.
    if (blocked) fs::create_directory(path + ".corrupt");
    EXPECT_EQ(preference_.SetStopService(true), !blocked) << blocked;
    if (blocked) {
      EXPECT_EQ(test::ReadFile(path), kDamaged);
      EXPECT_TRUE(fs::exists(root_ / "old" / "Plugin"));
    } else {
      EXPECT_EQ(test::ReadFile(path + ".corrupt"), kDamaged);
      EXPECT_TRUE(preference_.StopService());
    }
  }
}

TEST_F(Preferences, WhatIsPlantedBesideTheSharedFileNeitherStopsNorReceivesTheSave) {
  // This first save also creates the shared folder, without which the link and the file below
  // could not be placed.
  ASSERT_TRUE(preference_.SetStopService(true));
  // In a folder that all may write, anyone may put a link or a file where a save might write first.
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "keep";
  // A save that opened this name and followed the link would overwrite the victim, whose content
  // is compared at the end.
  fs::create_symlink(victim, preference_.PreferencePath() + ".saving");
  std::ofstream(preference_.PreferencePath() + ".tmp") << "planted";
  ASSERT_TRUE(preference_.SetStopService(false));
  // A new object has nothing in memory, so its answer has to come from the file. No LoadPreference
  // call is needed before the getter.
  OlvexPreferenceBase other;
  other.SetPreferencePath(preference_.PreferencePath());
  EXPECT_FALSE(other.StopService());
  EXPECT_EQ(ModeOf(preference_.PreferencePath()), 0644u);
  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST_F(Preferences, PrinterEntriesByAddressAndSerial) {
  EXPECT_TRUE(preference_.AddPrinterData(B("addr-1"), "SER1", "Model A"));
  // Adding the same address and serial again reports success but stores nothing new, so four calls
  // leave three entries.
  EXPECT_TRUE(preference_.AddPrinterData(B("addr-1"), "SER1", "Model A"));
  EXPECT_TRUE(preference_.AddPrinterData(B("addr-2"), "SER1", "Model A"));
  EXPECT_TRUE(preference_.AddPrinterData(B("addr-3"), "SER3", "Model B"));
  EXPECT_EQ(preference_.AllPrinterInformationDictionaryList()->size(), 3u);
  EXPECT_EQ(preference_.PrinterDictionaryArrayWithSerial("SER1").size(), 2u);
  EXPECT_TRUE(preference_.AlreadyContain(B("addr-2"), "SER1"));
  // Both addresses and serials occur in the list, but not in one entry: addr-3 belongs to SER3. A
  // match needs both values in the same entry, and an empty address matches none.
  EXPECT_FALSE(preference_.AlreadyContain(B("addr-3"), "SER1"));
  EXPECT_FALSE(preference_.AlreadyContain({}, "SER1"));
  // The serials come in the order of adding, one for each entry, so a printer known by two
  // addresses appears twice.
  EXPECT_EQ(preference_.AllSerialList(), (std::vector<std::string>{"SER1", "SER1", "SER3"}));
  const auto entry = preference_.PrinterInforamtion(B("addr-3"), "SER3");
  ASSERT_TRUE(entry);
  EXPECT_EQ(TextOf(*entry, "PrinterModelNameKey"), "Model B");
  EXPECT_FALSE(preference_.PrinterInforamtion({}, "SER3"));

  // Another object on the same file sees what was written.
  OlvexPreferenceBase other;
  other.SetPreferencePath(preference_.PreferencePath());
  EXPECT_TRUE(other.RemovePrinterData(B("addr-1"), "SER1"));
  EXPECT_EQ(other.AllPrinterInformationDictionaryList()->size(), 2u);
  PropertyList replacement{PropertyList::Dictionary{}};
  replacement.Set("PrinterAddressKey", PropertyList{B("addr-2")});
  replacement.Set("PrinterSerialKey", Text("SER1"));
  replacement.Set("PrinterModelNameKey", Text("Model A2"));
  // The entry is found by address and serial, and the new one goes to the end: addr-2, addr-3
  // becomes addr-3, addr-2. That is why the changed model is looked for at the back while the size
  // stays 2.
  EXPECT_TRUE(other.ReplacePrinterInformationDictionary(replacement));
  // Without an address and a serial there is nothing to match, so the replacement is refused.
  EXPECT_FALSE(other.ReplacePrinterInformationDictionary(PropertyList{PropertyList::Dictionary{}}));
  const auto list = *other.AllPrinterInformationDictionaryList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(TextOf(list.back(), "PrinterModelNameKey"), "Model A2");
  EXPECT_TRUE(other.RemoveAllPrinterData());
  EXPECT_TRUE(other.AllSerialList().empty());
}

TEST_F(Preferences, ServiceValues) {
  EXPECT_FALSE(preference_.StopService());
  EXPECT_TRUE(preference_.SetStopService(true));
  EXPECT_TRUE(preference_.SetServerURL("https://research.example/"));
  EXPECT_EQ(preference_.ServerURL(), "https://research.example/");
  // Setting an empty text clears the value: the getter then returns no value, not an empty string.
  EXPECT_TRUE(preference_.SetServerURL(""));
  EXPECT_FALSE(preference_.ServerURL());
  EXPECT_TRUE(preference_.SetIsDoNotUpdate(true));
  EXPECT_TRUE(preference_.SetFirstUpdateDate(PropertyList::Date{1000}));
  EXPECT_TRUE(preference_.SetUpdaterInfo(Text("left")));
  EXPECT_TRUE(preference_.SetPendinguserRegistrationList(PropertyList{PropertyList::Array{Text("one")}}));

  OlvexPreferenceBase other;
  other.SetPreferencePath(preference_.PreferencePath());
  EXPECT_TRUE(other.StopService());
  EXPECT_TRUE(other.IsDoNotUpdate());
  EXPECT_EQ(other.FirstUpdateDate()->secondsSince2001, 1000);
  EXPECT_EQ(*other.UpdaterInfo(), Text("left"));
  // Passing nullopt removes the entry, where an empty text would be a value.
  EXPECT_TRUE(other.SetUpdaterInfo(std::nullopt));
  EXPECT_FALSE(other.UpdaterInfo());
  EXPECT_TRUE(other.PendingUserRegistrationList());

  // No identifier was set before this call, so the object supplies one itself. It has to be saved
  // as well as remembered, because a third object on the same file must return the same one.
  const auto id = other.Uuid();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 36u);
  EXPECT_EQ(other.Uuid(), id);
  OlvexPreferenceBase third;
  third.SetPreferencePath(preference_.PreferencePath());
  third.LoadPreference();
  EXPECT_EQ(third.Uuid(), id);
  EXPECT_EQ(third.Copy().Uuid(), id);
}

// The folder and the file lie where anyone may write: a link put in the place of either is neither read nor written
// through.
TEST_F(Preferences, LinksInTheSharedPlaceAreNotFollowed) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(root_ / "now");
  fs::create_directory_symlink(elsewhere, root_ / "now" / "shared");
  EXPECT_FALSE(preference_.AddPrinterData(B("addr"), "S1", "Model"));
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written through the folder's link";

  // Removing a symbolic link removes only the link, so the folder it led to stays for the second
  // half of the case.
  fs::remove(root_ / "now" / "shared");
  fs::create_directories(root_ / "now" / "shared");
  const fs::path secret = elsewhere / "private.plist";
  std::ofstream(secret) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Secret</key>"
                           "<string>mine</string></dict></plist>";
  fs::create_symlink(secret, preference_.PreferencePath());
  // A link in the file's place counts as no file: the load succeeds with an empty dictionary and
  // does not fail.
  ASSERT_TRUE(preference_.LoadPreference());
  EXPECT_EQ(EntryCount(*preference_.Preference()), 0u) << "what the link leads to is not taken";
  // The save puts a regular file where the link stood. Writing through the link would change the
  // private file, and merging its content would copy the entry into a file that others can read.
  EXPECT_TRUE(preference_.SetStopService(true));
  EXPECT_FALSE(fs::is_symlink(preference_.PreferencePath()));
  std::string written;
  ASSERT_TRUE(ReadWholeFile(preference_.PreferencePath(), written, ::test::kFileMostBytes));
  EXPECT_EQ(written.find("Secret"), std::string::npos);
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(secret.string(), kept, ::test::kFileMostBytes));
  EXPECT_NE(kept.find("mine"), std::string::npos);
}

TEST(PreferenceTime, SpentIntervals) {
  // Dates here count seconds from the start of 2001, while time() counts from 1970; the constant
  // is the distance between the two in seconds.
  const auto now = static_cast<std::int32_t>(std::time(nullptr) - 978307200);
  EXPECT_FALSE(OlvexPreferenceBase::IsTimeSpend(10, std::nullopt));
  // The limit itself counts as spent: 100 seconds ago with an interval of 100 is true. A clock
  // tick during the test only lengthens the elapsed time, so the result holds.
  EXPECT_TRUE(OlvexPreferenceBase::IsTimeSpend(100, PropertyList::Date{now - 100}));
  EXPECT_FALSE(OlvexPreferenceBase::IsTimeSpend(100, PropertyList::Date{now + 1000}));
}

TEST(PreferenceBytes, EqualityAndSearch) {
  // Two empty sequences do not count as equal, unlike with the vector's own comparison.
  EXPECT_FALSE(IsEqualToData({}, {}));
  EXPECT_TRUE(IsEqualToData(B("ab"), B("ab")));
  EXPECT_FALSE(IsEqualToData(B("ab"), B("abc")));
  // The flag chooses the direction: in "xabyab" the pair "ab" starts at 1 and at 4, so true gives
  // the first and false the last. An empty or longer pattern is not found.
  EXPECT_EQ(RangeOfData(B("xabyab"), B("ab"), true), 1u);
  EXPECT_EQ(RangeOfData(B("xabyab"), B("ab"), false), 4u);
  EXPECT_FALSE(RangeOfData(B("ab"), B("abc"), true));
  EXPECT_FALSE(RangeOfData(B("ab"), {}, true));
  EXPECT_FALSE(RangeOfData(B("ab"), B("q"), false));
}

TEST(PreferenceInk, CodesAndInformation) {
  struct Case {
    std::string reply;
    std::optional<std::string> code;
  };
  // A code is taken only when its closing semicolon is there, and the first of two codes wins. The
  // explicit lengths count the trailing form feed, as in the 7 bytes of the first reply.
  const Case cases[] = {
      {std::string("ii:NA;\f", 7), std::nullopt},
      {std::string("ii:;\f", 5), std::nullopt},
      {"ii:IC1:ABCD", std::nullopt},
      {"ii:IC1:ABCD;", "ABCD"},
      {"ii:none;", std::nullopt},
      {"x IC1:WXYZ;IC1:QQQQ;", "WXYZ"},
  };
  for (const Case& c : cases) {
    const auto code = OlvexPreferenceBase::IC1CodeFromIIReplay(B(c.reply));
    EXPECT_EQ(code ? std::optional(std::string(code->begin(), code->end())) : std::nullopt, c.code) << c.reply;
  }

  PropertyList ink1{PropertyList::Dictionary{}};
  ink1.Set("ink_type_code", Text("T01"));
  ink1.Set("ink_remain", Number(40));
  ink1.Set("ink_name_code", Text("K"));
  // The second ink has only a status, the one value the first lacks, so each shows that absent
  // values are left out of the result and not filled with defaults.
  PropertyList ink2{PropertyList::Dictionary{}};
  ink2.Set("status_code", Number(3));
  PropertyList information{PropertyList::Dictionary{}};
  information.Set("ink_information", PropertyList{PropertyList::Array{ink1, ink2}});

  const auto tcodes = OlvexPreferenceBase::InkInformationTCodeDictionary(information);
  ASSERT_EQ(tcodes.size(), 2u);
  EXPECT_EQ(TextOf(tcodes[0], "InkInfoTCode"), "T01");
  EXPECT_EQ(IntegerOf(tcodes[0], "InkInfoRemain"), 40);
  EXPECT_EQ(TextOf(tcodes[0], "InkInfoColorCode"), "K");
  EXPECT_FALSE(Has(tcodes[0], "InkInfoStatus"));
  EXPECT_EQ(EntryCount(tcodes[1]), 1u);

  const std::vector<platform::Bytes> replies{B("IC1:AAAA;"), B("IC1:BBBB;")};
  // With false, replies go to inks by position. One reply for two inks gives the first its code
  // and leaves the second without one.
  const auto each = OlvexPreferenceBase::InkInformationIC1Dictionary(information, {replies[0]}, false);
  EXPECT_THAT(each[0].Find("InkInfoIC1Code"), ::testing::Pointee(PropertyList{B("AAAA")}));
  EXPECT_FALSE(Has(each[1], "InkInfoIC1Code"));
  // With true, position no longer matters: both inks get the code of the last reply, BBBB.
  const auto shutOff = OlvexPreferenceBase::InkInformationIC1Dictionary(information, replies, true);
  EXPECT_THAT(shutOff[0].Find("InkInfoIC1Code"), ::testing::Pointee(PropertyList{B("BBBB")}));
  EXPECT_THAT(shutOff[1].Find("InkInfoIC1Code"), ::testing::Pointee(PropertyList{B("BBBB")}));
}

// The machine's preferences lie in the test's home, where CareHost has them too, and not in the installation that
// every test shares; every other machine path lies where the platform has it.
TEST(MachinePath, PutsOnlyTheMachinesPreferencesBelowTheHome) {
  // OLVEX_HOME has to be set before this runs, since a std::string cannot be built from a null
  // pointer.
  const std::string home = std::getenv("OLVEX_HOME");
  EXPECT_EQ(MachinePath(kAppletOldPreferencePath),
            home + "/Library/Preferences/Olvex/SurveyPlugin/com.olvex.Ocrp.plist");
  EXPECT_EQ(MachinePath("/Library/Preferences"), home + "/Library/Preferences");
  // The first path shares the leading characters of /Library/Preferences but is a different
  // folder, so the match has to end at a whole path component.
  for (const char* path : {"/Library/PreferencesOfOld/a.plist", "/Library/Caches/Olvex/Fch/", "/var/tmp/olcurepa/a",
                           "/Users/Shared/a.plist", "/Applications/Olvex Software"})
    EXPECT_EQ(MachinePath(path), platform::SystemPath(path)) << path;
}

TEST(AppletPreference, MovesAndFindsEnrolledPrinters) {
  const test::OwnHome ownHome;  // No file that an earlier case moved in is there to begin with.
  const fs::path old = MachinePath(kAppletOldPreferencePath);
  fs::create_directories(fs::path(old).parent_path());
  // The data element holds the address that the last check looks up as B("a").
  std::ofstream(old) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                        "<key>TargetPrinterListKey</key><array><dict><key>PrinterAddressKey</key><data>YQ==</data>"
                        "<key>PrinterSerialKey</key><string>SER9</string><key>PrinterModelNameKey</key>"
                        "<string>Model Z</string></dict></array></dict></plist>";
  // The earlier file alone does not count as existing; only Init, which moves it to the current
  // place, makes this true.
  EXPECT_FALSE(AppletPreferenceController::IsAppletPreferenceExist());
  const auto controller = AppletPreferenceController::Init();
  ASSERT_TRUE(controller);
  EXPECT_TRUE(AppletPreferenceController::IsAppletPreferenceExist());
  EXPECT_FALSE(fs::exists(old));
  // Model and serial must both match the enrolled entry, and an empty serial matches none.
  EXPECT_TRUE(controller->CheckRegistForAppletPreference("Model Z", "SER9"));
  EXPECT_FALSE(controller->CheckRegistForAppletPreference("Model Y", "SER9"));
  EXPECT_FALSE(controller->CheckRegistForAppletPreference("Model Z", ""));
  EXPECT_TRUE(controller->AlreadyContain(B("a"), "SER9"));
}

}  // namespace
}  // namespace update
