// The workspace: running applications from /proc, their launch and end notices, events by process id, the front
// process and the desktop's default applications.
#include "platform/events/api/workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/application_order.h"
#include "tests/support/api/alone.h"
#include "tests/support/api/fields.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

AppleEvent Event(OSType id) { return {'test', id, {}}; }

// The parent's id from the process's stat line, after the name in parentheses; 0 once the process has gone.
pid_t ParentOf(pid_t id) {
  const Result<Bytes> read = ReadFile(FileRef("/proc/" + std::to_string(id) + "/stat"), ::test::kFileMostBytes);
  const std::string stat(read->begin(), read->end());
  const std::size_t end = stat.rfind(')');
  return end == std::string::npos ? 0 : std::atoi(stat.c_str() + end + 4);
}

// The peers that this test started: other tests that run beside it start their own.
std::vector<WorkspaceApplication> Peers() {
  std::vector<WorkspaceApplication> peers;
  for (auto& application : LaunchedApplications()) {
    if (application.identifier == "com.olvex.EventPeer" && ParentOf(application.processId) == getpid()) {
      peers.push_back(std::move(application));
    }
  }
  return peers;
}

bool Eventually(const std::function<bool()>& holds, Duration timeout = 20s) {
  // The loop runs meanwhile, in short steps: some of what is waited for sends it nothing.
  for (const Deadline deadline(timeout); !deadline.Passed(); RunLoop::Current()->RunOnce(5ms)) {
    if (holds()) return true;
  }
  return holds();
}

// The peer that was just launched, once the workspace sees it. A launch returns once the program can be listed, so
// this is the first look; the wait only lets a case that fails say so rather than throw.
std::optional<WorkspaceApplication> LaunchedPeer() {
  std::vector<WorkspaceApplication> peers;
  if (!Eventually([&] { return !(peers = Peers()).empty(); })) return std::nullopt;
  EXPECT_EQ(peers.size(), 1u);
  return peers.front();
}

class Workspace : public testing::Test {
 protected:
  void TearDown() override {
    for (const auto& peer : Peers()) SendAppleEventToProcess(peer.processId, Event('quit'));
    EXPECT_TRUE(Eventually([] { return Peers().empty(); }));
  }
};

TEST_F(Workspace, ListsApplicationsInStartOrderAndTakesEventsByProcessId) {
  const std::string bundle = fs::canonical(test::TestBundle("EventPeer.app"));
  ASSERT_EQ(LaunchApplication(bundle, nullptr, {.hide = true}), kNoErr);
  // Listed at once, and reachable by its id before it has begun to listen.
  const std::vector<WorkspaceApplication> peers = Peers();
  ASSERT_EQ(peers.size(), 1u);
  const WorkspaceApplication& peer = peers[0];
  AppleEvent reply;
  ASSERT_EQ(SendAppleEventToProcess(peer.processId, Event('opts'), &reply), kNoErr);
  EXPECT_EQ(reply.Find('hide')->AsLong(), 1);

  EXPECT_EQ(peer.path, bundle);
  EXPECT_FALSE(peer.visible);
  EXPECT_EQ(peer.serial & 0xFFFFFFFF, static_cast<std::uint32_t>(peer.processId));
  const PropertyList description = ApplicationDescription(peer);
  EXPECT_THAT(description.Find<std::string>("NSApplicationPath"), ::testing::Pointee(bundle));
  EXPECT_THAT(description.Find<std::int64_t>("NSApplicationProcessIdentifier"), ::testing::Pointee(peer.processId));
  EXPECT_THAT(description.Find<std::int64_t>("NSApplicationProcessSerialNumberLow"),
              ::testing::Pointee(peer.processId));
  EXPECT_EQ(LaunchedApplication(peer.processId)->serial, peer.serial);

  // Nothing but bundles' programs, and this test is none; yet it is among all processes.
  EXPECT_FALSE(LaunchedApplication(getpid()));
  const auto ids = AllProcessIds();
  EXPECT_NE(std::ranges::find(ids, getpid()), ids.end());
  const auto executables = AllProcessExecutables();
  EXPECT_NE(std::ranges::find(executables, fs::read_symlink("/proc/self/exe").string()), executables.end());
  EXPECT_EQ(SendAppleEventToProcess(1, Event('opts')), kProcessNotFound);  // listens for no events of ours
}

// Every test has a home of its own, and starts the same staged programs as the tests beside it: an application of
// another home is another session's and must not be taken for one of ours.
TEST_F(Workspace, LeavesOutTheApplicationsOfAnotherHome) {
  const std::string ours = std::getenv("OLVEX_HOME");
  const std::string other = ours + "/other";
  fs::create_directories(other);
  setenv("OLVEX_HOME", other.c_str(), 1);
  const OSErr launched = LaunchApplication(fs::canonical(test::TestBundle("EventPeer.app")), nullptr, {.hide = true});
  const auto theirs = launched == kNoErr ? LaunchedPeer() : std::nullopt;
  setenv("OLVEX_HOME", ours.c_str(), 1);
  ASSERT_EQ(launched, kNoErr);
  ASSERT_TRUE(theirs) << "seen from its own home";
  EXPECT_TRUE(Peers().empty());
  EXPECT_FALSE(LaunchedApplication(theirs->processId));
  kill(theirs->processId, SIGTERM);
  waitpid(theirs->processId, nullptr, 0);
}

TEST_F(Workspace, TellsOfLaunchesAndEndsAndWatchesAnyProcess) {
  std::vector<std::pair<std::string, std::int64_t>> notices;
  const Observation launches(kWorkspaceDidLaunchApplicationNotification, nullptr, [&](const Notification& n) {
    notices.emplace_back("launch", ::test::FieldOf<std::int64_t>(n.userInfo, "NSApplicationProcessIdentifier"));
  });
  const Observation ends(kWorkspaceDidTerminateApplicationNotification, nullptr, [&](const Notification& n) {
    notices.emplace_back("end", ::test::FieldOf<std::int64_t>(n.userInfo, "NSApplicationProcessIdentifier"));
  });
  WorkspaceNotices workspace(50ms);
  ASSERT_EQ(LaunchApplication(test::TestBundle("EventPeer.app")), kNoErr);
  const std::optional<WorkspaceApplication> launched = LaunchedPeer();
  ASSERT_TRUE(launched);
  const pid_t peer = launched->processId;
  const auto told = [&](const char* what, pid_t id) {
    return std::ranges::count(notices, std::pair<std::string, std::int64_t>(what, id)) == 1;
  };
  ASSERT_TRUE(Eventually([&] { return told("launch", peer); }));
  ASSERT_EQ(SendAppleEventToProcess(peer, Event('quit')), kNoErr);
  ASSERT_TRUE(Eventually([&] { return told("end", peer); }));

  // A plain process, watched by its id.
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  workspace.Watch(child);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(Eventually([&] { return told("end", child); }));
  RunLoop::Current()->RunFor(200ms);
  std::erase_if(notices, [&](const auto& notice) { return notice.second != peer && notice.second != child; });
  EXPECT_EQ(notices,
            (std::vector<std::pair<std::string, std::int64_t>>{{"launch", peer}, {"end", peer}, {"end", child}}));
}

TEST(WorkspaceNotices, MayGoWhileTheyTellOfAWatchedEnd) {
  auto notices = std::make_unique<WorkspaceNotices>(1s);
  bool told = false;
  const Observation end(kWorkspaceDidTerminateApplicationNotification, nullptr, [&](const Notification&) {
    told = true;
    notices.reset();
  });
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  notices->Watch(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(Eventually([&] { return told; }));
  // What the watch left for the loop finds the notices gone.
  RunLoop::Current()->RunFor(100ms);
  EXPECT_FALSE(notices);
}

TEST(ProcessEndWatch, FiresOnceWhenTheProcessEndsOrAtOnceWhenItHasGone) {
  int ended = 0;
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  ProcessEndWatch watch(child, [&] { ++ended; });
  RunLoop::Current()->RunFor(100ms);
  EXPECT_EQ(ended, 0);
  kill(child, SIGKILL);
  ASSERT_TRUE(Eventually([&] { return ended == 1; }));
  waitpid(child, nullptr, 0);
  RunLoop::Current()->RunFor(100ms);
  EXPECT_EQ(ended, 1);

  int gone = 0;
  ProcessEndWatch late(child, [&] { ++gone; });
  EXPECT_TRUE(Eventually([&] { return gone == 1; }));
}

TEST(FrontProcess, IsTheOneThatWasNotedLast) {
  NoteFrontProcess();
  EXPECT_EQ(FrontProcess(), getpid());
  EXPECT_EQ(ActivateProcess(getpid()), kNoErr);
  EXPECT_EQ(ActivateProcess(999999999), kProcessNotFound);
}

TEST(DefaultApplication, IsTheDesktopsForTheContentTypeAndOpensTheDocument) {
  // The desktop's lists of applications and defaults, in the test's home.
  const fs::path home = test::Home();
  test::UsePrivateDesktop();
  const fs::path viewer = home / "viewer.sh", opened = home / "opened";
  std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" >" << opened << "\n";
  fs::permissions(viewer, fs::perms::owner_all);
  std::ofstream(home / "share/applications/com.olvex.test.Viewer.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=" << viewer.string()
      << " %f\nMimeType=text/plain;\n";
  std::ofstream(home / "config/mimeapps.list") << "[Default Applications]\ntext/plain=com.olvex.test.Viewer.desktop\n";

  const fs::path document = home / "Read Me.txt";
  std::ofstream(document) << "plain words\n";
  const auto application = DefaultApplicationFor(document);
  ASSERT_TRUE(application);
  EXPECT_EQ(application->id, "com.olvex.test.Viewer.desktop");
  EXPECT_EQ(application->name, "Test Viewer");
  ASSERT_EQ(OpenWithDefaultApplication(document), kNoErr);
  EXPECT_TRUE(Eventually([&] { return fs::exists(opened) && fs::file_size(opened) > 0; }));
  std::string line;
  std::getline(std::ifstream(opened), line);
  EXPECT_EQ(line, document.string());

  EXPECT_FALSE(DefaultApplicationFor((home / "missing.olvexnothing").string()));
  EXPECT_EQ(OpenWithDefaultApplication((home / "missing.olvexnothing").string()), kApplicationNotFound);

  // A document that nothing takes by its own type opens with the default of the type asked for.
  const fs::path data = home / "table.olvexdata";
  std::ofstream(data, std::ios::binary) << std::string("\0\x01\x02\x03", 4);
  fs::remove(opened);
  EXPECT_EQ(OpenWithDefaultApplication(data.string()), kApplicationNotFound);
  EXPECT_EQ(OpenWithDefaultApplication(data.string(), "text/x-olvex-nothing"), kApplicationNotFound);
  ASSERT_EQ(OpenWithDefaultApplication(data.string(), "text/plain"), kNoErr);
  EXPECT_TRUE(Eventually([&] { return fs::exists(opened) && fs::file_size(opened) > 0; }));
  std::getline(std::ifstream(opened), line);
  EXPECT_EQ(line, data.string());
}

// Copies of one application may lie side by side in the installation: the one found, and so started, is the highest
// version, whatever its place and however recently an older copy was laid; among copies of one version the most
// recently changed. A pre-release is below its release, and a version that cannot be read below every other.
TEST(FindingApplications, TakesTheHighestVersionBeforeTheNewestCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "laying copies into the installation's folders takes a mount of its own";
  if (!::test::RunsAlone()) return;
  // The installation's applications are the test's own in this process alone.
  const fs::path applications = ::test::Home() / "Applications";
  fs::create_directories(applications);
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  ASSERT_EQ(::mount(applications.c_str(), FolderPath(Folder::kApplications).c_str(), nullptr, MS_BIND, nullptr), 0);
  const auto now = fs::file_time_type::clock::now();
  const auto copy = [&](const std::string& place, const std::string& version, int minutesOld) {
    const fs::path bundle = fs::path(FolderPath(Folder::kApplications)) / place / "Tool.app";
    ::test::WriteFile(bundle / "Contents/Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundlePackageType</key><string>APPL</string><key>CFBundleSignature</key>"
                      "<string>oTol</string><key>CFBundleIdentifier</key><string>com.olvex.test.Tool</string>"
                      "<key>CFBundleShortVersionString</key><string>" +
                          version + "</string></dict></plist>\n");
    ::test::WriteFile(bundle / "Contents/Linux/Tool", "#!/bin/sh\n", fs::perms(0755));
    fs::last_write_time(bundle / "Contents/Linux/Tool", now - std::chrono::minutes(minutesOld));
    return bundle.string();
  };
  const std::string release = copy("Suite", "2.0.0", 60);
  const std::string again = copy("Again", "2.0", 30);
  const std::string beta = copy("Beta", "2.0b1", 3);
  const std::string older = copy("Printers", "0.9.0", 2);
  const std::string unreadable = copy("Odd", "garbage", 1);
  const std::string sameBeta = copy("Zeros", "2.00b1", 0);
  // Copies that another user laid, or could lay, are passed over however high their version.
  const fs::path open = copy("Open", "999.0", 0);
  fs::permissions(fs::path(open).parent_path(), fs::perms(0777));
  const fs::path theirs = copy("Theirs", "998.0", 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const fs::path listed = copy("Listed", "996.0", 0);
  if (!::test::GrantByAccessList(fs::path(listed).parent_path(), 65534, 7)) fs::remove_all(listed);
  // One whose program is a link to a place that others may write.
  const fs::path relayed = copy("Relayed", "995.0", 0);
  const fs::path programs = ::test::FreshFolder("open-programs");
  ::test::WriteFile(programs / "Tool", "#!/bin/sh\n", fs::perms(0755));
  fs::permissions(programs, fs::perms(0777));
  fs::remove(relayed / "Contents/Linux/Tool");
  fs::create_symlink(programs / "Tool", relayed / "Contents/Linux/Tool");
  const fs::path theirsWithin = copy("TheirsWithin", "997.0", 0);
  ASSERT_EQ(::chown((theirsWithin / "Contents/Info.plist").c_str(), 65534, 65534), 0);
  EXPECT_EQ(FindApplicationByIdentifier("com.olvex.test.Tool"), again);
  EXPECT_THAT(FindApplications('oTol'), testing::ElementsAre(again, release, sameBeta, beta, older, unreadable));
}

// However the walk comes upon the copies, the same one is offered first, and all of them in one order.
TEST(FindingApplications, OffersOneOrderInEveryWalkOrder) {
  const auto at = fs::file_time_type::clock::now();
  const auto earlier = at - std::chrono::minutes(5);
  std::vector<FoundApplication> found{
      {"2", earlier, "/a/Two.app"},      {"2.0", earlier, "/b/Two.app"}, {"2.00b1", at, "/c/Beta.app"},
      {"2.0b1", earlier, "/d/Beta.app"}, {"2.00", at, "/e/Newest.app"},  {"1.9", at, "/f/Older.app"},
  };
  std::ranges::sort(found, {}, &FoundApplication::path);
  std::vector<std::string> first;
  do {
    std::vector<FoundApplication> walked = found;
    OrderApplications(walked);
    std::vector<std::string> paths;
    for (const FoundApplication& application : walked) paths.push_back(application.path);
    if (first.empty()) first = paths;
    ASSERT_EQ(paths, first);
  } while (std::ranges::next_permutation(found, {}, &FoundApplication::path).found);
  EXPECT_EQ(first, (std::vector<std::string>{"/e/Newest.app", "/a/Two.app", "/b/Two.app", "/c/Beta.app", "/d/Beta.app",
                                             "/f/Older.app"}));
}

}  // namespace
}  // namespace platform
