#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "companions/installer/package.h"
#include "platform/admin/api/admin.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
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

// A package larger than the disk that it is laid on ends in its own status, which the updater reads and the window
// tells, not as a plain failure; the application that was there stays whole. Both the program's library and its
// command line, which the install actions run, are asked. The disk is a small file system in a mount namespace of a
// child's own, so only root can make it.
TEST_F(Installer, TellsADiskWithoutRoomByItsOwnStatus) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system that the helper's checks trust";
  const fs::path contents = test::Home() / "large";
  fs::remove_all(contents);
  const fs::path app = contents / "Applications/Olvex Software/Large.app/Contents";
  fs::create_directories(app / "Resources");
  std::ofstream(app / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                       "<key>CFBundleIdentifier</key><string>com.example.large</string>"
                                       "<key>CFBundleShortVersionString</key><string>2.0</string></dict></plist>\n";
  // Of bytes that do not pack, and larger than the disk below.
  std::mt19937 bytes(45);
  for (int file = 0; file < 12; ++file) {
    std::string block(512 << 10, '\0');
    for (char& byte : block) byte = static_cast<char>(bytes());
    std::ofstream(app / "Resources" / ("part" + std::to_string(file)), std::ios::binary) << block;
  }
  const fs::path large = test::Home() / "Large.pkg";
  ASSERT_EQ(platform::signature::SignArchive(large.string(), contents.string(), DevelopmentKey()), platform::kNoErr);
  const fs::path applications = platform::admin::InstalledPath("/Applications");
  const fs::path command = platform::FolderPath(platform::Folder::kInstallation) + "/bin/installer";
  const pid_t child = ::fork();
  if (child == 0) {
    // A disk of 4 MB of its own for the installation's applications, that nobody outside this child sees.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", applications.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0) {
      ::_exit(255);
    }
    // The application that the package is to replace, an older and small one.
    const fs::path older = applications / "Olvex Software/Large.app/Contents";
    std::error_code error;
    fs::create_directories(older / "Resources", error);
    std::ofstream(older / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                           "<key>CFBundleIdentifier</key><string>com.example.large</string>"
                                           "<key>CFBundleShortVersionString</key><string>1.0</string></dict></plist>\n";
    std::ofstream(older / "Resources/part0") << "older part";
    std::ofstream(older / "Resources/only-older") << "only in the older";
    const auto files = [&] {
      std::map<std::string, std::string> found;
      std::error_code walking;
      for (const auto& entry : fs::recursive_directory_iterator(older.parent_path(), walking)) {
        std::stringstream text;
        if (entry.is_regular_file()) text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        found[entry.path().lexically_relative(older.parent_path()).string()] = text.str();
      }
      return found;
    };
    const std::map<std::string, std::string> before = files();
    if (before.size() != 5) ::_exit(254);
    int faults = 0;
    if (installer::Install(installer::OpenPackage(large)) != installer::kNoRoom) faults |= 1;
    const fs::path told = test::Home() / "installer.err";
    platform::ChildProcess::Options options;
    options.error = ::open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const platform::RunResult run =
        platform::RunToEnd({command, "-pkg", large.string(), "-target", "/"}, 120s, false, options);
    ::close(options.error);
    if (!run.status || *run.status != platform::ExitStatus{true, installer::kNoRoom}) faults |= 2;
    std::stringstream message;
    message << std::ifstream(told).rdbuf();
    if (message.str().find("has no room for the package") == std::string::npos) faults |= 4;
    if (files() != before) faults |= 8;
    ::_exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 255) GTEST_SKIP() << "no file system of its own can be mounted here";
  ASSERT_NE(WEXITSTATUS(status), 254) << "the older application could not be laid";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the library's status not no room, 2: the command line's, 4: its message, "
                                       "8: the older application is not as it was";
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
