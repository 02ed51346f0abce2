// The downloader plug-in against a host that answers from a table, a window that records what it is told, and a
// loopback server in a private network that serves the installer archive.
#include "plugins/care/downloader/downloader_plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/admin/api/admin.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
#include "plugins/care/install/api/plugin_preferences.h"
#include "plugins/care/shared/api/preference_keys.h"
#include "plugins/care/shared/testing/plugin_ends.h"
#include "plugins/care/shared/testing/signed_installer.h"
#include "plugins/care/shared/testing/table_host.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/tests/fixture.h"

namespace downloader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using carehost::PropertyList;

TEST(Answer, GivesTwoAddressesOrSwitchesTheOfferOff) {
  struct Case {
    const char* answer;
    const char* download;
    const char* banner;
    bool stopped;
  };
  const Case cases[] = {
      {"https://d.example/kit.zip?msg=https://b.example/banner.html", "https://d.example/kit.zip",
       "https://b.example/banner.html", false},
      {"https://d.example/kit.zip?msg=https://b.example/a?msg=https://third.example", "https://d.example/kit.zip",
       "https://b.example/a", false},
      {"https://d.example/kit.zip?msg=https://b.example/MXPDownloaderStop", "https://d.example/kit.zip", "", true},
      {"https://d.example/MXPDownloaderStop?msg=https://b.example/banner.html", "", "", true},
      {"https://d.example/kit.zip?msg=banner.html", "https://d.example/kit.zip", "", false},
      {"ftp://d.example/kit.zip?msg=https://b.example/banner.html", "", "", false},
      {"https://d.example/kit.zip", "", "", false},
  };
  for (const Case& c : cases) {
    const OfferAddresses offer = AnalyseReachlineDLURL(c.answer);
    EXPECT_EQ(offer.download, c.download) << c.answer;
    EXPECT_EQ(offer.banner, c.banner) << c.answer;
    EXPECT_EQ(offer.stopped, c.stopped) << c.answer;
  }
}

using care::testing::TableHost;

struct Bar : care::ProgressIndicator {
  void SetIndeterminate(bool) override {}
  void SetDoubleValue(double value) override { last = value; }
  void StartAnimation() override {}
  void StopAnimation() override {}
  double last = -1;
};

struct Seen {
  std::vector<std::string> calls;
  std::string banner;
  bool failLoad = false;  // the banner page does not load
};

class RecordingWindow final : public RlxWindowController {
 public:
  explicit RecordingWindow(Seen& seen) : seen_(seen) {}
  bool LoadNib() override { return Note("load"), true; }
  void SetDelegate(RlxWindowDelegate* delegate) override { delegate_ = delegate; }
  void SetWebViewToURL(const std::string& url) override {
    seen_.banner = url;
    if (seen_.failLoad && delegate_) delegate_->DidLoadFaild(*this, "The server answered 404.");
  }
  void BegineMainwindowSheet() override { Note("show"); }
  void EndMainWindowSheet() override { Note("hide"); }
  care::ProgressIndicator* ProgressIndicator() override { return &bar_; }
  void StartPanelSheet() override { Note("sheet"); }
  void EndPanelSheet() override { Note("end sheet"); }

 private:
  void Note(const char* call) { seen_.calls.push_back(call); }
  Seen& seen_;
  Bar bar_;
  RlxWindowDelegate* delegate_ = nullptr;
};

class Downloader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool entered = (test::EnterPrivateNetwork(), true);
    (void)entered;
  }
  void SetUp() override {
    fs::remove_all(fs::path(file).parent_path());
    RemovePortal();
    fs::remove(care::MachinePath(care::kPortalStatePath));
  }
  // The portal lies where the administrator helper installs, below the home: a case that put one there takes it away.
  void TearDown() override { RemovePortal(); }
  static void RemovePortal() {
    for (std::string_view application : downloader::kPortalApplications)
      fs::remove_all(platform::admin::InstalledPath(application));
  }
  Surroundings Around(std::vector<std::string> arguments = {"CareHost"}) {
    Surroundings surroundings;
    surroundings.arguments = std::move(arguments);
    surroundings.trustedKeys = {pair.publicKey};
    surroundings.makeWindow = [this] { return std::make_unique<RecordingWindow>(seen); };
    surroundings.log = [this](const std::string& line) { logged.push_back(line); };
    return surroundings;
  }
  std::map<std::string, std::string> Answers(const std::string& answer) {
    return {{std::string(carehost::kKeyDeviceID), "PX-1000"}, {carehost::RedirectKey("62"), answer}};
  }
  std::string Offer() { return server.Base() + "/kit/Portal.zip?msg=" + server.Base() + "/banner.html"; }
  PropertyList Contents() const { return PropertyList::Read(file, ::test::kFileMostBytes).value; }
  bool Flag(std::string_view key) const {
    const PropertyList contents = Contents();
    const bool* value = contents.Find<bool>(key);
    return value && *value;
  }
  // A zip that holds an installer application signed with `key`, whose program notes its start.
  std::string InstallerZip(const platform::signature::SecretKey& key) {
    return test::ReadFile(care::testing::SignedInstallerZip(
        test::Home() / ("kit-" + std::to_string(++made)),
        {.name = "Portal Installer", .identifier = "com.olvex.test.PortalInstaller", .log = "portal-installer.log"},
        key));
  }
  // Shows the plug-in, presses Install and waits for its end.
  std::optional<bool> Install(RlxPluginController& plugin, TableHost& host) {
    care::testing::PluginEnds ends;
    plugin.OrderFront(host);
    RecordingWindow window(seen);
    plugin.InstallButtonPushed(window);
    platform::RunLoop::Current()->RunUntil([&] { return ends.Last().has_value(); }, 10s);
    return ends.Last();
  }

  const std::string file = platform::SystemPath(care::kHostPreferencePath);
  platform::signature::KeyPair pair = platform::signature::GenerateKeyPair();
  update::testing::FakeServer server;
  Seen seen;
  std::vector<std::string> logged;
  int made = 0;
};

TEST_F(Downloader, AnInstalledPortalKeepsThePluginAwayForGood) {
  const std::string portal = platform::admin::InstalledPath("/Applications/Olvex Software/MyOLVEX Connect.app");
  ASSERT_TRUE(portal.starts_with(std::string(std::getenv("OLVEX_HOME")) + "/")) << "not in the shared installation";
  fs::create_directories(portal);
  TableHost host(Answers(Offer()));
  EXPECT_FALSE(RlxPluginController::MakeInstance(&host, Around()));
  EXPECT_TRUE(host.asked.empty());
  EXPECT_TRUE(Flag(care::kDoNotShowAgainKey));
}

TEST_F(Downloader, WhatTheHostAnswersDecidesWhetherItShows) {
  {
    TableHost host(std::map<std::string, std::string>{{carehost::RedirectKey("62"), Offer()}});
    EXPECT_FALSE(RlxPluginController::MakeInstance(&host, Around())) << "no device ID";
    EXPECT_EQ(host.asked, (std::vector<std::string>{"Printer.Information.DeviceID"}));
  }
  {
    TableHost host(Answers(server.Base() + "/kit/Portal.zip?msg=" + server.Base() + "/MXPDownloaderStop"));
    EXPECT_FALSE(RlxPluginController::MakeInstance(&host, Around())) << "stopped";
    EXPECT_TRUE(Flag(care::kDoNotShowAgainKey));
  }
  fs::remove(file);
  for (const bool agent : {false, true}) {
    TableHost host(Answers(Offer()));
    auto plugin = RlxPluginController::MakeInstance(&host, Around({"CareHost", agent ? "-NAV:AGNT" : "-x"}));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->DownloadURL(), server.Base() + "/kit/Portal.zip");
    const PropertyList saved = Contents();
    EXPECT_EQ(*saved.Find<std::string>(care::kDeviceIDKey), "PX-1000");
    EXPECT_EQ(saved.Find(care::kServerURLKey) != nullptr, agent) << "kept for the relaunch only by the agent's run";
    EXPECT_TRUE(saved.Find(care::kInternetAccessTimeKey));
    EXPECT_FALSE(Flag(care::kDoNotShowAgainKey));
  }
  const PropertyList* state = nullptr;
  const PropertyList portal =
      PropertyList::Read(care::MachinePath(care::kPortalStatePath), ::test::kFileMostBytes).value;
  state = portal.Find(care::kInstallStateKey);
  EXPECT_TRUE(state && state->As<bool>() && *state->As<bool>());
}

TEST_F(Downloader, TheRelaunchShowsFromTheKeptAnswerWithoutAskingAgain) {
  for (const bool kept : {true, false}) {
    care::RlxPreferenceDataModel record;
    record.SetWorkMode(true);
    if (kept) record.SetServerURLString(Offer());
    ASSERT_TRUE(record.SavePreference());
    TableHost host(Answers(Offer()));
    const auto plugin = RlxPluginController::MakeInstance(&host, Around());
    EXPECT_EQ(plugin != nullptr, kept);
    EXPECT_TRUE(host.asked.empty()) << "nothing reaches the redirect service";
    EXPECT_FALSE(Flag(care::kWorkModeKey));
    EXPECT_FALSE(Contents().Find(care::kServerURLKey));
  }
}

TEST_F(Downloader, InstallRunsTheVerifiedInstallerAndEndsCompletedWhenItQuits) {
  server.Set("/kit/Portal.zip", {.body = InstallerZip(pair.secretKey)});
  TableHost host(Answers(Offer()));
  auto plugin = RlxPluginController::MakeInstance(&host, Around());
  ASSERT_TRUE(plugin);
  EXPECT_EQ(Install(*plugin, host), true);
  EXPECT_EQ(seen.banner, server.Base() + "/banner.html");
  EXPECT_TRUE(fs::exists(test::Home() / "portal-installer.log"));
  EXPECT_FALSE(plugin->InstallerApplicationPath().empty());
  EXPECT_FALSE(fs::exists(fs::path(plugin->InstallerApplicationPath()).parent_path())) << "the folder is gone";
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"load", "show", "sheet", "end sheet", "hide", "hide"}));
}

TEST_F(Downloader, ABannerThatDoesNotLoadEndsNotCompletedAndLeavesNoWindow) {
  seen.failLoad = true;
  TableHost host(Answers(Offer()));
  auto plugin = RlxPluginController::MakeInstance(&host, Around());
  ASSERT_TRUE(plugin);
  care::testing::PluginEnds ends;
  plugin->OrderFront(host);
  EXPECT_EQ(ends.results, std::vector<std::optional<bool>>{false});
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"load", "show", "hide"})) << "the window goes after it came";
}

TEST_F(Downloader, AnythingButAVerifiedInstallerEndsNotCompletedAndLeavesNoFolder) {
  struct Case {
    const char* what;
    update::testing::Reply reply;
  };
  const Case cases[] = {
      {"unsigned", {.body = InstallerZip(platform::signature::GenerateKeyPair().secretKey)}},
      {"not found", {.status = 404, .body = "<html>gone</html>"}},
      {"refused", {.status = 401, .body = "<html>who?</html>"}},
      {"no archive", {.body = "PK\x03\x04 cut short"}},
      {"a climbing name", {.body = InstallerZip(platform::signature::GenerateKeyPair().secretKey), .fileName = "../x"}},
  };
  for (const Case& c : cases) {
    fs::remove(test::Home() / "portal-installer.log");
    server.Set("/kit/Portal.zip", c.reply);
    TableHost host(Answers(Offer()));
    auto plugin = RlxPluginController::MakeInstance(&host, Around());
    ASSERT_TRUE(plugin) << c.what;
    const std::string parent = platform::SystemPath("/tmp");
    EXPECT_EQ(Install(*plugin, host), false) << c.what;
    EXPECT_TRUE(plugin->DownloadFolder().empty()) << c.what;
    EXPECT_FALSE(fs::exists(test::Home() / "portal-installer.log")) << c.what;
    EXPECT_FALSE(fs::exists(fs::path(parent) / "x")) << c.what;
  }
}

// Cancelling the download keeps the window; declining then leaves no folder behind.
TEST_F(Downloader, ACancelledDownloadAndALaterLeaveNoFolder) {
  server.SetHook([](const std::string&) -> std::optional<update::testing::Reply> {
    std::this_thread::sleep_for(300ms);
    return update::testing::Reply{.body = "late"};
  });
  TableHost host(Answers(Offer()));
  auto plugin = RlxPluginController::MakeInstance(&host, Around());
  ASSERT_TRUE(plugin);
  care::testing::PluginEnds ends;
  plugin->OrderFront(host);
  RecordingWindow window(seen);
  plugin->InstallButtonPushed(window);
  const std::string folder = plugin->DownloadFolder();
  ASSERT_TRUE(fs::exists(folder));
  plugin->DownloadCancelButtonPushed(window);
  platform::RunLoop::Current()->RunFor(500ms);
  EXPECT_TRUE(ends.results.empty()) << "the window stays after a cancelled download";
  plugin->CloseButtonPushed(window);
  EXPECT_EQ(ends.Last(), false);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Downloader, TheCloseBoxEndsNotCompletedWithoutSaving) {
  TableHost host(Answers(Offer()));
  auto plugin = RlxPluginController::MakeInstance(&host, Around());
  ASSERT_TRUE(plugin);
  fs::remove(file);
  care::testing::PluginEnds ends;
  RecordingWindow window(seen);
  EXPECT_TRUE(plugin->WindowShouldClose(window));
  EXPECT_EQ(ends.Last(), false);
  EXPECT_FALSE(fs::exists(file)) << "the close box saves nothing";
}

}  // namespace
}  // namespace downloader
