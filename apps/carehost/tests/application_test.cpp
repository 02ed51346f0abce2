// The application's flow with a window that records what it was told, and the sample plug-in under the real names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/carehost/application_controller.h"
#include "apps/carehost/preferences.h"
#include "platform/core/api/folders.h"
#include "plugins/care/shared/api/preference_keys.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using carehost::PropertyList;
using carehost::TmoPreferenceDataModel;

// Stands in for the real window: it shows nothing and notes what it was told. Sheets are mere
// flags, which the controller reads back through the two IsSheetRisen calls, so its questions get
// consistent answers.
class RecordingWindow final : public carehost::HostWindow {
 public:
  void SetupWindow() override { events.push_back("setup"); }
  void SetHiddenTableView(bool hidden) override { events.push_back(hidden ? "hide list" : "show list"); }
  void OrderFrontMainWindow() override { events.push_back("front"); }
  void ReloadTableView() override {}
  void BeginSheetAccessPanel(const std::string&) override { access = true; }
  void EndSheetAccessPanel() override { access = false; }
  bool IsSheetRisen() const override { return access; }
  void SetSelectPrinterTitleList(const std::vector<std::string>& ids) override { choices = ids; }
  void RunModalSelectPrinter() override { selecting = true; }
  bool IsSheetRisenSelectDevice() const override { return selecting; }
  void EndSelectionSheetSilently() override { selecting = false; }
  bool ShowAlert(int code) override {
    alerts.push_back(code);
    // Only the question whether to go on offline takes its answer from the case; every other alert
    // counts as confirmed.
    return code == carehost::kAlertAskToContinueOffline ? continueOffline : true;
  }
  // Counts without ending the process, so the controller can still be examined afterwards, and a
  // second request to quit would show as 2.
  void Terminate() override { ++terminated; }
  // The key itself is the text, which lets a title be compared without any language files.
  std::string LocalizedString(std::string_view key) const override { return std::string(key); }

  std::vector<std::string> events, choices;
  std::vector<int> alerts;
  bool access = false, selecting = false, continueOffline = false;
  int terminated = 0;
};

// The sample plug-in under the names of the three; `broken` takes the bundle without a factory for all.
std::string PluginsFolder(bool broken = false) {
  const std::filesystem::path folder = test::Home() / (broken ? "Broken" : "PlugIns");
  for (const char* name : {"RegisterPlugin.plugin", "DownloaderPlugin.plugin", "SurveyPlugin.plugin"}) {
    // Several flows in one home share this folder, so a bundle that is already laid is left alone.
    if (std::filesystem::exists(folder / name)) continue;
    std::filesystem::create_directories(folder / name);
    std::filesystem::copy(test::TestBundle(broken ? "CareNoFactoryPlugin.plugin" : "CareSamplePlugin.plugin"),
                          folder / name, std::filesystem::copy_options::recursive);
  }
  return folder.string();
}

// Lays the debug settings with the alert mode. It has to run before the launch whose behaviour the
// mode should change.
void DebugAlertMode(int mode) {
  const std::string debug = platform::SystemPath("/Users/Shared/com.olvex.tumelo.debug.plist");
  std::filesystem::create_directories(std::filesystem::path(debug).parent_path());
  // The temporary stream is closed at the end of this statement, before the permissions are set.
  std::ofstream(debug) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>netAlertMode</key><integer>" << mode
                       << "</integer></dict></plist>";
  // Sets the mode explicitly, so that it does not depend on the umask of the run.
  std::filesystem::permissions(debug, std::filesystem::perms(0644));
}

// One launch with its window and its connection. The controller is declared last and so destroyed
// first, while the window it was given still exists. The services hold `this`, so a Flow must stay
// where it was made.
struct Flow {
  RecordingWindow window;
  int internetChecks = 0;
  bool online = true;
  std::unique_ptr<carehost::TmoApplicationController> controller;
  explicit Flow(std::string plugins = PluginsFolder()) {
    carehost::HostServices services;
    // Counts the check first and then answers with the current `online`, which a case may change
    // after construction.
    services.isInternetConnection = [this] { return ++internetChecks, online; };
    services.pluginsFolder = std::move(plugins);
    controller = std::make_unique<carehost::TmoApplicationController>(window, std::move(services));
  }
};

// Mode 1 asks before any check, and checks only if the user goes on. Mode 3 checks first, asks
// when offline, and checks again if the user goes on. Modes 2 and 7 check once without asking.
// Since the connection stays down, each path ends in one quit: after 1001 when a check had the
// last word, after 1000 when the user declined.
TEST(CareHostFlow, OfflineInEachAlertMode) {
  struct Case {
    int mode;
    bool continueOffline;
    std::vector<int> alerts;
    int checks;
  };
  for (const Case& c : {Case{1, false, {1000}, 0}, Case{1, true, {1000, 1001}, 1}, Case{2, false, {1001}, 1},
                        Case{3, false, {1000}, 1}, Case{3, true, {1000, 1001}, 2}, Case{7, false, {1001}, 1}}) {
    DebugAlertMode(c.mode);
    Flow flow;
    flow.online = false;
    flow.window.continueOffline = c.continueOffline;
    // The printer is named in the arguments, so the connection is the only thing that can stop
    // these launches.
    flow.controller->ApplicationDidFinishLaunching({"CareHost", "-D:PX-1"});
    EXPECT_EQ(flow.window.alerts, c.alerts) << "mode " << c.mode;
    EXPECT_EQ(flow.internetChecks, c.checks) << "mode " << c.mode;
    EXPECT_EQ(flow.window.terminated, 1);
    EXPECT_TRUE(flow.window.events.empty()) << "no window was shown";
  }
}

// Three launches that end in the same alert for different reasons: no printer is known, the
// bundles have no factory, or the factories make no plug-in.
TEST(CareHostFlow, NothingToServe) {
  Flow noPrinter;
  noPrinter.controller->ApplicationDidFinishLaunching({"CareHost"});
  EXPECT_EQ(noPrinter.window.alerts, std::vector<int>{1002}) << "no installer device IDs";
  EXPECT_EQ(noPrinter.window.terminated, 1);

  Flow broken(PluginsFolder(true));
  broken.controller->ApplicationDidFinishLaunching({"CareHost", "-D:PX-1"});
  EXPECT_EQ(broken.window.alerts, std::vector<int>{1002}) << "bundles without the factory";

  Flow none;
  // The sample plug-in's factory answers null for this device ID.
  none.controller->ApplicationDidFinishLaunching({"CareHost", "-D:none"});
  EXPECT_EQ(none.window.alerts, std::vector<int>{1002}) << "factories that answer null";
  EXPECT_FALSE(none.window.access) << "the sheet has gone at quit";
}

TEST(CareHostFlow, ChosenPrinterRunsThePluginsInTurn) {
  // With two kept IDs and none in the arguments the printer has to be chosen, so the launch stops
  // at the selection sheet.
  TmoPreferenceDataModel::AppendDeviceID("PX-1");
  TmoPreferenceDataModel::AppendDeviceID("PX-2");
  // Stored beforehand so that its removal at quit, checked at the end, has something to remove.
  PropertyList common;
  common.Set("x", PropertyList(true));
  TmoPreferenceDataModel::SetAppletCommonInformation(common);

  Flow flow;
  flow.controller->ApplicationDidFinishLaunching({"CareHost", "-NAV:RLCH,OREG"});
  EXPECT_EQ(flow.window.choices, (std::vector<std::string>{"PX-1", "PX-2"}));
  ASSERT_TRUE(flow.window.selecting);

  // The sample plug-ins end as soon as they are shown, without a serial: each ends without success, the next follows.
  PropertyList chosen;
  chosen.Set(carehost::kSelectedDeviceIDKey, PropertyList(std::string("PX-2")));
  // From here the case plays the part of the sheet: it closes it, then posts the choice as the
  // sheet's end would.
  flow.window.selecting = false;
  // Both plug-ins run and the application quits before this call returns, which is why the results
  // can be checked straight after it.
  platform::NotificationCenter::Default().Post(carehost::kDeviceSelectionDidEndNotification, nullptr, chosen);
  EXPECT_EQ(flow.controller->DataModel()->DeviceID(), "PX-2");
  EXPECT_EQ(flow.window.alerts, std::vector<int>{});
  EXPECT_EQ(flow.window.terminated, 1) << "after the last plug-in";
  ASSERT_EQ(flow.controller->NumberOfRows(), 2);
  for (int row = 0; row < 2; ++row) {
    const auto entry = flow.controller->Row(row);
    ASSERT_TRUE(entry);
    // A plug-in that ended without success still counts as ended, and does not hold up the next
    // one.
    EXPECT_TRUE(entry->ended);
    EXPECT_FALSE(entry->running);
  }
  EXPECT_EQ(flow.controller->Row(0)->title, "Tmo_Loc_Key_PluginTitle_2");
  // Two rows are numbered 0 and 1, so 2 is just past the end and has no entry.
  EXPECT_EQ(flow.controller->Row(2), std::nullopt);
  // Read from the file and not through the preference model, so the check covers what is really
  // stored.
  auto file = PropertyList::Read(platform::FileRef(TmoPreferenceDataModel::Path()), ::test::kFileMostBytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Find(care::kAppletCommonInformationKey), nullptr) << "the common information goes at quit";
}

// Launches twice with the same kept list, first without a printer and then with one, to separate
// "nothing loads" from "all run in turn".
TEST(CareHostFlow, TheRelaunchRunsTheKeptListWithoutTheWindow) {
  // The sample plug-ins load only for a printer; the relaunch knows none unless its arguments name one.
  TmoPreferenceDataModel::SetLaunchAgentsLaunchPluginList({3, 2});
  // The list alone is not the whole preparation: the marker is written as well, and both must be
  // there before the launch.
  ASSERT_TRUE(carehost::WriteLaunchMarker());
  Flow nothing;
  nothing.controller->ApplicationDidFinishLaunching({"CareHost"});
  EXPECT_EQ(nothing.window.alerts, std::vector<int>{1002}) << "none of the kept list loads";
  EXPECT_EQ(nothing.window.terminated, 1);
  EXPECT_TRUE(nothing.window.events.empty()) << "no window is set up";

  // Prepared anew, because a launch takes the kept list and leaves none for the next.
  TmoPreferenceDataModel::SetLaunchAgentsLaunchPluginList({3, 2});
  ASSERT_TRUE(carehost::WriteLaunchMarker());
  std::vector<const void*> senders;
  // The observer must exist before the launch, since both plug-ins end while
  // ApplicationDidFinishLaunching is still running. A null sender lets the ends of both through.
  platform::Observation observing(carehost::kPluginDidEndNotification, nullptr,
                                  [&](const platform::Notification& notice) { senders.push_back(notice.sender); });
  Flow flow;
  flow.controller->ApplicationDidFinishLaunching({"CareHost", "-D:PX-1"});
  EXPECT_EQ(flow.controller->DataModel()->ApplicationWorkMode(), carehost::WorkMode::kLaunchAgent);
  // The list keeps its stored order, 3 before 2, and is not sorted.
  EXPECT_EQ(flow.controller->DataModel()->WorkModeList(), (std::vector<int>{3, 2}));
  EXPECT_EQ(senders.size(), 2u) << "both ran, one after the other";
  EXPECT_EQ(flow.window.alerts, std::vector<int>{});
  EXPECT_EQ(flow.window.terminated, 1) << "after the last";
  EXPECT_TRUE(flow.window.events.empty()) << "no window, no printer search";
  EXPECT_FALSE(flow.window.access);
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), std::nullopt) << "the kept list is taken once";
}

// With the printer and the serial both in the arguments, nothing has to be asked: the plug-in runs
// once, succeeds, and the application quits without setting up the window.
TEST(CareHostFlow, RegistrationOnlyQuitsAtOnce) {
  Flow flow;
  std::vector<bool> ends;
  platform::Observation observing(carehost::kPluginDidEndNotification, nullptr,
                                  [&](const platform::Notification& notice) {
                                    // A notice without a readable result counts as a failure, so
                                    // the expected `true` cannot come from a missing value.
                                    ends.push_back(carehost::PluginDidEndResult(notice).value_or(false));
                                  });
  flow.controller->ApplicationDidFinishLaunching({"CareHost", "-NAV:SCAN", "-D:PX-1", "-S:SN1"});
  // Comparing the whole list also proves that there was exactly one end.
  EXPECT_EQ(ends, std::vector<bool>{true}) << "shown once, with its serial";
  EXPECT_EQ(flow.window.terminated, 1);
  EXPECT_TRUE(flow.window.events.empty());
}

}  // namespace

namespace {

// Launches with two serials in the arguments and searches everything written to the error stream
// for them.
TEST(CareHostFlow, LogShowsAtMostTheSerialsLastFour) {
  const std::string debug = platform::SystemPath("/Users/Shared/com.olvex.tumelo.debug.plist");
  std::filesystem::create_directories(std::filesystem::path(debug).parent_path());
  // Written here in full because the log needs its own key. Mode 2 goes straight to the connection
  // check, without the question asked first in mode 1.
  std::ofstream(debug) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>logMode</key><true/>"
                          "<key>netAlertMode</key><integer>2</integer></dict></plist>";
  std::filesystem::permissions(debug, std::filesystem::perms(0644));
  testing::internal::CaptureStderr();
  {
    Flow flow;
    flow.controller->ApplicationDidFinishLaunching({"CareHost", "-D:PX-1", "-S:SERIAL991234", "-S2:USB556677"});
  }
  const std::string log = testing::internal::GetCapturedStderr();
  // Each hidden character leaves one star, so the length stays: the 12 characters of the first
  // serial become 8 stars and 1234, the 9 of the second 5 stars and 6677.
  EXPECT_NE(log.find("Tmo: Argument List is [CareHost, -D:PX-1, -S:********1234, -S2:*****6677]"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Tmo: Serial ID[********1234]"), std::string::npos) << log;
  // Looks for the hidden beginnings in the whole log, so a serial written out in some other line
  // would be found as well.
  EXPECT_EQ(log.find("SERIAL99"), std::string::npos) << log;
  EXPECT_EQ(log.find("USB55"), std::string::npos) << log;
}

}  // namespace
