// UpdateCenter's program logic without a window: a whole run against a loopback server, the agent's hand-off, and
// the alerts of a failed check.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "apps/updatecenter/controller.h"
#include "apps/updatecenter/invitation_sheets.h"
#include "apps/updatecenter/preferences.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/url_text.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/opener.h"
#include "update/engine/api/applet_html.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/usage_log.h"
#include "update/engine/api/values.h"
#include "update/engine/tests/fixture.h"

namespace updatecenter {
namespace {

namespace fs = std::filesystem;
// The start that the list requests share. The server's answers are set for a whole target, so the
// parameters appended to it must match the program's request to the letter, their order included.
const std::string kQuery = "/dsc/du/01/DriverUpdateInfo?";

// Stands in for the windows: it records what the controller asks for and answers at once, so that
// a case can read the whole course of a run from its fields. The controller pointer must be set
// before a sheet is shown, because the sheets' ends are reported through it.
class View : public UpdaterView {
 public:
  std::vector<int> alerts;
  std::map<int, int> answers;  // alert -> answer; 1 when not listed
  std::vector<std::string> guides;
  std::vector<std::string> items;  // the names that the progress sheet showed
  int state = 0;
  bool shown = false;
  bool quit = false;
  // Stays -1 until a notification with a badge arrives, which tells "not notified" from a count of
  // 0.
  int notified = -1;
  int warnings = 0;
  int reloads = 0;
  UpdaterController* controller = nullptr;

  int ShowAlert(int number) override {
    alerts.push_back(number);
    // The count comes first because operator[] alone would insert a 0 for an unlisted alert and so
    // answer 0, which at alert 1000 ends the run.
    return answers.count(number) ? answers[number] : 1;
  }
  std::vector<ItemFailure> failures;
  void ShowItemAlert(int number, const ItemFailure& failure) override {
    // Goes into the same list as the plain alerts, so a case can check the order across both
    // kinds.
    alerts.push_back(number);
    failures.push_back(failure);
  }
  void SetProgressState(int value) override { state = value; }
  void StartProgressSheet() override { shown = true; }
  void HideProgressSheet() override { shown = false; }
  bool IsProgressSheetShown() const override { return shown; }
  void SetProgressRange(int, int) override {}
  void SetProgressIncrement(int) override {}
  void SetProgressItem(const std::string& name) override { items.push_back(name); }
  void SetGuideString(const std::string& key) override { guides.push_back(key); }
  void ReloadTable() override { ++reloads; }
  void SetInstallButtonEnabled(bool) override {}
  // Answers inside the call: LicenseAgreementDidEnd runs before this returns to the controller.
  void StartLicenseAgreement() override { controller->LicenseAgreementDidEnd(1); }
  void SetTitleSuffix(const std::string&) override {}
  void BringToFront(bool) override {}
  void NotifyUser(int count, bool badge) override {
    if (badge) notified = count;
  }
  int ShowAuthenticAlert(const std::string&) override { return ++warnings, 1000; }
  void Quit() override { quit = true; }
  // The sheets are passed by at once, as a person would close them.
  void ShowAppletInvitationSheet() override {
    sheets.push_back("research");
    // Posted instead of called, so the controller has returned from showing the sheet before its
    // end arrives. researchEnd is read when the posted call runs, and the view must still exist
    // then.
    update::PostToMain([this] { controller->AppletInvitationSheetDidEnd(researchEnd); });
  }
  int researchEnd = 0;
  void ShowNerovaInvitationSheet() override {
    sheets.push_back("registration");
    update::PostToMain([this] { controller->NerovaSheetDidEnd(1); });
  }
  std::vector<std::string> sheets;
};

// Holds one run of the program. The members are destroyed in reverse order: the controller goes
// before the view it refers to, and the engine goes last.
class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<update::testing::Engine>();
    const fs::path bundle = fs::path(std::getenv("OLVEX_HOME")) / "UpdateCenter.app";
    fs::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.olvex.test.UpdateCenter</string><key>CFBundleShortVersionString</key><string>2.0.0</string>"
           "</dict></plist>";
    // Must come before the first use of Preferences: their path is built from this bundle's
    // identifier, here ending in com.olvex.test.UpdateCenter.plist, and without a bundle SetBool
    // would save nothing.
    update::SetApplicationBundle(platform::OpenBundle(bundle.string()));
    engine->devices.models = std::vector<std::string>{"OLVEX Sample Printer"};
    // The preferences are this process's: an earlier case's run offered the registration already.
    Preferences::SetBool("LaunchOnlineRegistration", true);
    view.controller = &controller;
  }
  void TearDown() override { update::SetApplicationBundle({}); }
  // Sets up a server with one thing to install. The software list names the updater at 2.0.0,
  // which is the version of the bundle from SetUp, and Alpha at 1.0; the printer list ties the
  // sample printer to Alpha, and Alpha's information file says how it is installed. A finished
  // check therefore shows one row.
  void Offer() {
    const std::string base = engine->Server().Base();
    engine->Server().Set(
        kQuery + "PR=SW&CTI=61&LG2=EN",
        {200,
         "[UpdateCenter2;MacI10]\nDriverVersion=2.0.0\nDriverLocation=" + base +
             "/pkg/self.pkg\nDriverSize=100\n[Alpha;MacI10]\nDriverVersion=1.0\nDriverLocation=" + base +
             "/pkg/Alpha.pkg\nDriverSize=1000\n[AlphaInfo;MacI10]\nDriverLocation=" + base + "/info/Alpha.plist\n",
         ""});
    // The printer list, keyed by the model set in SetUp without its leading "OLVEX".
    engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN",
                         {200, "[Sample Printer;MacI10]\nScannerDriver=Alpha\n", ""});
    engine->Server().Set("/info/Alpha.plist",
                         {200,
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ApplicationName</key>"
                          "<string>Alpha.app</string><key>InstallFolderPath</key><string>/nowhere</string>"
                          "<key>MinimumOS</key><string>10.6</string><key>SilentInstall</key><integer>1</integer>"
                          "<key>ApplicationDescription</key><dict><key>EN</key><string>Alpha</string></dict>"
                          "</dict></plist>",
                          ""});
    engine->Server().Set("/pkg/Alpha.pkg", {200, "package bytes", "Alpha.pkg"});
  }
  std::vector<const char*> arguments_;
  // Puts the program's name first, where argv[0] belongs, so the given options start at index 1.
  // The result is false when the person declines at the first question; a refused hand-off file
  // still gives true and shows in view.quit.
  bool Launch(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "UpdateCenter");
    update::SetProcessArguments(static_cast<int>(arguments.size()), arguments.data());
    return controller.ApplicationDidFinishLaunching();
  }
  std::unique_ptr<update::testing::Engine> engine;
  View view;
  UpdaterController controller{view};
  update::SoftwareTable& table = update::SoftwareTable::Shared();
};

// A damaged preference file is set aside before the first-run values are written; one that cannot be (a folder stands
// at that name) is left as it is, never replaced by a file of those values alone.
TEST_F(Run, ADamagedPreferenceFileIsSetAsideOrLeftNeverSavedOver) {
  const std::string path = Preferences::Path(), aside = path + ".corrupt";
  // The closing tags are missing, so the text cannot be read as a property list although its
  // beginning looks sound.
  constexpr std::string_view kDamaged = "<plist><dict><key>DidShowChangeNameAlert</key><true/>";
  const auto contents = [](const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The blocked round goes first. Its folder at the aside name keeps the damaged file from being
  // moved there; the second round removes that folder, and the same damage can then be set aside.
  for (const bool blocked : {true, false}) {
    fs::remove_all(aside);
    std::ofstream(path) << kDamaged;
    if (blocked) fs::create_directory(aside);
    Preferences::Validate();
    if (blocked) {
      EXPECT_EQ(contents(path), kDamaged);
    } else {
      EXPECT_EQ(contents(aside), kDamaged);
      // The damaged file has been moved away by now, so the key is found in the new file that
      // Validate wrote with the first-run values.
      EXPECT_TRUE(Preferences::Has("DidShowChangeNameAlert"));
    }
  }
  fs::remove_all(aside);
}

TEST_F(Run, CheckInstallAndQuit) {
  Offer();
  // The counters are this process's, which earlier cases launched too.
  const auto launches = update::IntegerOf(update::UsageLog::Shared().Counters(), "LaunchCount").value_or(0);
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  EXPECT_TRUE(view.alerts.empty());  // no confirmation for the web installer
  // The guide text appears when the check has ended, so waiting for it is how the cases here know
  // that the table is filled.
  ASSERT_TRUE(engine->RunUntil([&] { return !view.guides.empty(); }));
  EXPECT_EQ(view.guides.back(), "Main.Message.UpDate");
  ASSERT_EQ(controller.RowCount(), 1u);
  controller.PushInstall(false);
  ASSERT_TRUE(engine->RunUntil([&] { return view.quit; }));
  // The view answers 1 to alert 1001, and the program then quits; an answer of 0 would leave it
  // running.
  EXPECT_EQ(view.alerts, std::vector<int>{1001});
  ASSERT_EQ(engine->services.steps.size(), 1u);
  EXPECT_EQ(engine->services.steps[0].kind, update::PrivilegedStep::kPackageInstall);
  const std::string folder = update::DownloadFolderPath();
  // The downloads outlast the request to quit. They are removed by ApplicationWillTerminate, which
  // the case has to call itself because no real application ends here.
  EXPECT_TRUE(fs::exists(folder));
  controller.ApplicationWillTerminate();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(update::IntegerOf(update::UsageLog::Shared().Counters(), "LaunchCount"), launches + 1);
  EXPECT_TRUE(fs::exists(update::UsageLog::Shared().OwnFilePath()));
}

TEST_F(Run, AfterTheInstallsTheInvitationsAreOfferedInTurn) {
  // A recruited printer from this run's check, and the online registration that the preferences ask for.
  update::InvitationInfoManager& invitations = update::InvitationInfoManager::Shared();
  // The manager is shared by the whole process, so its state is cleared before the case and again
  // at its end; otherwise an invitation could leak into another case.
  invitations.ResetForTests();
  invitations.SetIsCheckAppletInvitation(true);
  invitations.SetAppletServerRespondDataModel(update::AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n1\n9\nhttps://dl.example/a\nTitle;banner text\n")));
  ASSERT_TRUE(invitations.BannerURL());  // the page that the sheet's end takes away again
  Offer();
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  ASSERT_TRUE(engine->RunUntil([&] { return !view.guides.empty(); }));
  // The registration goes by the preference as it stood at the start, whatever the preferences window did since.
  Preferences::SetBool("LaunchOnlineRegistration", false);
  controller.PushInstall(false);
  ASSERT_TRUE(engine->RunUntil([&] { return view.quit; }));
  EXPECT_EQ(view.sheets, (std::vector<std::string>{"research", "registration"}));
  EXPECT_EQ(view.alerts, std::vector<int>{1001});
  EXPECT_FALSE(fs::exists(update::MachinePath(update::kAppletInvitationPage)));
  EXPECT_FALSE(Preferences::Bool("LaunchOnlineRegistration")) << "the registration is offered once";

  // The next install run of the same program offers neither again.
  view.sheets.clear();
  view.quit = false;
  // With 0 the program stays open after the installs, so the case waits for the second 1001 in the
  // alert list instead of for view.quit. The first entry is left from the run before.
  view.answers[1001] = 0;
  controller.PushInstall(false);
  ASSERT_TRUE(engine->RunUntil([&] { return view.alerts.size() == 2; }));
  EXPECT_TRUE(view.sheets.empty());
  invitations.ResetForTests();
}

TEST_F(Run, AResearchApplicationThatCouldNotBeInstalledIsTold) {
  update::InvitationInfoManager& invitations = update::InvitationInfoManager::Shared();
  invitations.ResetForTests();
  invitations.SetIsCheckAppletInvitation(true);
  invitations.SetAppletServerRespondDataModel(update::AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n1\n9\nhttps://dl.example/a\nTitle;banner text\n")));
  // Has to be set before Launch, since the preference is taken as it stood at the start. SetUp
  // turned it on, and left on it would add the registration sheet to the list expected below.
  Preferences::SetBool("LaunchOnlineRegistration", false);
  view.researchEnd = ResearchSheet::kInstallFailed;
  Offer();
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  ASSERT_TRUE(engine->RunUntil([&] { return !view.guides.empty(); }));
  controller.PushInstall(false);
  ASSERT_TRUE(engine->RunUntil([&] { return view.quit; }));
  EXPECT_EQ(view.sheets, std::vector<std::string>{"research"});
  // The failed research installation is told before the closing alert, and it does not keep the
  // run from ending normally.
  EXPECT_EQ(view.alerts, (std::vector<int>{5001, 1001}));
  invitations.ResetForTests();
}

TEST_F(Run, AskedFirstAndNoEndsTheRun) {
  Offer();
  view.answers[1000] = 0;
  EXPECT_FALSE(Launch({}));
  EXPECT_EQ(view.alerts, std::vector<int>{1000});
  // Offer has prepared answers, so an empty request list shows that the question comes before any
  // contact with the server.
  EXPECT_TRUE(engine->Server().Requests().empty());
}

// The installer leaves a marker in /tmp that the updater's name changed; one that another user could have put there
// tells nothing.
TEST_F(Run, TheChangedNameIsToldOnlyForAMarkerThatNobodyElseCouldHavePut) {
  // The alert is shown once a user; the preferences are this process's, and an earlier run of this case showed it.
  Preferences::SetBool("DidShowChangeNameAlert", false);
  Offer();
  view.answers[1000] = 0;
  const std::string marker = update::MachinePath("/tmp/com.olvex.oxu.show_change_name_message");
  fs::create_directories(fs::path(marker).parent_path());
  std::ofstream(marker).put('\n');
  // A new file's mode is cut by the umask, so the mode is set explicitly. With 0666 others may
  // write the marker, and the launch below shows just the usual question.
  chmod(marker.c_str(), 0666);
  EXPECT_FALSE(Launch({}));
  EXPECT_EQ(view.alerts, std::vector<int>{1000});

  chmod(marker.c_str(), 0644);
  view.alerts.clear();
  // A second controller plays the next start of the program, as the first one has already been
  // launched. Both share the view, so its pointer is moved to the new one.
  UpdaterController again{view};
  view.controller = &again;
  arguments_ = {"UpdateCenter"};
  update::SetProcessArguments(1, arguments_.data());
  EXPECT_FALSE(again.ApplicationDidFinishLaunching());
  EXPECT_EQ(view.alerts, (std::vector<int>{1003, 1000}));
  // The second controller ends with this case, and the view would be left pointing to a destroyed
  // object.
  view.controller = &controller;
  fs::remove(marker);
}

TEST_F(Run, OfflineShowsItsAlertAndGuide) {
  ASSERT_EQ(test::Run("ip link set va down && ip link set vb down"), 0);
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  ASSERT_TRUE(engine->RunUntil([&] { return !view.alerts.empty(); }));
  // No server answers were prepared: with the links down the check fails by itself. A cancelled
  // check ends with the same guide text but without this alert.
  EXPECT_EQ(view.alerts.front(), 3000);
  engine->RunUntil([&] { return !view.guides.empty(); }, 2);
  EXPECT_EQ(view.guides.back(), "Main.Message.ConnectErr");
}

TEST_F(Run, NoRoomForTheDownloads) {
  Offer();
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  ASSERT_TRUE(engine->RunUntil([&] { return !view.guides.empty(); }));
  // Twice the size must fit on the download folder's disk.
  auto entry = *table.Entry("Alpha");
  // Changed after the check, so the row was accepted with its ordinary size and only the test for
  // room sees the large one. Doubled, it asks for 1800000000000 bytes.
  entry.Set("size", update::Text("900000000000.0"));
  table.SetEntry("Alpha", entry);
  controller.PushInstall(false);
  // The alert is expected straight after the call, without running the loop: room is checked
  // before anything is started.
  EXPECT_EQ(view.alerts, std::vector<int>{3002});
  EXPECT_FALSE(view.shown);
  // The condition is never true, so the loop runs for its full time. A download that was started
  // wrongly would have the chance to reach the server and show in the requests.
  engine->RunUntil([] { return false; }, 1);
  for (const std::string& request : engine->Server().Requests()) EXPECT_NE(request, "/pkg/Alpha.pkg");
}

TEST_F(Run, ATakenDownloadFolderIsToldAndWritesNothing) {
  Offer();
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  ASSERT_TRUE(engine->RunUntil([&] { return !view.guides.empty(); }));
  const fs::path folder = update::DownloadFolderPath();
  const fs::path elsewhere = fs::path(std::getenv("OLVEX_HOME")) / "someone-elses";
  fs::create_directories(elsewhere);
  // What stands in its place: a file, a link to a folder elsewhere, a folder that others may write.
  const std::vector<std::pair<std::string, std::function<void()>>> obstacles = {
      {"file", [&] { std::ofstream(folder) << "x"; }},
      {"link", [&] { fs::create_directory_symlink(elsewhere, folder); }},
      {"writable", [&] { fs::create_directory(folder), fs::permissions(folder, fs::perms(0777)); }}};
  // Each round starts from an empty place. For a link, remove_all takes away the link and not the
  // folder behind it, so "elsewhere" is still there to be checked at the end. The writable folder
  // gets its mode by a separate call because the umask would cut it at creation.
  for (const auto& [what, place] : obstacles) {
    fs::remove_all(folder);
    place();
    view.alerts.clear();
    controller.PushInstall(false);
    EXPECT_EQ(view.alerts, std::vector<int>{3009}) << what;
    EXPECT_FALSE(view.shown) << what;
  }
  engine->RunUntil([] { return false; }, 1);
  for (const std::string& request : engine->Server().Requests()) EXPECT_NE(request, "/pkg/Alpha.pkg");
  // Shows that nothing was written through the link.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove_all(folder);
}

TEST_F(Run, CancelWhileConnectingEmptiesTheTable) {
  Offer();
  // The software list waits until Cancel has been pressed.
  const auto cancelled =
      engine->Server().Hold([](const std::string& target) { return target.find("CTI=60") != std::string::npos; });
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  ASSERT_TRUE(engine->RunUntil([&] { return view.state == kConnecting && view.shown; }));
  // Gives the check time to reach the request that the server is holding, so Cancel falls into a
  // connection under way.
  engine->RunUntil([] { return false; }, 1);
  controller.CancelProgressDialog(kConnecting);
  *cancelled = true;
  ASSERT_TRUE(engine->RunUntil([&] { return !view.guides.empty(); }));
  EXPECT_EQ(view.guides.back(), "Main.Message.ConnectErr");
  EXPECT_TRUE(view.alerts.empty());
  EXPECT_FALSE(view.shown);
  // A cancelled check leaves no partial list, although the held answer was released and would have
  // supplied one. Cancelling a download is different: there the row stays.
  EXPECT_EQ(controller.RowCount(), 0u);
}

TEST_F(Run, CancelWhileDownloadingInstallsNothing) {
  Offer();
  // The server keeps the package back until the returned flag is set, which holds the run in the
  // downloading state for as long as the case needs.
  const auto cancelled = engine->Server().Hold([](const std::string& target) { return target == "/pkg/Alpha.pkg"; });
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  ASSERT_TRUE(engine->RunUntil([&] { return !view.guides.empty(); }));
  controller.PushInstall(false);
  ASSERT_TRUE(engine->RunUntil([&] { return view.state == kDownloading; }));
  engine->RunUntil([] { return false; }, 1);
  // The sheet named what it downloads.
  EXPECT_EQ(view.items, std::vector<std::string>{table.DisplayName("Alpha")});
  controller.CancelProgressDialog(kDownloading);
  *cancelled = true;
  // The package is released after Cancel, and the loop runs on so that its late arrival could be
  // acted on. The checks below show that it is not: no alert and no install step.
  engine->RunUntil([] { return false; }, 2);
  // Back at the list, which says what Cancel did.
  ASSERT_FALSE(view.guides.empty());
  EXPECT_EQ(view.guides.back(), "Main.Message.DownloadCancelled");
  EXPECT_TRUE(view.alerts.empty());
  EXPECT_FALSE(view.shown);
  EXPECT_TRUE(engine->services.steps.empty());
  // The offer remains in the table, so the installation can be started again.
  EXPECT_EQ(controller.RowCount(), 1u);
}

TEST_F(Run, ManyRemovalsReloadTheTableOnce) {
  Offer();
  ASSERT_TRUE(Launch({"-CD:WEBINST"}));
  ASSERT_TRUE(engine->RunUntil([&] { return !view.guides.empty(); }));
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    names.push_back("Extra" + std::to_string(i));
    table.SetEntry(names.back(), update::PropertyList());
  }
  table.AddSoftwareUpdaterNameList(names);
  // Lets reloads that are already pending from the additions run first; otherwise one of them
  // would be counted as caused by the removals.
  engine->RunUntil([] { return false; }, 0);
  const int before = view.reloads;
  for (const std::string& name : names) table.RemoveSoftwareInformation(name);
  engine->RunUntil([&] { return view.reloads > before; });
  // Runs the loop once more, so a second reload waiting behind the first would raise the count and
  // fail the case.
  engine->RunUntil([] { return false; }, 0);
  EXPECT_EQ(view.reloads, before + 1);
  // The 200 added names are gone and Alpha is left.
  EXPECT_EQ(controller.RowCount(), 1u);
}

TEST(Menus, ItemsThatMayBeChosen) {
  struct Case {
    MenuItem item;
    bool progressShown, sheet, enabled;
  };
  // The values after the item are: progress sheet shown, a sheet open, and the expected result.
  // Quit is the telling pair: it may be chosen with nothing open, and an open sheet alone is
  // enough to disable it.
  for (const Case& c : {Case{MenuItem::kInstallLog, false, false, false},
                        Case{MenuItem::kInstallLog, true, true, false}, Case{MenuItem::kQuit, false, false, true},
                        Case{MenuItem::kQuit, false, true, false}, Case{MenuItem::kPreferences, false, false, true},
                        Case{MenuItem::kPreferences, true, true, false}, Case{MenuItem::kOther, false, false, false}}) {
    EXPECT_EQ(IsMenuItemEnabled(c.item, c.progressShown, c.sheet), c.enabled)
        << static_cast<int>(c.item) << c.progressShown << c.sheet;
  }
}

// The redirect service's part, as the information service plays it: it joins the values after its host.
class Redirecting : public update::testing::Information {
 public:
  std::optional<std::string> GoOlvexUrl(const update::RedirectQuery& query) override {
    std::string address = "https://go.example/r?";
    for (const auto& [key, value] : query) address += platform::QueryParameter(key, value) + "&";
    // Every pair was followed by "&", so the last character is dropped: PRN=X and LVL=1 end in
    // "r?PRN=X&LVL=1". An empty query would lose its "?" in the same way.
    return address.substr(0, address.size() - 1);
  }
};

TEST_F(Run, RegistrationPageOpensInTheBrowserAndTheLogHidesTheSerial) {
  const test::FakeOpener opener;
  Redirecting service;
  // The service is a local object, so the engine's own must be put back before the case ends.
  update::SetInformationFacts(&service);
  std::vector<std::string> lines;
  update::SetLogObserver([&](std::string_view line) { lines.emplace_back(line); });

  // The model's spaces become underscores and the two UTF-8 bytes C3 A9 become %C3%A9. PSI4
  // carries the serial's first four characters, AB12, and SID the whole serial.
  UpdaterController::OpenNerovaPage("Sample Printer \xC3\xA9", "AB12CD34EF");
  ASSERT_TRUE(test::WaitFor([&] { return opener.Settled(1); }, std::chrono::seconds(10)));
  const std::string page =
      "https://go.example/r?LG2=EN&CN2=DE&CTI=17&PRN=Sample_Printer_%C3%A9&PSI4=AB12&SID=AB12CD34EF&WSI=1&OSC=MI"
      "&LVL=1";
  EXPECT_EQ(opener.Opened(), std::vector<std::string>{page}) << "opened once, with the whole address";
  ASSERT_EQ(lines.size(), 1u);
  // Looking for AB12 covers both places where the serial's beginning stands, PSI4 and SID. The log
  // keeps the last four characters of SID, 34EF.
  EXPECT_EQ(lines[0].find("AB12"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("SID=...34EF"), std::string::npos) << lines[0];

  // A serial holding the query's own characters stays in its parameter, and the log still hides it.
  lines.clear();
  // The four characters of PSI4 are taken before encoding: "A&B=" becomes A%26B%3D. Cutting the
  // encoded text instead could split an escape, and an unencoded "&" in the model would add a
  // second CTI parameter.
  UpdaterController::OpenNerovaPage("PX&CTI=99", "A&B=C#D%9");
  ASSERT_TRUE(test::WaitFor([&] { return opener.Settled(2); }, std::chrono::seconds(10)));
  const std::string hostile =
      "https://go.example/r?LG2=EN&CN2=DE&CTI=17&PRN=PX%26CTI%3D99&PSI4=A%26B%3D&SID=A%26B%3DC%23D%259&WSI=1&OSC=MI"
      "&LVL=1";
  EXPECT_EQ(opener.Opened(), (std::vector<std::string>{hostile, page}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("A%26B%3DC"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("PSI4=..."), std::string::npos) << lines[0];

  // Without a model there is no page.
  controller.ShowNerovaPage("");
  engine->RunUntil([] { return false; }, 1);
  EXPECT_FALSE(opener.Running());
  EXPECT_EQ(opener.Opened().size(), 2u);
  // The observer writes into the local "lines", so it is removed before that vector is destroyed.
  update::SetLogObserver({});
  update::SetInformationFacts(&engine->information);
}

class HandOff : public Run {
 protected:
  // A hand-off file that a case left refused (another user's, a link, garbage) would make a later case's launch in
  // this process refuse it too and quit; the cases of a program run whole in any order.
  void TearDown() override {
    const std::string path = update::AgentHandOffPath();
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(path + ".real", ignored);
    Run::TearDown();
  }
  // Builds the table in the shared object, writes it out as the agent would, and empties the
  // object again. What a case finds in the table after Launch therefore came from the file. The
  // mode is the file's, which is one of the things a launch judges it by.
  std::string WriteHandOff(unsigned mode, const std::optional<update::PropertyList>& firmware = std::nullopt) {
    Offer();
    update::PropertyList map;
    update::PropertyList entry;
    // These keys need to be present; their values play no part in the cases here.
    for (const char* key : {"uniqueSoftwareName", "version", "downloadURL", "size", "informationURL"}) {
      entry.Set(key, update::Text("x"));
    }
    entry.Set("ApplicationName", update::Text("Alpha.app"));
    entry.Set("InstallFolderPath", update::Text("/nowhere"));
    table.SetEntry("Alpha", entry);
    table.AddSoftwareUpdaterNameList({"Alpha"});
    update::PropertyList file;
    file.Set("FchSoftwareInfoManager", table.DictionaryRepresentation());
    if (firmware) file.Set("FchFirmwareUpdateInfoManager", *firmware);
    // Must follow DictionaryRepresentation, which would otherwise describe an empty table.
    table.ResetForTests();
    const std::string path = update::AgentHandOffPath();
    update::SaveFileAtomically(path, file.ToXml(), mode);
    return path;
  }
};

TEST_F(HandOff, ShowsTheAgentsTableWithoutAsking) {
  const std::string path = WriteHandOff(0600);
  ASSERT_TRUE(Launch({}));
  EXPECT_TRUE(controller.IsLaunchFromAgent());
  // The file is used up by the launch, so a later start does not take the same offers again.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(controller.RowCount(), 1u);
  EXPECT_EQ(view.notified, 1);
  EXPECT_TRUE(view.alerts.empty());
  engine->RunUntil([] { return false; }, 1);
  // Offer prepared a full set of answers, yet nothing is requested: the agent's table replaces the
  // check.
  EXPECT_TRUE(engine->Server().Requests().empty());
}

// The agent's firmware offers and the printers' versions go to the firmware manager, as the agent left them.
TEST_F(HandOff, HandsTheAgentsFirmwareOffersOn) {
  update::PropertyList offer;
  offer.Set("modelName", update::Text("Sample P100"));
  offer.Set("version", update::Text("AB12"));
  update::PropertyList offers;
  offers.Set("Sample P100", offer);
  // The offers are keyed by model and the versions by the printer's own name, which is why the two
  // dictionaries use different keys.
  update::PropertyList versions;
  versions.Set("Office Queue", update::Text("AA99"));
  update::PropertyList firmware;
  firmware.Set("mutableDictionary_FirmwareInfo", offers);
  firmware.Set("mutableDictionary_PrinterFirmwareVersion", versions);
  WriteHandOff(0600, firmware);
  ASSERT_TRUE(Launch({}));
  EXPECT_EQ(controller.RowCount(), 1u);
  const update::FirmwareUpdateInfoManager& manager = update::FirmwareUpdateInfoManager::Shared();
  ASSERT_EQ(manager.FirmwareInfo().count("Sample P100"), 1u);
  EXPECT_EQ(update::TextOf(manager.FirmwareInfo().at("Sample P100").keys, "version"), "AB12");
  EXPECT_EQ(manager.FirmwareVersionInfo(), (std::map<std::string, std::string>{{"Office Queue", "AA99"}}));
}

TEST_F(HandOff, LoadsNothingFromAFileOthersCouldWrite) {
  const std::string path = WriteHandOff(0666);
  // Sets the mode again after the save, so the file is writable by others even if the umask took
  // bits away when it was made.
  chmod(path.c_str(), 0666);
  ASSERT_TRUE(Launch({}));
  EXPECT_TRUE(view.quit);
  // The list has no value at all, which is how WriteHandOff left it; a loaded file would have
  // given it one.
  EXPECT_FALSE(table.UniqueSoftwareNameList());
}

TEST_F(HandOff, LoadsNothingFromAnotherUsersFile) {
  // A sound hand-off file, the user's own but for its owner. The folder is the user's private one, but a file that
  // someone else made there is still not taken.
  const std::string path = WriteHandOff(0600);
  // Shows first that the file is accepted as it stands, so the refusal after chown can come from
  // the owner alone. Reading it this way leaves it in place for the launch.
  ASSERT_TRUE(ReadHandOffFile(path));
  constexpr uid_t kSomeoneElse = 65534;
  // Giving a file away needs privileges that an ordinary user lacks, so the case is skipped there;
  // TearDown still removes the file.
  if (chown(path.c_str(), kSomeoneElse, kSomeoneElse) != 0) GTEST_SKIP() << "no other owner can be given here";
  EXPECT_FALSE(ReadHandOffFile(path));
  ASSERT_TRUE(Launch({}));
  EXPECT_TRUE(view.quit);
  EXPECT_FALSE(table.UniqueSoftwareNameList());
  EXPECT_TRUE(engine->Server().Requests().empty());
}

TEST_F(HandOff, LoadsNothingThroughALinkOrFromGarbage) {
  const std::string real = WriteHandOff(0600);
  const std::string elsewhere = real + ".real";
  fs::rename(real, elsewhere);
  fs::create_symlink(elsewhere, real);
  // The target is the sound file just written, so it is the link itself that is refused.
  EXPECT_FALSE(ReadHandOffFile(real));
  std::ofstream(elsewhere, std::ios::trunc) << "\x01\x02 not a property list";
  // Keeps the mode private, which leaves the content as the reason for the refusal.
  chmod(elsewhere.c_str(), 0600);
  EXPECT_FALSE(ReadHandOffFile(elsewhere));
}

}  // namespace
}  // namespace updatecenter
