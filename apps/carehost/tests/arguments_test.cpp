// The start options, the launch-agent marker and the device-ID hand-off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "apps/carehost/data_model.h"
#include "apps/carehost/preferences.h"
#include "apps/carehost/utility.h"
#include "platform/core/api/folders.h"

namespace {

using carehost::TmoApplicationDataModel;
using carehost::TmoPreferenceDataModel;
using carehost::WorkMode;

// Builds application models from hand-made argument lists and checks the plug-in list, the work
// mode and the IDs that come out. Model() puts a program path in front, as in a real argv, so each
// case names just the options. The later cases also plant files that building a model reads and
// then removes, so one Model() call uses up what was set up before it. The preference file is
// shared state too: a list may be stored there before a model is built, or read back from it
// afterwards.
TmoApplicationDataModel Model(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "/Applications/Olvex Software/CareHost.app/Contents/Linux/CareHost");
  return TmoApplicationDataModel(arguments);
}

TEST(CareHostArguments, NavigationWords) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<int> list;
    WorkMode mode;
  };
  // The list follows the order of the words, with RLCH giving 2, APLT 3 and OREG 1, so "OREG,APLT"
  // becomes {1, 3}. Blanks and empty items drop out: " RLCH , ,OREG" is {2, 1}. Words that select
  // nothing leave the default {2, 3, 1}.
  const Case cases[] = {
      {{}, {2, 3, 1}, WorkMode::kNormal},
      {{"-NAV:\"OREG,APLT\""}, {1, 3}, WorkMode::kNormal},
      {{"-NAV:AUTO,SCAN"}, {2, 3, 1}, WorkMode::kNormal},
      {{"-NAV:SCAN"}, {1}, WorkMode::kRegistrationOnly},
      {{"-NAV:NONE,OTHER"}, {2, 3, 1}, WorkMode::kNormal},
      {{"-NAV: RLCH , ,OREG"}, {2, 1}, WorkMode::kNormal},
      {{"-NAV:SCAN", "-NAV:OREG"}, {1}, WorkMode::kRegistrationOnly},  // the mode never goes back
      {{"-NAV:"}, {2, 3, 1}, WorkMode::kNormal},
  };
  for (const Case& c : cases) {
    const auto model = Model(c.arguments);
    // The first row has no arguments, and front() on an empty vector is undefined, hence the empty
    // label.
    EXPECT_EQ(model.WorkModeList(), c.list) << (c.arguments.empty() ? "" : c.arguments.front());
    EXPECT_EQ(model.ApplicationWorkMode(), c.mode);
  }
}

TEST(CareHostArguments, OlderSystemsRunNoDownloaderUnlessNothingElseIsLeft) {
  struct Case {
    const char* words;
    bool older;
    std::vector<int> list;
  };
  for (const Case& c :
       {Case{"-NAV:RLCH,OREG", true, {1}}, Case{"-NAV:RLCH", true, {2}}, Case{"-NAV:RLCH,OREG", false, {2, 1}}}) {
    auto model = Model({c.words});
    // The check edits the list in place, so the model is not const. On an older system {2, 1}
    // shrinks to {1}, but {2} stays, since removing it would leave nothing to run.
    model.CheckWorkModeList(c.older);
    EXPECT_EQ(model.WorkModeList(), c.list) << c.words << (c.older ? " on an older system" : "");
  }
  EXPECT_FALSE(carehost::TmoUtility::IsOsOlderThan10411()) << "this system counts as 10.9.0";
}

TEST(CareHostArguments, DeviceSerialAndTheirLists) {
  const auto model = Model({"-D:\"PX-1\"", "-S:ABC123", "-S2:USB9", "-D:PX-2", "-S:"});
  // The last -D wins here, while the stored list below keeps both IDs in order, without the quotes
  // around PX-1.
  EXPECT_EQ(model.DeviceID(), "PX-2");
  EXPECT_EQ(model.SerialID(), "ABC123") << "an empty serial changes nothing";
  EXPECT_EQ(model.UsbID(), "USB9");
  EXPECT_EQ(TmoPreferenceDataModel::InstallerArgumentDeviceIDList(), (std::vector<std::string>{"PX-1", "PX-2"}));
  // The text ends in a blank, so its closing quote is not the last character and stays.
  EXPECT_EQ(TmoApplicationDataModel::TrimmingString("\"a b\" "), "a b\" ") << "only one quote at each end";
  EXPECT_EQ(TmoApplicationDataModel::TrimmingString(""), std::nullopt);
}

TEST(CareHostArguments, LaunchMarkerIsOnlyThisUsersOwnFile) {
  // The list is stored before any marker exists; the starts below that find no valid marker must
  // leave it for the one that does.
  TmoPreferenceDataModel::SetLaunchAgentsLaunchPluginList({2, 3});
  // What the old script's place holds means nothing now.
  const std::string old = platform::SystemPath("/tmp/com.olvex.DownloaderPlugin.launch");
  std::filesystem::create_directories(std::filesystem::path(old).parent_path());
  { std::ofstream(old) << "#!/bin/sh\n"; }
  EXPECT_EQ(Model({}).ApplicationWorkMode(), WorkMode::kNormal);
  EXPECT_TRUE(std::filesystem::exists(old)) << "and it is left alone";

  // A link in the marker's place is no marker, and goes.
  const std::string marker = carehost::LaunchMarkerPath();
  ASSERT_FALSE(marker.empty());
  std::filesystem::create_symlink(old, marker);
  EXPECT_EQ(Model({}).ApplicationWorkMode(), WorkMode::kNormal);
  // symlink_status looks at the link itself. A plain exists() would follow it to the old script,
  // which is still there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(marker)));
  EXPECT_TRUE(std::filesystem::exists(old));

  ASSERT_TRUE(carehost::WriteLaunchMarker());
  struct stat info {};
  ASSERT_EQ(lstat(marker.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // One construction uses up both the marker and the stored list, so the model is kept in a
  // variable and not built again for each check.
  const auto relaunched = Model({});
  EXPECT_EQ(relaunched.ApplicationWorkMode(), WorkMode::kLaunchAgent);
  EXPECT_EQ(relaunched.WorkModeList(), (std::vector<int>{2, 3}));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), std::nullopt) << "read once";
}

TEST(CareHostArguments, DeviceIDHandOff) {
  const std::string path = platform::SystemPath("/tmp/com.olvex.tumelo.deviceID");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  { std::ofstream(path) << "\"PX-9\""; }
  // The mode is set outright because a loose umask could leave the file writable by the group,
  // which is refused further down.
  chmod(path.c_str(), 0644);
  // The file outranks the -D option, and its quotes are stripped.
  EXPECT_EQ(Model({"-D:PX-1"}).DeviceID(), "PX-9");
  EXPECT_FALSE(std::filesystem::exists(path));

  { std::ofstream(path) << std::string(1025, 'A'); }
  // 1025 bytes is one more than 1 KB. The file is removed even though its content is refused.
  EXPECT_EQ(Model({}).DeviceID(), "") << "more than 1 KB is no device ID";
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string target = path + ".target";
  { std::ofstream(target) << "PX-5"; }
  std::filesystem::create_symlink(target, path);
  // The target holds a usable ID, so an empty answer shows that the link was not followed.
  EXPECT_EQ(Model({}).DeviceID(), "") << "nor is a link";
  EXPECT_TRUE(std::filesystem::exists(target));

  // Any user may put a file at that name in /tmp: only one that nobody else could have written names the printer.
  for (const unsigned mode : {0666u, 0620u}) {
    { std::ofstream(path) << "PX-6"; }
    // 0666 lets everyone write and 0620 just the group; either is enough to refuse the file.
    chmod(path.c_str(), mode);
    EXPECT_EQ(Model({}).DeviceID(), "") << std::oct << mode;
    EXPECT_FALSE(std::filesystem::exists(path)) << std::oct << mode;
  }
  // Giving a file to another user needs root. Mode 0644 is acceptable by itself, so here the owner
  // alone causes the refusal.
  if (geteuid() == 0) {
    { std::ofstream(path) << "PX-7"; }
    chmod(path.c_str(), 0644);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(Model({}).DeviceID(), "") << "another user's file";
  }
}

}  // namespace
