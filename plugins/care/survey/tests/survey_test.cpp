// The survey plug-in against a host that answers from a table, a research server that answers from the test, a
// window that records what it is told, and a loopback server in a private network for the installer archive.
#include "plugins/care/shared/testing/plugin_ends.h"
#include "plugins/care/shared/testing/signed_installer.h"
#include "plugins/care/shared/testing/table_host.h"
#include "plugins/care/survey/survey_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
#include "plugins/care/shared/api/preference_keys.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/tests/fixture.h"

namespace survey {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using care::APLIServerRespondDataModel;
using carehost::PropertyList;

using care::testing::TableHost;

struct Bar : care::ProgressIndicator {
  void SetIndeterminate(bool) override {}
  void SetDoubleValue(double) override {}
  void StartAnimation() override {}
  void StopAnimation() override {}
};

struct Seen {
  std::vector<std::string> calls;
  std::string title;
  std::optional<std::string> page;
  bool box = false;
  bool failLoad = false;  // the banner page does not load
};

class RecordingWindow final : public InvitationWindow {
 public:
  explicit RecordingWindow(Seen& seen) : seen_(seen) {}
  void SetShowDisplayRemindCheckBox(bool show) override { seen_.box = show; }
  bool LoadNib() override { return seen_.calls.push_back("load"), true; }
  void SetDelegate(InvitationWindowDelegate* delegate) override { delegate_ = delegate; }
  void SetWindowTitle(const std::string& title) override { seen_.title = title; }
  void LoadHTMLToView(const std::optional<std::string>& url) override {
    seen_.page = url;
    if (seen_.failLoad && delegate_) delegate_->DidFailLoadWithError(*this, "The server answered 404.");
  }
  void BeginSheetMainWindow() override { seen_.calls.push_back("show"); }
  void OrderoutWindow() override { seen_.calls.push_back("hide"); }
  care::ProgressIndicator* ProgressIndicator() override { return &bar_; }
  void StartPanelSheet() override { seen_.calls.push_back("sheet"); }
  void EndPanelSheet() override { seen_.calls.push_back("end sheet"); }

 private:
  Seen& seen_;
  Bar bar_;
  InvitationWindowDelegate* delegate_ = nullptr;
};

APLIServerRespondDataModel Reply(const std::string& text) {
  return APLIServerRespondDataModel(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

class Survey : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool entered = (test::EnterPrivateNetwork(), true);
    (void)entered;
  }
  void SetUp() override { fs::remove_all(fs::path(file).parent_path()); }
  Surroundings Around(std::vector<std::string> arguments = {"CareHost"}) {
    Surroundings surroundings;
    surroundings.arguments = std::move(arguments);
    surroundings.trustedKeys = {pair.publicKey};
    surroundings.makeWindow = [this] { return std::make_unique<RecordingWindow>(seen); };
    surroundings.log = [this](const std::string& line) { logged.push_back(line); };
    surroundings.serverAccess =
        [this](const std::optional<std::string>& url) -> std::optional<APLIServerRespondDataModel> {
      queried.push_back(url.value_or(""));
      if (replies.empty()) return std::nullopt;
      auto reply = replies.front();
      replies.erase(replies.begin());
      if (!reply) return std::nullopt;
      return Reply(*reply);
    };
    return surroundings;
  }
  std::map<std::string, std::string> Answers() {
    return {{std::string(carehost::kKeyDeviceID), "PX-1000"},
            {std::string(carehost::kKeyRegion), "AT"},
            {carehost::RedirectKey("24"), "https://research.example/base"}};
  }
  // Recruiting, with the archive on the loopback server and a banner page at an address.
  std::string Recruiting() {
    return "OK\n3\n12\n100\n" + server.Base() +
           "/kit/Research.zip\nJoin us with your %s;https://b.example/banner.html\n";
  }
  PropertyList Contents() const { return PropertyList::Read(file, ::test::kFileMostBytes).value; }
  void WriteList(const std::vector<std::string>& ids) {
    PropertyList::Array list;
    for (const auto& id : ids) {
      PropertyList entry;
      entry.Set(care::kAppletDeviceIDListDeviceIDKey, PropertyList(id));
      list.push_back(entry);
    }
    PropertyList contents;
    contents.Set(care::kAppletDeviceIDListKey, PropertyList(list));
    fs::create_directories(fs::path(file).parent_path());
    ASSERT_EQ(contents.Save(file), platform::kNoErr);
  }
  std::string InstallerZip(const platform::signature::SecretKey& key) {
    return test::ReadFile(care::testing::SignedInstallerZip(
        test::Home() / ("research-kit-" + std::to_string(++made)),
        {.name = "Research Installer", .identifier = "com.olvex.test.Research", .log = "research-installer.log"}, key));
  }

  const std::string file = platform::SystemPath(care::kHostPreferencePath);
  platform::signature::KeyPair pair = platform::signature::GenerateKeyPair();
  update::testing::FakeServer server;
  Seen seen;
  std::vector<std::string> logged;
  std::vector<std::string> queried;
  std::vector<std::optional<std::string>> replies;
  int made = 0;
};

TEST_F(Survey, ShowsOnlyWhileRecruitingAndTakesClosedPrintersOffTheList) {
  struct Case {
    const char* what;
    std::optional<std::string> reply;
    bool shown;
    bool listed;  // PX-1000 still on the research list afterwards
  };
  const Case cases[] = {
      {"recruiting", Recruiting(), true, true},
      {"not recruiting", std::string("OK\n2\n1\n10\nhttp://a.example/x.zip\nT;B"), false, true},
      {"closed", std::string("NG\n701"), false, false},
      {"ended", std::string("NG\n801"), false, false},
      {"no reply", std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    WriteList({"PX-1000", "PX-2", "PX-1000"});
    replies = {c.reply};
    queried.clear();
    TableHost host(Answers());
    const auto plugin = APLIPluginController::MakeInstance(&host, Around());
    EXPECT_EQ(plugin != nullptr, c.shown) << c.what;
    ASSERT_EQ(queried.size(), 1u) << c.what;
    EXPECT_TRUE(queried[0].starts_with("https://research.example/base/status?dev_id=PX-1000&")) << queried[0];
    const PropertyList saved = Contents();
    EXPECT_EQ(*saved.Find<std::string>(care::kAppletServerBaseURLKey), "https://research.example/base") << c.what;
    EXPECT_TRUE(saved.Find(care::kAppletInternetAccessTimeKey)) << c.what << ": stamped even without a reply";
    EXPECT_EQ(saved.Find<PropertyList::Array>(care::kAppletDeviceIDListKey)->size(), c.listed ? 3u : 1u) << c.what;
  }
}

TEST_F(Survey, AKeptAddressThatFailsIsAskedForAfresh) {
  care::APLIPreferenceDataModel record;
  record.SetAppletBaseURL("https://stale.example/base");
  ASSERT_TRUE(record.SavePreferenceData());
  replies = {std::nullopt, Recruiting()};
  TableHost host(Answers());
  EXPECT_TRUE(APLIPluginController::MakeInstance(&host, Around()));
  ASSERT_EQ(queried.size(), 2u);
  EXPECT_TRUE(queried[0].starts_with("https://stale.example/base/status?"));
  EXPECT_TRUE(queried[1].starts_with("https://research.example/base/status?"));
  EXPECT_EQ(*Contents().Find<std::string>(care::kAppletServerBaseURLKey), "https://research.example/base");

  // A redirect service that names no address leaves the kept one, which is tried once more and stays.
  record.SetAppletBaseURL("https://stale.example/base");
  ASSERT_TRUE(record.SavePreferenceData());
  replies = {std::nullopt, std::nullopt};
  queried.clear();
  std::map<std::string, std::string> silent = Answers();
  silent.erase(carehost::RedirectKey("24"));
  TableHost quiet(silent);
  EXPECT_FALSE(APLIPluginController::MakeInstance(&quiet, Around()));
  ASSERT_EQ(queried.size(), 2u);
  EXPECT_TRUE(queried[1].starts_with("https://stale.example/base/status?")) << queried[1];
  EXPECT_EQ(*Contents().Find<std::string>(care::kAppletServerBaseURLKey), "https://stale.example/base");
}

TEST_F(Survey, TheAgentsRunKeepsTheReplyAndTheRelaunchShowsItWithoutAsking) {
  replies = {Recruiting()};
  {
    TableHost host(Answers());
    EXPECT_TRUE(APLIPluginController::MakeInstance(&host, Around({"CareHost", "-NAV:AGNT"})));
  }
  ASSERT_TRUE(Contents().Find(care::kAppletLaunchAgentsLaunchInfoKey));
  care::APLIPreferenceDataModel record;
  record.SetLaunchRemindMode(true);  // as the host sets it
  ASSERT_TRUE(record.SavePreferenceData());

  queried.clear();
  TableHost host(Answers());
  auto plugin = APLIPluginController::MakeInstance(&host, Around());
  ASSERT_TRUE(plugin);
  EXPECT_TRUE(host.asked.empty());
  EXPECT_TRUE(queried.empty()) << "no second status request";
  EXPECT_FALSE(Contents().Find(care::kAppletLaunchAgentsLaunchInfoKey));
  plugin->OrderFront(host);
  EXPECT_TRUE(seen.box) << "the relaunch shows the box";
  EXPECT_EQ(seen.title, "Join us with your PX-1000");
  EXPECT_EQ(seen.page, "https://b.example/banner.html");
  // One-shot: a second relaunch has nothing to show.
  TableHost again(Answers());
  EXPECT_FALSE(APLIPluginController::MakeInstance(&again, Around()));
}

TEST_F(Survey, AgreeRunsTheVerifiedInstallerAndAnythingElseEndsNotCompleted) {
  struct Case {
    const char* what;
    update::testing::Reply reply;
    bool completed;
  };
  const Case cases[] = {
      {"signed", {.body = InstallerZip(pair.secretKey)}, true},
      {"unsigned", {.body = InstallerZip(platform::signature::GenerateKeyPair().secretKey)}, false},
      {"truncated", {.body = InstallerZip(pair.secretKey).substr(0, 200)}, false},
      {"not found", {.status = 404, .body = "<html>gone</html>"}, false},
  };
  for (const Case& c : cases) {
    fs::remove(test::Home() / "research-installer.log");
    server.Set("/kit/Research.zip", c.reply);
    replies = {Recruiting()};
    TableHost host(Answers());
    auto plugin = APLIPluginController::MakeInstance(&host, Around());
    ASSERT_TRUE(plugin) << c.what;
    care::testing::PluginEnds ends;
    plugin->OrderFront(host);
    RecordingWindow window(seen);
    plugin->InstallButtonPushed(window);
    const std::string folder = plugin->DownloadFolder();
    platform::RunLoop::Current()->RunUntil([&] { return ends.Last().has_value(); }, 10s);
    EXPECT_EQ(ends.Last(), c.completed) << c.what;
    EXPECT_EQ(fs::exists(test::Home() / "research-installer.log"), c.completed) << c.what;
    EXPECT_FALSE(fs::exists(folder)) << c.what << ": the folder is gone";
  }
}

TEST_F(Survey, ABannerThatDoesNotLoadEndsNotCompletedAndLeavesNoWindow) {
  WriteList({"PX-1000"});
  replies = {Recruiting()};
  seen.failLoad = true;
  TableHost host(Answers());
  const auto plugin = APLIPluginController::MakeInstance(&host, Around());
  ASSERT_TRUE(plugin);
  care::testing::PluginEnds ends;
  plugin->OrderFront(host);
  EXPECT_EQ(ends.results, std::vector<std::optional<bool>>{false});
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"load", "show", "hide"})) << "the window goes after it came";
}

TEST_F(Survey, ATextBannerIsWrittenAsAPage) {
  replies = {"OK\n3\n1\n100\n" + server.Base() + "/kit/Research.zip\nResearch;Take part\nin our study\n"};
  TableHost host(Answers());
  auto plugin = APLIPluginController::MakeInstance(&host, Around());
  ASSERT_TRUE(plugin);
  plugin->OrderFront(host);
  ASSERT_TRUE(seen.page);
  EXPECT_TRUE(seen.page->starts_with("file://")) << *seen.page;
  EXPECT_EQ(seen.title, "Research");
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"load", "show"}));
}

}  // namespace
}  // namespace survey
