// The research and downloader plug-ins against the simulated update server: what the research server answers for each
// printer decides whether the invitation shows (a busy server asked four times, 3 s apart on the sped-up clock), and
// only the archive that the verifier passes is opened; any other leaves no folder and ends not completed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
#include "plugins/care/downloader/downloader_plugin.h"
#include "plugins/care/install/api/plugin_preferences.h"
#include "plugins/care/shared/api/preference_keys.h"
#include "plugins/care/shared/testing/table_host.h"
#include "plugins/care/survey/survey_plugin.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/waiting.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using carehost::PropertyList;

// A file that is missing or can't be opened reads as an empty string, so callers may poll for a
// file that does not exist yet.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using care::testing::TableHost;

struct Bar : care::ProgressIndicator {
  void SetIndeterminate(bool) override {}
  void SetDoubleValue(double) override {}
  void StartAnimation() override {}
  void StopAnimation() override {}
};

// Stands in for the real window: every call succeeds or does nothing. The progress indicator it
// hands out is its own member, so that pointer is good only as long as the window lives.
class Window final : public downloader::RlxWindowController {
 public:
  bool LoadNib() override { return true; }
  void SetDelegate(downloader::RlxWindowDelegate*) override {}
  void SetWebViewToURL(const std::string&) override {}
  void BegineMainwindowSheet() override {}
  void EndMainWindowSheet() override {}
  care::ProgressIndicator* ProgressIndicator() override { return &bar_; }
  void StartPanelSheet() override {}
  void EndPanelSheet() override {}

 private:
  Bar bar_;
};

// One server process and one request log serve the whole suite, so counts from the log grow from
// test to test and mean something only as a difference.
class CareServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    setenv("OLVEX_CA_FILE", (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").c_str(), 1);
    const fs::path output = test::Home() / "server.out";
    server_ = new test::Peer({OLVEX_UPDATE_SERVER, "--catalogue", OLVEX_CAREHOST_CATALOGUE, "--log", Log().string()},
                             {}, output);
    // Waits for the line's end, not just for some text: a port caught half written, such as "40"
    // of "40123", would still parse as a number. If no line comes within 20 s, base_ stays empty.
    ASSERT_TRUE(test::WaitFor([&] { return Read(output).find('\n') != std::string::npos; }, 20s));
    base_ = "https://localhost:" + std::to_string(std::stoi(Read(output)));
  }
  static void TearDownTestSuite() { delete server_; }
  void SetUp() override {
    // Fast enough that a busy server's pauses of 3 s take little over half a real second, and slow enough that the
    // exchanges' stall bound stays twelve: at fifty times it was a second, which a loaded machine can pass.
    platform::SetClockSpeed(5);
    // Removes the whole folder around the host's preferences, so no test starts from what an
    // earlier one stored. This runs once per test, not between the cases that a test loops over.
    fs::remove_all(fs::path(platform::SystemPath(care::kHostPreferencePath)).parent_path());
  }
  void TearDown() override { platform::SetClockSpeed(1); }
  static fs::path Log() { return test::Home() / "requests.log"; }
  // Counts log lines that contain the text, not occurrences: a line that has it twice counts once.
  // A log not yet written counts as 0.
  static std::size_t Requests(std::string_view part) {
    std::istringstream in(Read(Log()));
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(part) != std::string::npos;
    return count;
  }

  static inline test::Peer* server_ = nullptr;
  static inline std::string base_;
};

TEST_F(CareServer, TheResearchServersReplyDecidesTheInvitation) {
  struct Case {
    const char* device;
    bool shown;
    std::size_t asked;  // status queries that reach the server: "NG" of class 3 is asked again
  };
  for (const Case c : {Case{"SP-100", true, 1}, Case{"SP-200", true, 1}, Case{"SP-FULL", false, 1},
                       Case{"SP-NG", false, 4}, Case{"SP-BUSY", false, 4}, Case{"SP-OTHER", false, 1}}) {
    // The closing "&" ends the id, so that "SP-100" would not also count requests of a device
    // called "SP-1000".
    const std::string query = std::string("dev_id=") + c.device + "&";
    const std::size_t before = Requests(query);
    TableHost host({{std::string(carehost::kKeyDeviceID), c.device},
                    {std::string(carehost::kKeyRegion), "AT"},
                    {carehost::RedirectKey("24"), base_ + "/research"}});
    survey::Surroundings surroundings;
    surroundings.trustedKeys = platform::signature::InstalledKeys();
    // Taken before MakeInstance, as the queries and the pauses between them happen inside that
    // call; the log can be counted as soon as it returns.
    const auto started = platform::Now();
    const auto plugin = survey::APLIPluginController::MakeInstance(&host, surroundings);
    // A null plug-in is how MakeInstance says that no invitation is shown.
    EXPECT_EQ(plugin != nullptr, c.shown) << c.device;
    EXPECT_EQ(Requests(query) - before, c.asked) << c.device;
    if (c.asked == 4) {
      EXPECT_GE(platform::Now() - started, 9s) << "three pauses of 3 s between the four tries";
    }
    if (plugin) {
      EXPECT_EQ(plugin->ServerRespond()->TitleString(), "Printer research for %@");
    }
  }
}

TEST_F(CareServer, OnlyTheVerifiedArchiveIsOpened) {
  for (const char* archive : {"Altered", "Unsigned", "Empty"}) {
    TableHost host(
        {{std::string(carehost::kKeyDeviceID), "SP-100"},
         {carehost::RedirectKey("62"), base_ + "/portal/" + archive + ".zip?msg=" + base_ + "/banners/portal.html"}});
    downloader::Surroundings surroundings;
    surroundings.trustedKeys = platform::signature::InstalledKeys();
    surroundings.makeWindow = [] { return std::make_unique<Window>(); };
    auto plugin = downloader::RlxPluginController::MakeInstance(&host, surroundings);
    ASSERT_TRUE(plugin) << archive;
    // Empty until the end is announced, which keeps "not ended yet" apart from "ended, not
    // completed".
    std::optional<bool> ended;
    // Observes before the plug-in is set going, so that an early end is not missed. The callback
    // writes to ended, which must therefore be declared first and outlive the observation.
    platform::Observation end(carehost::kPluginDidEndNotification, nullptr,
                              [&](const platform::Notification& n) { ended = carehost::PluginDidEndResult(n); });
    plugin->OrderFront(host);
    Window window;
    plugin->InstallButtonPushed(window);
    // Kept now, for the check after the run. It must not be empty: an empty path never exists, and
    // the check that the folder is gone would pass without proving anything.
    const std::string folder = plugin->DownloadFolder();
    ASSERT_FALSE(folder.empty());
    test::RunUntil([&] { return ended.has_value(); });
    // An empty optional does not equal false, so a run that never announced its end fails here
    // too.
    EXPECT_EQ(ended, false) << archive;
    EXPECT_FALSE(fs::exists(folder)) << archive << ": the folder is gone";
    EXPECT_TRUE(plugin->InstallerApplicationPath().empty()) << archive;
  }
}

}  // namespace
