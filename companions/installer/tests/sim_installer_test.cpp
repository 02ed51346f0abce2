// Sim Installer driven as the outside engine's installers are, and the installer's command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/admin/api/admin.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/programs.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::AEDesc;
using platform::AppleEvent;
using platform::PropertyList;

constexpr platform::OSType kSimInstaller = 'VISX';  // the engine's signature, which the framework looks for

// The helper names the type as text, the installer service framework as an 'appa' value.
AppleEvent SelectType(std::string_view type, platform::OSType valueType = 'TEXT') {
  return {'MVis', 'MVec', {{platform::kDirectObject, AEDesc::Of(valueType, platform::AsBytes(type))}}};
}
const AppleEvent kStart{'MVis', 'MVai', {}};
const AppleEvent kQuit{'aevt', 'quit', {}};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SimInstaller : public testing::Test {
 protected:
  const test::OwnHome home_;  // Nothing that an earlier case of the same process left in its home.
  // Starts it with these settings, and waits until it takes events.
  void Launch(PropertyList settings,
              const fs::path& bundle = test::StageFolder() / "Applications/Utilities/Sim Installer.app") {
    settings.Set("Record", PropertyList(record_.string()));
    const fs::path file = test::Home() / "sim-installer.plist";
    ASSERT_EQ(settings.Save(platform::FileRef(file)), platform::kNoErr);
    setenv("OLVEX_SIM_INSTALLER", file.c_str(), 1);
    // No display here: the run names the platform itself, as unattended runs do.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_EQ(platform::LaunchApplication(platform::FileRef(bundle)), platform::kNoErr);
  }

  void Quit() {
    ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, kQuit), platform::kNoErr);
    for (const platform::Deadline deadline(20s); platform::FindRunningProgram(kSimInstaller);) {
      ASSERT_FALSE(deadline.Passed()) << "it did not quit";
      platform::SleepFor(20ms);
    }
  }

  AppleEvent reply_;
  const fs::path record_ = test::Home() / "events.log";
  const fs::path shared_ = platform::FolderPath(platform::Folder::kSharedTemporary);
};

TEST_F(SimInstaller, AnswersAndRecordsTheEngineEventsAndWritesTheResultFilesItIsTold) {
  PropertyList settings;
  settings.Set("ExitCode", PropertyList(std::int64_t{-98}));
  settings.Set("ResultFiles", PropertyList(PropertyList::Array{PropertyList("plist"), PropertyList("hidden")}));
  Launch(settings);
  ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, SelectType("CUSTOM"), &reply_), platform::kNoErr);
  EXPECT_EQ(reply_.ErrorNumber(), platform::kNoErr);
  ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, SelectType("FAST"), &reply_), platform::kNoErr);
  EXPECT_EQ(reply_.ErrorNumber(), platform::kBadParameter);
  ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, kStart, &reply_), platform::kNoErr);
  EXPECT_EQ(reply_.ErrorNumber(), platform::kNoErr);
  Quit();

  EXPECT_EQ(ReadAll(record_), "MVis MVec CUSTOM\nMVis MVec FAST\nMVis MVai CUSTOM\naevt quit\n");
  const auto list = PropertyList::Read(platform::FileRef(shared_ / "olvextempBV.plist"), ::test::kFileMostBytes);
  ASSERT_TRUE(list);
  EXPECT_THAT(list->Find<std::string>("ReturnCode"), ::testing::Pointee(std::string("-98")));
  EXPECT_EQ(ReadAll(shared_ / ".olvextempBV"), "[ReturnValue]\nExitCode=-98\n");
}

TEST_F(SimInstaller, TakesTheTypeAsTheFrameworkNamesItToo) {
  fs::remove(record_);
  Launch(PropertyList());
  const struct {
    AppleEvent event;
    platform::OSErr answer;
  } cases[] = {{SelectType("CUSTOM"), platform::kNoErr},
               {SelectType("Easy", 'appa'), platform::kNoErr},
               {SelectType("Fast", 'appa'), platform::kBadParameter},
               {SelectType("Easy"), platform::kBadParameter}};  // as text only the capitals are known
  int index = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, c.event, &reply_), platform::kNoErr);
    EXPECT_EQ(reply_.ErrorNumber(), c.answer) << "case " << index++;
  }
  ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, kStart, &reply_), platform::kNoErr);
  EXPECT_EQ(reply_.ErrorNumber(), platform::kNoErr);
  Quit();
  EXPECT_EQ(ReadAll(record_),
            "MVis MVec CUSTOM\nMVis MVec appa Easy\nMVis MVec appa Fast\nMVis MVec Easy\nMVis MVai EASY\naevt quit\n")
      << "the 'appa' Easy chose the Easy install";
}

TEST_F(SimInstaller, CanRefuseTheStartOrStallIt) {
  fs::remove(shared_ / "olvextempBV.plist");
  PropertyList refusing;
  refusing.Set("StartAnswer", PropertyList(std::int64_t{-908}));
  refusing.Set("ResultFiles", PropertyList(PropertyList::Array{PropertyList("plist")}));
  Launch(refusing);
  ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, kStart, &reply_), platform::kNoErr);
  EXPECT_EQ(reply_.ErrorNumber(), -908);
  Quit();
  EXPECT_FALSE(fs::exists(shared_ / "olvextempBV.plist"));  // nothing was installed

  PropertyList stalling;
  stalling.Set("StallSeconds", PropertyList(std::int64_t{2}));
  Launch(stalling);
  EXPECT_EQ(platform::SendAppleEvent(kSimInstaller, kStart, &reply_, 300ms), platform::kEventTimedOut);
  Quit();
}

// Like every program whose job is a window, it says that it needs a display rather than wait unseen without one.
TEST(SimInstallerAlone, SaysThatItNeedsADisplayWithoutOne) {
  const fs::path program =
      test::StageFolder() / "Applications/Utilities/Sim Installer.app/Contents/Linux/Sim Installer";
  const fs::path said = test::Home() / "said.txt";
  const std::string command = "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program.string() +
                              "' >/dev/null 2>'" + said.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "124 is a program that waited";
  EXPECT_NE(ReadAll(said).find("needs a display"), std::string::npos) << ReadAll(said);
}

// The copy that a server hands out, unpacked far from the installation, with software to put into place.
TEST_F(SimInstaller, RunsWhereverItIsUnpackedAndCopiesItsPayloadOnInstall) {
  fs::remove(record_);
  const fs::path unpacked = test::Home() / "download/XYZ/Sim Installer.app";
  fs::create_directories(unpacked.parent_path());
  fs::copy(OLVEX_SIM_INSTALLER_PACKED, unpacked, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path payload = unpacked / "Contents/Resources/Payload/Applications/Olvex Software/Tool.app/Contents";
  fs::create_directories(payload);
  std::ofstream(payload / "Info.plist") << "<plist><dict/></plist>";
  const fs::path installed = fs::path(platform::admin::TargetRoot()) / "Applications/Olvex Software/Tool.app";
  fs::create_directories(installed.parent_path());
  std::ofstream(installed.parent_path() / "Other.txt") << "kept";

  Launch(PropertyList(), unpacked);
  ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, SelectType("Easy", 'appa'), &reply_), platform::kNoErr);
  EXPECT_FALSE(fs::exists(installed)) << "nothing is copied before Install";
  ASSERT_EQ(platform::SendAppleEvent(kSimInstaller, kStart, &reply_), platform::kNoErr);
  EXPECT_EQ(reply_.ErrorNumber(), platform::kNoErr);
  Quit();
  EXPECT_EQ(ReadAll(record_), "MVis MVec appa Easy\nMVis MVai EASY\naevt quit\n");
  EXPECT_TRUE(fs::is_regular_file(installed / "Contents/Info.plist"));
  EXPECT_EQ(ReadAll(installed.parent_path() / "Other.txt"), "kept") << "merged with what was there";
}

TEST(InstallerCommand, InstallsAPackageBelowTheRootOrSaysHowItIsUsed) {
  setenv("OLVEX_ELEVATE", OLVEX_ELEVATE_STANDIN, 1);
  setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
  const fs::path contents = test::Home() / "contents";
  fs::create_directories(contents / "usr/share/olvex");
  std::ofstream(contents / "usr/share/olvex/tool.conf") << "tool";
  const fs::path package = test::Home() / "Tool.pkg";
  // Signed by the build's development key, as the administrator helper installs nothing else.
  std::ifstream secret(OLVEX_DEVELOPMENT_SECRET_KEY);
  std::string key;
  secret >> key;
  ASSERT_EQ(platform::signature::SignArchive(package.string(), contents.string(),
                                             platform::signature::DecodeSecretKey(key).value()),
            platform::kNoErr);
  const std::string installer = (test::StageFolder() / "bin/installer").string();

  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {{{"-pkg", package.string(), "-target", "/home"}, 1},
               {{"-pkg", package.string()}, 1},
               {{"-pkg", (test::Home() / "missing.pkg").string(), "-target", "/"}, 1},
               {{"-pkg", package.string(), "-target", "/"}, 0}};
  for (const auto& c : cases) {
    std::vector<std::string> command{installer};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const auto run = platform::RunToEnd(command, 60s, true);
    ASSERT_TRUE(run.status) << c.arguments.size();
    EXPECT_EQ(run.status->code, c.status) << c.arguments.back();
  }
  EXPECT_TRUE(fs::exists(fs::path(platform::admin::TargetRoot()) / "usr/share/olvex/tool.conf"));
}

}  // namespace
