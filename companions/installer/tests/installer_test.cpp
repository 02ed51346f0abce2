#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "companions/installer/package.h"
#include "platform/admin/api/admin.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/programs.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The build's development key, which the installation trusts.
platform::signature::SecretKey DevelopmentKey() {
  std::ifstream in(OLVEX_DEVELOPMENT_SECRET_KEY);
  std::stringstream text;
  text << in.rdbuf();
  std::string key = text.str();
  while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
  return platform::signature::DecodeSecretKey(key).value();
}

class Installer : public testing::Test {
 protected:
  void SetUp() override {
    setenv("OLVEX_ELEVATE", OLVEX_ELEVATE_STANDIN, 1);
    setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
    const fs::path contents = test::Home() / "contents";
    fs::create_directories(contents / "usr/share/olvex");
    std::ofstream(contents / "usr/share/olvex/driver.conf") << "driver";
    package = test::Home() / "Driver.pkg";
    // Signed, as the administrator helper installs nothing else.
    ASSERT_EQ(platform::signature::SignArchive(package.string(), contents.string(), DevelopmentKey()),
              platform::kNoErr);
    installed = fs::path(platform::admin::TargetRoot()) / "usr/share/olvex/driver.conf";
    fs::remove(installed);  // What an earlier case of the same process installed.
  }

  fs::path package;
  fs::path installed;
};

TEST_F(Installer, ReadsAPackageAndInstallsItWithTheRights) {
  const installer::Package opened = installer::OpenPackage(package);
  ASSERT_EQ(opened.path, package.string());
  EXPECT_EQ(opened.name, "Driver");
  EXPECT_EQ(opened.items, (std::vector<std::string>{"/usr/share/olvex/driver.conf"}));
  setenv("OLVEX_ELEVATE_ANSWER", "cancel", 1);
  EXPECT_EQ(installer::Install(opened), installer::kCancelled);
  setenv("OLVEX_ELEVATE_ANSWER", "deny", 1);
  EXPECT_EQ(installer::Install(opened), installer::kCancelled);
  EXPECT_FALSE(fs::exists(installed));
  setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
  EXPECT_EQ(installer::Install(opened), installer::kInstalled);
  EXPECT_TRUE(fs::exists(installed));

  std::ofstream(test::Home() / "Broken.pkg") << "no tar";
  EXPECT_TRUE(installer::OpenPackage((test::Home() / "Broken.pkg").string()).path.empty());
  EXPECT_TRUE(installer::OpenPackage((test::Home() / "contents").string()).path.empty());
}

// A package that the helper refuses as older than the installed application says so in its own status, which the
// updater reads: it was no failure of the package, and nothing was laid.
TEST_F(Installer, TellsAnOlderPackageByItsOwnStatus) {
  const fs::path app = fs::path(platform::admin::InstalledPath("/Applications/Olvex Software")) / "Tool.app";
  fs::remove_all(app);
  const auto package = [&](const std::string& version) {
    const fs::path contents = test::Home() / ("tool-" + version);
    fs::remove_all(contents);
    const fs::path info = contents / "Applications/Olvex Software/Tool.app/Contents/Info.plist";
    fs::create_directories(info.parent_path());
    std::ofstream(info) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>CFBundleIdentifier</key><string>com.example.tool</string>"
                           "<key>CFBundleShortVersionString</key><string>"
                        << version << "</string></dict></plist>\n";
    const fs::path path = test::Home() / ("Tool-" + version + ".pkg");
    EXPECT_EQ(platform::signature::SignArchive(path.string(), contents.string(), DevelopmentKey()), platform::kNoErr);
    return installer::OpenPackage(path);
  };
  EXPECT_EQ(installer::Install(package("2.0")), installer::kInstalled);
  EXPECT_EQ(installer::Install(package("1.0")), installer::kOlder);
  std::ifstream in(app / "Contents/Info.plist");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<string>2.0</string>"), std::string::npos) << "the older package laid nothing";
  fs::remove_all(app);
}

// A helper that can make no staging folder to check the package in says so in its own status, which the updater reads
// and the window tells: nothing was installed.
TEST_F(Installer, TellsAHelperWithoutItsStagingFolderByItsOwnStatus) {
  const fs::path staging = fs::path(platform::admin::TargetRoot()) / "var/lib/olvex-admin";
  fs::remove_all(staging);
  fs::create_directories(staging.parent_path());
  std::ofstream(staging) << "no folder";
  EXPECT_EQ(installer::Install(installer::OpenPackage(package)), installer::kNoStaging);
  EXPECT_FALSE(fs::exists(installed));
  fs::remove(staging);
  EXPECT_EQ(installer::Install(installer::OpenPackage(package)), installer::kInstalled);
}

TEST_F(Installer, IsThePackagesApplicationAndCancelsUnattended) {
  const std::string application = platform::ApplicationForDocument(package);
  ASSERT_TRUE(application.ends_with("/Applications/Utilities/Installer.app")) << application;
  EXPECT_EQ(platform::FindApplicationByIdentifier("com.olvex.Installer"), application);
  // Nobody is at the screen, so it must install nothing.
  const auto bundle = platform::OpenBundle(application);
  ASSERT_TRUE(bundle);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const platform::RunResult run = platform::RunToEnd({bundle->ExecutablePath(), package.string()}, 60s);
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(run.status);
  EXPECT_EQ(*run.status, (platform::ExitStatus{true, installer::kCancelled}));
  EXPECT_FALSE(fs::exists(installed));
  const platform::RunResult garbage = platform::RunToEnd({bundle->ExecutablePath(), "/nowhere.pkg"}, 60s);
  EXPECT_EQ(*garbage.status, (platform::ExitStatus{true, installer::kFailed}));
}

}  // namespace
