// Whole runs of the sequencer without a window: an exec section's items in their order, each with its temporary file
// while it runs, the exit code that ends a run early, and the finish sections of all-install runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "install/actions/api/install_act.h"
#include "install/actions/api/log_file.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/workspace.h"
#include "tests/support/api/fields.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

class Sequencer : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    root_ = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "sequencer";
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::current_path(root_);
    shared_ = platform::FolderPath(platform::Folder::kSharedTemporary);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(root_);
    fs::remove(shared_ / ".olvextempBV");
  }
  void Package(const std::string& setup) {
    std::ofstream(root_ / "Setup.oif") << setup;
    std::ofstream(root_ / "Setup.csv") << "[Strings]\n";
    list_ = std::make_unique<script::CInfWalkList>();
    basic_.infwalkList = list_.get();
    basic_.systemInfo.dwSystemFlag = 1;
    act_.setActBasicInfo(&basic_);
  }
  // Runs the loop until the notification comes; records which of the files were seen, in the order first seen.
  bool RunUntil(const std::string& notification, const std::vector<std::string>& files) {
    bool done = false;
    platform::Observation end(notification, &act_, [&](const platform::Notification&) { done = true; });
    const bool ended = platform::RunLoop::Current()->RunUntil(
        [&] {
          for (const std::string& file : files) {
            if (fs::exists(root_ / file) && std::find(seen_.begin(), seen_.end(), file) == seen_.end()) {
              seen_.push_back(file);
            }
          }
          return done;
        },
        std::chrono::seconds(60));
    return ended && done;
  }
  fs::path old_, root_, shared_;
  std::unique_ptr<script::CInfWalkList> list_;
  ActBasicInfo basic_;
  NCInstallAct act_;
  std::vector<std::string> seen_;
};

constexpr char kExecSection[] =
    "[Run]\n"
    "Exec=\"Last,First,Second\",0\n"
    "Last=1,%INSTALLER_SIMULATE%,,0x1000,\"UTF8,%ROOT%/last.txt,x\"\n"
    "First=1,%INSTALLER_SIMULATE%,,0x200,\"UTF16,%ROOT%/first.txt,x\",\"0,0x1E000000\"\n"
    "Second=1,%INSTALLER_SIMULATE%,,0x200,\"DEFAULT,%ROOT%/second.txt,x\"\n"
    "Other=2,%INSTALLER_SIMULATE%,,0\n";

TEST_F(Sequencer, ExecRunsItemsInTheirOrderWithTheirFiles) {
  Package(kExecSection);
  std::vector<bool> shown;
  platform::Observation start("NotifiStartExec", &act_, [&](const platform::Notification& n) {
    shown.push_back(::test::FieldOf<bool>(n.userInfo, "NSNumberMainWindowShow"));
  });
  EXPECT_EQ(act_.startExecAct("Run"), kStepInstall);
  EXPECT_TRUE(act_.getInstalling());
  EXPECT_EQ(act_.startExecAct("Run"), kStepInstall) << "a run in progress is left alone";
  ASSERT_TRUE(RunUntil("NotifiFinishExec", {"first.txt", "second.txt", "last.txt"}));
  EXPECT_EQ(seen_, (std::vector<std::string>{"first.txt", "second.txt", "last.txt"}));
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false})) << "the item for another system is left out";
  EXPECT_FALSE(act_.getInstalling());
  EXPECT_EQ(act_.getLastFinishResultType(), kFinishNormal);
  for (const char* file : {"first.txt", "second.txt", "last.txt"}) EXPECT_FALSE(fs::exists(root_ / file)) << file;
}

TEST_F(Sequencer, AnExitCodeEndsTheRun) {
  Package(kExecSection);
  struct Case {
    const char* code;
    std::int32_t result;
  };
  for (const Case& c : {Case{"-3", kFinishCanceled}, Case{"-99", kFinishAborted}, Case{"5", kFinishError}}) {
    std::ofstream(shared_ / ".olvextempBV") << "[ReturnValue]\nExitCode=" << c.code << "\n";
    int starts = 0;
    platform::Observation start("NotifiStartExec", &act_, [&](const platform::Notification&) { ++starts; });
    act_.startExecAct("Run");
    ASSERT_TRUE(RunUntil("NotifiFinishExec", {}));
    EXPECT_EQ(starts, 1) << c.code;
    EXPECT_EQ(act_.getLastFinishResultType(), c.result) << c.code;
  }
}

TEST_F(Sequencer, AllInstallRunsEndInTheirFinishSections) {
  Package(
      "[All]\nTransSection=Install,Done,Restart,,,Failed,Canceled,Aborted\n"
      "[Install]\n[Done]\n[Restart]\n[Failed]\n[Canceled]\n[Aborted]\n");
  std::vector<InstallInfo> items;
  platform::Observation gather("NotifiGetInstallInfo", &act_, [&](const platform::Notification&) {
    auto& host = act_.installInfoForHost();
    host.insert(host.end(), items.begin(), items.end());
  });
  std::vector<std::string> finished;
  std::vector<bool> empty;
  platform::Observation finish("NotifiFinishAllInstall", &act_, [&](const platform::Notification& n) {
    finished.push_back(::test::FieldOf<std::string>(n.userInfo, "NSStringFinishSection"));
    empty.push_back(n.userInfo.Find("BoolReserveSecEmpty") != nullptr);
  });
  EXPECT_EQ(act_.startAllInstallAct("All"), kStepAllInstall);
  EXPECT_FALSE(act_.getInstalling());

  InstallInfo restart;
  restart.ExecFilePath = kInstallerSimulate;
  restart.ExecControlFlag = kRestartAfterNormalEnd;
  restart.ItemName = "Driver";
  restart.NameGiven = true;
  items = {InstallInfo{.ExecFilePath = kInstallerSimulate}, restart};
  std::vector<std::string> names;
  platform::Observation proceed("NotifiProceedAllInstall", &act_, [&](const platform::Notification& n) {
    names.push_back(::test::FieldOf<std::string>(n.userInfo, "NSStringAppName"));
  });
  act_.startAllInstallAct("All");
  ASSERT_TRUE(RunUntil("NotifiFinishAllInstall", {}));
  EXPECT_EQ(finished, (std::vector<std::string>{"Done", "Restart"}));
  EXPECT_EQ(empty, (std::vector<bool>{true, false}));
  EXPECT_EQ(names, (std::vector<std::string>{"Driver", "Driver"})) << "the first item takes a later item's name";
  EXPECT_EQ(act_.getLastFinishResultType(), kFinishNormalRestart);

  std::string section;
  EXPECT_TRUE(act_.getSectionToAddSection("Done", "Mac", section));
  EXPECT_EQ(section, "Done");
  EXPECT_FALSE(act_.getSectionToAddSection("Nowhere", "Mac", section));
  EXPECT_EQ(section, "");
}

TEST_F(Sequencer, ForcedFinishResetsWithoutANotice) {
  Package(kExecSection);
  bool finished = false;
  platform::Observation end("NotifiFinishExec", &act_, [&](const platform::Notification&) { finished = true; });
  act_.startExecAct("Run");
  ASSERT_TRUE(act_.getInstalling());
  platform::NotificationCenter::Default().Post("NotifiForceFinishAllInstall");
  EXPECT_FALSE(act_.getInstalling());
  platform::RunLoop::Current()->RunFor(std::chrono::seconds(5));
  EXPECT_FALSE(finished);
}

// A watch that was ended keeps its timer until the loop lets it go; the sequencer may be gone by then, and the loop
// may next run, in another's hands, only after the timer is due again.
TEST_F(Sequencer, AnEndedWatchOutlivesItsSequencerHarmlessly) {
  Package(kExecSection);
  auto act = std::make_unique<NCInstallAct>();
  act->setActBasicInfo(&basic_);
  act->startExecAct("Run");
  ASSERT_TRUE(act->getInstalling());
  platform::NotificationCenter::Default().Post("NotifiForceFinishAllInstall");
  act.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the watch's tick, in real time
  platform::RunLoop::Current()->RunFor(std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

std::string EngineLog() {
  std::ifstream in(platform::FolderPath(platform::Folder::kTemporaryItems) + "/engine.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Sequencer, AnInstallerOfTheEngineIsDrivenUntilItQuits) {
  fs::remove(platform::FolderPath(platform::Folder::kTemporaryItems) + "/engine.log");
  const std::string engine = fs::canonical(test::TestBundle("EngineStandIn.app"));
  Package("[Run]\nExec=Engine\nEngine=1," + engine + ",,0,,\"0,0x100\"\n");
  int starts = 0;
  platform::Observation start("NotifiStartExec", &act_, [&](const platform::Notification&) { ++starts; });
  act_.startExecAct("Run");
  ASSERT_TRUE(RunUntil("NotifiFinishExec", {}));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(EngineLog(), "MVec EASY\nMVai\nquit\n");
  EXPECT_EQ(act_.getLastFinishResultType(), kFinishNormal);
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

TEST_F(Sequencer, MissingProgramsAndFoldersEndTheirItems) {
  fs::create_directories(root_ / "folder");
  Package(
      "[Run]\nExec=\"Missing,Folder\"\n"
      "Missing=1,%ROOT%/no-such-program,,0,\"UTF8,%ROOT%/missing.txt,x\"\n"
      "Folder=1,%ROOT%/folder,,0,\"UTF8,%ROOT%/folder.txt,x\"\n");
  int starts = 0;
  platform::Observation start("NotifiStartExec", &act_, [&](const platform::Notification&) { ++starts; });
  EXPECT_EQ(act_.startExecAct("Run"), kStepInstall);
  ASSERT_TRUE(RunUntil("NotifiFinishExec", {"missing.txt", "folder.txt"}));
  EXPECT_EQ(starts, 1) << "a folder item is not watched, so it gets no start notice";
  EXPECT_EQ(seen_, (std::vector<std::string>{"missing.txt", "folder.txt"})) << "each item writes its file all the same";
  EXPECT_EQ(act_.getLastFinishResultType(), kFinishNormal);
  // Only the folder and the two files that were written and deleted again were ever there.
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Setup.csv", "Setup.oif", "folder"}));
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

// The setup log follows each operation of a run in and out again, with the item it works on and what it answered.
TEST_F(Sequencer, TheSetupLogFollowsARun) {
  const fs::path log = fs::path(platform::FolderPath(platform::Folder::kPreferences)) / "OLVEX/olsetup.log";
  fs::remove(log);
  Package(kExecSection);
  CLogFile::SetLogging(true);
  act_.startExecAct("Run");
  const bool ended = RunUntil("NotifiFinishExec", {});
  CLogFile::SetLogging(false);
  ASSERT_TRUE(ended);
  std::ifstream in(log, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  for (const char* expected : {
           "IN ClassName:NCInstallAct  FunctionName:startExecAct  Run\r",
           "IN ClassName:NCInstallAct  FunctionName:getInstallInfoForExecAct  Run\r",
           " items:3\r",
           "IN ClassName:NCInstallAct  FunctionName:LaunchApplication  %INSTALLER_SIMULATE%\r",
           "OUT ClassName:NCInstallAct  FunctionName:LaunchApplication  Rtn:FALSE\r",
           "IN ClassName:NCInstallAct  FunctionName:monitorApplication  0\r",
           "IN ClassName:NCInstallAct  FunctionName:stopCurrentMonitor  2\r",
           "IN ClassName:NCInstallAct  FunctionName:finishInstall  1\r",
           "OUT ClassName:NCInstallAct  FunctionName:startExecAct  Rtn:5\r",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // Every way in has its way out.
  auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  };
  for (const char* function : {"startExecAct", "proceedInstall", "LaunchApplication", "monitorApplication",
                               "stopCurrentMonitor", "finishInstall", "initValue"}) {
    const std::string name = std::string("ClassName:NCInstallAct  FunctionName:") + function + "  ";
    EXPECT_GT(count("IN " + name), 0U) << function;
    EXPECT_EQ(count("IN " + name), count("OUT " + name)) << function;
  }
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

// The desktop's folders are read once a process, at the first question about applications, which any case of this
// program may ask first: they are the private ones from the start.
const bool privateDesktop = (test::UsePrivateDesktop(), true);

// With information panels, an item's temporary files are shown: a text of the default encoding in the desktop's text
// editor, whatever its name says it is, and any other file in the default application of its own type.
TEST_F(Sequencer, PanelsShowTemporaryFilesInTheirApplications) {
  ASSERT_TRUE(privateDesktop);
  const fs::path home = test::Home();
  for (const auto& [name, type] :
       {std::pair{"Editor", "text/plain"}, std::pair{"Browser", "text/html;application/octet-stream"}}) {
    const fs::path recorder = home / name;
    std::ofstream(recorder) << "#!/bin/sh\necho \"$1\" >>" << (root_ / (std::string(name) + ".log")) << "\n";
    fs::permissions(recorder, fs::perms::owner_all);
    std::ofstream(home / "share/applications" / ("com.olvex.test." + std::string(name) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << recorder.string()
        << " %f\nMimeType=" << type << ";\n";
  }
  std::ofstream(home / "config/mimeapps.list") << "[Default Applications]\ntext/plain=com.olvex.test.Editor.desktop\n"
                                               << "text/html=com.olvex.test.Browser.desktop\n"
                                               << "application/octet-stream=com.olvex.test.Browser.desktop\n";
  // An earlier case may have asked the desktop about applications already, and it keeps what it read then: it learns
  // of the new entries only when its own watcher thread sees the folders change, which a loaded machine delays past
  // the moment the run asks. Until the desktop names both recorders, the run would open nothing.
  std::ofstream(root_ / "sample.txt") << "text";
  std::ofstream(root_ / "sample.bin") << "\x01\x02";
  const auto answers = [&](const char* sample, const std::string& name) {
    const std::optional<platform::DefaultApplication> application = platform::DefaultApplicationFor(root_ / sample);
    return application && application->id == "com.olvex.test." + name + ".desktop";
  };
  ASSERT_TRUE(test::WaitFor([&] { return answers("sample.txt", "Editor") && answers("sample.bin", "Browser"); }))
      << "the desktop never named the recorders";
  fs::remove(root_ / "sample.txt");
  fs::remove(root_ / "sample.bin");

  // Both files are of the browser's types, by their names and, where the desktop has no types by name, by their
  // contents: a control character, and the zero bytes of UTF-16.
  Package(
      "[Run]\nExec=Show\nShow=1,%INSTALLER_SIMULATE%,,0,\"DEFAULT,%ROOT%/plain.html,<p>\x01</p>,UTF16,%ROOT%/"
      "page.html,<p>b</p>\"\n");
  basic_.arguments = {"/app", "-SHOWINFO"};
  act_.startExecAct("Run");
  ASSERT_TRUE(RunUntil("NotifiFinishExec", {}));
  const auto logged = [&](const char* name) {
    std::ifstream in(root_ / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The two recorders write a moment after they were started, which nothing tells this loop.
  test::RunUntil([&] { return !logged("Editor.log").empty() && !logged("Browser.log").empty(); });
  EXPECT_EQ(logged("Editor.log"), (root_ / "plain.html").string() + "\n");
  EXPECT_EQ(logged("Browser.log"), (root_ / "page.html").string() + "\n");
}

}  // namespace
}  // namespace install::actions
