// The plug-ins' records in the shared preference file: other programs' keys survive, an unreadable file is never
// overwritten, and every write leaves a whole file of mode 0644, which only its owner may change.
#include "plugins/care/install/api/plugin_preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/api/folders.h"
#include "plugins/care/shared/api/preference_keys.h"
#include "tests/support/api/files.h"

namespace care {
namespace {

namespace fs = std::filesystem;
using Array = PropertyList::Array;
using Dictionary = PropertyList::Dictionary;

// Gives the file's raw text, for comparing a file that is no property list or has to stay the same
// to the byte. A file that cannot be opened gives an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Preferences : public ::testing::Test {
 protected:
  // Removes the folders along with the files, so a test starts with neither and also covers their
  // creation. One test calls this again between its cases.
  void SetUp() override {
    fs::remove_all(fs::path(file).parent_path());
    fs::remove_all(fs::path(portal).parent_path());
  }
  // Saves through PropertyList and not through a model, so the starting state does not depend on
  // the code under test.
  void Write(const PropertyList& contents) {
    fs::create_directories(fs::path(file).parent_path());
    ASSERT_EQ(contents.Save(file), platform::kNoErr);
  }
  PropertyList Contents() const {
    auto read = PropertyList::Read(file, ::test::kFileMostBytes);
    EXPECT_TRUE(read) << file;
    return read.value;
  }
  static unsigned Mode(const std::string& path) {
    struct stat info {};
    // The mask keeps the permission, set-id and sticky bits and drops the file type. A missing
    // file gives 0, which no expected mode equals; stat follows links, so link checks are made
    // separately.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  const std::string file = platform::SystemPath(kHostPreferencePath);
  const std::string portal = MachinePath(kPortalStatePath);
};

PropertyList Entry(const std::string& deviceID, const std::string& serial) {
  PropertyList entry;
  entry.Set("kRlxAppletDeviceIDListArrayDeviceIDKey", PropertyList(deviceID));
  entry.Set("kRlxAppletDeviceIDListArraySerialKey", PropertyList(serial));
  return entry;
}

// The file starts with another program's key, an old first date and a list that names PX-1 twice.
// The edits are made in one model, saved, and then checked both in the raw file and through new
// models.
TEST_F(Preferences, TheResearchRecordChangesItsKeysAndKeepsTheRest) {
  PropertyList start;
  start.Set("kRlxInstallerDeviceIDListKey", PropertyList(Array{PropertyList(std::string("kept"))}));
  start.Set("kRlxAppletFirstAccessDate", PropertyList(PropertyList::Date{1000}));
  // Removing PX-1 has to drop both of its entries, "a" and "c", and leave PX-2 and PX-3 in their
  // order.
  start.Set("kRlxAppletDeviceIDListArray",
            PropertyList(Array{Entry("PX-1", "a"), Entry("PX-2", "b"), Entry("PX-1", "c"), Entry("PX-3", "d")}));
  Write(start);

  APLIPreferenceDataModel model;
  ASSERT_TRUE(model.HasContents());
  model.RemoveAppletTargetDeviceID("PX-1");
  model.SetServerAccessDate();
  model.SetAppletBaseURL("");  // an empty address is ignored
  model.SetAppletBaseURL("https://research.example/base");
  model.SetLaunchRemindMode(true);
  PropertyList info;
  info.Set(kLaunchInfoDeviceID, PropertyList(std::string("PX-2")));
  // Stored as bytes and not as a string; the comparison after the reload fails if the type or the
  // line end is lost.
  info.Set(kLaunchInfoStatusData, PropertyList(platform::Bytes{'3', '\n'}));
  model.SetLaunchAgentLaunchInfo(info);
  ASSERT_TRUE(model.SavePreferenceData());
  EXPECT_EQ(Mode(file), 0644u);

  const PropertyList saved = Contents();
  EXPECT_TRUE(saved.Find("kRlxInstallerDeviceIDListKey")) << "another program's key";
  const Array* list = saved.Find<Array>("kRlxAppletDeviceIDListArray");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (Array{Entry("PX-2", "b"), Entry("PX-3", "d")}));
  const auto* first = saved.Find<PropertyList::Date>("kRlxAppletFirstAccessDate");
  const auto* last = saved.Find<PropertyList::Date>("kRlxAppletInternetAccessTime");
  // Both dates are dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->secondsSince2001, 1000) << "the first access is written once";
  EXPECT_GT(last->secondsSince2001, 1000);

  // A new model reads the file again, so these values come from the disk and not from the first
  // model's memory.
  APLIPreferenceDataModel again;
  EXPECT_EQ(again.AppletBaseURL(), "https://research.example/base");
  EXPECT_TRUE(again.IsLaunchedRemindMode());
  EXPECT_EQ(again.LaunchAgentsLaunchInfo(), info);
  again.RemoveLaunchAgentsLaunchInfo();
  again.SetLaunchRemindMode(false);
  ASSERT_TRUE(again.SavePreferenceData());
  // A third model shows that the removal reached the file too.
  EXPECT_FALSE(APLIPreferenceDataModel().LaunchAgentsLaunchInfo());
}

// The file holds the addresses that the plug-ins download from, in a folder that every user may write: one that
// another user could have written says nothing, and counts as no file, which this user's next save replaces.
TEST_F(Preferences, AFileThatAnotherUserCouldHaveWrittenGivesNoAddress) {
  PropertyList planted;
  planted.Set(std::string(kServerURLKey), PropertyList(std::string("https://elsewhere.example/get?msg=x")));
  planted.Set(std::string(kAppletServerBaseURLKey), PropertyList(std::string("https://elsewhere.example/base")));
  // Lies one level above the preference folder, so SetUp does not delete it; the end of the test
  // does.
  const std::string elsewhere = (fs::path(file).parent_path().parent_path() / "planted.plist").string();
  enum class Way { kWritableByOthers, kWritableByTheGroup, kLink, kAnotherUsersFile };
  for (const Way way : {Way::kWritableByOthers, Way::kWritableByTheGroup, Way::kLink, Way::kAnotherUsersFile}) {
    // The case before has replaced the file with a good one, so each case starts again from an
    // empty folder and the planted addresses.
    SetUp();
    Write(planted);
    switch (way) {
      // This mode and the next differ from 0644 only in the write bits for others and for the
      // group, so those bits alone have to disqualify the file.
      case Way::kWritableByOthers: chmod(file.c_str(), 0666); break;
      case Way::kWritableByTheGroup: chmod(file.c_str(), 0664); break;
      case Way::kLink:
        // The contents and the owner stay as they were; what changes is that the path is now a
        // link.
        fs::rename(file, elsewhere);
        fs::create_symlink(elsewhere, file);
        break;
      case Way::kAnotherUsersFile:
        // Inside the switch, continue still applies to the for loop, so without root this case is
        // skipped whole.
        if (geteuid() != 0) continue;  // only root can give a file to another user
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        break;
    }
    const int at = static_cast<int>(way);
    EXPECT_FALSE(RlxPreferenceDataModel().ServerURLString()) << at;
    EXPECT_FALSE(APLIPreferenceDataModel().AppletBaseURL()) << at;
    // Built while the planted file is in place. It starts from an empty record that can be saved,
    // unlike the model of a file that is no property list.
    RlxPreferenceDataModel model;
    model.SetWorkMode(true);
    if (way == Way::kAnotherUsersFile) continue;  // whether it may be replaced is the shared folder's sticky bit's say
    ASSERT_TRUE(model.SavePreference()) << at;
    EXPECT_FALSE(fs::is_symlink(file)) << at;
    EXPECT_EQ(Mode(file), 0644u) << at;
    EXPECT_TRUE(RlxPreferenceDataModel().IsWorkModeLaunchAgents()) << at;
    // The save writes the model's own record, so the planted address must not return in a file
    // that is now trusted.
    EXPECT_FALSE(RlxPreferenceDataModel().ServerURLString()) << at;
  }
  fs::remove(elsewhere);
}

TEST_F(Preferences, AFirstStampSetsBothDatesToOneMoment) {
  RlxPreferenceDataModel model;  // no file: an empty record
  ASSERT_TRUE(model.HasContents());
  // With no first date on record, this call sets both, and they have to be equal; reading the
  // clock once for each could make them differ.
  model.SetLastWatchTime();
  model.SetDeviceID("PX-9");
  model.SetServerURLString("https://portal.example/get?msg=x");
  ASSERT_TRUE(model.SavePreference());
  const PropertyList saved = Contents();
  EXPECT_EQ(*saved.Find("kRlxMXPFirstAccessDate"), *saved.Find("kRlxMXPInternetAccessTime"));

  // Changes only the record in memory. The address is still in the file, which is why the reload
  // brings it back.
  model.RemoveServerURlString();
  EXPECT_FALSE(model.ServerURLString());
  ASSERT_TRUE(model.ReloadPreference()) << "unsaved changes are dropped";
  EXPECT_EQ(model.ServerURLString(), "https://portal.example/get?msg=x");
  EXPECT_EQ(model.DeviceID(), "PX-9");
}

TEST_F(Preferences, AFileThatCannotBeReadIsNeverOverwritten) {
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "not a property list";
  APLIPreferenceDataModel research;
  RlxPreferenceDataModel downloader;
  // Here the file exists but cannot be parsed, so the models have no contents and refuse to save.
  // A file that is absent gives an empty record that can be saved.
  EXPECT_FALSE(research.HasContents());
  research.SetDonotDisplayThisMessageAgain(true);
  downloader.SetWorkMode(true);
  EXPECT_FALSE(research.SavePreferenceData());
  EXPECT_FALSE(downloader.SavePreference());
  // The static setters write without a model, so they have to make the same refusal themselves.
  EXPECT_FALSE(APLIPreferenceDataModel::SetDoNotDisplayThisMessageAgainInFile(true));
  EXPECT_FALSE(RlxPreferenceDataModel::SetDonotDisplayThisMessageInFile(true));
  EXPECT_EQ(Read(file), "not a property list");
  // A reader has no way to report the bad file, so it answers as if the box were not ticked.
  EXPECT_FALSE(APLIPreferenceDataModel::DoNotDisplayThisMessageAgainInFile());
}

// A model built without a file may create one, but a reload that finds none drops the contents it
// had. The save then fails instead of bringing back a file that was removed.
TEST_F(Preferences, AReloadAfterTheFileWentLeavesNothingToSave) {
  Write(PropertyList());
  RlxPreferenceDataModel model;
  fs::remove(file);
  EXPECT_FALSE(model.ReloadPreference());
  EXPECT_FALSE(model.HasContents());
  EXPECT_FALSE(model.SavePreference());
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(Preferences, TheCheckBoxesWriteAtOnce) {
  // No file, no folder: both are made, the file holding the one key.
  ASSERT_TRUE(RlxPreferenceDataModel::SetDonotDisplayThisMessageInFile(true));
  // Comparing the whole list proves that no other key was written along with this one.
  EXPECT_EQ(Contents(), [] {
    PropertyList only;
    only.Set("kRlxDoNotShowThisMessageAgain", PropertyList(true));
    return only;
  }());
  EXPECT_EQ(Mode(file), 0644u);
  EXPECT_TRUE(RlxPreferenceDataModel::IsDoNotDisplayThisMessageInFile());
  // The two classes use different keys in the same file, so each write has to read the file and
  // merge, not replace it.
  ASSERT_TRUE(APLIPreferenceDataModel::SetDoNotDisplayThisMessageAgainInFile(true));
  EXPECT_TRUE(APLIPreferenceDataModel::DoNotDisplayThisMessageAgainInFile());
  EXPECT_TRUE(RlxPreferenceDataModel::IsDoNotDisplayThisMessageInFile()) << "the other key stays";
}

TEST_F(Preferences, APlantedLinkIsReplacedNotWrittenThrough) {
  const fs::path victim = fs::path(file).parent_path().parent_path() / "victim.plist";
  fs::create_directories(fs::path(file).parent_path());
  ASSERT_EQ(PropertyList().Save(victim), platform::kNoErr);
  // The victim is a valid property list, so a save that followed the link would succeed and show
  // only as changed bytes.
  const std::string before = Read(victim);
  fs::create_symlink(victim, file);
  RlxPreferenceDataModel model;
  model.SetWorkMode(true);
  ASSERT_TRUE(model.SavePreference());
  EXPECT_EQ(Read(victim), before);
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_TRUE(RlxPreferenceDataModel().IsWorkModeLaunchAgents());
}

TEST_F(Preferences, StoppingThePortalOfferKeepsTheStateFilesOtherKeys) {
  PropertyList state;
  state.Set("Version", PropertyList(std::string("2.1")));
  fs::create_directories(fs::path(portal).parent_path());
  ASSERT_EQ(state.Save(portal), platform::kNoErr);
  ASSERT_TRUE(RlxPreferenceDataModel::StopOluDl());
  const PropertyList saved = PropertyList::Read(portal, ::test::kFileMostBytes).value;
  // Pointee fails on a null pointer, so a missing key is reported as a failure and does not crash
  // the test.
  EXPECT_THAT(saved.Find<std::string>("Version"), ::testing::Pointee(std::string("2.1")));
  EXPECT_THAT(saved.Find<bool>("InstallState"), ::testing::Pointee(true));
  EXPECT_EQ(Mode(portal), 0644u);
}

}  // namespace
}  // namespace care
