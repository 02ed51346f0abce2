// The installer download against a loopback server in a private network, and the silent installer's refusal of
// anything that the verifier does not pass.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "install/servicekit/api/setup_service_kit.h"
#include "install/servicekit/installer_download.h"
#include "install/servicekit/silent_install.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/api/gds_utility.h"
#include "update/engine/tests/fixture.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Indicator : GdsProgressIndicator {
  std::vector<double> values;
  bool indeterminate = true;
  void SetIndeterminate(bool value) override { indeterminate = value; }
  void SetDoubleValue(double value) override { values.push_back(value); }
  void StartAnimation() override {}
  void StopAnimation() override {}
};

struct Listener : GdsInstallerDownloadDelegate {
  std::vector<std::string> heard;
  void InstallerDownloadDidBegin() override { heard.push_back("begin"); }
  void InstallerDownloadDidFinish() override { heard.push_back("finish"); }
  void InstallerDownloadDidFailWithError(const std::optional<std::string>&) override { heard.push_back("fail"); }
};

TEST(SuggestedName, IsAPlainFileNameOrNothing) {
  struct Case {
    const char* url;
    const char* disposition;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"https://s.example/kit/Research%20Kit.zip?x=1", "", "Research%20Kit.zip"},
      {"https://s.example/kit/a.zip", "attachment; filename=\"Kit.zip\"", "Kit.zip"},
      {"https://s.example/kit/a.zip", "attachment; filename=\"../Kit.zip\"", std::nullopt},
      {"https://s.example/kit/a.zip", "attachment; filename=\"..\"", std::nullopt},
      {"https://s.example/kit/a.zip", "attachment; filename=\".\"", std::nullopt},
      {"https://s.example/kit/a.zip", "attachment; filename=\"\"", std::nullopt},
      {"https://s.example/kit/", "", std::nullopt},
      {"https://s.example", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SuggestedFileName(c.url, c.disposition), c.name) << c.url << c.disposition;
  EXPECT_FALSE(SuggestedFileName("https://s.example/a", std::string("attachment; filename=a\0b", 24)));
}

class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool entered = (test::EnterPrivateNetwork(), true);
    (void)entered;
  }
  void SetUp() override {
    const auto made = update::MakeTemporaryFolder();
    ASSERT_TRUE(made);
    folder = *made;
  }
  bool Wait(const Listener& listener) {
    return platform::RunLoop::Current()->RunUntil(
        [&] {
          return std::find_if(listener.heard.begin(), listener.heard.end(), [](const std::string& event) {
                   return event == "finish" || event == "fail";
                 }) != listener.heard.end();
        },
        10s);
  }
  update::testing::FakeServer server;
  std::string folder;
};

TEST_F(Download, SavesTheArchiveUnderItsNameInThePrivateFolder) {
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "another user cannot swap the installer";
  server.Set("/kit/Research%20Kit.zip", {.body = std::string(300000, 'z')});
  Listener listener;
  Indicator indicator;
  GdsInstallerDownloadController download(&listener);
  download.SetProgressIndicator(&indicator);
  download.StartDownload(server.Base() + "/kit/Research%20Kit.zip", folder);
  EXPECT_TRUE(download.IsDownloading());
  ASSERT_TRUE(Wait(listener));
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"begin", "finish"}));
  EXPECT_EQ(download.DownloadedFilePath(), folder + "/Research%20Kit.zip");
  EXPECT_EQ(fs::file_size(download.DownloadedFilePath()), 300000u);
  EXPECT_FALSE(indicator.indeterminate);
  ASSERT_FALSE(indicator.values.empty());
  EXPECT_DOUBLE_EQ(indicator.values.back(), 1.0);
  EXPECT_FALSE(download.IsDownloading());
}

TEST_F(Download, FailsForAnUnusableNameOrAnErrorAndLeavesNothing) {
  struct Case {
    const char* what;
    update::testing::Reply reply;
  };
  const Case cases[] = {
      {"a name that climbs out", {.body = "zip", .fileName = "../outside.zip"}},
      {"a name of two dots", {.body = "zip", .fileName = ".."}},
      {"not found", {.status = 404, .body = "<html>no</html>"}},
  };
  for (const Case& c : cases) {
    server.Set("/kit/a.zip", c.reply);
    Listener listener;
    GdsInstallerDownloadController download(&listener);
    download.StartDownload(server.Base() + "/kit/a.zip", folder);
    ASSERT_TRUE(Wait(listener)) << c.what;
    EXPECT_EQ(listener.heard.back(), "fail") << c.what;
    EXPECT_TRUE(fs::is_empty(folder)) << c.what;
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "outside.zip")) << c.what;
  }
}

TEST_F(Download, ACancelledDownloadSaysNothingMore) {
  server.SetHook([](const std::string&) -> std::optional<update::testing::Reply> {
    std::this_thread::sleep_for(300ms);
    return update::testing::Reply{.body = "late"};
  });
  Listener listener;
  GdsInstallerDownloadController download(&listener);
  download.DownloadCancel();  // nothing started: nothing happens
  download.StartDownload(server.Base() + "/kit/a.zip", folder);
  download.DownloadCancel();
  platform::RunLoop::Current()->RunFor(500ms);
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"begin"}));
  EXPECT_FALSE(download.IsDownloading());
  download.StartDownload(std::nullopt, folder);
  download.StartDownload(server.Base() + "/kit/a.zip", "");
  EXPECT_EQ(listener.heard.size(), 1u) << "no address or no folder starts nothing";
}

struct Installer : GdsSilentInstallDelegate {
  std::vector<std::string> heard;
  void SilentInstallDidFinish() override { heard.push_back("finish"); }
  void SilentInstallDidFailWithError(const std::string&) override { heard.push_back("fail"); }
};

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

platform::signature::SecretKey DevelopmentKey() {
  std::string text = Read(OLVEX_DEVELOPMENT_SECRET_KEY);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return platform::signature::DecodeSecretKey(text).value();
}

fs::path Application(const fs::path& where, const char* signature) {
  const fs::path app = where / "Kit Installer.app";
  fs::create_directories(app / "Contents/Linux");
  std::ofstream(app / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
         "<string>Kit Installer</string><key>CFBundleIdentifier</key><string>com.olvex.test.KitInstaller</string>"
         "<key>CFBundlePackageType</key><string>APPL</string><key>CFBundleSignature</key><string>"
      << signature << "</string></dict></plist>";
  const fs::path program = app / "Contents/Linux/Kit Installer";
  std::ofstream(program) << "#!/bin/sh\necho started >>\"$OLVEX_HOME/kit-installer.log\"\n";
  fs::permissions(program, fs::perms::owner_all);
  return app;
}

TEST(SilentInstall, StartsNothingThatTheVerifierDoesNotPass) {
  const fs::path where = test::Home() / "unsigned";
  const fs::path app = Application(where, "VISX");
  Installer delegate;
  GdsSilentInstallController installer(&delegate);
  installer.StartSilentInstallWithPath("");
  EXPECT_TRUE(delegate.heard.empty()) << "an empty path is ignored";
  installer.StartSilentInstallWithPath(app.string());
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"fail"}));
  // Signed, then changed.
  ASSERT_EQ(platform::signature::SignFolder(app.string(), DevelopmentKey()), platform::kNoErr);
  std::ofstream(app / "Contents/Linux/Kit Installer", std::ios::app) << "echo more\n";
  installer.StartSilentInstallWithPath(app.string());
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"fail", "fail"}));
  platform::RunLoop::Current()->RunFor(1s);
  EXPECT_FALSE(fs::exists(test::Home() / "kit-installer.log"));
}

TEST(SilentInstall, RefusesASignedApplicationOfAnotherEngine) {
  const fs::path app = Application(test::Home() / "other", "SmIn");
  ASSERT_EQ(platform::signature::SignFolder(app.string(), DevelopmentKey()), platform::kNoErr);
  Installer delegate;
  GdsSilentInstallController installer(&delegate);
  installer.StartSilentInstallWithPath(app.string());
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"fail"}));
}

TEST(SilentInstall, HandsASignedPackageToTheNavigator) {
  const fs::path payload = test::Home() / "payload";
  fs::create_directories(payload / "opt/olvex");
  std::ofstream(payload / "opt/olvex/readme.txt") << "ink";
  const fs::path package = test::Home() / "Remainder Kit.mpkg";
  ASSERT_EQ(platform::signature::SignArchive(package.string(), payload.string(), DevelopmentKey()), platform::kNoErr);
  Installer delegate;
  GdsSilentInstallController installer(&delegate);
  std::vector<PropertyList> handed;
  platform::Observation start(kLaunchStartNotification, &installer,
                              [&](const platform::Notification& notice) { handed.push_back(notice.userInfo); });
  installer.StartSilentInstallWithPath(package.string());
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(*handed[0].Find<std::string>("path"), "file:///usr/sbin/installer");
  EXPECT_EQ(*handed[0].Find("arg"),
            PropertyList(PropertyList::Array{PropertyList(std::string("-pkg")), PropertyList(package.string()),
                                             PropertyList(std::string("-target")), PropertyList(std::string("/"))}))
      << "a path with spaces stays one argument";
  EXPECT_TRUE(delegate.heard.empty());
  platform::NotificationCenter::Default().Post(kLaunchFinishNotification, nullptr);
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"finish"}));

  const fs::path plain = test::Home() / "Plain.mpkg";
  ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kTar, plain.string(), payload.string()),
            platform::kNoErr);
  installer.StartSilentInstallWithPath(plain.string());
  EXPECT_EQ(handed.size(), 1u) << "an unsigned package is not handed on";
  EXPECT_EQ(delegate.heard.back(), "fail");
}

}  // namespace
}  // namespace servicekit
