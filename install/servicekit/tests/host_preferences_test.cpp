// The plug-in host's shared preference file as the installer services write and read it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "install/servicekit/host_preferences.h"
#include "tests/support/api/files.h"
#include "update/engine/api/paths.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;
using Array = PropertyList::Array;

// Saves and checks reminder preferences through the controller against real files under the
// machine path, then reads the property list back from disk to see which keys were set, emptied or
// dropped. Most steps use a fresh controller, so what one controller knows reaches the next
// through the file. The tests share the same two paths, which the fixture clears before each of
// them. Access modes, an older location, unreadable contents and symbolic links are checked on the
// same paths.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HostPreferences : public ::testing::Test {
 protected:
  // The older folder has to go as well as the current one, because a file left there would be
  // moved into place and show up in the next test. remove_all accepts a folder that does not
  // exist.
  void SetUp() override {
    fs::remove_all(fs::path(file).parent_path());
    fs::remove_all(fs::path(older).parent_path());
  }
  // Reads from disk on each call, so a result is a snapshot that a later save does not update.
  PropertyList Saved() const { return PropertyList::Read(file, ::test::kFileMostBytes).value; }
  static PropertyList Info() {
    PropertyList info;
    info.Set("InfoPrinterName", PropertyList(std::string("Olvex PX-740")));
    return info;
  }
  const std::string file = update::MachinePath(kHostPreferenceFile);
  const std::string older = update::MachinePath(kOlderHostPreferenceFile);
};

TEST_F(HostPreferences, RecordsWhatTheHostIsToRemindAbout) {
  GdsTumeloPreferenceController first;
  // No file exists yet after SetUp, and that counts as having contents; an existing file that
  // cannot be parsed does not.
  ASSERT_TRUE(first.HasContents());
  ASSERT_TRUE(first.SavePreference(0, "Olvex PX-740", "S1234", Info()));
  // The same printer and serial saved again through a second controller must merge with the entry
  // already in the file instead of adding another.
  ASSERT_TRUE(GdsTumeloPreferenceController().SavePreference(0, "Olvex PX-740", "S1234", Info()));
  PropertyList saved = Saved();
  // Find gives a pointer, and Pointee fails on null, so a missing key is a failed expectation and
  // not a crash.
  ASSERT_THAT(saved.Find<Array>("kRlxAppletDeviceIDListArray"), ::testing::Pointee(::testing::SizeIs(1)))
      << "one entry for one printer";
  EXPECT_THAT(saved.Find<bool>("kRlxAppletDoNotShowThisMessageAgain"), ::testing::Pointee(false));
  EXPECT_THAT(saved.Find<std::string>("kRlxPreferenceDeviceIDKey"), ::testing::Pointee(std::string("Olvex PX-740")));
  EXPECT_THAT(saved.Find<Array>("kRlxInstallerDeviceIDListKey"),
              ::testing::Pointee((Array{PropertyList(std::string("Olvex PX-740"))})));
  EXPECT_TRUE(saved.Find("kRlxAppletFirstAccessDate"));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission and sticky bits. The folder below must
  // be 01777, which mkdir alone would not give under a umask of 022: that leaves 01755.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  ASSERT_EQ(stat(fs::path(file).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 01777u);

  const GdsTumeloPreferenceController check;
  // The first argument picks what is wanted: 0 is research and portal, 1 the portal alone, 2
  // research alone, 3 neither. Only the research entry depends on the serial here.
  EXPECT_TRUE(check.CheckPreference(0, "Olvex PX-740", "S1234", Info()));
  EXPECT_TRUE(check.CheckPreference(2, "Olvex PX-740", "S1234", Info())) << "the research entry alone";
  EXPECT_FALSE(check.CheckPreference(2, "Olvex PX-740", "S9999", Info())) << "another serial";
  EXPECT_TRUE(check.CheckPreference(1, "Olvex PX-740", std::nullopt, std::nullopt)) << "the portal alone";
  EXPECT_FALSE(check.CheckPreference(3, "Olvex PX-740", "S1234", Info()));
}

TEST_F(HostPreferences, WithdrawsWhatIsNoLongerWanted) {
  // Another key of the host's stays as it was.
  fs::create_directories(fs::path(file).parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // controller opens it.
  std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                         "<key>kTmoOwnKey</key><string>kept</string></dict></plist>";
  ASSERT_TRUE(GdsTumeloPreferenceController().SavePreference(0, "Olvex PX-740", "S1234", Info()));
  // Going from 0 to 1 withdraws research: its list becomes empty and its flag true, while the
  // portal's device entry stays.
  ASSERT_TRUE(GdsTumeloPreferenceController().SavePreference(1, "Olvex PX-740", "S1234", Info()));
  PropertyList saved = Saved();
  EXPECT_THAT(saved.Find<Array>("kRlxAppletDeviceIDListArray"), ::testing::Pointee(::testing::IsEmpty()));
  EXPECT_THAT(saved.Find<bool>("kRlxAppletDoNotShowThisMessageAgain"), ::testing::Pointee(true));
  EXPECT_THAT(saved.Find<std::string>("kRlxPreferenceDeviceIDKey"), ::testing::Pointee(std::string("Olvex PX-740")));
  EXPECT_THAT(saved.Find<Array>("kRlxInstallerDeviceIDListKey"), ::testing::Pointee(::testing::SizeIs(1)));
  ASSERT_TRUE(GdsTumeloPreferenceController().SavePreference(3, "Olvex PX-740", std::nullopt, std::nullopt));
  saved = Saved();
  EXPECT_THAT(saved.Find<bool>("kRlxDoNotShowThisMessageAgain"), ::testing::Pointee(true));
  // The portal's single device key is removed outright, whereas its list remains as an empty
  // array.
  EXPECT_FALSE(saved.Find("kRlxPreferenceDeviceIDKey"));
  EXPECT_THAT(saved.Find<Array>("kRlxInstallerDeviceIDListKey"), ::testing::Pointee(::testing::IsEmpty()));
  EXPECT_TRUE(saved.Find("kRlxMXPInternetAccessTime")) << "the portal had been offered before";
  EXPECT_THAT(saved.Find<std::string>("kTmoOwnKey"), ::testing::Pointee(std::string("kept")));
}

TEST_F(HostPreferences, MovesAnOlderFileToItsPlace) {
  fs::create_directories(fs::path(older).parent_path());
  std::ofstream(older) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                          "<key>kRlxPreferenceDeviceIDKey</key><string>Olvex PX-740</string></dict></plist>";
  // Nothing is saved in this test: creating the controller and checking is enough to bring the
  // older file over and remove its folder.
  const GdsTumeloPreferenceController check;
  EXPECT_TRUE(check.CheckPreference(1, "Olvex PX-740", std::nullopt, std::nullopt));
  EXPECT_THAT(Saved().Find<std::string>("kRlxPreferenceDeviceIDKey"), ::testing::Pointee(std::string("Olvex PX-740")));
  EXPECT_FALSE(fs::exists(fs::path(older).parent_path()));
}

TEST_F(HostPreferences, NeverOverwritesAnUnreadableFileOrWritesThroughALink) {
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "not a property list";
  GdsTumeloPreferenceController unreadable;
  EXPECT_FALSE(unreadable.HasContents());
  EXPECT_FALSE(unreadable.SavePreference(0, "Olvex PX-740", "S1", std::nullopt));
  // The refused save must leave the bytes as they were, so that contents the host may still need
  // are not replaced.
  EXPECT_EQ(Read(file), "not a property list");
  EXPECT_FALSE(unreadable.CheckPreference(0, "Olvex PX-740", "S1", std::nullopt));

  const std::string victim = update::MachinePath("/victim.plist");
  std::ofstream(victim) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict/></plist>";
  fs::remove(file);
  fs::create_symlink(victim, file);
  ASSERT_TRUE(GdsTumeloPreferenceController().SavePreference(0, "Olvex PX-740", "S1", std::nullopt));
  // The save puts a regular file where the link was, and the link's target keeps its text.
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(Read(victim), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict/></plist>");

  // A link in the shared folder's place is refused.
  fs::remove_all(fs::path(file).parent_path());
  const std::string elsewhere = update::MachinePath("/elsewhere");
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere, fs::path(file).parent_path());
  EXPECT_FALSE(GdsTumeloPreferenceController().SavePreference(0, "Olvex PX-740", "S1", std::nullopt));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // remove takes away the link itself and not the folder it points to, so no link stays in the
  // shared folder's place.
  fs::remove(fs::path(file).parent_path());
}

}  // namespace
}  // namespace servicekit
