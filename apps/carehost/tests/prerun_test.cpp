// The launch agent's run: what it finds due, what it writes, and when it starts the host again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "apps/carehost/data_model.h"
#include "apps/carehost/preferences.h"
#include "apps/carehost/prerun.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "plugins/care/shared/api/preference_keys.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using carehost::TmoPreferenceDataModel;
using platform::PropertyList;
using Date = PropertyList::Date;

constexpr std::int32_t kDay = 86'400;

Date DaysAgo(int days) { return Date{platform::CurrentDate().secondsSince2001 - days * kDay}; }

// Both plug-ins are the sample one under the real names.
std::string PluginsFolder() {
  const std::filesystem::path folder = test::Home() / "PlugIns";
  for (const char* name : {"DownloaderPlugin.plugin", "SurveyPlugin.plugin"}) {
    if (!std::filesystem::exists(folder / name)) {
      std::filesystem::create_directories(folder / name);
      std::filesystem::copy(test::TestBundle("CareSamplePlugin.plugin"), folder / name,
                            std::filesystem::copy_options::recursive);
    }
  }
  return folder.string();
}

PropertyList BothDue(int firstDays, int accessDays) {
  PropertyList invitation;
  invitation.Set(care::kAppletDeviceIDListDeviceIDKey, PropertyList(std::string("PX-2")));
  PropertyList file;
  file.Set(care::kDeviceIDKey, PropertyList(std::string("PX-1")));
  file.Set(care::kFirstAccessDateKey, PropertyList(DaysAgo(firstDays)));
  file.Set(care::kInternetAccessTimeKey, PropertyList(DaysAgo(accessDays)));
  file.Set(care::kAppletDeviceIDListKey, PropertyList(PropertyList::Array{invitation}));
  file.Set(care::kAppletFirstAccessDateKey, PropertyList(DaysAgo(firstDays)));
  file.Set(care::kAppletInternetAccessTimeKey, PropertyList(DaysAgo(accessDays)));
  return file;
}

struct PrerunFixture {
  int relaunches = 0;
  int queueReads = 0;
  int probes = 0;
  bool online = true;
  carehost::PrerunServices services;
  PrerunFixture() {
    services.pluginsFolder = PluginsFolder();
    services.isInternetConnection = [this] { return ++probes, online; };
    services.relaunch = [this] { return ++relaunches, true; };
    services.queues = [this]() -> std::unique_ptr<carehost::PrinterQueueSource> {
      ++queueReads;
      return nullptr;
    };
  }
};

PropertyList File() {
  auto read = PropertyList::Read(platform::FileRef(TmoPreferenceDataModel::Path()), ::test::kFileMostBytes);
  return read ? *read : PropertyList();
}

TEST(CareHostPrerun, BothDueAreKeptForTheRelaunch) {
  TmoPreferenceDataModel::SavePreference(BothDue(100, 8), TmoPreferenceDataModel::Path());
  PrerunFixture run;
  EXPECT_EQ(carehost::RunLaunchAgentPrerun(run.services), 0);
  EXPECT_EQ(run.relaunches, 1);
  EXPECT_EQ(run.probes, 1) << "one reachability probe serves both";
  EXPECT_EQ(run.queueReads, 0) << "the file names the downloader's printer: the print queues are not read";
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), (std::vector<int>{2, 3}));
  const PropertyList file = File();
  ASSERT_NE(file.Find<bool>(care::kWorkModeKey), nullptr);
  EXPECT_TRUE(*file.Find<bool>(care::kWorkModeKey));
  ASSERT_NE(file.Find<bool>(care::kAppletWorkModeKey), nullptr);
  EXPECT_TRUE(*file.Find<bool>(care::kAppletWorkModeKey));
  EXPECT_TRUE(std::filesystem::is_regular_file(carehost::LaunchMarkerPath()));

  // The start that follows shows both from what the run kept.
  const carehost::TmoApplicationDataModel relaunched({"CareHost"});
  EXPECT_EQ(relaunched.ApplicationWorkMode(), carehost::WorkMode::kLaunchAgent);
  EXPECT_EQ(relaunched.WorkModeList(), (std::vector<int>{2, 3}));
}

// The run's only waits are the one after a failed reachability probe and the one before the relaunch. With nothing
// due it makes neither, and reads no print queue: it ends once it has read the file. (The benchmarks time the whole
// program's start.)
TEST(CareHostPrerun, NothingDueEndsWithoutAskingOrWaiting) {
  PrerunFixture run;
  run.online = false;
  EXPECT_EQ(carehost::RunLaunchAgentPrerun(run.services), 0);
  TmoPreferenceDataModel::SavePreference(BothDue(100, 2), TmoPreferenceDataModel::Path());
  EXPECT_EQ(carehost::RunLaunchAgentPrerun(run.services), 0);
  EXPECT_EQ(run.probes, 0);
  EXPECT_EQ(run.queueReads, 0);
  EXPECT_EQ(run.relaunches, 0);
  EXPECT_FALSE(std::filesystem::exists(carehost::LaunchMarkerPath()));
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), std::nullopt);
}

TEST(CareHostPrerun, StoppedOffers) {
  // Four years of research invitations: no relaunch, whatever the downloader found, and the invitations go.
  PropertyList file = BothDue(100, 8);
  file.Set(care::kAppletFirstAccessDateKey, PropertyList(DaysAgo(4 * 366)));
  TmoPreferenceDataModel::SavePreference(file, TmoPreferenceDataModel::Path());
  PrerunFixture run;
  EXPECT_EQ(carehost::RunLaunchAgentPrerun(run.services), 0);
  EXPECT_EQ(run.relaunches, 0);
  const PropertyList kept = File();
  const PropertyList::Array* invitations = kept.Find<PropertyList::Array>(care::kAppletDeviceIDListKey);
  ASSERT_NE(invitations, nullptr);
  EXPECT_TRUE(invitations->empty());

  // Four years of downloader offers: its installer list is emptied and the research plug-in runs alone.
  file = BothDue(100, 8);
  file.Set(care::kFirstAccessDateKey, PropertyList(DaysAgo(4 * 366)));
  file.Set(care::kInstallerDeviceIDListKey, PropertyList(PropertyList::Array{PropertyList(std::string("PX-1"))}));
  TmoPreferenceDataModel::SavePreference(file, TmoPreferenceDataModel::Path());
  EXPECT_EQ(carehost::RunLaunchAgentPrerun(run.services), 0);
  EXPECT_EQ(run.relaunches, 1);
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), std::vector<int>{3});
  EXPECT_EQ(TmoPreferenceDataModel::InstallerArgumentDeviceIDList(), std::vector<std::string>{});
}

TEST(CareHostPrerun, RelaunchWaitsThreeSecondsOfThePlatformClock) {
  // The cases after this one in the same process start at the real pace.
  struct RealPace {
    ~RealPace() { platform::SetClockSpeed(1.0); }
  } const realPace;
  platform::SetClockSpeed(100.0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(carehost::RelaunchHost("/bin/true"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(25));
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_FALSE(carehost::RelaunchHost(""));
}

}  // namespace
