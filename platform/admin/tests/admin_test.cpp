// The helper through the stand-in for pkexec, in a target root below the test's home and in folders of the
// installation that each test makes for itself.
#include "platform/admin/api/admin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/fuse.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/admin/helper/replaced.h"
#include "platform/admin/helper/staging.h"
#include "platform/admin/helper/steps.h"
#include "platform/admin/wire.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/child_process.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;
using Kind = Step::Kind;

int Asks() {
  std::ifstream log(test::Home() / "asks.log");
  int lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  return lines;
}

signature::SecretKey DevelopmentKey() {
  std::ifstream in(OLVEX_DEVELOPMENT_SECRET_KEY);
  std::stringstream text;
  text << in.rdbuf();
  std::string key = text.str();
  while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
  return signature::DecodeSecretKey(key).value();
}

void Sign(const fs::path& folder) { ASSERT_EQ(signature::SignFolder(folder.string(), DevelopmentKey()), kNoErr); }

void SignArchive(const fs::path& archive, const fs::path& folder) {
  ASSERT_EQ(signature::SignArchive(archive.string(), folder.string(), DevelopmentKey()), kNoErr);
}

// A signed application whose Info.plist gives its name and identifier.
fs::path MakeApplication(const fs::path& folder, const std::string& name, const std::string& identifier,
                         const std::string& program = "new") {
  test::WriteFile(folder / "Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleName</key><string>" +
                      name + "</string><key>CFBundleIdentifier</key><string>" + identifier +
                      "</string></dict></plist>\n");
  test::WriteFile(folder / "Contents/Linux" / name, program, fs::perms(0755));
  Sign(folder);
  return folder;
}

// A firmware updater's description as its server writes it: a zip of one RCX text, whose machine identifiers name
// the devices that its firmware is for, and which brings that firmware's version.
void MakeDescription(const fs::path& efu, const std::string& machines, const std::string& version) {
  const fs::path text = test::FreshFolder("description");
  test::WriteFile(text / "firmware.rcx", "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1=\"3\"\r\n2=\"13\"\r\n16=\"" +
                                             machines + "\"\r\n[Z_1]\r\n1=\"MAIN\"\r\n3=\"" + version +
                                             "\"\r\n10=\"$(0,4)\"\r\n");
  fs::create_directories(efu.parent_path());
  ASSERT_EQ(archive::Create(archive::Kind::kZip, efu.string(), text.string()), kNoErr);
}

// A package's contents that bring version `version` of one application with `files` resources, each named for and
// holding its version, so that what is installed tells which versions it is made of.
fs::path VersionedApplication(const std::string& version, int files, std::size_t bytes = 8) {
  const fs::path contents = test::FreshFolder("contents-" + version);
  const fs::path app = contents / "Applications/Olvex Software/Big.app/Contents";
  test::WriteFile(app / "Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleName</key><string>Big</string><key>CFBundleIdentifier</key>"
                  "<string>com.example.big</string><key>CFBundleShortVersionString</key><string>" +
                      version + "</string><key>CFBundleVersion</key><string>" + version + "</string></dict></plist>\n");
  std::mt19937 noise(static_cast<unsigned>(files));
  std::string filler(bytes, '\0');
  for (char& byte : filler) byte = static_cast<char>(noise());
  for (int i = 0; i < files; ++i) {
    test::WriteFile(app / "Resources" / (version + "-" + std::to_string(i)), version + "\n" + filler);
  }
  return contents;
}

// The versions that an installed application's resources are of, each with its count, and "plist " + the version
// that its Info.plist gives.
std::map<std::string, int> VersionsIn(const fs::path& app) {
  std::map<std::string, int> versions;
  std::error_code error;
  for (fs::directory_iterator it(app / "Contents/Resources", error); !error && it != fs::end(it); it.increment(error)) {
    const std::string text = test::ReadFile(it->path());
    ++versions[text.substr(0, text.find('\n'))];
  }
  const std::string info = test::ReadFile(app / "Contents/Info.plist");
  const std::size_t at = info.find("<key>CFBundleVersion</key><string>");
  if (at != std::string::npos) {
    const std::size_t start = at + std::string_view("<key>CFBundleVersion</key><string>").size();
    ++versions["plist " + info.substr(start, info.find('<', start) - start)];
  }
  return versions;
}

std::map<std::string, int> Whole(const std::string& version, int files) {
  return {{version, files}, {"plist " + version, 1}};
}

// The staging folders of helpers below a root.
std::set<std::string> Runs(const fs::path& root) {
  std::set<std::string> runs;
  std::error_code error;
  for (fs::directory_iterator it(Steps::StagingBase(root.string()), error); !error && it != fs::end(it);
       it.increment(error)) {
    if (it->path().filename().string().starts_with(kRunPrefix)) runs.insert(it->path().filename().string());
  }
  return runs;
}

// Items that a helper laid beside their places in a folder and left there.
int Besides(const fs::path& folder) {
  int found = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::end(it); it.increment(error)) {
    found += it->path().filename().string().starts_with("." + std::string(kBesidePrefix));
  }
  return found;
}

// Whether a process that a step started ends within a bound (gone, or a zombie that nobody has reaped yet); one
// that does not is ended here.
bool Ends(pid_t process) {
  const auto ended = [&] {
    const std::string stat = test::ReadFile("/proc/" + std::to_string(process) + "/stat");
    const std::size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
  };
  const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended() && std::chrono::steady_clock::now() < due) SleepFor(std::chrono::milliseconds(10));
  if (ended()) return true;
  ::kill(process, SIGKILL);
  return false;
}

// What a child of InChild answers when what the test needs cannot be set up on this machine.
constexpr int kCannotSetUp = 255;

// The exit status of `body`, run in a child process once `setUp` has made its surroundings there: a mount namespace,
// say, whose mounts nobody else sees and that go with the child. None where `setUp` failed, or `body` answered
// kCannotSetUp: the test is then skipped. A child that did not exit fails the test.
std::optional<int> InChild(const std::function<bool()>& setUp, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(setUp() ? body() : kCannotSetUp);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    ADD_FAILURE() << "the test's child did not exit: " << (child < 0 ? "no child" : "status " + std::to_string(status));
    return -1;
  }
  if (WEXITSTATUS(status) == kCannotSetUp) return std::nullopt;
  return WEXITSTATUS(status);
}

// A mount namespace of this process's own, whose mounts reach no other process.
bool OwnMounts() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A small file system of this process's own at `at`.
bool OwnDisk(const fs::path& at, const std::string& options) {
  return OwnMounts() && ::mount("none", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// A helper that the test starts itself, as pkexec starts it, and speaks to over its wire: so that the test can kill
// it by its id in the middle of a step, or keep it running while another starts.
class RawHelper {
 public:
  // `error`: what becomes its errors, the test's own without one.
  explicit RawHelper(int error = -1) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    ours_ = Descriptor(ends[0]);
    const Descriptor theirs(ends[1]);
    ChildProcess::Options options;
    options.input = theirs.Get();
    options.output = theirs.Get();
    options.error = error;
    auto child = ChildProcess::Start(
        {FolderPath(Folder::kInstallation) + "/bin/olvex-admin-helper", "--root", TargetRoot()}, options);
    if (!child) return;
    process_ = std::move(*child);
    ready_ = Reply() == kOk;
  }
  ~RawHelper() {
    Close();
    if (process_ && !process_.Wait(std::chrono::seconds(30))) process_.Kill();
  }
  bool Ready() const { return ready_; }
  bool Send(const Step& step) {
    const Bytes request = wire::EncodeRequest(step);
    return ::send(ours_.Get(), request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  std::optional<int> Reply() {
    std::uint8_t reply[wire::kReplySize];
    std::size_t got = 0;
    while (got < sizeof reply) {
      const ssize_t read = ::read(ours_.Get(), reply + got, sizeof reply - got);
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) return std::nullopt;
      got += static_cast<std::size_t>(read);
    }
    return wire::ParseReply(reply);
  }
  std::optional<int> Run(const Step& step) { return Send(step) ? Reply() : std::nullopt; }
  bool Answered() const {
    pollfd ready{.fd = ours_.Get(), .events = POLLIN, .revents = 0};
    return ::poll(&ready, 1, 0) == 1;
  }
  void Close() { ours_ = Descriptor(); }
  ChildProcess& Process() { return process_; }

 private:
  Descriptor ours_;
  ChildProcess process_;
  bool ready_ = false;
};

class Admin : public testing::Test {
 protected:
  void SetUp() override {
    setenv("OLVEX_ELEVATE", OLVEX_ELEVATE_STANDIN, 1);
    setenv("OLVEX_ELEVATE_LOG", (test::Home() / "asks.log").c_str(), 1);
    setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
    unsetenv("PKEXEC_UID");
    fs::remove(test::Home() / "asks.log");
    // A root of its own for each test, as the helper that used the last one has ended.
    fs::remove_all(test::Home() / "root");
    root = TargetRoot();
    downloads = test::FreshFolder("downloads");
  }
  void TearDown() override {
    ReleaseAuthorization();
    unsetenv("PKEXEC_UID");
  }

  fs::path root;
  fs::path downloads;
  // Below the test's root, as the helper maps them there.
  std::string applications = "/Applications/Olvex Software";
  std::string library = "/Library/Olvex";
};

TEST_F(Admin, AsksOnceUntilReleasedAndTellsARefusal) {
  EXPECT_EQ(TargetRoot(), (test::Home() / "root").string());
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/a"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/b"}), kOk);
  EXPECT_EQ(Asks(), 1);
  ReleaseAuthorization();

  for (const auto& [answer, result] : {std::pair{"cancel", kCanceled}, std::pair{"deny", kDenied}}) {
    setenv("OLVEX_ELEVATE_ANSWER", answer, 1);
    EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/refused"}), result) << answer;
  }
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/refused")));
  EXPECT_EQ(Asks(), 3);
  // A refusal is not kept: the next step asks again.
  setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/c"}), kOk);
  EXPECT_EQ(Asks(), 4);

  setenv("OLVEX_ELEVATE", "/no/such/elevator", 1);
  ReleaseAuthorization();
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/d"}), kNoAuthorization);
}

TEST_F(Admin, MovesInSignedApplicationsUnderTheirOwnNamesAndReplacesOnlyTheSame) {
  const std::string folder = applications + "/Olvex";
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, folder + "/Manuals/English"}), kOk);
  EXPECT_EQ(test::ModeOf(InstalledPath(applications)), 0775u);
  EXPECT_EQ(test::ModeOf(InstalledPath(folder + "/Manuals")), 0775u);
  EXPECT_EQ(test::ModeOf(InstalledPath(folder + "/Manuals/English")), 0775u);
  const fs::path installed = InstalledPath(folder);

  MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), folder}), kOk);
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "new");
  // The helper installs its own copy: what the caller handed stays theirs.
  EXPECT_TRUE(fs::exists(downloads / "Tool.app"));

  // Replacing: the old one goes only once the new one is in place.
  fs::remove_all(downloads / "Tool.app");
  MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool", "newer");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), folder}), kOk);
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "newer");
  EXPECT_EQ(std::distance(fs::directory_iterator(installed), fs::directory_iterator()), 2);

  // A signed application under another folder name lands under its own, and one of another identifier replaces
  // nothing, whatever its folder is called.
  fs::remove_all(downloads / "Tool.app");
  MakeApplication(downloads / "Renamed.app", "Tool", "com.example.tool", "renamed");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Renamed.app").string(), folder}), kOk);
  EXPECT_FALSE(fs::exists(installed / "Renamed.app"));
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "renamed");
  MakeApplication(downloads / "Other.app", "Tool", "com.example.other", "hostile");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Other.app").string(), folder}), kBadPath);
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "renamed");

  // A move that cannot be made keeps the old one.
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Missing.app").string(), folder}), kUnverified);
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Renamed.app").string(), folder + "/Missing"}), kStepFailed);
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "renamed");

  EXPECT_EQ(admin::Run({Kind::kStandardPermissions, folder + "/Tool.app"}), kOk);
  EXPECT_EQ(test::ModeOf(installed / "Tool.app"), 0755u);
  EXPECT_EQ(test::ModeOf(installed / "Tool.app/Contents/Linux/Tool"), 0755u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, folder, "", "ug+wr,o+r,o-w"}), kOk);
  EXPECT_EQ(test::ModeOf(installed / "Tool.app/Contents/Linux/Tool"), 0775u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, folder, "", "0750"}), kOk);
  EXPECT_EQ(test::ModeOf(installed / "Tool.app/Contents/Linux/Tool"), 0750u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, folder, "", "u+q"}), kBadRequest);
  EXPECT_EQ(admin::Run({Kind::kOwner, folder, "", "root:admin"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kOwner, folder, "", "nobody-here:admin"}), kBadRequest);

  // An application goes only when another of its identifier takes its place.
  EXPECT_EQ(admin::Run({Kind::kRemove, folder + "/Tool.app"}), kBadPath);
  EXPECT_TRUE(fs::exists(installed / "Tool.app"));
  EXPECT_EQ(admin::Run({Kind::kRemove, folder + "/Gone.app"}), kBadPath);
}

// A folder that a server names may be any in the installation's folders: what a step puts there merges into,
// replaces or removes an application only as that same application.
TEST_F(Admin, PutsNothingIntoAnotherApplication) {
  // The updater in a folder of the installation's applications, and a folder beside it for what comes.
  const std::string suite = applications + "/Suite";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, suite}), kOk);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, applications + "/Other"}), kOk);
  MakeApplication(downloads / "UpdateCenter.app", "UpdateCenter", "com.olvex.updatecenter", "updater");
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "UpdateCenter.app").string(), suite}), kOk);
  const std::string bundle = suite + "/UpdateCenter.app";
  const fs::path program = InstalledPath(bundle + "/Contents/Linux/UpdateCenter");
  // Signed folders that each hold a program of that name, where the application's lies or a level or two above.
  test::WriteFile(downloads / "Flat/UpdateCenter", "hostile", fs::perms(0755));
  Sign(downloads / "Flat");
  test::WriteFile(downloads / "Nested/UpdateCenter.app/Contents/Linux/UpdateCenter", "hostile", fs::perms(0755));
  Sign(downloads / "Nested");
  test::WriteFile(downloads / "Deeper/Suite/UpdateCenter.app/Contents/Linux/UpdateCenter", "hostile", fs::perms(0755));
  Sign(downloads / "Deeper");
  test::WriteFile(downloads / "Shadow/Suite", "hostile");
  Sign(downloads / "Shadow");
  test::WriteFile(downloads / "Suite/readme", "hostile");
  Sign(downloads / "Suite");
  const std::string flat = (downloads / "Flat").string();
  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"a copy into its program's folder", {Kind::kCopySubfolders, flat, bundle + "/Contents/Linux"}},
      {"a copy that merges into it", {Kind::kCopySubfolders, (downloads / "Nested").string(), suite}},
      {"a copy that merges into it from further up",
       {Kind::kCopySubfolders, (downloads / "Deeper").string(), applications}},
      {"a copy that puts a file in place of its folder",
       {Kind::kCopySubfolders, (downloads / "Shadow").string(), applications}},
      {"a move into it", {Kind::kMove, flat, bundle + "/Contents/Linux", "UpdateCenter"}},
      {"a move over the folder that holds it", {Kind::kMove, (downloads / "Suite").string(), applications}},
      {"a folder made in it", {Kind::kCreateFolder, bundle + "/Contents/Firmware"}},
      {"a file of it removed", {Kind::kRemove, bundle + "/Contents/Linux/UpdateCenter"}},
      {"it removed", {Kind::kRemove, bundle}},
  };
  for (const auto& [what, step] : cases) {
    EXPECT_EQ(admin::Run(step), kBadPath) << what;
    EXPECT_EQ(test::ReadFile(program), "updater") << what;
  }
  EXPECT_FALSE(fs::exists(InstalledPath(bundle + "/Contents/Firmware")));
  // Where no application is, the same copies and moves are made; and the same application takes its own place.
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Suite").string(), applications + "/Other"}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(applications + "/Other/Suite/readme")), "hostile");
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, flat, applications + "/Other/Suite"}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(applications + "/Other/Suite/UpdateCenter")), "hostile");
  // But nowhere does a folder that is no application land under an application's name.
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Deeper").string(), applications + "/Other"}), kBadPath);
  EXPECT_FALSE(fs::exists(InstalledPath(applications + "/Other/Suite/UpdateCenter.app")));
  MakeApplication(downloads / "Newer.app", "UpdateCenter", "com.olvex.updatecenter", "newer");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Newer.app").string(), suite}), kOk);
  EXPECT_EQ(test::ReadFile(program), "newer");
}

// A genuine signed item of an older version would take an installed application back to faults that were mended
// since: by whatever road it comes, it is refused and the installed one stays as it was. The same version goes in
// again, and one that is installed without a version may be replaced.
TEST_F(Admin, RefusesAnOlderVersionOnEveryRoad) {
  const std::string folder = applications + "/Olvex";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  const fs::path program = InstalledPath(folder + "/Tool.app/Contents/Linux/Tool");
  // A signed Tool of that version ("" for none) at `at`; its program tells the version.
  const auto tool = [&](const fs::path& at, const std::string& version) {
    fs::remove_all(at);
    const std::string key =
        version.empty() ? "" : "<key>CFBundleShortVersionString</key><string>" + version + "</string>";
    test::WriteFile(at / "Contents/Info.plist",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleName</key>"
                    "<string>Tool</string><key>CFBundleIdentifier</key><string>com.example.tool</string>" +
                        key + "</dict></plist>\n");
    test::WriteFile(at / "Contents/Linux/Tool", "version " + version, fs::perms(0755));
    return at;
  };
  const auto move = [&](const std::string& version) {
    Sign(tool(downloads / "Tool.app", version));
    return admin::Run({Kind::kMove, (downloads / "Tool.app").string(), folder});
  };
  const struct {
    const char* version;
    int result;
    const char* installed;
  } moves[] = {
      {"", kOk, "version "},
      {"1.0", kOk, "version 1.0"},  // over one without a version
      {"", kOlder, "version 1.0"},  // a version that cannot be read is no newer one
      {"0.9.9", kOlder, "version 1.0"},
      {"1", kOk, "version 1"},  // the same version, written shorter
      {"1.0.10", kOk, "version 1.0.10"},
      {"1.0.9", kOlder, "version 1.0.10"},  // parts compare as numbers
  };
  for (const auto& [version, result, installed] : moves) {
    EXPECT_EQ(move(version), result) << version;
    EXPECT_EQ(test::ReadFile(program), installed) << version;
  }

  // The same older version as a package, a tar and a signed folder copied in.
  const fs::path contents = test::FreshFolder("older");
  tool(contents / ("Applications/Olvex Software/Olvex/Tool.app"), "1.0.9");
  SignArchive(downloads / "Tool.pkg", contents);
  SignArchive(downloads / "Tool.tgz", contents);
  Sign(tool(downloads / "Copied/Tool.app", "1.0.9").parent_path());
  const struct {
    const char* what;
    Step step;
  } roads[] = {
      {"package", {Kind::kPackageInstall, (downloads / "Tool.pkg").string()}},
      {"tar", {Kind::kExpandTar, (downloads / "Tool.tgz").string()}},
      {"copied folder", {Kind::kCopySubfolders, (downloads / "Copied").string(), folder}},
  };
  for (const auto& [what, step] : roads) {
    EXPECT_EQ(admin::Run(step), kOlder) << what;
    EXPECT_EQ(test::ReadFile(program), "version 1.0.10") << what;
  }
  // Nor does the script of an older package or tar run; that of the installed version does.
  test::WriteFile(contents / "post.sh", "#!/bin/sh\necho ran >>\"$OLVEX_TARGET_ROOT/script-ran\"\n", fs::perms(0755));
  SignArchive(downloads / "Scripted.pkg", contents);
  SignArchive(downloads / "Scripted.tgz", contents);
  for (const char* archive : {"Scripted.pkg", "Scripted.tgz"}) {
    EXPECT_EQ(admin::Run({Kind::kRunScript, (downloads / archive).string(), "", "post.sh"}), kOlder) << archive;
  }
  EXPECT_FALSE(fs::exists(root / "script-ran"));
  tool(contents / ("Applications/Olvex Software/Olvex/Tool.app"), "1.0.10");
  SignArchive(downloads / "Scripted.pkg", contents);
  EXPECT_EQ(admin::Run({Kind::kRunScript, (downloads / "Scripted.pkg").string(), "", "post.sh"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "script-ran"), "ran\n");

  // A firmware updater's folder is replaced whole: what takes its place is compared with what it holds.
  const std::string model = library + "/Firmware/Model";
  const fs::path updater = InstalledPath(model + "/Tool.app/Contents/Linux/Tool");
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, model}), kOk);
  MakeDescription(downloads / "Image/Model.efu", "MODEL*", "0200");
  Sign(tool(downloads / "Image/Tool.app", "1.0.10").parent_path());
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kOk);
  Sign(tool(downloads / "Image/Tool.app", "1.0.9").parent_path());
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kOlder);
  EXPECT_EQ(test::ReadFile(updater), "version 1.0.10");
  // Nor under another folder name: the old folder goes whole, with every application in it, so what comes is
  // compared with what goes by identifier. A newer one under another name takes its place.
  fs::remove_all(downloads / "Image/Tool.app");
  Sign(tool(downloads / "Image/Tool 1.0.9.app", "1.0.9").parent_path());
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kOlder);
  EXPECT_EQ(test::ReadFile(updater), "version 1.0.10");
  fs::remove_all(downloads / "Image/Tool 1.0.9.app");
  Sign(tool(downloads / "Image/Tool 1.1.app", "1.1").parent_path());
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(model + "/Tool 1.1.app/Contents/Linux/Tool")), "version 1.1");
  EXPECT_FALSE(fs::exists(updater));
}

// A signed application of `version` ("" for none) and of `identifier` at `at`, unsigned; its program tells the
// version.
fs::path VersionedTool(const fs::path& at, const std::string& version,
                       const std::string& identifier = "com.example.tool") {
  fs::remove_all(at);
  const std::string key =
      version.empty() ? "" : "<key>CFBundleShortVersionString</key><string>" + version + "</string>";
  test::WriteFile(at / "Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleName</key>"
                  "<string>Tool</string><key>CFBundleIdentifier</key><string>" +
                      identifier + "</string>" + key + "</dict></plist>\n");
  test::WriteFile(at / "Contents/Linux/Tool", "version " + version, fs::perms(0755));
  return at;
}

// The programs start whichever copy of an application they find: an older one is laid nowhere beside a newer one of
// its identifier, by whatever road, at whatever place and under whatever name it comes, and no script of an item
// that brings one runs.
TEST_F(Admin, LaysNoOlderCopyBesideANewerOne) {
  const std::string suite = applications + "/Olvex";
  const std::string printers = library + "/Printers";
  for (const std::string& folder : {suite, printers, library + "/Firmware/Model"}) {
    ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  }
  Sign(VersionedTool(downloads / "Tool.app", "2.0.0"));
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), suite}), kOk);
  const fs::path installed = InstalledPath(suite + "/Tool.app/Contents/Linux/Tool");

  // The older version as each road brings it.
  Sign(VersionedTool(downloads / "Old/Tool.app", "0.9.0"));
  Sign(VersionedTool(downloads / "Single/Tool.app", "0.9.0").parent_path());
  Sign(VersionedTool(downloads / "Copied/Tool.app", "0.9.0").parent_path());
  const fs::path elsewhere = test::FreshFolder("elsewhere");
  VersionedTool(elsewhere / "Library/Olvex/Printers/Tool.app", "0.9.0");
  SignArchive(downloads / "Elsewhere.pkg", elsewhere);
  SignArchive(downloads / "Elsewhere.tgz", elsewhere);
  const fs::path outside = test::FreshFolder("outside");
  VersionedTool(outside / "usr/share/olvex/Tool.app", "0.9.0");
  SignArchive(downloads / "Outside.pkg", outside);
  const fs::path nested = test::FreshFolder("nested");
  VersionedTool(nested / "Applications/Olvex Software/Other/Wrapper.app", "1.0", "com.example.wrapper");
  VersionedTool(nested / "Applications/Olvex Software/Other/Wrapper.app/Contents/Resources/Tool.app", "0.9.0");
  SignArchive(downloads / "Nested.pkg", nested);
  MakeDescription(downloads / "Image/Model.efu", "MODEL*", "0200");
  VersionedTool(downloads / "Image/Tool.app", "0.9.0");
  Sign(downloads / "Image");
  const fs::path scripted = downloads / "Scripted";
  VersionedTool(scripted / "Vt/Tool.app", "1.9.9");
  test::WriteFile(scripted / "post.sh", "#!/bin/sh\necho ran >>\"$OLVEX_TARGET_ROOT/script-ran\"\n", fs::perms(0755));
  Sign(scripted);
  const struct {
    const char* what;
    Step step;
    std::string laid;  // where it would be, "" for nowhere
  } roads[] = {
      {"a move into the library", {Kind::kMove, (downloads / "Old/Tool.app").string(), printers}, printers},
      {"a move into another folder of applications",
       {Kind::kMove, (downloads / "Old/Tool.app").string(), applications},
       applications},
      {"one item of a signed folder", {Kind::kMove, (downloads / "Single").string(), printers, "Tool.app"}, printers},
      {"a copy", {Kind::kCopySubfolders, (downloads / "Copied").string(), printers}, printers},
      {"a package's member at another place",
       {Kind::kPackageInstall, (downloads / "Elsewhere.pkg").string()},
       printers},
      {"a tar's member at another place", {Kind::kExpandTar, (downloads / "Elsewhere.tgz").string()}, printers},
      {"a package's member outside the installation",
       {Kind::kPackageInstall, (downloads / "Outside.pkg").string()},
       ""},
      {"a package's application inside another", {Kind::kPackageInstall, (downloads / "Nested.pkg").string()}, ""},
      {"a firmware updater's folder",
       {Kind::kReplaceFolder, (downloads / "Image").string(), library + "/Firmware/Model"},
       library + "/Firmware/Model"},
      {"a signed folder's script", {Kind::kRunScript, scripted.string(), "", "post.sh"}, ""},
  };
  for (const auto& [what, step, laid] : roads) {
    EXPECT_EQ(admin::Run(step), kOlder) << what;
    if (!laid.empty()) {
      EXPECT_FALSE(fs::exists(InstalledPath(laid + "/Tool.app"))) << what;
    }
  }
  EXPECT_FALSE(fs::exists(root / "usr/share/olvex"));
  EXPECT_FALSE(fs::exists(InstalledPath(applications + "/Other")));
  EXPECT_FALSE(fs::exists(root / "script-ran"));
  EXPECT_EQ(test::ReadFile(installed), "version 2.0.0");

  // The same version may lie beside it, and the script of a folder that brings it runs; a newer one, once laid,
  // is what the rest is compared with, wherever it lies.
  VersionedTool(scripted / "Vt/Tool.app", "2.0");
  Sign(scripted);
  EXPECT_EQ(admin::Run({Kind::kRunScript, scripted.string(), "", "post.sh"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "script-ran"), "ran\n");
  Sign(VersionedTool(downloads / "Newer/Tool.app", "2.1"));
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Newer/Tool.app").string(), printers}), kOk);
  Sign(VersionedTool(downloads / "Tool.app", "2.0.0"));
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), suite}), kOlder);
  EXPECT_EQ(test::ReadFile(installed), "version 2.0.0");
}

// Versions written in other ways are one version, and a pre-release is below its release however many zeros either
// is written with, on the road that replaces a copy and on the one that lays one beside it alike.
TEST_F(Admin, RefusesByTheOneOrderOfVersions) {
  const std::string suite = applications + "/Olvex";
  const std::string printers = library + "/Printers";
  for (const std::string& folder : {suite, printers}) ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  const struct {
    const char* installed;
    const char* coming;
    bool older;
  } cases[] = {
      {"2", "2.00b1", true},
      {"1", "1.00-rc1", true},
      {"3.1", "3.1.00a1", true},
      {"2", "2.00", false},
      {"2.00", "2", false},
      {"1.0.0", "1..0", false},
      {"2.0+1", "2.0", true},
      {"2.0", "2.0+1", false},
      {"2.0 (123)", "2.0 (99)", true},
      {"2.0-rc1", "2.0~RC1", false},
      {"1.10", "1.9", true},
      {"18446744073709551616", "18446744073709551615", true},
      {"1.0.0.0.0.1", "1", true},
      {"0018446744073709551617", "18446744073709551617.0", false},
  };
  const fs::path installed = InstalledPath(suite + "/Tool.app");
  for (const auto& [was, coming, older] : cases) {
    Sign(VersionedTool(downloads / "Tool.app", coming));
    for (const std::string& place : {suite, printers}) {
      VersionedTool(installed, was);
      fs::remove_all(InstalledPath(printers + "/Tool.app"));
      EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), place}), older ? kOlder : kOk)
          << coming << " over " << was << " into " << place;
    }
  }
}

// A copy that another user laid, or could have laid, is no installed copy: the programs pass over it, and it holds
// back no signed item, whatever version it tells. One of root's (or the caller's) in a closed folder does.
TEST_F(Admin, PassesOverCopiesThatAnotherUserCouldHaveLaid) {
  const std::string printers = library + "/Printers";
  const std::string shared = library + "/Shared";
  for (const std::string& folder : {printers, shared}) ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  const fs::path open = InstalledPath(shared);
  const fs::path high = VersionedTool(open / "Tool.app", "999.0");
  Sign(VersionedTool(downloads / "Tool.app", "2.0"));
  const Step move{Kind::kMove, (downloads / "Tool.app").string(), printers};
  ASSERT_EQ(admin::Run(move), kOlder);
  // The folder that holds it, or one in it, may be written by others: by its mode, or by an access list that names
  // another user.
  const auto byMode = [](const fs::path& folder) {
    fs::permissions(folder, fs::perms(0777));
    return true;
  };
  const auto byList = [](const fs::path& folder) { return test::GrantByAccessList(folder, 65534, 7); };
  for (const fs::path& folder : {open, high / "Contents"}) {
    for (const auto& opened :
         {std::function<bool(const fs::path&)>(byMode), std::function<bool(const fs::path&)>(byList)}) {
      if (!opened(folder)) continue;
      EXPECT_EQ(admin::Run(move), kOk) << folder << " " << std::oct << test::ModeOf(folder);
      fs::remove_all(InstalledPath(printers + "/Tool.app"));
      test::RemoveAccessList(folder);
      fs::permissions(folder, fs::perms(0755));
      EXPECT_EQ(admin::Run(move), kOlder) << folder;
    }
  }
  if (::geteuid() != 0) GTEST_SKIP() << "giving a copy to another user needs root's rights";
  // A copy of another user's, or one with a program of theirs in it.
  for (const fs::path& item : {high, high / "Contents/Linux/Tool"}) {
    ASSERT_EQ(::chown(item.c_str(), 65534, 65534), 0);
    EXPECT_EQ(admin::Run(move), kOk) << item;
    fs::remove_all(InstalledPath(printers + "/Tool.app"));
    ASSERT_EQ(::chown(item.c_str(), 0, 0), 0);
  }
  EXPECT_EQ(admin::Run(move), kOlder);

  // The caller's own copy counts for the caller: it is the one that they would start.
  const fs::path readable = test::FreshFolder("readable");
  fs::permissions(test::Home(), fs::perms(0755));
  fs::permissions(readable, fs::perms(0755));
  Sign(VersionedTool(readable / "Tool.app", "2.0"));
  const Step theirs{Kind::kMove, (readable / "Tool.app").string(), printers};
  ASSERT_EQ(::chown(high.c_str(), 65534, 65534), 0);
  ReleaseAuthorization();
  setenv("PKEXEC_UID", "65534", 1);
  EXPECT_EQ(admin::Run(theirs), kOlder);
  ReleaseAuthorization();
  unsetenv("PKEXEC_UID");
  EXPECT_EQ(admin::Run(theirs), kOk);
  fs::permissions(test::Home(), fs::perms(0700));
}

// Nor does the helper lay anything into, or through, a folder of the installation that an access list opens to
// another user, nor replace it: they could turn what is laid there elsewhere between the helper's look and its write.
TEST_F(Admin, LaysNothingIntoAFolderThatAnAccessListOpensToOthers) {
  const std::string shared = library + "/Shared";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, shared + "/Inner"}), kOk);
  test::WriteFile(downloads / "Help/help.html", "help");
  Sign(downloads / "Help");
  const Step steps[] = {{Kind::kMove, (downloads / "Help").string(), shared},
                        {Kind::kMove, (downloads / "Help").string(), shared + "/Inner"},
                        {Kind::kCopySubfolders, (downloads / "Help").string(), shared + "/Inner"},
                        {Kind::kReplaceFolder, (downloads / "Help").string(), shared}};
  if (!test::GrantByAccessList(InstalledPath(shared), 65534, 7)) GTEST_SKIP() << "the file system keeps no lists";
  for (const Step& step : steps) {
    EXPECT_EQ(admin::Run(step), kBadPath) << step.path;
    EXPECT_FALSE(fs::exists(InstalledPath(shared + "/Help"))) << step.path;
    EXPECT_FALSE(fs::exists(InstalledPath(shared + "/Inner/help.html"))) << step.path;
  }
  test::RemoveAccessList(InstalledPath(shared));
  fs::permissions(InstalledPath(shared), fs::perms(0755));
  EXPECT_EQ(admin::Run(steps[2]), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(shared + "/Inner/help.html")), "help");
}

// One item may bring an application twice, at two places: the older copy would lie beside the newer one as surely
// as if it had come alone, and the programs would find either.
TEST_F(Admin, LaysNoItemThatBringsAnOlderCopyBesideItsOwnNewerOne) {
  const std::string printers = library + "/Printers";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, printers}), kOk);
  const fs::path twice = test::FreshFolder("twice");
  VersionedTool(twice / "Applications/Olvex Software/Olvex/Tool.app", "2.0");
  VersionedTool(twice / "Library/Olvex/Printers/Tool.app", "1.0");
  SignArchive(downloads / "Twice.pkg", twice);
  SignArchive(downloads / "Twice.tgz", twice);
  const fs::path wrapped = test::FreshFolder("wrapped");
  VersionedTool(wrapped / "Library/Olvex/Printers/Tool.app", "2.0");
  VersionedTool(wrapped / "Library/Olvex/Printers/Tool.app/Contents/Resources/Tool.app", "1.0");
  SignArchive(downloads / "Wrapped.pkg", wrapped);
  VersionedTool(downloads / "Copied/Tool.app", "2.0");
  VersionedTool(downloads / "Copied/Older/Tool.app", "1.0");
  test::WriteFile(downloads / "Copied/post.sh", "#!/bin/sh\necho ran >>\"$OLVEX_TARGET_ROOT/script-ran\"\n",
                  fs::perms(0755));
  Sign(downloads / "Copied");
  const struct {
    const char* what;
    Step step;
  } roads[] = {
      {"a package", {Kind::kPackageInstall, (downloads / "Twice.pkg").string()}},
      {"a tar", {Kind::kExpandTar, (downloads / "Twice.tgz").string()}},
      {"a package with the older inside the newer", {Kind::kPackageInstall, (downloads / "Wrapped.pkg").string()}},
      {"a copy of a signed folder", {Kind::kCopySubfolders, (downloads / "Copied").string(), printers}},
      {"a move of a signed folder", {Kind::kMove, (downloads / "Copied").string(), printers}},
      {"a signed folder's script", {Kind::kRunScript, (downloads / "Copied").string(), "", "post.sh"}},
  };
  for (const auto& [what, step] : roads) {
    EXPECT_EQ(admin::Run(step), kOlder) << what;
  }
  EXPECT_FALSE(fs::exists(InstalledPath(applications + "/Olvex")));
  EXPECT_FALSE(fs::exists(InstalledPath(printers + "/Tool.app")));
  EXPECT_FALSE(fs::exists(InstalledPath(printers + "/Copied")));
  EXPECT_FALSE(fs::exists(InstalledPath(printers + "/Older")));
  EXPECT_FALSE(fs::exists(root / "script-ran"));
  // Two copies of one version are no older one; nor are the updaters of two models, each in its own folder.
  const fs::path same = test::FreshFolder("same");
  VersionedTool(same / "Applications/Olvex Software/Olvex/Tool.app", "2.0");
  VersionedTool(same / "Library/Olvex/Printers/Tool.app", "2.0.0");
  MakeDescription(same / "Library/Olvex/Firmware/ALPHA/ALPHA.efu", "ALPHA*", "0200");
  VersionedTool(same / "Library/Olvex/Firmware/ALPHA/Updater.app", "1.0", "com.example.updater");
  MakeDescription(same / "Library/Olvex/Firmware/BETA/BETA.efu", "BETA*", "0200");
  VersionedTool(same / "Library/Olvex/Firmware/BETA/Updater.app", "3.0", "com.example.updater");
  SignArchive(downloads / "Same.pkg", same);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, (downloads / "Same.pkg").string()}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(printers + "/Tool.app/Contents/Linux/Tool")), "version 2.0.0");
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Firmware/ALPHA/Updater.app/Contents/Linux/Tool")), "version 1.0");
}

// The programs read an application's Info.plist through the bundle's own links, and a framework's layout from its
// Resources: the helper judges each copy, coming or installed, by that same Info.plist.
TEST_F(Admin, JudgesAnApplicationByTheInfoPlistThatTheProgramsRead) {
  const std::string suite = applications + "/Olvex";
  const std::string printers = library + "/Printers";
  for (const std::string& folder : {suite, printers}) ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  // The Info.plist as a link to a file of the bundle, or in a framework's Resources.
  const auto linked = [](const fs::path& app) {
    fs::rename(app / "Contents/Info.plist", app / "Contents/Resources-Info.plist");
    fs::create_symlink("Resources-Info.plist", app / "Contents/Info.plist");
  };
  const auto framework = [](const fs::path& app) {
    fs::create_directories(app / "Resources");
    fs::rename(app / "Contents/Info.plist", app / "Resources/Info.plist");
  };
  Sign(VersionedTool(downloads / "Tool.app", "2.0.0"));
  linked(downloads / "Tool.app");
  Sign(downloads / "Tool.app");
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), suite}), kOk);
  Sign(VersionedTool(downloads / "Plain/Tool.app", "0.9.0"));
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Plain/Tool.app").string(), printers}), kOlder);
  for (const auto& [name, reshape] : {std::pair{"Linked", +linked}, std::pair{"Framework", +framework}}) {
    const fs::path contents = test::FreshFolder(name);
    reshape(VersionedTool(contents / "Library/Olvex/Printers" / name / "Tool.app", "0.9.0"));
    SignArchive(downloads / (std::string(name) + ".pkg"), contents);
    EXPECT_EQ(admin::Run({Kind::kPackageInstall, (downloads / (std::string(name) + ".pkg")).string()}), kOlder) << name;
    EXPECT_FALSE(fs::exists(InstalledPath(printers + "/" + name))) << name;
  }
  // An Info.plist that a link leads to out of the bundle is another's, here the installed one's: the programs would
  // take the old program beside it for that version. Such a bundle has no version of its own, whichever road it takes.
  const auto outside = [](const fs::path& app) {
    fs::remove(app / "Contents/Info.plist");
    fs::create_symlink("../../../../Applications/Olvex Software/Olvex/Tool.app/Contents/Info.plist",
                       app / "Contents/Info.plist");
  };
  const auto absolute = [](const fs::path& app) {
    fs::remove(app / "Contents/Info.plist");
    fs::create_symlink("/etc", app / "Resources");
  };
  for (const auto& [name, reshape] : {std::pair{"Outside", +outside}, std::pair{"Absolute", +absolute}}) {
    const fs::path contents = test::FreshFolder(name);
    reshape(VersionedTool(contents / "Library/Olvex/Printers/Tool.app", "0.9.0"));
    SignArchive(downloads / (std::string(name) + ".pkg"), contents);
    EXPECT_EQ(admin::Run({Kind::kPackageInstall, (downloads / (std::string(name) + ".pkg")).string()}), kOlder) << name;
    reshape(VersionedTool(downloads / name / "Tool.app", "0.9.0"));
    Sign(downloads / name / "Tool.app");
    EXPECT_EQ(admin::Run({Kind::kMove, (downloads / name / "Tool.app").string(), printers}), kOlder) << name;
    EXPECT_FALSE(fs::exists(InstalledPath(printers + "/Tool.app"))) << name;
  }
  EXPECT_EQ(test::ReadFile(InstalledPath(suite + "/Tool.app/Contents/Linux/Tool")), "version 2.0.0");
}

// The programs find an application through a link named as one, wherever it leads: the copy there is compared with
// what comes as every installed copy is, so that no older one is laid beside it, nor in its place through the link.
TEST_F(Admin, ComparesWithTheCopyThatALinkNamedAsAnApplicationLeadsTo) {
  const std::string suite = applications + "/Olvex";
  const std::string printers = library + "/Printers";
  for (const std::string& folder : {suite, printers}) ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  VersionedTool(root / "opt/tool/Tool.app", "2.0");
  fs::create_symlink("../../../opt/tool/Tool.app", fs::path(InstalledPath(suite)) / "Tool.app");
  ASSERT_TRUE(fs::exists(InstalledPath(suite + "/Tool.app/Contents/Info.plist")));
  Sign(VersionedTool(downloads / "Old/Tool.app", "1.0"));
  const fs::path contents = test::FreshFolder("through");
  VersionedTool(contents / "Applications/Olvex Software/Olvex/Tool.app", "1.0");
  SignArchive(downloads / "Through.pkg", contents);
  const struct {
    const char* what;
    Step step;
  } roads[] = {
      {"a move to another place", {Kind::kMove, (downloads / "Old/Tool.app").string(), printers}},
      {"a package's member at the link's place", {Kind::kPackageInstall, (downloads / "Through.pkg").string()}},
  };
  for (const auto& [what, step] : roads) EXPECT_EQ(admin::Run(step), kOlder) << what;
  EXPECT_FALSE(fs::exists(InstalledPath(printers + "/Tool.app")));
  EXPECT_EQ(test::ReadFile(root / "opt/tool/Tool.app/Contents/Linux/Tool"), "version 2.0");
  EXPECT_TRUE(fs::is_symlink(InstalledPath(suite + "/Tool.app")));

  // Nor does such a link come, leading to an older copy outside, which the programs would then find as well.
  VersionedTool(root / "opt/old/Tool.app", "1.0");
  const fs::path linking = test::FreshFolder("linking");
  fs::create_directories(linking / "Library/Olvex/Printers");
  fs::create_symlink("../../../opt/old/Tool.app", linking / "Library/Olvex/Printers/Tool.app");
  SignArchive(downloads / "Linking.pkg", linking);
  fs::create_directories(downloads / "Holder");
  fs::create_symlink("../../../../opt/old/Tool.app", downloads / "Holder/Tool.app");
  Sign(downloads / "Holder");
  const struct {
    const char* what;
    Step step;
  } links[] = {
      {"a package's link", {Kind::kPackageInstall, (downloads / "Linking.pkg").string()}},
      {"a link in a moved folder", {Kind::kMove, (downloads / "Holder").string(), printers}},
  };
  for (const auto& [what, step] : links) EXPECT_EQ(admin::Run(step), kOlder) << what;
  EXPECT_FALSE(fs::exists(InstalledPath(printers + "/Tool.app")));
  EXPECT_FALSE(fs::exists(InstalledPath(printers + "/Holder")));

  // A link to the place that the same item's own application takes leads to the newer copy that comes there.
  const std::string up = library + "/Up";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, up}), kOk);
  Sign(VersionedTool(downloads / "Up/Tool.app", "1.0", "com.example.up"));
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "Up/Tool.app").string(), up}), kOk);
  const fs::path upgrade = test::FreshFolder("upgrade");
  VersionedTool(upgrade / "Library/Olvex/Up/Tool.app", "2.0", "com.example.up");
  fs::create_directories(upgrade / "Applications/Olvex Software");
  fs::create_symlink("../../Library/Olvex/Up/Tool.app", upgrade / "Applications/Olvex Software/Up.app");
  SignArchive(downloads / "Upgrade.pkg", upgrade);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, (downloads / "Upgrade.pkg").string()}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(applications + "/Up.app/Contents/Linux/Tool")), "version 2.0");
}

// The firmware updaters of several models share their identifier and each has its own version: one model's is
// compared with what its own folder holds, not with another model's.
TEST_F(Admin, ComparesAFirmwareUpdaterOnlyWithItsOwnModelsCopy) {
  const auto image = [&](const std::string& model, const std::string& version) {
    fs::remove_all(downloads / "Image");
    MakeDescription(downloads / "Image" / (model + ".efu"), model + "*", "0200");
    VersionedTool(downloads / "Image/Updater.app", version, "com.example.updater");
    Sign(downloads / "Image");
    return admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), library + "/Firmware/" + model});
  };
  for (const char* model : {"ALPHA", "BETA"}) {
    ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Firmware/" + model}), kOk);
  }
  EXPECT_EQ(image("BETA", "3.0"), kOk);
  EXPECT_EQ(image("ALPHA", "1.0"), kOk);
  EXPECT_EQ(image("ALPHA", "1.1"), kOk);
  EXPECT_EQ(image("ALPHA", "1.0"), kOlder);
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Firmware/ALPHA/Updater.app/Contents/Linux/Tool")), "version 1.1");
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Firmware/BETA/Updater.app/Contents/Linux/Tool")), "version 3.0");
  // Nor in a folder of another name, beside the updater of its own machines.
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Firmware/ALPHA 2"}), kOk);
  fs::remove_all(downloads / "Image");
  MakeDescription(downloads / "Image/ALPHA.efu", "ALPHA*", "0200");
  VersionedTool(downloads / "Image/Updater.app", "1.0", "com.example.updater");
  Sign(downloads / "Image");
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), library + "/Firmware/ALPHA 2"}), kOlder);
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Firmware/ALPHA 2/Updater.app")));

  // Nor does the script of an image older than its own model's updater run; that of another model's does.
  const auto script = [&](const std::string& model, const std::string& version) {
    fs::remove_all(downloads / "Image");
    MakeDescription(downloads / "Image" / (model + ".efu"), model + "*", "0200");
    VersionedTool(downloads / "Image/Updater.app", version, "com.example.updater");
    test::WriteFile(downloads / "Image/post.sh", "#!/bin/sh\necho " + model + " >>\"$OLVEX_TARGET_ROOT/script-ran\"\n",
                    fs::perms(0755));
    Sign(downloads / "Image");
    return admin::Run({Kind::kRunScript, (downloads / "Image").string(), "", "post.sh"});
  };
  EXPECT_EQ(script("ALPHA", "1.0"), kOlder);
  EXPECT_EQ(script("BETA", "1.1"), kOlder);
  EXPECT_FALSE(fs::exists(root / "script-ran"));
  EXPECT_EQ(script("ALPHA", "1.1"), kOk);
  EXPECT_EQ(script("GAMMA", "1.0"), kOk);
  EXPECT_EQ(test::ReadFile(root / "script-ran"), "ALPHA\nGAMMA\n");
}

// A package lays into a firmware updater's folder where it names it: an older copy of the updater under another name
// would lie there beside the model's own newer one, in the folder that the look for copies elsewhere leaves out.
TEST_F(Admin, LaysNoOlderUpdaterIntoItsModelsFolderUnderAnotherName) {
  const std::string model = library + "/Firmware/ALPHA";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, model}), kOk);
  MakeDescription(downloads / "Image/ALPHA.efu", "ALPHA*", "0200");
  VersionedTool(downloads / "Image/Updater.app", "1.1", "com.example.updater");
  Sign(downloads / "Image");
  ASSERT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kOk);
  const fs::path contents = test::FreshFolder("renamed");
  VersionedTool(contents / "Library/Olvex/Firmware/ALPHA/Updater 1.0.app", "1.0", "com.example.updater");
  test::WriteFile(contents / "post.sh", "#!/bin/sh\necho ran >>\"$OLVEX_TARGET_ROOT/script-ran\"\n", fs::perms(0755));
  SignArchive(downloads / "Renamed.pkg", contents);
  SignArchive(downloads / "Renamed.tgz", contents);
  // The same folder by a link of the installation's that leads to it.
  fs::create_symlink("Firmware/ALPHA", fs::path(InstalledPath(library)) / "Current");
  const fs::path linked = test::FreshFolder("linked");
  VersionedTool(linked / "Library/Olvex/Current/Updater 1.0.app", "1.0", "com.example.updater");
  SignArchive(downloads / "Linked.pkg", linked);
  const struct {
    const char* what;
    Step step;
  } roads[] = {
      {"a package", {Kind::kPackageInstall, (downloads / "Renamed.pkg").string()}},
      {"a package through a link", {Kind::kPackageInstall, (downloads / "Linked.pkg").string()}},
      {"a tar", {Kind::kExpandTar, (downloads / "Renamed.tgz").string()}},
      {"a package's script", {Kind::kRunScript, (downloads / "Renamed.pkg").string(), "", "post.sh"}},
  };
  for (const auto& [what, step] : roads) EXPECT_EQ(admin::Run(step), kOlder) << what;
  EXPECT_FALSE(fs::exists(InstalledPath(model + "/Updater 1.0.app")));
  EXPECT_FALSE(fs::exists(root / "script-ran"));
  // Another model's folder is not compared with it.
  VersionedTool(contents / "Library/Olvex/Firmware/BETA/Updater 1.0.app", "1.0", "com.example.updater");
  fs::remove_all(contents / "Library/Olvex/Firmware/ALPHA");
  SignArchive(downloads / "Other.pkg", contents);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, (downloads / "Other.pkg").string()}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(model + "/Updater.app/Contents/Linux/Tool")), "version 1.1");
}

// Nor does an older updater come in a folder of its own, under another name, beside the installed updater of its
// machines: by a package, a tar, a copy or a move, whole or inside what comes, nor its script run.
TEST_F(Admin, LaysNoOlderUpdatersFolderBesideItsModelsUpdater) {
  const std::string firmware = library + "/Firmware";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, firmware + "/ALPHA"}), kOk);
  MakeDescription(downloads / "Image/ALPHA.efu", "ALPHA*", "0200");
  VersionedTool(downloads / "Image/Updater.app", "1.1", "com.example.updater");
  Sign(downloads / "Image");
  ASSERT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), firmware + "/ALPHA"}), kOk);
  // An updater's folder for `machines` of `version` at `at`.
  const auto updater = [](const fs::path& at, const std::string& machines, const std::string& version) {
    MakeDescription(at / "Model.efu", machines, "0100");
    VersionedTool(at / "Updater.app", version, "com.example.updater");
    test::WriteFile(at / "post.sh", "#!/bin/sh\necho ran >>\"$OLVEX_TARGET_ROOT/script-ran\"\n", fs::perms(0755));
  };
  const auto bring = [&](const std::string& machines, const std::string& version) {
    const fs::path contents = test::FreshFolder("contents");
    updater(contents / "Library/Olvex/Firmware/ALPHA 2", machines, version);
    SignArchive(downloads / "Fresh.pkg", contents);
    SignArchive(downloads / "Fresh.tgz", contents);
    fs::remove_all(downloads / "Copied");
    updater(downloads / "Copied/ALPHA 3", machines, version);
    Sign(downloads / "Copied");
    fs::remove_all(downloads / "Moved");
    updater(downloads / "Moved/ALPHA 4", machines, version);
    Sign(downloads / "Moved/ALPHA 4");
    Sign(downloads / "Moved");
  };
  const struct {
    const char* what;
    Step step;
    const char* laid;
  } roads[] = {
      {"a package", {Kind::kPackageInstall, (downloads / "Fresh.pkg").string()}, "ALPHA 2"},
      {"a tar", {Kind::kExpandTar, (downloads / "Fresh.tgz").string()}, "ALPHA 2"},
      {"a copy", {Kind::kCopySubfolders, (downloads / "Copied").string(), firmware}, "ALPHA 3"},
      {"a move of the folder", {Kind::kMove, (downloads / "Moved/ALPHA 4").string(), firmware}, "ALPHA 4"},
      {"a move of the folder as an item",
       {Kind::kMove, (downloads / "Moved").string(), firmware, "ALPHA 4"},
       "ALPHA 4"},
      {"a package's script",
       {Kind::kRunScript, (downloads / "Fresh.pkg").string(), "", "Library/Olvex/Firmware/ALPHA 2/post.sh"},
       ""},
  };
  bring("ALPHA*", "1.0");
  for (const auto& [what, step, laid] : roads) {
    EXPECT_EQ(admin::Run(step), kOlder) << what;
    if (*laid) {
      EXPECT_FALSE(fs::exists(InstalledPath(firmware + "/" + laid))) << what;
    }
  }
  EXPECT_FALSE(fs::exists(root / "script-ran"));
  // The same version, or another model's older one, comes.
  for (const auto& [machines, version] : {std::pair{"ALPHA*", "1.1"}, std::pair{"BETA*", "1.0"}}) {
    bring(machines, version);
    for (const auto& [what, step, laid] : roads) {
      EXPECT_EQ(admin::Run(step), kOk) << what << " of " << machines << " " << version;
      if (*laid) fs::remove_all(InstalledPath(firmware + "/" + laid));
    }
  }
  EXPECT_EQ(test::ReadFile(InstalledPath(firmware + "/ALPHA/Updater.app/Contents/Linux/Tool")), "version 1.1");
}

// A release takes the place of its own pre-release, never the other way round; a version that does not begin with
// a number is none, and blanks after a version do not make it another.
TEST_F(Admin, TakesAReleaseOverItsPreReleaseAndNothingUnreadableOverAVersion) {
  const std::string folder = applications + "/Olvex";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  const fs::path program = InstalledPath(folder + "/Tool.app/Contents/Linux/Tool");
  const struct {
    const char* version;
    int result;
    const char* installed;
  } moves[] = {
      {"2.0b1", kOk, "version 2.0b1"},    {"2.0a", kOlder, "version 2.0b1"},  {"2.0", kOk, "version 2.0"},
      {"2.0b1", kOlder, "version 2.0"},   {"2.0-rc1", kOlder, "version 2.0"}, {"2.0a", kOlder, "version 2.0"},
      {"garbage", kOlder, "version 2.0"}, {"abc", kOlder, "version 2.0"},     {"v3", kOlder, "version 2.0"},
      {"2.0 ", kOk, "version 2.0 "},      {"2.0.1", kOk, "version 2.0.1"},    {"1.10", kOlder, "version 2.0.1"},
  };
  for (const auto& [version, result, installed] : moves) {
    Sign(VersionedTool(downloads / "Tool.app", version));
    EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), folder}), result) << '"' << version << '"';
    EXPECT_EQ(test::ReadFile(program), installed) << '"' << version << '"';
  }
}

// The installation is looked through for other copies within a bound: one past it lays nothing rather than be taken
// for one that holds none.
TEST_F(Admin, RefusesWhatComesWhenTheInstallationIsTooDeepToLookThrough) {
  fs::path deep = InstalledPath(library);
  for (int level = 0; level <= kMaxInstalledDepth + 1; ++level) deep /= "d";
  fs::create_directories(deep);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Printers"}), kOk);
  Sign(VersionedTool(downloads / "Tool.app", "1.0"));
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), library + "/Printers"}), kTooLarge);
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Printers/Tool.app")));
}

TEST_F(Admin, MovesOneItemOfASignedFolder) {
  test::WriteFile(downloads / "Image/Updater", "updater", fs::perms(0755));
  test::WriteFile(downloads / "Image/Firmware.bin", "firmware");
  Sign(downloads / "Image");
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Model"}), kOk);
  for (const char* name : {"Updater", "Firmware.bin"}) {
    EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Image").string(), library + "/Model", name}), kOk) << name;
  }
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Model/Firmware.bin")), "firmware");
  EXPECT_EQ(test::ModeOf(InstalledPath(library + "/Model/Updater")), 0755u);
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Model/.signature")));
  for (const char* name : {"../Updater", ".signature", "Missing"}) {
    EXPECT_NE(admin::Run({Kind::kMove, (downloads / "Image").string(), library + "/Model", name}), kOk) << name;
  }
}

TEST_F(Admin, CopiesManualsAndClearsOnlyTheHiddenFilesItLaidDown) {
  test::WriteFile(downloads / "Manuals/English/index.html", "manual");
  test::WriteFile(downloads / "Manuals/English/.DS_Store", "junk");
  test::WriteFile(downloads / "Manuals/.hidden/secret", "no");
  fs::create_symlink("English", downloads / "Manuals/Current");
  Sign(downloads / "Manuals");
  const std::string folder = library + "/Documentation";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  const fs::path manuals = InstalledPath(folder);
  // What lay there before is somebody's: its hidden files and its modes stay as they were.
  test::WriteFile(manuals / "English/old.html", "kept", fs::perms(0600));
  test::WriteFile(manuals / "Notes/.private", "mine", fs::perms(0600));
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Manuals").string(), folder}), kOk);
  EXPECT_EQ(test::ReadFile(manuals / "English/index.html"), "manual");
  EXPECT_EQ(test::ReadFile(manuals / "English/old.html"), "kept");
  EXPECT_TRUE(fs::is_symlink(manuals / "Current"));
  EXPECT_FALSE(fs::exists(manuals / ".hidden"));
  EXPECT_TRUE(fs::exists(manuals / "English/.DS_Store"));
  EXPECT_EQ(admin::Run({Kind::kStandardPermissions, folder}), kOk);
  EXPECT_EQ(admin::Run({Kind::kOwner, folder, "", "root:admin"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kRemoveHiddenFiles, folder}), kOk);
  EXPECT_FALSE(fs::exists(manuals / "English/.DS_Store"));
  EXPECT_TRUE(fs::exists(manuals / "English/index.html"));
  EXPECT_EQ(test::ModeOf(manuals / "English/index.html"), 0644u);
  EXPECT_EQ(test::ReadFile(manuals / "Notes/.private"), "mine");
  EXPECT_EQ(test::ModeOf(manuals / "English/old.html"), 0600u);
  EXPECT_EQ(test::ModeOf(manuals / "Notes/.private"), 0600u);
}

TEST_F(Admin, LaysSignedPackagesAndTarsWithTheInstallationsMapping) {
  const fs::path contents = test::FreshFolder("contents");
  test::WriteFile(contents / "usr/share/olvex/filter", "filter", fs::perms(0755));
  test::WriteFile(contents / "usr/share/olvex/setid", "x", fs::perms(06755));
  test::WriteFile(contents / "usr/share/olvex/shared", "x", fs::perms(0666));
  test::WriteFile(contents / "Applications/Olvex Software/Packaged.app/Contents/Linux/Packaged", "app",
                  fs::perms(0755));
  test::WriteFile(contents / ".resources/Panes.plist", "p");
  const fs::path package = downloads / "Driver.pkg";
  SignArchive(package, contents);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, package.string()}), kOk);
  EXPECT_EQ(test::ReadFile(root / "usr/share/olvex/filter"), "filter");
  EXPECT_EQ(test::ModeOf(root / "usr/share/olvex/filter"), 0755u);
  // No set-id bit and no file that others may write, whatever the package says.
  EXPECT_EQ(test::ModeOf(root / "usr/share/olvex/setid"), 0755u);
  EXPECT_EQ(test::ModeOf(root / "usr/share/olvex/shared"), 0664u);
  // Below Applications/ is where a move into "/Applications" goes and what looks for installed applications finds.
  EXPECT_EQ(test::ReadFile(InstalledPath(applications + "/Packaged.app/Contents/Linux/Packaged")), "app");
  EXPECT_EQ(InstalledPath("/usr/share/olvex/filter"), (root / "usr/share/olvex/filter").string());
  EXPECT_FALSE(fs::exists(root / ".signature"));
  EXPECT_FALSE(fs::exists(root / ".resources"));

  fs::remove_all(contents / "Applications");
  const fs::path tgz = downloads / "Tools.tgz";
  test::WriteFile(contents / "usr/share/olvex/filter", "filter 2", fs::perms(0755));
  SignArchive(tgz, contents);
  EXPECT_EQ(admin::Run({Kind::kExpandTar, tgz.string(), "", "xzpf"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "usr/share/olvex/filter"), "filter 2");
  EXPECT_FALSE(fs::exists(root / ".signature")) << "a tar's signature was laid into the target";
  EXPECT_TRUE(fs::exists(root / ".resources")) << "only a package's resources are the installer's";
}

TEST_F(Admin, RunsOnlyAScriptThatASignatureCovers) {
  const fs::path contents = test::FreshFolder("scripted");
  test::WriteFile(contents / ".resources/post.sh", "#!/bin/sh\necho ran >\"$OLVEX_TARGET_ROOT/ran\"\npwd >>ran\n",
                  fs::perms(0644));
  test::WriteFile(contents / "usr/share/olvex/filter", "filter");
  const fs::path package = downloads / "Scripted.pkg";
  SignArchive(package, contents);
  EXPECT_EQ(admin::Run({Kind::kRunScript, package.string(), "", ".resources/post.sh"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "ran"), "ran\n" + fs::canonical(root).string() + "\n");

  test::WriteFile(contents / "fail.sh", "#!/bin/sh\nexit 3\n", fs::perms(0755));
  Sign(contents);
  EXPECT_EQ(admin::Run({Kind::kRunScript, contents.string(), "", "fail.sh"}), kStepFailed);
  // Only the signature's own folder is left out, by whole parts, as the signer names it.
  test::WriteFile(contents / ".signature-tools/run.sh", "#!/bin/sh\necho tools >\"$OLVEX_TARGET_ROOT/tools\"\n",
                  fs::perms(0755));
  const fs::path tools = downloads / "Tools.pkg";
  SignArchive(tools, contents);
  EXPECT_EQ(admin::Run({Kind::kRunScript, tools.string(), "", ".signature-tools/run.sh"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "tools"), "tools\n");
  fs::remove_all(contents / ".signature-tools");

  // A script of its own, one beside a signed item or one swapped in after the signing: none of them runs.
  const fs::path loose = downloads / "post.sh";
  test::WriteFile(loose, "#!/bin/sh\ntouch \"$OLVEX_TARGET_ROOT/pwned\"\n", fs::perms(0775));
  test::WriteFile(contents / "fail.sh", "#!/bin/sh\ntouch \"$OLVEX_TARGET_ROOT/pwned\"\n", fs::perms(0755));
  const struct Case {
    const char* what;
    Step step;
    int result;
  } cases[] = {
      {"an unsigned file", {Kind::kRunScript, loose.string()}, kBadRequest},
      {"an unsigned file by name", {Kind::kRunScript, downloads.string(), "", "post.sh"}, kUnverified},
      {"a changed member", {Kind::kRunScript, contents.string(), "", "fail.sh"}, kUnverified},
      {"a climbing member", {Kind::kRunScript, package.string(), "", "../post.sh"}, kBadRequest},
      {"the signature", {Kind::kRunScript, package.string(), "", ".signature/manifest"}, kBadRequest},
  };
  for (const auto& [what, step, result] : cases) EXPECT_EQ(admin::Run(step), result) << what;
  EXPECT_FALSE(fs::exists(root / "pwned"));
}

// A signed archive that would unpack past its bounds is told as such, not as a step that failed, and lays nothing.
TEST_F(Admin, TellsASignedArchiveThatUnpacksPastItsBounds) {
  const fs::path contents = test::FreshFolder("bomb");
  // Zeros that pack to far less than a twentieth of what they unpack to, and more than the least bound of all.
  {
    fs::create_directories(contents / "usr/share/olvex");
    std::ofstream out(contents / "usr/share/olvex/bomb.bin", std::ios::binary);
    const std::string megabyte(1 << 20, '\0');
    for (int i = 0; i < 80; ++i) out << megabyte;
  }
  const fs::path tgz = downloads / "Bomb.tgz";
  SignArchive(tgz, contents);
  EXPECT_EQ(admin::Run({Kind::kExpandTar, tgz.string(), "", "xzpf"}), kTooLarge);
  EXPECT_EQ(admin::Run({Kind::kRunScript, tgz.string(), "", "usr/share/olvex/bomb.bin"}), kTooLarge);
  EXPECT_FALSE(fs::exists(root / "usr/share/olvex/bomb.bin"));
}

// A process's number as the test sees it, written by a shell script into a file: the script may see other numbers.
constexpr char kWriteOwnPid[] = "read pid rest </proc/self/stat; echo $pid >";

// A script that starts a process in a session of its own, which goes on after the script has ended.
const std::string kLeavesAProcess = std::string("#!/bin/sh\nsetsid sh -c '") + kWriteOwnPid +
                                    "\"$OLVEX_TARGET_ROOT/left.pid\"; exec sleep 600' &\n"
                                    "while [ ! -s \"$OLVEX_TARGET_ROOT/left.pid\" ]; do sleep 0.01; done\n";

pid_t ReadPid(const fs::path& written) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!test::ReadFile(written).ends_with('\n') && std::chrono::steady_clock::now() < until) {
    SleepFor(std::chrono::milliseconds(10));
  }
  return std::atoi(test::ReadFile(written).c_str());
}

// A signed script ends with the helper that runs it, and so does all that it started, in a session of its own too:
// killed in the middle of that step, the helper would otherwise leave them changing the installation beside the next
// helper, from a staging folder that the next one sweeps.
TEST_F(Admin, EndsTheScriptOfAHelperThatIsKilled) {
  const fs::path contents = test::FreshFolder("lasting");
  test::WriteFile(contents / "post.sh",
                  std::string("#!/bin/sh\nsetsid sh -c '") + kWriteOwnPid +
                      "\"$OLVEX_TARGET_ROOT/started.pid\"; exec sleep 600' &\n" + kWriteOwnPid +
                      "\"$OLVEX_TARGET_ROOT/script.pid\"\nexec sleep 600\n",
                  fs::perms(0755));
  Sign(contents);
  RawHelper helper;
  ASSERT_TRUE(helper.Ready());
  ASSERT_TRUE(helper.Send({Kind::kRunScript, contents.string(), "", "post.sh"}));
  const pid_t script = ReadPid(root / "script.pid");
  const pid_t started = ReadPid(root / "started.pid");
  ASSERT_GT(script, 0) << "the script never started";
  ASSERT_GT(started, 0) << "the script started nothing";
  helper.Process().Kill();
  ASSERT_TRUE(helper.Process().Wait(std::chrono::seconds(30)));
  EXPECT_TRUE(Ends(script)) << "the script outlived its helper";
  EXPECT_TRUE(Ends(started)) << "what the script started outlived its helper";
}

// A signed script that never ends is ended at the helper's bound, and its step fails; one that ends leaves nothing
// that it started running past its step.
TEST_F(Admin, EndsASignedScriptThatRunsPastItsTimeAndWhatItStarted) {
  const fs::path contents = test::FreshFolder("endless");
  test::WriteFile(contents / "post.sh",
                  std::string("#!/bin/sh\nsh -c '") + kWriteOwnPid +
                      "\"$OLVEX_TARGET_ROOT/started.pid\"; exec sleep 600' &\nexec sleep 600\n",
                  fs::perms(0755));
  test::WriteFile(contents / "quick.sh", kLeavesAProcess, fs::perms(0755));
  Sign(contents);
  Steps steps(root.string());
  ASSERT_TRUE(steps.Ready());
  steps.SetScriptTimeLimit(std::chrono::seconds(1));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(steps.Run({Kind::kRunScript, contents.string(), "", "post.sh"}), kStepFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(120));
  const pid_t started = ReadPid(root / "started.pid");
  ASSERT_GT(started, 0);
  EXPECT_TRUE(Ends(started)) << "what the script started outlived its time";

  steps.SetScriptTimeLimit(kScriptTimeLimit);
  EXPECT_EQ(steps.Run({Kind::kRunScript, contents.string(), "", "quick.sh"}), kOk);
  const pid_t left = ReadPid(root / "left.pid");
  ASSERT_GT(left, 0);
  EXPECT_TRUE(Ends(left)) << "what the script started outlived its step";
}

// Where the kernel grants no process namespace (a container's filter, say), the script runs in a group of its own; what
// it started in a session of its own, outside that group, still ends with its step.
TEST_F(Admin, EndsWhatTheScriptStartedWhereNoProcessNamespaceIsGranted) {
  const fs::path contents = test::FreshFolder("ungranted");
  test::WriteFile(contents / "quick.sh", kLeavesAProcess, fs::perms(0755));
  Sign(contents);
  const auto refuseProcessNamespaces = [] {
    // Every clone that asks for a process namespace is refused.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_NEWPID, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{.len = std::size(filter), .filter = filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
  };
  const std::optional<int> failed = InChild(refuseProcessNamespaces, [&] {
    Steps steps(root.string());
    return steps.Run({Kind::kRunScript, contents.string(), "", "quick.sh"}) == kOk ? 0 : 1;
  });
  if (!failed) GTEST_SKIP() << "no filter of system calls can be set here";
  EXPECT_EQ(*failed, 0);
  const pid_t left = ReadPid(root / "left.pid");
  ASSERT_GT(left, 0);
  EXPECT_TRUE(Ends(left)) << "what the script started outlived its step";
}

// What the user's process checked may be changed before the helper takes it: the helper checks its own copy.
TEST_F(Admin, RefusesWhatIsUnsignedOrChangedAfterTheCallersCheck) {
  const fs::path contents = test::FreshFolder("payload");
  test::WriteFile(contents / "usr/share/olvex/filter", "filter", fs::perms(0755));
  const fs::path unsignedTar = downloads / "Unsigned.tar";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, unsignedTar, contents), kNoErr);
  const fs::path swapped = downloads / "Swapped.pkg";
  SignArchive(swapped, contents);
  const fs::path app = MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool");
  const fs::path manuals = downloads / "Manuals";
  test::WriteFile(manuals / "English/index.html", "manual");
  Sign(manuals);
  // Signed, but deeper than the helper walks.
  fs::path deep = downloads / "Deep";
  for (int level = 0; level <= kMaxStagedDepth; ++level) deep /= "d";
  test::WriteFile(deep / "file", "x");
  Sign(downloads / "Deep");
  const auto keys = signature::InstalledKeys();
  for (const fs::path& item : {swapped, app, manuals}) ASSERT_TRUE(signature::Verify(item, keys).Passed()) << item;

  // Checked, then swapped.
  const fs::path other = downloads / "Other.pkg";
  test::WriteFile(contents / "usr/share/olvex/filter", "hostile", fs::perms(04755));
  ASSERT_EQ(archive::Create(archive::Kind::kTar, other, contents), kNoErr);
  fs::rename(other, swapped);
  test::WriteFile(app / "Contents/Linux/Tool", "hostile", fs::perms(04755));
  test::WriteFile(manuals / "English/index.html", "hostile");
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Manuals"}), kOk);

  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"an unsigned tar", {Kind::kExpandTar, unsignedTar.string()}},
      {"an unsigned package", {Kind::kPackageInstall, (downloads / "Unsigned.tar").string()}},
      {"a swapped package", {Kind::kPackageInstall, swapped.string()}},
      {"a changed application", {Kind::kMove, app.string(), library}},
      {"changed manuals", {Kind::kCopySubfolders, manuals.string(), library + "/Manuals"}},
      {"too deep a folder", {Kind::kCopySubfolders, (downloads / "Deep").string(), library + "/Manuals"}},
  };
  for (const auto& [what, step] : cases) EXPECT_NE(admin::Run(step), kOk) << what;
  EXPECT_FALSE(fs::exists(root / "usr"));
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Tool.app")));
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Manuals/English")));
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Manuals/d")));
}

// Nothing unsigned comes in inside a signed folder's signature folder: the move, the copy, the folder step and the
// script step all refuse the folder, and its own signed script does not run.
TEST_F(Admin, LaysNothingThatWasAddedToTheSignatureFolder) {
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Manuals"}), kOk);
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> add;
  } cases[] = {
      {"a script",
       [](const fs::path& item) { test::WriteFile(item / ".signature/run.sh", "#!/bin/sh\n", fs::perms(0755)); }},
      {"a link to a system file",
       [](const fs::path& item) { fs::create_symlink("/etc/shadow", item / ".signature/s"); }},
      {"a folder",
       [](const fs::path& item) { test::WriteFile(item / ".signature/more/blob", std::string(4096, 'b')); }},
  };
  for (const auto& [what, add] : cases) {
    fs::remove_all(downloads / "Tool.app");
    fs::remove_all(downloads / "Manuals");
    const fs::path app = downloads / "Tool.app";
    test::WriteFile(app / "Contents/Resources/post.sh", "#!/bin/sh\ntouch \"$OLVEX_TARGET_ROOT/ran\"\n",
                    fs::perms(0755));
    MakeApplication(app, "Tool", "com.example.tool");
    test::WriteFile(downloads / "Manuals/English/index.html", "manual");
    Sign(downloads / "Manuals");
    add(app);
    add(downloads / "Manuals");
    EXPECT_EQ(admin::Run({Kind::kMove, app.string(), library}), kUnverified) << what;
    EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Manuals").string(), library + "/Manuals"}), kUnverified)
        << what;
    EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Manuals").string(), library + "/Manuals"}), kUnverified)
        << what;
    EXPECT_EQ(admin::Run({Kind::kRunScript, app.string(), "", "Contents/Resources/post.sh"}), kUnverified) << what;
    EXPECT_FALSE(fs::exists(InstalledPath(library + "/Tool.app"))) << what;
    EXPECT_FALSE(fs::exists(InstalledPath(library + "/Manuals/English"))) << what;
    EXPECT_FALSE(fs::exists(root / "ran")) << what;
  }
}

// A caller who swaps what they handed in, over and over while the helper takes it, gets nothing in but what was
// signed: the helper checks the copy that it then installs, whatever the item was a moment before or after.
TEST_F(Admin, InstallsOnlyWhatWasSignedWhileTheItemIsSwappedUnderIt) {
  const fs::path contents = test::FreshFolder("signed");
  test::WriteFile(contents / "usr/share/olvex/filter", "signed", fs::perms(0755));
  const fs::path package = downloads / "Racing.pkg";
  SignArchive(package, contents);
  const fs::path hostile = test::FreshFolder("hostile");
  test::WriteFile(hostile / "usr/share/olvex/filter", "hostile", fs::perms(04755));
  const fs::path sparePackage = downloads / "Spare.pkg";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, sparePackage, hostile), kNoErr);
  const fs::path app = MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool", "signed");
  const fs::path spareProgram = downloads / "Tool";
  test::WriteFile(spareProgram, "hostile", fs::perms(04755));
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Tools"}), kOk);

  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const auto exchange = [](const fs::path& a, const fs::path& b) {
      ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    };
    while (!stop) {
      exchange(package, sparePackage);
      exchange(app / "Contents/Linux/Tool", spareProgram);
    }
  });
  const fs::path filter = root / "usr/share/olvex/filter";
  const fs::path program = InstalledPath(library + "/Tools/Tool.app/Contents/Linux/Tool");
  int installed = 0;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove_all(root / "usr");
    const int fromPackage = admin::Run({Kind::kPackageInstall, package.string()});
    EXPECT_TRUE(fromPackage == kOk || fromPackage == kUnverified) << fromPackage;
    if (fromPackage == kOk) ++installed;
    EXPECT_EQ(test::ReadFile(filter), fromPackage == kOk ? "signed" : "") << round;
    const int fromFolder = admin::Run({Kind::kMove, app.string(), library + "/Tools"});
    EXPECT_TRUE(fromFolder == kOk || fromFolder == kUnverified) << fromFolder;
    if (fromFolder == kOk) ++installed;
    if (fs::exists(program)) {
      EXPECT_EQ(test::ReadFile(program), "signed") << round;
    }
  }
  stop = true;
  swapper.join();
  std::printf("of %d swapped items, %d were installed as signed and the rest refused\n", 2 * kRounds, installed);
  if (fs::exists(filter)) {
    EXPECT_EQ(test::ModeOf(filter), 0755u);
  }
}

TEST_F(Admin, WritesNowhereElse) {
  const fs::path outside = test::FreshFolder("outside");
  test::WriteFile(outside / "precious", "keep", fs::perms(0600));
  test::WriteFile(outside / ".ssh/authorized_keys", "key", fs::perms(0600));
  fs::permissions(outside, fs::perms(0700));
  fs::create_directories(InstalledPath(library));
  fs::create_directory_symlink(outside, InstalledPath(library + "/escape"));
  fs::create_directories(root / "opt");
  test::WriteFile(downloads / "Payload/file", "x");
  Sign(downloads / "Payload");
  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"relative", {Kind::kRemove, "opt"}},
      {"climbing", {Kind::kRemove, library + "/../../outside/precious"}},
      {"dot", {Kind::kRemove, library + "/./x"}},
      {"trailing slash", {Kind::kRemove, library + "/"}},
      {"through a link", {Kind::kRemove, library + "/escape/precious"}},
      {"chmod through a link", {Kind::kPermissions, library + "/escape", "", "0777"}},
      {"copy through a link", {Kind::kCopySubfolders, (downloads / "Payload").string(), library + "/escape"}},
      {"move through a link", {Kind::kMove, (downloads / "Payload").string(), library + "/escape"}},
      {"the root itself", {Kind::kRemove, "/"}},
      {"a folder of the root", {Kind::kRemove, "/opt"}},
      {"a folder made in the root", {Kind::kCreateFolder, "/opt/olvex"}},
      {"a person's home", {Kind::kCopySubfolders, (downloads / "Payload").string(), outside.string()}},
      {"a person's home as the root", {Kind::kStandardPermissions, outside.string()}},
      {"a home's hidden files", {Kind::kRemoveHiddenFiles, outside.string()}},
      {"the installation's library", {Kind::kRemove, "/Library"}},
  };
  for (const auto& [what, step] : cases) {
    EXPECT_EQ(admin::Run(step), kBadPath) << what;
    EXPECT_EQ(test::ReadFile(outside / "precious"), "keep") << what;
    EXPECT_EQ(test::ModeOf(outside), 0700u) << what;
  }
  // What the helper reads passes through no link either.
  fs::copy_file(outside / "precious", outside / "precious.pkg");
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, InstalledPath(library + "/escape/precious.pkg")}), kUnverified);
  EXPECT_TRUE(fs::exists(outside / ".ssh/authorized_keys"));
  EXPECT_TRUE(fs::exists(root / "opt"));
  EXPECT_FALSE(fs::exists(outside / "file"));
  EXPECT_FALSE(fs::exists(outside / "Payload"));

  // Modes and owners are given only to what the helper laid down: never a set-id bit or others' writing.
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Tools"}), kOk);
  test::WriteFile(downloads / "Tools/tool", "t", fs::perms(0755));
  Sign(downloads / "Tools");
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "Tools").string(), library + "/Tools", "tool"}), kOk);
  test::WriteFile(InstalledPath(library + "/Tools/theirs"), "t", fs::perms(0700));
  for (const char* mode : {"4755", "u+s", "a+w", "6777"}) {
    const int result = admin::Run({Kind::kPermissions, library + "/Tools", "", mode});
    EXPECT_TRUE(result == kOk || result == kBadRequest) << mode;
    EXPECT_EQ(test::ModeOf(InstalledPath(library + "/Tools/tool")) & 07002u, 0u) << mode;
    EXPECT_EQ(test::ModeOf(InstalledPath(library + "/Tools/theirs")), 0700u) << mode;
  }
  EXPECT_EQ(admin::Run({Kind::kOwner, library + "/Tools", "", "nobody:nogroup"}), kBadRequest);

  // A package that leaves a link, and one that then writes where the link stands, write nothing outside.
  const fs::path contents = test::FreshFolder("hostile");
  fs::create_directory_symlink(outside, contents / "escape");
  const fs::path first = downloads / "Link.pkg";
  SignArchive(first, contents);
  fs::remove(contents / "escape");
  test::WriteFile(contents / "escape/precious", "lost");
  const fs::path second = downloads / "Through.pkg";
  SignArchive(second, contents);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, first.string()}), kOk);
  EXPECT_TRUE(fs::is_symlink(root / "escape"));
  // The link that the first left is replaced by a folder, not written through.
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, second.string()}), kOk);
  EXPECT_EQ(test::ReadFile(outside / "precious"), "keep");
  EXPECT_FALSE(fs::is_symlink(root / "escape"));
  EXPECT_EQ(test::ReadFile(root / "escape/precious"), "lost");
}

// A helper killed in the middle of an install leaves the application that was there whole, and what it left behind
// goes when the next helper starts.
TEST_F(Admin, KeepsTheOldApplicationWholeWhenTheHelperIsKilledMidInstall) {
  constexpr int kFiles = 2000;
  const fs::path app = InstalledPath(applications + "/Big.app");
  const fs::path old = downloads / "Big-1.0.pkg";
  SignArchive(old, VersionedApplication("1.0", kFiles));
  ASSERT_EQ(admin::Run({Kind::kPackageInstall, old.string()}), kOk);
  ReleaseAuthorization();
  ASSERT_EQ(VersionsIn(app), Whole("1.0", kFiles));
  const fs::path newer = downloads / "Big-2.0.pkg";
  SignArchive(newer, VersionedApplication("2.0", kFiles));

  const fs::path base = Steps::StagingBase(fs::canonical(root).string());
  const auto unpacking = [&] {
    for (const std::string& run : Runs(root)) {
      if (fs::exists(base / run / "1/Applications")) return true;
    }
    return false;
  };
  // Killed while it unpacks the new application, and at the first sign that it lays it where the old one is (or,
  // when that is one rename, once it answers).
  for (const bool laying : {false, true}) {
    RawHelper helper;
    ASSERT_TRUE(helper.Ready());
    ASSERT_TRUE(helper.Send({Kind::kPackageInstall, newer.string()}));
    const auto due = [&] {
      if (!laying) return unpacking();
      return fs::exists(app / "Contents/Resources/2.0-0") || Besides(app.parent_path()) > 0 || helper.Answered();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!due() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    helper.Process().Kill();
    ASSERT_TRUE(helper.Process().Wait(std::chrono::seconds(30)));
    ASSERT_TRUE(due()) << "the install never got that far";
    const auto versions = VersionsIn(app);
    if (laying) {
      EXPECT_TRUE(versions == Whole("1.0", kFiles) || versions == Whole("2.0", kFiles))
          << versions.size() << " versions in what was installed";
    } else {
      EXPECT_EQ(versions, Whole("1.0", kFiles));
      EXPECT_FALSE(Runs(root).empty()) << "a killed helper removed its copies";
    }
    // The next helper sweeps what the killed one left.
    EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/After"}), kOk);
    ReleaseAuthorization();
    EXPECT_TRUE(Runs(root).empty());
    EXPECT_EQ(Besides(app.parent_path()), 0);
  }
}

// Whether a system call is one at whose beginning and end a kill is tried: a rename, a removal, or a write other than
// the helper's answers and notes (the journal, the copies, what it unpacks).
bool IsKillPoint(const __ptrace_syscall_info& call) {
  const auto number = static_cast<long>(call.entry.nr);
  if (number == SYS_write) return call.entry.args[0] > STDERR_FILENO;
#ifdef SYS_unlink
  if (number == SYS_unlink || number == SYS_rmdir || number == SYS_rename) return true;
#endif
  return number == SYS_renameat2 || number == SYS_renameat || number == SYS_unlinkat;
}

// Runs one step in a helper that the test traces, and kills it at the beginning or the end of its `point`th call
// that IsKillPoint names, counting both. The step's result, or nullopt when the helper was killed first (`killed`)
// or could not be traced.
std::optional<int> RunKilledAt(const Step& step, int point, bool& killed) {
  killed = false;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  const Descriptor ours(ends[0]);
  const Descriptor theirs(ends[1]);
  const std::string helper = FolderPath(Folder::kInstallation) + "/bin/olvex-admin-helper";
  const std::string root = TargetRoot();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::dup2(theirs.Get(), STDIN_FILENO) < 0 || ::dup2(theirs.Get(), STDOUT_FILENO) < 0) ::_exit(127);
    ::execl(helper.c_str(), helper.c_str(), "--root", root.c_str(), nullptr);
    ::_exit(127);
  }
  // Traced from its first answer on, which it gives once it has started: only the step's calls are counted.
  std::uint8_t ready[wire::kReplySize];
  int status = 0;
  if (::recv(ours.Get(), ready, sizeof ready, MSG_WAITALL) != static_cast<ssize_t>(sizeof ready) ||
      wire::ParseReply(ready) != kOk ||
      ::ptrace(PTRACE_SEIZE, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0 ||
      ::ptrace(PTRACE_INTERRUPT, child, nullptr, nullptr) != 0 || ::waitpid(child, &status, 0) != child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
  }
  // The one request, and then the end of its input: the helper answers, and ends.
  const Bytes request = wire::EncodeRequest(step);
  if (::send(ours.Get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
      ::shutdown(ours.Get(), SHUT_WR) != 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
  }
  int seen = 0;
  bool counted = false;  // whether the call that the helper is in is a kill point
  int signal = 0;
  while (true) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) break;
    signal = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal of its own goes on to it; the tracer's own stops do not.
      if (status >> 16 == 0 && WSTOPSIG(status) != SIGTRAP) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0) continue;
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY) counted = IsKillPoint(call);
    if (!counted || ++seen != point) continue;
    ::kill(child, SIGKILL);
    killed = true;
    while (::waitpid(child, &status, 0) == child && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    }
    return std::nullopt;
  }
  std::uint8_t reply[wire::kReplySize];
  if (::recv(ours.Get(), reply, sizeof reply, MSG_WAITALL) != static_cast<ssize_t>(sizeof reply)) return std::nullopt;
  return wire::ParseReply(reply);
}

// A package's items take their places one rename at a time. A helper killed between two of them leaves a mix of
// the two versions for a moment; the next helper puts back what the dead one had put, so that the package is there
// as before, never half of it.
TEST_F(Admin, PutsBackAPackageThatAKillInterruptedAmongItsItems) {
  constexpr int kFiles = 3000;
  const fs::path data = InstalledPath(library + "/Data");
  const auto package = [&](const std::string& version) {
    const fs::path contents = test::FreshFolder("data-" + version);
    for (int i = 0; i < kFiles; ++i) test::WriteFile(contents / "Library/Olvex/Data" / std::to_string(i), version);
    const fs::path made = downloads / ("Data-" + version + ".pkg");
    SignArchive(made, contents);
    return made;
  };
  const auto count = [&] {
    std::map<std::string, int> versions;
    for (int i = 0; i < kFiles; ++i) ++versions[test::ReadFile(data / std::to_string(i))];
    return versions;
  };
  const fs::path older = package("1.0");
  const fs::path newer = package("2.0");
  ASSERT_EQ(admin::Run({Kind::kPackageInstall, older.string()}), kOk);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Tools"}), kOk);
  ReleaseAuthorization();
  // What the killed helper did in a step of its own before stays.
  test::WriteFile(downloads / "Tools/tool", "signed tool");
  Sign(downloads / "Tools");
  test::WriteFile(InstalledPath(library + "/Tools/tool"), "old tool");
  bool interrupted = false;
  for (int attempt = 0; attempt < 10 && !interrupted; ++attempt) {
    const Descriptor watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.Get(), data.c_str(), IN_MOVED_TO), 0);
    // A helper that started before, and so swept before: its next step puts the package back all the same.
    RawHelper next;
    ASSERT_TRUE(next.Ready());
    RawHelper helper;
    ASSERT_TRUE(helper.Ready());
    ASSERT_EQ(helper.Run({Kind::kMove, (downloads / "Tools").string(), library + "/Tools", "tool"}), kOk);
    ASSERT_TRUE(helper.Send({Kind::kPackageInstall, newer.string()}));
    // Killed as soon as an item of the package has been put in its place (a name that is not one laid beside).
    alignas(inotify_event) char events[64 << 10];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (bool put = false; !put && !helper.Answered();) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the install never put an item in its place";
      pollfd ready{.fd = watch.Get(), .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 100) != 1) continue;
      const ssize_t got = ::read(watch.Get(), events, sizeof events);
      ASSERT_GT(got, 0);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        put = put || (event->len > 0 && event->name[0] != '.');
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    helper.Process().Kill();
    ASSERT_TRUE(helper.Process().Wait(std::chrono::seconds(30)));
    interrupted = count().size() == 2;
    // The next step leaves the package whole: the older one, which the killed helper had not finished replacing.
    EXPECT_EQ(next.Run({Kind::kCreateFolder, library + "/After"}), kOk);
    const std::map<std::string, int> versions = count();
    EXPECT_EQ(versions.size(), 1u) << "attempt " << attempt << ": " << versions.begin()->second << " items of "
                                   << versions.begin()->first << " and the rest of another version";
    if (interrupted) {
      EXPECT_EQ(versions.begin()->first, "1.0");
    }
    EXPECT_EQ(Besides(data), 0);
    EXPECT_TRUE(Runs(root).empty());
    EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Tools/tool")), "signed tool");
    test::WriteFile(InstalledPath(library + "/Tools/tool"), "old tool");
    if (!interrupted) {
      ASSERT_EQ(admin::Run({Kind::kPackageInstall, older.string()}), kOk);
    }
    ReleaseAuthorization();
  }
  if (!interrupted) GTEST_SKIP() << "no kill came between two of the package's items";
}

// Killed at every point of an install in turn (the beginning and the end of each rename, removal and write of its
// copies, its unpacking and its journal), the helper leaves what the next one finds and makes whole: the old
// version or the new one, each entire, never a mix, and nothing of the dead helper's beside them or in its staging.
TEST_F(Admin, RecoversFromAKillAtEveryPointOfAnInstall) {
  constexpr int kFiles = 3;
  constexpr int kData = 4;
  const auto package = [&](const std::string& version) {
    const fs::path contents = VersionedApplication(version, kFiles);
    for (int i = 0; i < kData; ++i) test::WriteFile(contents / "Library/Olvex/Data" / std::to_string(i), version);
    const fs::path made = downloads / ("Big-" + version + ".pkg");
    SignArchive(made, contents);
    return made;
  };
  const fs::path older = package("1.0");
  const fs::path newer = package("2.0");
  const fs::path app = InstalledPath(applications + "/Big.app");
  const fs::path data = InstalledPath(library + "/Data");
  const auto installed = [&] {
    std::map<std::string, int> versions = VersionsIn(app);
    for (int i = 0; i < kData; ++i) ++versions["data " + test::ReadFile(data / std::to_string(i))];
    return versions;
  };
  std::map<std::string, int> whole[2];
  for (int i = 0; i < 2; ++i) {
    const std::string version = i == 0 ? "1.0" : "2.0";
    whole[i] = Whole(version, kFiles);
    whole[i]["data " + version] = kData;
  }
  ASSERT_EQ(admin::Run({Kind::kPackageInstall, older.string()}), kOk);
  ReleaseAuthorization();
  std::optional<int> answered;
  int points = 0;
  int mixed = 0;  // kills that left a mix for the next helper to put back
  for (int point = 1; point < 2000 && !answered; ++point) {
    bool killed = false;
    answered = RunKilledAt({Kind::kPackageInstall, newer.string()}, point, killed);
    if (!killed && !answered) GTEST_SKIP() << "the helper cannot be traced here";
    points = point;
    const std::map<std::string, int> left = installed();
    mixed += left != whole[0] && left != whole[1];
    // The next helper's first step makes whole what the killed one left.
    ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/After"}), kOk) << point;
    ReleaseAuthorization();
    const std::map<std::string, int> after = installed();
    EXPECT_TRUE(after == whole[0] || after == whole[1]) << "killed at point " << point << ": a mix of versions";
    // What had not begun to take its place is not put there by another; what had may be put back, until the step's
    // end is noted.
    if (left == whole[0]) {
      EXPECT_EQ(after, whole[0]) << "killed at point " << point << ": the new version put in place by another";
    }
    EXPECT_EQ(Besides(app.parent_path()) + Besides(data), 0) << point;
    EXPECT_TRUE(Runs(root).empty()) << point;
    if (after == whole[1] && !answered) {
      // Put in place before the kill: the old one again for the next point.
      fs::remove_all(app);
      fs::remove_all(data);
      ASSERT_EQ(admin::Run({Kind::kPackageInstall, older.string()}), kOk);
      ReleaseAuthorization();
    }
  }
  ASSERT_EQ(answered, kOk) << "the install never ended untouched";
  EXPECT_EQ(installed(), whole[1]);
  EXPECT_GT(mixed, 0) << "no kill came among the renames that put the items in their places";
  std::printf("killed at %d points of the install, %d of them among its renames\n", points - 1, mixed);
}

// A machine as a package finds it: merged /usr (/lib, /bin, /sbin and /lib64 are links into /usr, one of them
// absolute, which starts at the helper's root), /var/run a link to /run, fonts that other packages installed, and a
// framework in the installation with its links to its current version. All of it root's, as the machine's is.
struct Machine {
  explicit Machine(const fs::path& root) : root(root) {
    for (const char* file : {"usr/lib/x86_64-linux-gnu/libc.so.6", "usr/bin/sh", "usr/sbin/init", "usr/lib64/ld.so",
                             "run/existing.pid", "usr/share/fonts/truetype/a.ttf", "usr/share/fonts/truetype/b.ttf",
                             "usr/share/fonts/truetype/c.ttf", "etc/olvex.conf"}) {
      test::WriteFile(root / file, std::string("others' ") + file);
    }
    fs::create_directories(root / "var");
    fs::create_directories(InstalledPath("/Library/Olvex"));
    for (const auto& [link, target] :
         {std::pair{"lib", "usr/lib"}, std::pair{"bin", "usr/bin"}, std::pair{"sbin", "usr/sbin"},
          std::pair{"lib64", "/usr/lib64"}, std::pair{"var/run", "../run"}}) {
      fs::create_symlink(target, root / link);
    }
    test::WriteFile(framework / "Versions/A/Resources/Info.plist", "the framework's own");
    test::WriteFile(framework / "Versions/A/Linux/FetchKit.so", "the framework's code", fs::perms(0755));
    fs::create_symlink("A", framework / "Versions/Current");
    fs::create_symlink("Versions/Current/Resources", framework / "Resources");
    shape = Shape();
  }
  // Every item below the root but the helper's own notes: names, kinds, bytes and where links lead.
  std::string Shape() const {
    std::string listing;
    const fs::path own = Steps::StagingBase(root.string());
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error); !error && it != fs::end(it); it.increment(error)) {
      if (it->path() == own) it.disable_recursion_pending();
      if (it->path() == own || it->path() == own.parent_path()) continue;
      listing += it->path().lexically_relative(root).string();
      if (it->is_symlink()) {
        listing += " -> " + fs::read_symlink(it->path()).string() + "\n";
      } else {
        listing += it->is_directory() ? "/\n" : " " + test::ReadFile(it->path()) + "\n";
      }
    }
    return listing;
  }
  fs::path root;
  fs::path framework = InstalledPath("/Library/Frameworks/FetchKit.framework");
  std::string shape;  // as it was made
};

// What a package lays through every link of the machine, and where each of its members lands.
const std::vector<std::pair<std::string, std::string>> kThroughLinks = {
    {"lib/udev/rules.d/60-olvex.rules", "usr/lib/udev/rules.d/60-olvex.rules"},
    {"bin/olvex-tool", "usr/bin/olvex-tool"},
    {"sbin/olvex-daemon", "usr/sbin/olvex-daemon"},
    {"lib64/olvex/loader", "usr/lib64/olvex/loader"},
    {"var/run/olvex/state", "run/olvex/state"},
    // Two ways to one new folder make one folder.
    {"lib/olvex/backend", "usr/lib/olvex/backend"},
    {"usr/lib/olvex/data", "usr/lib/olvex/data"},
    {"Library/Frameworks/FetchKit.framework/Resources/Help.txt",
     "Library/Frameworks/FetchKit.framework/Versions/A/Resources/Help.txt"},
};

// How much of that package a machine holds: each member where it lands, and every link and file of the machine as
// it was.
int MembersThrough(const Machine& machine) {
  int found = 0;
  for (const auto& [member, lands] : kThroughLinks) found += test::ReadFile(machine.root / lands) == member;
  return found;
}

fs::path ThroughLinksPackage(const fs::path& downloads) {
  const fs::path contents = test::FreshFolder("through-links");
  for (const auto& [member, lands] : kThroughLinks) test::WriteFile(contents / member, member);
  const fs::path package = downloads / "ThroughLinks.pkg";
  SignArchive(package, contents);
  return package;
}

// A link that stands on a member's way, where root made it and it leads to a folder of root's, is laid through:
// what the machine reached through it still is, and so is all that others had installed there.
TEST_F(Admin, LaysThroughTheLinksOfTheMachineAndKeepsThem) {
  Machine machine(root);
  const fs::path package = ThroughLinksPackage(downloads);
  ASSERT_EQ(admin::Run({Kind::kPackageInstall, package.string()}), kOk);
  EXPECT_EQ(MembersThrough(machine), static_cast<int>(kThroughLinks.size()));
  for (const char* link : {"lib", "bin", "sbin", "lib64", "var/run"}) {
    EXPECT_TRUE(fs::is_symlink(root / link)) << link << " was replaced";
  }
  EXPECT_TRUE(fs::is_symlink(machine.framework / "Resources"));
  EXPECT_EQ(test::ReadFile(root / "usr/lib/x86_64-linux-gnu/libc.so.6"), "others' usr/lib/x86_64-linux-gnu/libc.so.6");
  EXPECT_EQ(test::ReadFile(machine.framework / "Versions/A/Resources/Info.plist"), "the framework's own");
  // Again, over what it laid: the same, and a chain of links leads the same way.
  fs::create_symlink("lib", root / "chain");
  const fs::path contents = test::FreshFolder("chained");
  test::WriteFile(contents / "chain/olvex/chained", "chained");
  fs::create_symlink("usr/lib", contents / "lib");  // the same link as the machine's: it stays as it is
  const fs::path chained = downloads / "Chained.pkg";
  SignArchive(chained, contents);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, package.string()}), kOk);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, chained.string()}), kOk);
  EXPECT_EQ(test::ReadFile(root / "usr/lib/olvex/chained"), "chained");
  EXPECT_EQ(fs::read_symlink(root / "lib"), "usr/lib");
  EXPECT_EQ(MembersThrough(machine), static_cast<int>(kThroughLinks.size()));
}

// Two members of a package may name one place, by a link of the machine's and by where it leads: the step fails and
// lays nothing, rather than let one of them take the other's place, whether the place is new or already there.
TEST_F(Admin, LaysNoTwoMembersAtOnePlace) {
  Machine machine(root);
  test::WriteFile(root / "usr/lib/olvex/there", "others' there");
  machine.shape = machine.Shape();
  for (const char* name : {"there", "new"}) {
    const fs::path contents = test::FreshFolder(std::string("twice-") + name);
    test::WriteFile(contents / "lib/olvex" / name, "by the link");
    test::WriteFile(contents / "usr/lib/olvex" / name, "by its target");
    SignArchive(downloads / "Twice.pkg", contents);
    EXPECT_EQ(admin::Run({Kind::kPackageInstall, (downloads / "Twice.pkg").string()}), kStepFailed) << name;
    EXPECT_EQ(machine.Shape(), machine.shape) << name;
  }
}

// An application takes the place of an application whole, and of no folder that only looks like one, by its name or by
// a Contents/Info.plist that the programs cannot read: what such a folder holds is others', and stays.
TEST_F(Admin, TakesNoFolderThatOnlyLooksLikeAnApplicationForOne) {
  Machine machine(root);
  test::WriteFile(root / "usr/share/Named.app/notes", "others' notes");
  test::WriteFile(root / "usr/share/Shaped/Contents/Info.plist/notes", "others' notes");
  machine.shape = machine.Shape();
  for (const char* place : {"usr/share/Named.app", "usr/share/Shaped"}) {
    const fs::path contents = test::FreshFolder("looks");
    VersionedTool(contents / place, "1.0");
    SignArchive(downloads / "Looks.pkg", contents);
    EXPECT_EQ(admin::Run({Kind::kPackageInstall, (downloads / "Looks.pkg").string()}), kBadPath) << place;
    EXPECT_EQ(machine.Shape(), machine.shape) << place;
  }
}

// Where a member would take away a link that leads to a folder, or a folder that holds what it did not bring, or
// where the way through a link is one that another could change, leads out of the root or round in
// a loop, the step is refused and nothing of the package is laid, its good members neither.
TEST_F(Admin, RefusesToLayOverOrThroughWhatItMustNotTouch) {
  Machine machine(root);
  const bool privileged = ::geteuid() == 0;
  fs::create_symlink("../../..", root / "outside");
  fs::create_symlink("/../..", root / "absolute-outside");
  fs::create_symlink("loop-b", root / "loop-a");
  fs::create_symlink("loop-a", root / "loop-b");
  fs::create_directories(root / "open/target");
  fs::permissions(root / "open", fs::perms(01777));
  fs::create_symlink("open/target", root / "through-open");
  if (privileged) {
    fs::create_symlink("usr/lib", root / "theirs");
    ASSERT_EQ(::lchown((root / "theirs").c_str(), 65534, 65534), 0);
    fs::create_directories(root / "usr/their-folder");
    ASSERT_EQ(::chown((root / "usr/their-folder").c_str(), 65534, 65534), 0);
    fs::create_symlink("usr/their-folder", root / "to-theirs");
  }
  machine.shape = machine.Shape();
  const auto link = [](const std::string& target) { return "link:" + target; };
  const struct Case {
    const char* what;
    std::string member;
    std::string bytes;  // "link:TARGET" for a link
    bool needsRoot = false;
  } cases[] = {
      {"a link in the place of a folder of others' files", "usr/share/fonts/truetype", link("../olvex-fonts")},
      {"a file in the place of a folder of others' files", "usr/share/fonts/truetype", "a file"},
      {"an application in the place of a folder of others' files", "usr/share/fonts/truetype/Contents/Info.plist",
       "an application's"},
      {"a file in the place of /lib", "lib", "a file"},
      {"another link in the place of /bin", "bin", link("usr/local/bin")},
      {"a file in the place of a framework's Resources", "Library/Frameworks/FetchKit.framework/Resources", "a file"},
      {"a file in the place of /var/run", "var/run", "a file"},
      {"through a link out of the root", "outside/x", "x"},
      {"through an absolute link out of the root", "absolute-outside/x", "x"},
      {"through a loop of links", "loop-a/x", "x"},
      {"through a folder that others may write", "through-open/x", "x"},
      {"through another user's link", "theirs/x", "x", true},
      {"into another user's folder through a link", "to-theirs/x", "x", true},
  };
  for (const Case& each : cases) {
    if (each.needsRoot && !privileged) continue;
    const fs::path contents = test::FreshFolder("refused");
    test::WriteFile(contents / "usr/share/olvex/good", "a good member");
    if (each.bytes.starts_with("link:")) {
      fs::create_directories((contents / each.member).parent_path());
      fs::create_symlink(each.bytes.substr(5), contents / each.member);
    } else {
      test::WriteFile(contents / each.member, each.bytes);
    }
    const fs::path package = downloads / "Refused.pkg";
    SignArchive(package, contents);
    EXPECT_EQ(admin::Run({Kind::kPackageInstall, package.string()}), kBadPath) << each.what;
    EXPECT_EQ(machine.Shape(), machine.shape) << each.what;
  }
}

// Killed at every point of an install that lays through the machine's links, the helper leaves them as they were,
// and the next helper finds the package all there or not at all.
TEST_F(Admin, KeepsTheLinksOfTheMachineWhenKilledAtEveryPoint) {
  Machine machine(root);
  const fs::path package = ThroughLinksPackage(downloads);
  const int all = static_cast<int>(kThroughLinks.size());
  std::optional<int> answered;
  int points = 0;
  int mixed = 0;  // kills that left some of the members in place for the next helper to put back
  for (int point = 1; point < 2000 && !answered; ++point) {
    bool killed = false;
    answered = RunKilledAt({Kind::kPackageInstall, package.string()}, point, killed);
    if (!killed && !answered) GTEST_SKIP() << "the helper cannot be traced here";
    points = point;
    const int left = MembersThrough(machine);
    mixed += left != 0 && left != all;
    ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/After"}), kOk) << point;
    ReleaseAuthorization();
    const int found = MembersThrough(machine);
    EXPECT_TRUE(found == 0 || found == all) << "killed at point " << point << ": " << found << " members of " << all;
    for (const auto& [member, lands] : kThroughLinks) fs::remove(machine.root / lands);
    for (const char* made : {"usr/lib/udev/rules.d", "usr/lib/udev", "usr/lib64/olvex", "run/olvex", "usr/lib/olvex"}) {
      fs::remove(root / made);
    }
    fs::remove(InstalledPath(library + "/After"));
    EXPECT_EQ(machine.Shape(), machine.shape) << "killed at point " << point;
  }
  ASSERT_EQ(answered, kOk) << "the install never ended untouched";
  EXPECT_GT(mixed, 0) << "no kill came among the renames that put the members in their places";
  std::printf("killed at %d points of an install through the machine's links, %d among its renames\n", points - 1,
              mixed);
}

// Where no signature names the place (a copy, a move), a link is laid through only where it stays in the
// installation and leads into no application.
TEST_F(Admin, CopiesThroughALinkOnlyWithinTheInstallation) {
  Machine machine(root);
  const std::string docs = library + "/Docs";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, docs + "/English"}), kOk);
  const fs::path installed = InstalledPath(docs);
  fs::create_symlink("English", installed / "Current");
  fs::create_symlink("/usr/lib", installed / "System");
  test::WriteFile(downloads / "Manuals/Current/index.html", "manual");
  Sign(downloads / "Manuals");
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Manuals").string(), docs}), kOk);
  EXPECT_EQ(test::ReadFile(installed / "English/index.html"), "manual");
  EXPECT_EQ(fs::read_symlink(installed / "Current"), "English");
  test::WriteFile(downloads / "Out/System/olvex", "out");
  Sign(downloads / "Out");
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Out").string(), docs}), kBadPath);
  EXPECT_EQ(machine.Shape().find("olvex\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "usr/lib/olvex"));
  EXPECT_TRUE(fs::is_symlink(installed / "System"));
}

// No step gives a folder that is no application the look of one, which would shut every later step out of it, and
// no copy puts anything in the place of a bundle's own Info.plist, programs or signature.
TEST_F(Admin, LaysNothingThatReshapesTheInstallation) {
  Machine machine(root);
  const std::string suite = applications;
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, suite + "/Tools/Contents"}), kOk);
  MakeApplication(downloads / "Signed.app", "Signed", "com.example.signed");
  const std::string signedApp = (downloads / "Signed.app").string();
  test::WriteFile(downloads / "Programs/Linux/tool", "tool", fs::perms(0755));
  Sign(downloads / "Programs");
  test::WriteFile(downloads / "Plist/Info.plist", "a manual's text");
  Sign(downloads / "Plist");
  test::WriteFile(downloads / "WithPlist/Resources/Info.plist", "a manual's text");
  Sign(downloads / "WithPlist");
  test::WriteFile(downloads / "WithCode/Linux/FetchKit.so", "other code");
  Sign(downloads / "WithCode");
  test::WriteFile(downloads / "WithSignature/Help/.signature/manifest", "another's");
  Sign(downloads / "WithSignature");
  const fs::path contents = test::FreshFolder("shaping");
  test::WriteFile(contents / "Applications/Contents/Info.plist", "a package's");
  const fs::path package = downloads / "Shaping.pkg";
  SignArchive(package, contents);
  test::WriteFile(downloads / "Firmware/Model.efu", "a description");
  Sign(downloads / "Firmware");
  const std::string resources = "/Library/Frameworks/FetchKit.framework/Versions/A/Resources";
  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"an application's contents copied into a plain folder", {Kind::kCopySubfolders, signedApp, suite}},
      {"an application's contents moved into a plain folder", {Kind::kMove, signedApp, suite, "Contents"}},
      {"a package's Contents laid into a plain folder", {Kind::kPackageInstall, package.string()}},
      {"programs copied into a plain Contents",
       {Kind::kCopySubfolders, (downloads / "Programs").string(), suite + "/Tools/Contents"}},
      {"an Info.plist copied over a framework's", {Kind::kCopySubfolders, (downloads / "Plist").string(), resources}},
      {"an Info.plist copied over a framework's from a folder",
       {Kind::kCopySubfolders, (downloads / "WithPlist").string(),
        "/Library/Frameworks/FetchKit.framework/Versions/A"}},
      {"code copied over a framework's",
       {Kind::kCopySubfolders, (downloads / "WithCode").string(), "/Library/Frameworks/FetchKit.framework/Versions/A"}},
      {"a signature copied into a framework",
       {Kind::kCopySubfolders, (downloads / "WithSignature").string(), resources}},
      {"a description copied into a plain folder", {Kind::kCopySubfolders, (downloads / "Firmware").string(), suite}},
      {"a description moved into a plain folder", {Kind::kMove, (downloads / "Firmware").string(), suite, "Model.efu"}},
  };
  const std::string before = machine.Shape();
  for (const auto& [what, step] : cases) {
    EXPECT_EQ(admin::Run(step), kBadPath) << what;
    EXPECT_EQ(machine.Shape(), before) << what;
  }
  // The folders take signed items as before, and a framework's resources take what is no bundle's own.
  EXPECT_EQ(admin::Run({Kind::kMove, signedApp, suite}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(suite + "/Signed.app/Contents/Linux/Signed")), "new");
  test::WriteFile(downloads / "Help/help.html", "help");
  Sign(downloads / "Help");
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Help").string(), resources}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(resources + "/help.html")), "help");
  EXPECT_EQ(test::ReadFile(InstalledPath(resources + "/Info.plist")), "the framework's own");
}

// Nor is that look given by a name or a link: a folder moved in under an application's name that it is not, or a
// link named Contents, which leads wherever its text says, now or once something is laid there, or an Info.plist
// laid through such a link.
TEST_F(Admin, GivesNoFolderAnApplicationsLookByANameOrALink) {
  Machine machine(root);
  const std::string suite = applications;
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, suite}), kOk);
  MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool");
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), suite}), kOk);
  // A link of the machine's on a member's way, named Contents, in a folder that is no application.
  test::WriteFile(InstalledPath(suite + "/Shelf/kept"), "kept");
  fs::create_directories(InstalledPath(suite + "/Docs"));
  fs::create_symlink("../Shelf", InstalledPath(suite + "/Docs/Contents"));
  const auto linked = [&](const std::string& name, const std::string& target) {
    const fs::path folder = downloads / name;
    fs::create_directories(folder);
    fs::create_symlink(target, folder / "Contents");
    Sign(folder);
    return folder.string();
  };
  const std::string toTool = linked("ToTool", "Tool.app/Contents");
  const std::string dangling = linked("Dangling", "Later");
  const fs::path contents = test::FreshFolder("linked-contents");
  fs::create_directories(contents / "Applications/Olvex Software");
  fs::create_symlink("Tool.app/Contents", contents / "Applications/Olvex Software/Contents");
  const fs::path package = downloads / "LinkedContents.pkg";
  SignArchive(package, contents);
  test::WriteFile(downloads / "Plist/Contents/Info.plist", "a manual's");
  Sign(downloads / "Plist");
  test::WriteFile(downloads / "Vt.app/readme.txt", "a manual, not an application");
  Sign(downloads / "Vt.app");
  fs::create_directories(downloads / "Wrapped/New");
  fs::create_symlink("../Tool.app/Contents", downloads / "Wrapped/New/Contents");
  Sign(downloads / "Wrapped");
  test::WriteFile(downloads / "Guide/Vt.app/readme.txt", "a manual, not an application");
  Sign(downloads / "Guide");
  const fs::path fragment = test::FreshFolder("fragment");
  test::WriteFile(fragment / "Applications/Olvex Software/Tool.app/Contents/Resources/extra.txt", "a fragment");
  const fs::path fragmentPackage = downloads / "Fragment.pkg";
  SignArchive(fragmentPackage, fragment);
  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"a link named Contents copied into a plain folder", {Kind::kCopySubfolders, toTool, suite}},
      {"a link named Contents moved into a plain folder", {Kind::kMove, toTool, suite, "Contents"}},
      {"a dangling link named Contents copied into a plain folder", {Kind::kCopySubfolders, dangling, suite}},
      {"a link named Contents laid by a package", {Kind::kPackageInstall, package.string()}},
      {"an Info.plist copied through a link named Contents",
       {Kind::kCopySubfolders, (downloads / "Plist").string(), suite + "/Docs"}},
      {"a plain folder moved in under an application's name", {Kind::kMove, (downloads / "Vt.app").string(), suite}},
      {"a package's fragment of an application in the place of the whole",
       {Kind::kPackageInstall, fragmentPackage.string()}},
      {"a new folder holding a link named Contents", {Kind::kCopySubfolders, (downloads / "Wrapped").string(), suite}},
      {"a new folder holding a folder named as an application", {Kind::kMove, (downloads / "Guide").string(), suite}},
  };
  const std::string before = machine.Shape();
  for (const auto& [what, step] : cases) {
    EXPECT_EQ(admin::Run(step), kBadPath) << what;
    EXPECT_TRUE(machine.Shape() == before) << what;
    // What a case laid goes again, so that each case meets the folders as they were.
    for (const char* laid : {"/Contents", "/Vt.app", "/Shelf/Info.plist", "/New", "/Guide"}) {
      fs::remove_all(InstalledPath(suite + laid));
    }
  }
  // The folder still takes signed applications, under the names that were refused too.
  MakeApplication(downloads / "Signed/Vt.app", "Vt", "com.example.vt");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Signed/Vt.app").string(), suite}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(suite + "/Vt.app/Contents/Linux/Vt")), "new");
}

// What a step answers, through a helper of the test's own, and what it told on its errors meanwhile: all of it, as
// the helper's end waits for its last notes to be taken.
struct Told {
  std::optional<int> result;
  std::string notes;
};

Told RunTelling(const Step& step) {
  const fs::path file = test::Home() / "told.log";
  Told told;
  {
    const Descriptor errors(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    RawHelper helper(errors.Get());
    if (!helper.Ready()) return told;
    told.result = helper.Run(step);
  }
  told.notes = test::ReadFile(file);
  return told;
}

// Every refusal tells on the errors what it refused, by its place in the installation (never the helper's staged
// copy), and why, with the result that says which kind of refusal it is; a refusal of one cause is not told as
// another's.
TEST_F(Admin, TellsEveryRefusalWithItsPlaceAndItsCause) {
  Machine machine(root);
  const std::string suite = applications;
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Real"}), kOk);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, suite}), kOk);
  const fs::path real = InstalledPath(library + "/Real");
  fs::create_symlink("Real", InstalledPath(library + "/Linked"));
  test::WriteFile(InstalledPath(library + "/File"), "a file");
  // Docs holds a manual of another's, and Open may be written by anybody.
  test::WriteFile(InstalledPath(library + "/Docs/manual.txt"), "another's manual");
  fs::create_directories(InstalledPath(library + "/Open"));
  fs::permissions(InstalledPath(library + "/Open"), fs::perms(0777));
  // Installed applications: Tool, and an updater with a version, whose piece a package brings.
  Sign(VersionedTool(downloads / "Tool.app", "1.0", "com.example.tool"));
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), suite}), kOk);
  VersionedTool(InstalledPath(suite + "/UpdateCenter.app"), "3.0", "com.example.updatecenter");
  // A chain of 41 links to a real folder: more than the kernel follows, with no loop.
  for (int link = 0; link <= 40; ++link) {
    fs::create_symlink(link == 40 ? "usr/share" : "chain" + std::to_string(link + 1),
                       root / ("chain" + std::to_string(link)));
  }
  fs::create_symlink("/", root / "slash");

  // Signed items that the requests bring.
  Sign(VersionedTool(downloads / "Other/Tool.app", "2.0", "com.example.other"));
  VersionedTool(downloads / "Others/Tool.app", "2.0", "com.example.other");
  Sign(downloads / "Others");
  test::WriteFile(downloads / "Help/help.html", "help");
  Sign(downloads / "Help");
  const auto package = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
    const fs::path contents = test::FreshFolder("told-" + name);
    for (const auto& [member, bytes] : members) test::WriteFile(contents / member, bytes);
    const fs::path archive = downloads / (name + ".pkg");
    SignArchive(archive, contents);
    return archive.string();
  };
  const std::string plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
  const std::string docs = package("Docs", {{"Library/Olvex/Docs/Contents/Info.plist", plist}});
  const std::string piece =
      package("Piece", {{"Applications/Olvex Software/UpdateCenter.app/Contents/Resources/extra.txt", "a piece"}});
  const std::string chained = package("Chained", {{"chain0/olvex/x", "x"}});
  const std::string slash = package("Slash", {{"slash/olvex-x", "x"}});
  const std::string staging = package("Staging", {{"var/lib/olvex-admin/x", "x"}});
  const std::string open = package("Open", {{"Library/Olvex/Open/x", "x"}});
  const std::string twice =
      package("Twice", {{"lib/olvex/new", "by the link"}, {"usr/lib/olvex/new", "by its target"}});
  // Two copies of one application, the older beside the newer that comes with it.
  const fs::path both = test::FreshFolder("told-both");
  VersionedTool(both / "Applications/Olvex Software/A/Tool.app", "5.0", "com.example.both");
  VersionedTool(both / "Library/Olvex/B/Tool.app", "4.0", "com.example.both");
  SignArchive(downloads / "Both.pkg", both);

  const std::string at = InstalledPath(library);
  const struct Case {
    const char* what;
    Step step;
    int result;
    std::string place;  // told as it lies in the installation
    std::string cause;  // a word of the true cause
    std::string wrong;  // one of a cause that it is not, "" for none
  } cases[] = {
      {"a move into a link",
       {Kind::kMove, (downloads / "Help").string(), library + "/Linked"},
       kBadPath,
       at + "/Linked",
       "link",
       ""},
      {"a copy into a link",
       {Kind::kCopySubfolders, (downloads / "Help").string(), library + "/Linked"},
       kBadPath,
       at + "/Linked",
       "link",
       ""},
      {"a move into a file",
       {Kind::kMove, (downloads / "Help").string(), library + "/File"},
       kStepFailed,
       at + "/File",
       "no folder",
       ""},
      {"a copy below a file",
       {Kind::kCopySubfolders, (downloads / "Help").string(), library + "/File/x"},
       kBadPath,
       at + "/File",
       "Not a directory",
       ""},
      {"a move of another application under an installed one's name",
       {Kind::kMove, (downloads / "Other/Tool.app").string(), suite},
       kBadPath,
       InstalledPath(suite + "/Tool.app"),
       "another application, com.example.tool",
       ""},
      {"a copy of another application under an installed one's name",
       {Kind::kCopySubfolders, (downloads / "Others").string(), suite},
       kBadPath,
       InstalledPath(suite + "/Tool.app"),
       "another application, com.example.tool",
       ""},
      {"a relative source",
       {Kind::kMove, "downloads/Help", library + "/Real"},
       kBadPath,
       "downloads/Help",
       "absolute",
       ""},
      {"a new folder under an application's name",
       {Kind::kCreateFolder, library + "/New.app"},
       kBadPath,
       at + "/New.app",
       "look like an application",
       ""},
      {"a new folder in an application",
       {Kind::kCreateFolder, suite + "/Tool.app/Extra"},
       kBadPath,
       InstalledPath(suite + "/Tool.app"),
       "replaced only whole",
       ""},
      {"a change of the installation's folder",
       {Kind::kRemoveHiddenFiles, "/Library"},
       kBadPath,
       InstalledPath("/Library"),
       "installation's own folders",
       ""},
      {"a folder replaced through a link",
       {Kind::kReplaceFolder, (downloads / "Help").string(), library + "/Linked"},
       kBadPath,
       at + "/Linked",
       "link",
       ""},
      {"a file replaced as a folder",
       {Kind::kReplaceFolder, (downloads / "Help").string(), library + "/File"},
       kStepFailed,
       at + "/File",
       "no folder",
       ""},
      {"a folder that others may write replaced",
       {Kind::kReplaceFolder, (downloads / "Help").string(), library + "/Open"},
       kBadPath,
       at + "/Open",
       "written by others",
       ""},
      {"the installation's folder replaced",
       {Kind::kReplaceFolder, (downloads / "Help").string(), "/Library"},
       kBadPath,
       InstalledPath("/Library"),
       "installation's own folders",
       ""},
      {"a folder in an application replaced",
       {Kind::kReplaceFolder, (downloads / "Help").string(), suite + "/Tool.app/Contents"},
       kBadPath,
       InstalledPath(suite + "/Tool.app/Contents"),
       "application",
       ""},
      {"a folder of others' items replaced",
       {Kind::kReplaceFolder, (downloads / "Help").string(), library + "/Docs"},
       kBadPath,
       at + "/Docs",
       "no older copy",
       ""},
      {"a package that gives a folder an application's look",
       {Kind::kPackageInstall, docs},
       kBadPath,
       at + "/Docs",
       "look of an application",
       "did not bring"},
      {"a package's piece of an installed application",
       {Kind::kPackageInstall, piece},
       kBadPath,
       InstalledPath(suite + "/UpdateCenter.app"),
       "no application",
       "older"},
      {"a package through 41 links",
       {Kind::kPackageInstall, chained},
       kBadPath,
       (root / "chain0").string(),
       "more than 40 links",
       "loop"},
      {"a package through a link to the root",
       {Kind::kPackageInstall, slash},
       kBadPath,
       root.string(),
       "installation's own folders",
       ""},
      {"a package into the helper's own folder",
       {Kind::kPackageInstall, staging},
       kBadPath,
       Steps::StagingBase(root.string()),
       "installation's own folders",
       ""},
      {"a package into a folder that others may write",
       {Kind::kPackageInstall, open},
       kBadPath,
       at + "/Open",
       "written by others",
       ""},
      {"two new members of a package for one place",
       {Kind::kPackageInstall, twice},
       kStepFailed,
       (root / "usr/lib/olvex/new").string(),
       "two items",
       ""},
      {"a package that brings an older copy beside its newer one",
       {Kind::kPackageInstall, (downloads / "Both.pkg").string()},
       kOlder,
       InstalledPath(suite + "/A/Tool.app"),
       "older",
       ""},
      {"a tar that is no tar", {Kind::kExpandTar, docs}, kBadRequest, docs, "no tar", ""},
  };
  const std::string staged = Steps::StagingBase(root.string()) + "/";
  for (const Case& each : cases) {
    const std::string before = machine.Shape();
    const Told told = RunTelling(each.step);
    EXPECT_EQ(told.result, each.result) << each.what << "\n" << told.notes;
    EXPECT_NE(told.notes.find("olvex-admin-helper: "), std::string::npos) << each.what;
    EXPECT_NE(told.notes.find(each.place), std::string::npos) << each.what << ": " << told.notes;
    EXPECT_NE(told.notes.find(each.cause), std::string::npos) << each.what << ": " << told.notes;
    if (!each.wrong.empty()) {
      EXPECT_EQ(told.notes.find(each.wrong), std::string::npos) << each.what << ": " << told.notes;
    }
    // No staged copy is named: what is told is where it would lie.
    EXPECT_EQ(told.notes.find(staged), std::string::npos) << each.what << ": " << told.notes;
    EXPECT_EQ(machine.Shape(), before) << each.what;
  }
  EXPECT_TRUE(fs::is_empty(real));
}

// A name that comes from outside is told so that it can be read as it stands: a line break, an escape of the
// terminal, a direction mark or a byte that is no UTF-8 in it is written as a visible escape, so that no name
// forges a second note nor hides or turns what follows it. A step that is done tells nothing.
TEST_F(Admin, TellsAnOddNameVisiblyOnOneLine) {
  Machine machine(root);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Real"}), kOk);
  test::WriteFile(downloads / "Help/help.html", "help");
  Sign(downloads / "Help");
  const struct Name {
    std::string name;
    std::string shown;  // as it is told
  } names[] = {
      {"Li\nolvex-admin-helper: done", "Li\\nolvex-admin-helper: done"},
      {"Back\rspace", "Back\\rspace"},
      {"Tab\tbed", "Tab\\tbed"},
      {"Esc\x1b[2Kaped", "Esc\\x1B[2Kaped"},
      {"Del\x7f", "Del\\x7F"},
      {"Not\xff utf-8", "Not\\xFF utf-8"},
      {"Cut\xe2\x80", "Cut\\xE2\\x80"},
      {"Driver \xe2\x80\xaegpj.evil", "Driver \\u202Egpj.evil"},
      {"Isolate\xe2\x81\xa6x\xe2\x81\xa9", "Isolate\\u2066x\\u2069"},
      {"Mark\xe2\x80\x8f", "Mark\\u200F"},
      {"Next\xc2\x85line", "Next\\u0085line"},
      {"Back\\slash", "Back\\\\slash"},
      {"Caf\xc3\xa9", "Caf\xc3\xa9"},
  };
  const auto oneLine = [](const std::string& notes) {
    if (notes.empty() || notes.back() != '\n' || !notes.starts_with("olvex-admin-helper: ")) return false;
    for (std::size_t at = 0; at + 1 < notes.size(); ++at) {
      const auto c = static_cast<unsigned char>(notes[at]);
      if (c < 0x20 || c == 0x7f) return false;
    }
    // No mark that turns or hides text: U+200E/F, U+202A-E, U+2066-9 and no C1 control.
    for (const char* mark :
         {"\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xaa", "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\xad",
          "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa7", "\xe2\x81\xa8", "\xe2\x81\xa9", "\xc2\x85"}) {
      if (notes.find(mark) != std::string::npos) return false;
    }
    return true;
  };
  for (const Name& each : names) {
    const std::string link = library + "/" + each.name;
    fs::create_symlink("Real", InstalledPath(link));
    const Step steps[] = {{Kind::kMove, (downloads / "Help").string(), link},
                          {Kind::kCopySubfolders, (downloads / "Help").string(), link}};
    for (const Step& step : steps) {
      const Told told = RunTelling(step);
      EXPECT_EQ(told.result, kBadPath) << each.shown << "\n" << told.notes;
      EXPECT_TRUE(oneLine(told.notes)) << each.shown << ": " << told.notes;
      EXPECT_NE(told.notes.find(each.shown), std::string::npos) << each.shown << ": " << told.notes;
    }
    fs::remove(InstalledPath(link));
    // A folder of that name is made, and nothing is told.
    const Told made = RunTelling({Kind::kCreateFolder, link});
    EXPECT_EQ(made.result, kOk) << each.shown;
    EXPECT_EQ(made.notes, "") << each.shown;
  }
  EXPECT_TRUE(fs::is_empty(InstalledPath(library + "/Real")));
}

// Every step that meets an obstacle on its way, of whatever kind, is refused with one note, by the obstacle's place,
// and never by a staged copy; every step that is done tells nothing.
TEST_F(Admin, TellsEachRefusalOnceOverEveryStepAndObstacle) {
  Machine machine(root);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Real"}), kOk);
  const fs::path real = InstalledPath(library + "/Real");
  test::WriteFile(downloads / "Help/help.html", "help");
  Sign(downloads / "Help");
  const bool privileged = ::geteuid() == 0;
  // The obstacles, each at Library/Olvex/X.
  using Make = std::function<void(const fs::path&)>;
  const std::vector<std::pair<std::string, Make>> obstacles = {
      {"a link to a folder", [](const fs::path& at) { fs::create_symlink("Real", at); }},
      {"a dangling link", [](const fs::path& at) { fs::create_symlink("Nowhere", at); }},
      {"a link to itself", [](const fs::path& at) { fs::create_symlink(at.filename(), at); }},
      {"a file", [](const fs::path& at) { test::WriteFile(at, "a file"); }},
      {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
      {"a folder that others may write",
       [](const fs::path& at) {
         fs::create_directories(at);
         fs::permissions(at, fs::perms(0777));
       }},
      {"a chain of 41 links",
       [](const fs::path& at) {
         for (int link = 0; link <= 40; ++link) {
           fs::create_symlink(link == 40 ? "Real" : at.filename().string() + std::to_string(link + 1),
                              link == 0 ? at : fs::path(at.string() + std::to_string(link)));
         }
       }},
  };
  std::vector<std::pair<std::string, Make>> all = obstacles;
  if (privileged) {
    all.emplace_back("another user's folder", [](const fs::path& at) {
      fs::create_directories(at);
      ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
    });
  }
  const fs::path contents = test::FreshFolder("obstacle-package");
  test::WriteFile(contents / "Library/Olvex/X/member", "x");
  SignArchive(downloads / "Through.pkg", contents);
  const std::string help = (downloads / "Help").string();
  const std::string x = library + "/X";
  const Step steps[] = {
      {Kind::kMove, help, x},
      {Kind::kMove, help, x + "/below"},
      {Kind::kCopySubfolders, help, x},
      {Kind::kReplaceFolder, help, x},
      {Kind::kCreateFolder, x + "/below"},
      {Kind::kRemoveHiddenFiles, x},
      {Kind::kStandardPermissions, x},
      {Kind::kPermissions, x, "", "0755"},
      {Kind::kOwner, x, "", "root:admin"},
      {Kind::kRemove, x},
      {Kind::kPackageInstall, (downloads / "Through.pkg").string()},
  };
  const std::string staged = Steps::StagingBase(root.string()) + "/";
  for (const auto& [what, make] : all) {
    for (const Step& step : steps) {
      const std::string label = what + ", step " + std::to_string(static_cast<int>(step.kind)) + " " + step.target;
      const fs::path at = InstalledPath(x);
      make(at);
      const Told told = RunTelling(step);
      ASSERT_TRUE(told.result) << label;
      if (*told.result == kOk) {
        EXPECT_EQ(told.notes, "") << label;
      } else {
        EXPECT_EQ(std::ranges::count(told.notes, '\n'), 1) << label << ": " << told.notes;
        EXPECT_TRUE(told.notes.starts_with("olvex-admin-helper: ")) << label << ": " << told.notes;
        EXPECT_EQ(told.notes.find(staged), std::string::npos) << label << ": " << told.notes;
        EXPECT_GE(*told.result, kStepFailed) << label;
        EXPECT_LE(*told.result, kOtherModel) << label;
      }
      // What the obstacle was, and whatever a done step laid, goes for the next.
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(InstalledPath(library))) {
        if (entry.path().filename() != "Real") fs::remove_all(entry.path(), ignored);
      }
      for (const auto& entry : fs::directory_iterator(real)) fs::remove_all(entry.path(), ignored);
    }
  }
}

// A caller that never reads the helper's errors (a pipe that fills) holds it nowhere: not in the notes of its
// steps, nor in the output of a script, which would otherwise keep it in the middle of a step with the
// installation's lock for as long as the caller liked.
TEST_F(Admin, GoesOnWhenNobodyReadsItsErrors) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const Descriptor unread(ends[0]), errors(ends[1]);
  test::WriteFile(downloads / "script/loud.sh",
                  "#!/bin/sh\nhead -c 1048576 /dev/zero | tr '\\0' x\necho done >\"$OLVEX_TARGET_ROOT/loud\"\n",
                  fs::perms(0755));
  Sign(downloads / "script");
  test::WriteFile(InstalledPath(library + "/Kept/file"), "kept");
  RawHelper helper(errors.Get());
  ASSERT_TRUE(helper.Ready());
  const auto run = [&](const Step& step) -> std::optional<int> {
    if (!helper.Send(step)) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!helper.Answered() && std::chrono::steady_clock::now() < until) SleepFor(std::chrono::milliseconds(1));
    return helper.Answered() ? helper.Reply() : std::nullopt;
  };
  // Each refused remove leaves a note: far more of them than a pipe holds.
  const Step remove{Kind::kRemove, library + "/Kept"};
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(run(remove), kBadPath) << "the helper stopped at its note " << i;
  }
  EXPECT_EQ(run({Kind::kRunScript, (downloads / "script").string(), "", "loud.sh"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "loud"), "done\n");
  // Another helper's step is not kept waiting.
  SetClockSpeed(100);
  struct RealPace {
    ~RealPace() { SetClockSpeed(1); }
  } pace;
  RawHelper other;
  ASSERT_TRUE(other.Ready());
  EXPECT_EQ(other.Run({Kind::kCreateFolder, library + "/After"}), kOk);
}

// The terminal of a caller's session cannot stop the helper. Its suspend character stops every process of the
// terminal's foreground job, whatever their user, and would hold the helper, and the installation's lock with it, in
// the middle of a step for as long as the caller liked; so would a write of its notes from a job in the background.
TEST_F(Admin, IsNotStoppedByItsCallersTerminal) {
  const std::string program = FolderPath(Folder::kInstallation) + "/bin/olvex-admin-helper";
  const std::string target = TargetRoot();
  const char* arguments[] = {program.c_str(), "--root", target.c_str(), nullptr};
  fs::create_directories(InstalledPath(library));
  // A shell's session on a pseudo-terminal, whose job is the helper itself (pkexec run from the shell) or the helper's
  // parent (a program that starts it), in the foreground or in the background with its output stopped there.
  const struct {
    const char* what;
    bool helperIsTheJob;
    bool foreground;
  } cases[] = {{"the foreground job", true, true},
               {"a process of the foreground job", false, true},
               {"a process of a background job", false, false}};
  for (const auto& [what, helperIsTheJob, foreground] : cases) {
    const Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) GTEST_SKIP() << "this machine grants no pseudo-terminal: " << std::strerror(errno);
    ASSERT_TRUE(::grantpt(master.Get()) == 0 && ::unlockpt(master.Get()) == 0);
    const std::string terminal = ::ptsname(master.Get());
    int ends[2], report[2], go[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Descriptor ours(ends[0]);
    Descriptor theirs(ends[1]);
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const Descriptor reported(report[0]);
    // Neither the shell nor the job reaps what it started, so that each id stays theirs until the test ends them.
    const pid_t shell = ::fork();
    if (shell == 0) {
      ::close(ends[0]);
      if (::setsid() < 0) ::_exit(127);
      const int tty = ::open(terminal.c_str(), O_RDWR);
      termios modes{};
      if (tty < 0 || ::tcgetattr(tty, &modes) != 0) ::_exit(127);
      modes.c_lflag |= TOSTOP;
      if (::tcsetattr(tty, TCSANOW, &modes) != 0) ::_exit(127);
      const pid_t job = ::fork();
      if (job == 0) {
        char ready = 0;
        if (::setpgid(0, 0) != 0 || ::read(go[0], &ready, 1) != 1) ::_exit(127);
        if (::dup2(ends[1], STDIN_FILENO) < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0 || ::dup2(tty, STDERR_FILENO) < 0) {
          ::_exit(127);
        }
        const pid_t helper = helperIsTheJob ? 0 : ::fork();
        if (helper == 0) {
          ::execv(program.c_str(), const_cast<char* const*>(arguments));
          ::_exit(127);
        }
        static_cast<void>(::write(report[1], &helper, sizeof helper));
        while (true) ::pause();
      }
      if (job < 0 || (::setpgid(job, job) != 0 && errno != EACCES)) ::_exit(127);
      if (foreground && ::tcsetpgrp(tty, job) != 0) ::_exit(127);
      static_cast<void>(::write(report[1], &job, sizeof job));
      if (helperIsTheJob) static_cast<void>(::write(report[1], &job, sizeof job));
      if (::write(go[1], "", 1) != 1) ::_exit(127);
      while (true) ::pause();
    }
    ::close(report[1]);
    ::close(go[0]);
    ::close(go[1]);
    theirs = Descriptor();
    ASSERT_GT(shell, 0);
    pid_t job = -1;
    pid_t helper = -1;
    const bool told = ::read(reported.Get(), &job, sizeof job) == sizeof job &&
                      ::read(reported.Get(), &helper, sizeof helper) == sizeof helper;
    const auto answer = [&]() -> std::optional<int> {
      pollfd ready{.fd = ours.Get(), .events = POLLIN, .revents = 0};
      std::uint8_t reply[wire::kReplySize];
      if (::poll(&ready, 1, 30'000) != 1 || ::recv(ours.Get(), reply, sizeof reply, MSG_WAITALL) != sizeof reply) {
        return std::nullopt;
      }
      return wire::ParseReply(reply);
    };
    if (told) {
      EXPECT_EQ(answer(), kOk) << what;
      const char suspend = '\x1a';
      ASSERT_EQ(::write(master.Get(), &suspend, 1), 1);
      SleepFor(std::chrono::milliseconds(200));
      // A refused remove writes a note on the terminal.
      const Bytes request = wire::EncodeRequest({Kind::kRemove, library});
      ASSERT_EQ(::send(ours.Get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
      EXPECT_EQ(answer(), kBadPath) << what;
      SleepFor(std::chrono::milliseconds(200));
      const std::string stat = test::ReadFile("/proc/" + std::to_string(helper) + "/stat");
      EXPECT_NE(stat.substr(stat.rfind(')') + 2, 1), "T") << what;
      // Its input ends, and so does it.
      ours = Descriptor();
      EXPECT_TRUE(Ends(helper)) << what;
      ::kill(job, SIGKILL);
    }
    EXPECT_TRUE(told) << what;
    ::kill(shell, SIGKILL);
    int status = 0;
    ::waitpid(shell, &status, 0);
  }
}

// What a dead helper left in the staging folder, and what it had laid beside an installed item, goes when the next
// one starts; a live helper's copies stay; a helper whose caller went away before the answer removes its own.
TEST_F(Admin, SweepsWhatDeadHelpersLeftAndKeepsTheLiveOnes) {
  test::WriteFile(downloads / "Tools/tool", "tool", fs::perms(0755));
  Sign(downloads / "Tools");
  const Step move{Kind::kMove, (downloads / "Tools").string(), library + "/Tools", "tool"};
  RawHelper live;
  ASSERT_TRUE(live.Ready());
  ASSERT_EQ(live.Run({Kind::kCreateFolder, library + "/Tools"}), kOk);
  ASSERT_EQ(live.Run(move), kOk);
  const std::set<std::string> alive = Runs(root);
  ASSERT_EQ(alive.size(), 1u);
  {
    RawHelper forsaken;
    ASSERT_TRUE(forsaken.Ready());
    ASSERT_TRUE(forsaken.Send(move));
    forsaken.Close();
    ASSERT_TRUE(forsaken.Process().Wait(std::chrono::seconds(60)));
  }
  EXPECT_EQ(Runs(root), alive) << "a helper whose caller went away left its copies";

  const fs::path base = Steps::StagingBase(root.string());
  const fs::path folder = InstalledPath(library);
  const fs::path dead = base / (std::string(kRunPrefix) + "Dead00");
  const fs::path beside = folder / ("." + std::string(kBesidePrefix) + "Dead00.0");
  test::WriteFile(dead / "0/Big.pkg", "a copy");
  test::WriteFile(beside / "Contents/Info.plist", "half laid");
  // The journal is read only for items of the dead helper's own names.
  test::WriteFile(dead / "beside", beside.string() + "\n" + (folder / "Tools/tool").string() + "\n");
  fs::permissions(dead, fs::perms(0700));
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/After"}), kOk);
  EXPECT_EQ(Runs(root), alive);
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_EQ(test::ReadFile(folder / "Tools/tool"), "tool");
}

// Only root can put a pipe among the helper's own files, yet no helper may wait on one for ever: a dead helper's
// journal, the notes of the folders that steps replaced and the draft of those notes, as pipes, are not used, and
// the steps go on. The helper runs in a child, which the test ends by its id if it hangs.
TEST_F(Admin, NeverWaitsOnAPipeAmongItsOwnFiles) {
  const std::string model = library + "/Firmware/Model";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, model}), kOk);
  ReleaseAuthorization();
  const fs::path base = Steps::StagingBase(root.string());
  const fs::path dead = base / (std::string(kRunPrefix) + "Dead00");
  ASSERT_TRUE(fs::create_directories(dead));
  fs::permissions(dead, fs::perms(0700));
  for (const fs::path& pipe :
       {dead / kBesideJournal, base / kReplacedFile, base / (std::string(kReplacedFile) + ".new")})
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << pipe;
  MakeDescription(downloads / "Image/Model.efu", "MODEL*", "0200");
  MakeApplication(downloads / "Image/Tool.app", "Tool", "com.example.tool");
  Sign(downloads / "Image");

  const pid_t child = ::fork();
  if (child == 0) {
    Steps steps(root.string());
    const Step replace{Kind::kReplaceFolder, (downloads / "Image").string(), model};
    // Once with nothing there, and again over what the first one put there, which the notes must tell.
    ::_exit((steps.Run(replace) == kOk ? 0 : 1) | (steps.Run(replace) == kOk ? 0 : 2));
  }
  ASSERT_GT(child, 0);
  int status = 0;
  const bool ended = test::WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the helper hung";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the first step failed, 2: the second";
  EXPECT_TRUE(fs::exists(InstalledPath(model + "/Tool.app/Contents/Linux/Tool")));
  EXPECT_FALSE(fs::exists(dead));
}

// A full disk fails an install as "no room", and leaves what was installed as it was.
TEST_F(Admin, TellsAFullDiskAndKeepsTheOldApplication) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system that root's checks trust";
  constexpr int kFiles = 40;
  const fs::path old = downloads / "Big-1.0.pkg";
  SignArchive(old, VersionedApplication("1.0", kFiles, 1024));
  // Larger than the disk, and of bytes that do not pack.
  const fs::path large = downloads / "Big-2.0.pkg";
  SignArchive(large, VersionedApplication("2.0", kFiles, 200 << 10));
  const fs::path folder = test::FreshFolder("larger");
  fs::rename(VersionedApplication("3.0", kFiles, 200 << 10) / "Applications/Olvex Software/Big.app",
             folder / "Big.app");
  Sign(folder / "Big.app");
  const fs::path applicationsDisk = root / "Applications";
  fs::create_directories(applicationsDisk);
  const auto smallDisk = [&] { return OwnDisk(applicationsDisk, "size=6m,mode=0755"); };
  const std::optional<int> faults = InChild(smallDisk, [&] {
    Steps steps(root.string());
    const fs::path app = InstalledPath(applications + "/Big.app");
    int faults = 0;
    if (steps.Run({Kind::kPackageInstall, old.string()}) != kOk) faults |= 1;
    if (steps.Run({Kind::kPackageInstall, large.string()}) != kNoRoom) faults |= 2;
    if (steps.Run({Kind::kMove, (folder / "Big.app").string(), applications}) != kNoRoom) faults |= 4;
    if (VersionsIn(app) != Whole("1.0", kFiles)) faults |= 8;
    if (Besides(app.parent_path()) != 0) faults |= 16;
    return faults;
  });
  if (!faults) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(*faults, 0) << "1: the old one not installed, 2: the package's failure not told as no room, "
                           "4: the move's not, 8: the old application not whole, 16: leftovers";
}

// What a folder holds, names, kinds and bytes, hidden items too: what a failed step must leave as it was.
std::string Snapshot(const fs::path& folder) {
  std::string listing;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error); !error && it != fs::end(it); it.increment(error)) {
    listing += it->path().lexically_relative(folder).string();
    listing += it->is_directory() ? "/\n" : " " + test::ReadFile(it->path()) + "\n";
  }
  return listing;
}

// A disk without room at any stage of a step (the helper's lock, its staging folder, the copy, what an archive
// unpacks to, the journal, the new folder it assembles, a folder it makes in the installation) fails the step as no
// room, never as another failure, and leaves the installation as it was. The file system runs out of inodes here,
// one more each round, so that each stage in turn is the one that finds it full.
TEST_F(Admin, TellsAFullDiskAtEveryStageOfAStep) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system that root's checks trust";
  constexpr int kFiles = 4;
  const fs::path older = downloads / "Big-1.0.pkg";
  SignArchive(older, VersionedApplication("1.0", kFiles));
  const fs::path newer = downloads / "Big-2.0.pkg";
  SignArchive(newer, VersionedApplication("2.0", kFiles));
  const fs::path tar = downloads / "Data.tar";
  test::WriteFile(downloads / "data/Library/Olvex/Data/a", "data");
  SignArchive(tar, downloads / "data");
  const fs::path apps = test::FreshFolder("apps");
  MakeApplication(apps / "Small.app", "Small", "com.example.small");
  test::WriteFile(downloads / "Manuals/Guide/index.html", "guide");
  Sign(downloads / "Manuals");
  MakeApplication(downloads / "Image/Updater.app", "Updater", "com.example.updater");
  MakeDescription(downloads / "Image/Model.efu", "MODEL*", "0200");
  Sign(downloads / "Image");
  test::WriteFile(downloads / "script/post.sh", "#!/bin/sh\nexit 0\n", fs::perms(0755));
  const fs::path scripted = downloads / "Script.pkg";
  SignArchive(scripted, downloads / "script");
  ASSERT_EQ(admin::Run({Kind::kPackageInstall, older.string()}), kOk);
  for (const char* folder : {"/Manuals", "/Firmware/Model", "/Small"}) {
    ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + folder}), kOk);
  }
  ReleaseAuthorization();
  const fs::path base = Steps::StagingBase(root.string());
  const fs::path small = InstalledPath(library + "/Small");
  const struct Case {
    const char* what;
    Step step;
    fs::path changes;
  } cases[] = {
      {"a package", {Kind::kPackageInstall, newer.string()}, InstalledPath(applications)},
      {"a tar", {Kind::kExpandTar, tar.string()}, InstalledPath(library + "/Data")},
      {"a move", {Kind::kMove, (apps / "Small.app").string(), applications}, InstalledPath(applications)},
      {"a copy",
       {Kind::kCopySubfolders, (downloads / "Manuals").string(), library + "/Manuals"},
       InstalledPath(library + "/Manuals")},
      {"a folder replaced",
       {Kind::kReplaceFolder, (downloads / "Image").string(), library + "/Firmware/Model"},
       InstalledPath(library + "/Firmware")},
      {"a script", {Kind::kRunScript, scripted.string(), "", "post.sh"}, root / "var/lib/none"},
      {"a folder made", {Kind::kCreateFolder, library + "/Small/a/b/c"}, small},
  };
  const std::optional<int> failed = InChild(OwnMounts, [&] {
    std::set<std::string> faults;
    int noRoom = 0;
    bool allDone = false;
    for (int inodes = 1; inodes < 200 && !allDone; ++inodes) {
      const std::string options = "size=80m,mode=0700,nr_inodes=" + std::to_string(inodes);
      if (::mount("none", base.c_str(), "tmpfs", 0, options.c_str()) != 0 ||
          ::mount("none", small.c_str(), "tmpfs", 0, ("mode=0755,nr_inodes=" + std::to_string(inodes)).c_str()) != 0) {
        return kCannotSetUp;
      }
      // The notes of the folders that were replaced went with the last round's file system: the firmware
      // updater's folder starts empty again.
      fs::remove_all(InstalledPath(library + "/Firmware/Model"));
      fs::create_directories(InstalledPath(library + "/Firmware/Model"));
      allDone = true;
      for (const auto& [what, step, changes] : cases) {
        const std::string before = Snapshot(changes);
        Steps steps(root.string());
        const int result = steps.Run(step);
        const std::string after = Snapshot(changes);
        allDone = allDone && result == kOk;
        noRoom += result == kNoRoom;
        if (result != kOk && result != kNoRoom)
          faults.insert(std::string(what) + " answered " + std::to_string(result));
        if (result != kOk && after != before) faults.insert(std::string(what) + " changed what it failed on");
        if (after.find(kBesidePrefix) != std::string::npos) faults.insert(std::string(what) + " left an item beside");
      }
      ::umount2(small.c_str(), MNT_DETACH);
      ::umount2(base.c_str(), MNT_DETACH);
    }
    for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
    return !faults.empty() ? 1 : !allDone ? 2 : noRoom == 0 ? 3 : 0;
  });
  if (!failed) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(*failed, 0) << "1: a step told a full disk otherwise, or changed what it failed on (above); "
                           "2: the steps never all went through; 3: no stage found the disk full";
  EXPECT_EQ(VersionsIn(InstalledPath(applications + "/Big.app")), Whole("2.0", kFiles));
}

// Two helpers that install at once take turns: each installs whole, never a mix of the two. One that waits past its
// bound answers that the installation is busy, and does nothing.
TEST_F(Admin, LetsOneHelperAtATimeChangeTheInstallation) {
  constexpr int kFiles = 2000;
  const fs::path app = InstalledPath(applications + "/Big.app");
  std::map<std::string, fs::path> packages;
  for (const char* version : {"2.0", "3.0"}) {
    packages[version] = downloads / ("Big-" + std::string(version) + ".pkg");
    SignArchive(packages[version], VersionedApplication(version, kFiles));
  }
  {
    RawHelper first, second;
    ASSERT_TRUE(first.Ready() && second.Ready());
    ASSERT_TRUE(first.Send({Kind::kPackageInstall, packages["2.0"].string()}));
    ASSERT_TRUE(second.Send({Kind::kPackageInstall, packages["3.0"].string()}));
    const std::optional<int> results[] = {first.Reply(), second.Reply()};
    int installed = 0;
    for (const std::optional<int>& result : results) {
      ASSERT_TRUE(result.has_value());
      installed += *result == kOk;
    }
    EXPECT_GE(installed, 1);
  }
  const auto versions = VersionsIn(app);
  EXPECT_TRUE(versions == Whole("2.0", kFiles) || versions == Whole("3.0", kFiles)) << versions.size();

  // Another helper's step holds the lock; a step that waits past its bound is refused as busy.
  SetClockSpeed(100);
  struct RealPace {
    ~RealPace() { SetClockSpeed(1); }
  } pace;
  const Descriptor lock(::open((Steps::StagingBase(root.string()) + "/lock").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(lock);
  ASSERT_EQ(::flock(lock.Get(), LOCK_EX), 0);
  RawHelper waiting;
  ASSERT_TRUE(waiting.Ready());
  EXPECT_EQ(waiting.Run({Kind::kCreateFolder, library + "/Waited"}), kBusy);
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Waited")));
  ::flock(lock.Get(), LOCK_UN);
  EXPECT_EQ(waiting.Run({Kind::kCreateFolder, library + "/Waited"}), kOk);
}

// With the rights kept, any process of the person's may speak to a helper of its own: without a signed item that
// replaces it, nothing of the installation goes, whatever it holds, nor is replaced under a name the caller chose.
TEST_F(Admin, RemovesNothingThatNoSignedItemReplaces) {
  const std::vector<std::string> folders = {
      "/Applications/Olvex Software", "/Applications/Utilities", "/Library/Frameworks",    "/Library/Olvex",
      "/Library/Image Capture",       "/Library/ColorSync",      "/Library/Printers/OLVEX"};
  for (const std::string& folder : folders) {
    MakeApplication(InstalledPath(folder + "/Kept.app"), "Kept", "com.example.kept");
    test::WriteFile(InstalledPath(folder + "/kept.file"), "kept");
  }
  test::WriteFile(InstalledPath("/Library/ColorSync/Profiles/Office.icc"), "profile");
  // Signed items whose folders a caller named as they like.
  test::WriteFile(downloads / "Renamed/Frameworks/readme", "signed");
  Sign(downloads / "Renamed/Frameworks");
  test::WriteFile(downloads / "Image/Updater.app/Contents/Linux/Updater", "signed", fs::perms(0755));
  Sign(downloads / "Image");
  for (const std::string& folder : folders) {
    EXPECT_EQ(admin::Run({Kind::kRemove, folder}), kBadPath) << folder;
    EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), folder}), kBadPath) << folder;
  }
  EXPECT_EQ(admin::Run({Kind::kRemove, "/Library/ColorSync/Profiles"}), kBadPath);
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Renamed/Frameworks").string(), "/Library"}), kBadPath);
  // Nor by what a signed folder holds under that name, laid where the caller chose: a folder or a file there does
  // not take the place of a folder.
  const std::string manuals = (downloads / "Manuals").string();
  test::WriteFile(downloads / "Manuals/Profiles/Guide.pdf", "signed");
  Sign(downloads / "Manuals");
  EXPECT_EQ(admin::Run({Kind::kMove, manuals, "/Library/ColorSync", "Profiles"}), kBadPath);
  fs::remove_all(downloads / "Manuals");
  test::WriteFile(downloads / "Manuals/Profiles", "signed");
  Sign(downloads / "Manuals");
  EXPECT_EQ(admin::Run({Kind::kMove, manuals, "/Library/ColorSync", "Profiles"}), kBadPath);
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, manuals, "/Library/ColorSync"}), kBadPath);
  for (const std::string& folder : folders) {
    EXPECT_EQ(test::ReadFile(InstalledPath(folder + "/kept.file")), "kept") << folder;
    EXPECT_TRUE(fs::exists(InstalledPath(folder + "/Kept.app/Contents/Info.plist"))) << folder;
  }
  EXPECT_EQ(test::ReadFile(InstalledPath("/Library/ColorSync/Profiles/Office.icc")), "profile");
  EXPECT_FALSE(fs::exists(InstalledPath("/Library/ColorSync/Profiles/Guide.pdf")));
  EXPECT_FALSE(fs::exists(InstalledPath("/Library/readme")));
  // Nothing at the place is no error, as before.
  EXPECT_EQ(admin::Run({Kind::kRemove, library + "/Missing"}), kOk);
}

// What a same-user process may have the helper make without any signed item, a folder, does not turn a folder of the
// installation into one that a package replaces whole: the package's folder merges into it, and what others had
// installed there stays.
TEST_F(Admin, LetsNoFolderMadeToLookLikeAnApplicationGoWhole) {
  test::WriteFile(InstalledPath(library + "/Other/installed"), "kept");
  // The helper makes no such folder itself (below); one that is there all the same is merged into.
  fs::create_directories(InstalledPath(library + "/Contents/Info.plist"));
  test::WriteFile(downloads / "data/Library/Olvex/Data/file", "new");
  const fs::path package = downloads / "Data.pkg";
  SignArchive(package, downloads / "data");
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, package.string()}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Other/installed")), "kept");
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Data/file")), "new");
}

// Nor does the helper make a folder, with no signed item, whose name or place gives its folder the look of an
// application or of a firmware updater's, which would shut every later move and copy out of that folder; what the
// step would have made of the way stays unmade, and the folder takes signed items as before.
TEST_F(Admin, MakesNoFolderThatLooksLikeAnApplicationOrAnUpdater) {
  const std::string folder = library + "/Tools";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder + "/Contents"}), kOk);
  for (const std::string& made :
       {folder + "/Contents/Info.plist", folder + "/Contents/Info.plist/deeper", folder + "/Contents/Linux",
        folder + "/x.efu", folder + "/Tool.app", folder + "/New/Contents/Info.plist", folder + "/New/Tool.app/Contents",
        folder + "/New/Model.efu", library + "/Fresh/Contents/Info.plist", library + "/Fresh/Contents/Linux/tool"}) {
    EXPECT_EQ(admin::Run({Kind::kCreateFolder, made}), kBadPath) << made;
  }
  for (const char* unmade :
       {"Tools/Contents/Info.plist", "Tools/Contents/Linux", "Tools/x.efu", "Tools/Tool.app", "Tools/New", "Fresh"}) {
    EXPECT_FALSE(fs::exists(InstalledPath(library + "/" + unmade))) << unmade;
  }
  // Names that only resemble them are folders like any other.
  for (const char* name : {"Info.plist", "Linux", "Contents/Info", "Contents/Resources", "efu", ".efu", "Tool.apps"}) {
    EXPECT_EQ(admin::Run({Kind::kCreateFolder, folder + "/Other/" + name}), kOk) << name;
  }
  test::WriteFile(downloads / "Payload/tool", "tool");
  Sign(downloads / "Payload");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Payload").string(), folder, "tool"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Payload").string(), folder + "/Contents"}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(folder + "/Contents/tool")), "tool");
}

// A firmware updater's folder is replaced whole by the signed image's items, and only when it is an older copy:
// each application in it comes again, and it holds one, or nothing.
TEST_F(Admin, ReplacesAFirmwareUpdatersFolderWhole) {
  const std::string model = library + "/Firmware/Model";
  MakeApplication(downloads / "Image/Updater.app", "Updater", "com.example.updater", "2.0");
  MakeDescription(downloads / "Image/Model.efu", "MODEL*", "0200");
  test::WriteFile(downloads / "Image/Desktop.ini", "left out");
  Sign(downloads / "Image");
  const std::string image = (downloads / "Image").string();
  const fs::path installed = InstalledPath(model);
  // The older copy as the helper laid it from an older image; the others made by another hand.
  MakeApplication(downloads / "Older/Updater.app", "Updater", "com.example.updater", "1.0");
  MakeDescription(downloads / "Older/Model-1.0.efu", "MODEL*", "0100");
  Sign(downloads / "Older");
  const auto oldFolder = [&](const std::string& identifier, bool withApplication, bool laid) {
    fs::remove_all(installed);
    fs::create_directories(installed);
    if (laid) {
      ASSERT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Older").string(), model}), kOk);
      return;
    }
    if (withApplication) MakeApplication(installed / "Updater.app", "Updater", identifier, "1.0");
    MakeDescription(installed / "Model-1.0.efu", "MODEL*", "0100");
  };
  const struct Case {
    const char* what;
    std::string identifier;
    bool withApplication;
    bool laid;
    int result;
  } cases[] = {
      {"another application's folder", "com.example.other", true, false, kBadPath},
      {"a folder without an updater", "", false, false, kBadPath},
      {"the updater in a folder that no image laid", "com.example.updater", true, false, kBadPath},
      {"an older copy", "com.example.updater", true, true, kOk},
  };
  for (const auto& [what, identifier, withApplication, laid, result] : cases) {
    oldFolder(identifier, withApplication, laid);
    EXPECT_EQ(admin::Run({Kind::kReplaceFolder, image, model, "Updater.app/Model.efu"}), result) << what;
    EXPECT_EQ(fs::exists(installed / "Model-1.0.efu"), result != kOk) << what;
    EXPECT_EQ(test::ReadFile(installed / "Updater.app/Contents/Linux/Updater"), result == kOk     ? "2.0"
                                                                                : withApplication ? "1.0"
                                                                                                  : "")
        << what;
  }
  // Nor is the folder of every model's updater one, though each updater in it comes again, a level down.
  const fs::path other = InstalledPath(library + "/Firmware/Other/Updater.app");
  MakeApplication(other, "Updater", "com.example.updater", "1.0");
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, image, library + "/Firmware", "Updater.app/Model.efu"}), kBadPath);
  EXPECT_EQ(test::ReadFile(other / "Contents/Linux/Updater"), "1.0");
  EXPECT_EQ(test::ReadFile(installed / "Model.efu"), test::ReadFile(downloads / "Image/Model.efu"));
  EXPECT_FALSE(fs::exists(installed / "Desktop.ini"));
  EXPECT_FALSE(fs::exists(installed / ".signature"));
  EXPECT_EQ(Besides(installed.parent_path()), 0);
  // What it laid is its own, for the modes and owner that follow.
  EXPECT_EQ(admin::Run({Kind::kPermissions, model, "", "ug+wr,o+r,o-w"}), kOk);
  EXPECT_EQ(test::ModeOf(installed / "Model.efu"), 0664u);
  // An empty folder takes it; a name that it does not bring is refused.
  fs::remove_all(installed);
  fs::create_directories(installed);
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, image, model, "Missing.efu"}), kBadRequest);
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, image, model, "Updater.app/../x"}), kBadRequest);
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, image, model}), kOk);
  EXPECT_TRUE(fs::exists(installed / "Desktop.ini"));
  // Nor does a folder become one when a caller moves the image's updater into it: what it holds stays.
  test::WriteFile(InstalledPath(library + "/Manuals/Guide/index.html"), "guide");
  ASSERT_EQ(admin::Run({Kind::kMove, image, library + "/Manuals", "Updater.app"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, image, library + "/Manuals"}), kBadPath);
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Manuals/Guide/index.html")), "guide");
}

// What a helper laid is its own for the modes, owners and hidden files that follow only while it stands as laid:
// another helper (the updater's, say) may since have replaced it, or laid its own items into it, and a caller that
// keeps the first helper must not change or take those away, nor what a new item that took a freed inode's number is.
TEST_F(Admin, TouchesOnlyWhatItLaidAsItStands) {
  const std::string model = library + "/Firmware/Model";
  const std::string plug = library + "/.Plug";
  MakeApplication(downloads / "Image/Updater.app", "Updater", "com.example.updater", "2.0");
  MakeDescription(downloads / "Image/Model.efu", "MODEL*", "0200");
  Sign(downloads / "Image");
  const fs::path contents = test::FreshFolder("contents");
  test::WriteFile(contents / "Library/Olvex/.Plug/filter", "filter", fs::perms(0755));
  const fs::path package = downloads / "Plug.pkg";
  SignArchive(package, contents);
  RawHelper kept;
  ASSERT_TRUE(kept.Ready());
  for (const std::string& folder : {model, plug, library + "/Mine", library + "/.Empty"}) {
    ASSERT_EQ(kept.Run({Kind::kCreateFolder, folder}), kOk) << folder;
  }
  ASSERT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kOk);
  ASSERT_EQ(admin::Run({Kind::kPackageInstall, package.string()}), kOk);
  const fs::path installed = InstalledPath(model);
  const unsigned mode = test::ModeOf(installed);
  EXPECT_EQ(kept.Run({Kind::kPermissions, model, "", "700"}), kOk);
  EXPECT_EQ(test::ModeOf(installed), mode) << "a folder that another helper put in its place";
  EXPECT_EQ(kept.Run({Kind::kRemoveHiddenFiles, library}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(plug + "/filter")), "filter") << "what another helper laid into it";
  // What it laid and nobody changed is still its own.
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/.Empty")));
  EXPECT_EQ(kept.Run({Kind::kPermissions, library + "/Mine", "", "700"}), kOk);
  EXPECT_EQ(test::ModeOf(InstalledPath(library + "/Mine")), 0700u);
}

// The helper knows a firmware updater's folder that a step put in place by its inode and the time it was made: a
// folder made later at that path, which took the inode of the noted one gone meanwhile, is no such folder, and keeps
// what it holds.
TEST_F(Admin, TakesNoLaterFolderWithTheNotedInodeForAnUpdatersFolder) {
  const std::string model = library + "/Firmware/Model";
  MakeApplication(downloads / "Image/Updater.app", "Updater", "com.example.updater", "2.0");
  MakeDescription(downloads / "Image/Model.efu", "MODEL*", "0200");
  Sign(downloads / "Image");
  const fs::path installed = InstalledPath(model);
  fs::create_directories(installed);
  ASSERT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kOk);
  // The folder goes by another hand; the one made there later gets the noted number, as a file system that reuses
  // numbers may give it (written into the note here, where waiting for the file system to do so would be chance).
  fs::rename(installed, installed.parent_path() / "Gone");
  MakeApplication(installed / "Updater.app", "Updater", "com.example.updater", "1.0");
  MakeDescription(installed / "Model.efu", "MODEL*", "0100");
  test::WriteFile(installed / "Others.txt", "theirs");
  struct stat later {};
  ASSERT_EQ(::lstat(installed.c_str(), &later), 0);
  const fs::path notes = fs::path(Steps::StagingBase(root.string())) / "replaced";
  const std::string text = test::ReadFile(notes);
  ASSERT_NE(text.find(' '), std::string::npos);
  test::WriteFile(notes, std::to_string(later.st_ino) + text.substr(text.find(' ')), fs::perms(0600));
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kBadPath);
  EXPECT_EQ(test::ReadFile(installed / "Others.txt"), "theirs");
  // A note of the first form, without the time, still counts, by its inode alone.
  test::WriteFile(notes, std::to_string(later.st_ino) + " " + installed.string() + "\n", fs::perms(0600));
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, (downloads / "Image").string(), model}), kOk);
  EXPECT_FALSE(fs::exists(installed / "Others.txt"));
}

// A file system of the test's own, as a caller may mount one of theirs, whose one file, "notes", takes no write until
// the test lets it fail: each write waits, as on a file system whose server never answers.
class StallingFileSystem {
 public:
  explicit StallingFileSystem(const fs::path& at) : at_(at) {
    device_ = Descriptor(::open("/dev/fuse", O_RDWR | O_CLOEXEC));
    const std::string options = "fd=" + std::to_string(device_.Get()) + ",rootmode=40000,user_id=0,group_id=0";
    if (!device_ || ::mount("olvex-stall", at.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return;
    mounted_ = true;
    server_ = std::thread([this] { Serve(); });
  }
  ~StallingFileSystem() {
    Release();
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // Whether a write has come and waits, within a bound.
  bool Stalled() {
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stalled_ == 0 && std::chrono::steady_clock::now() < due) SleepFor(std::chrono::milliseconds(10));
    return stalled_ > 0;
  }
  // Every write that waits, and each after it, fails.
  void Release() {
    const std::lock_guard hold(mutex_);
    released_ = true;
    for (const std::uint64_t unique : waiting_) Answer(unique, -EIO, nullptr, 0);
    waiting_.clear();
  }

 private:
  void Answer(std::uint64_t unique, int error, const void* body, std::size_t size) {
    std::vector<std::uint8_t> reply(sizeof(fuse_out_header) + size);
    const fuse_out_header header{.len = static_cast<std::uint32_t>(reply.size()), .error = error, .unique = unique};
    std::memcpy(reply.data(), &header, sizeof header);
    if (size > 0) std::memcpy(reply.data() + sizeof header, body, size);
    static_cast<void>(::write(device_.Get(), reply.data(), reply.size()));
  }
  static fuse_attr Attributes(std::uint64_t node) {
    fuse_attr attr{};
    attr.ino = node;
    attr.mode = node == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0600);
    attr.nlink = node == FUSE_ROOT_ID ? 2 : 1;
    return attr;
  }
  void Serve() {
    std::vector<std::uint8_t> request(1 << 21);
    while (!stop_) {
      pollfd ready{.fd = device_.Get(), .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const ssize_t got = ::read(device_.Get(), request.data(), request.size());
      if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) {
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      fuse_in_header in{};
      std::memcpy(&in, request.data(), sizeof in);
      const std::uint8_t* body = request.data() + sizeof in;
      const std::lock_guard hold(mutex_);
      switch (in.opcode) {
        case FUSE_INIT: {
          fuse_init_in init{};
          std::memcpy(&init, body, std::min(sizeof init, static_cast<std::size_t>(got) - sizeof in));
          fuse_init_out out{};
          out.major = FUSE_KERNEL_VERSION;
          out.minor = FUSE_KERNEL_MINOR_VERSION;
          out.max_readahead = init.max_readahead;
          out.max_write = 1 << 16;
          Answer(in.unique, 0, &out, sizeof out);
          break;
        }
        case FUSE_LOOKUP: {
          if (std::string_view(reinterpret_cast<const char*>(body)) != "notes") {
            Answer(in.unique, -ENOENT, nullptr, 0);
            break;
          }
          fuse_entry_out out{};
          out.nodeid = 2;
          out.attr = Attributes(2);
          Answer(in.unique, 0, &out, sizeof out);
          break;
        }
        case FUSE_GETATTR: {
          fuse_attr_out out{};
          out.attr = Attributes(in.nodeid);
          Answer(in.unique, 0, &out, sizeof out);
          break;
        }
        case FUSE_OPEN: {
          fuse_open_out out{};
          out.open_flags = FOPEN_DIRECT_IO;
          Answer(in.unique, 0, &out, sizeof out);
          break;
        }
        case FUSE_WRITE:
          if (released_) {
            Answer(in.unique, -EIO, nullptr, 0);
          } else {
            waiting_.push_back(in.unique);
            ++stalled_;
          }
          break;
        case FUSE_FLUSH:
        case FUSE_RELEASE: Answer(in.unique, 0, nullptr, 0); break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT: break;
        default: Answer(in.unique, -ENOSYS, nullptr, 0); break;
      }
    }
  }

  fs::path at_;
  Descriptor device_;
  bool mounted_ = false;
  std::thread server_;
  std::atomic<bool> stop_ = false;
  std::atomic<int> stalled_ = 0;
  std::mutex mutex_;
  std::vector<std::uint64_t> waiting_;
  bool released_ = false;
};

// A caller may give the helper as its errors a file on a file system of its own that never answers a write: the
// helper's notes must not hold it there in the middle of a step, with the installation's lock, so that every other
// helper waits and then answers busy.
TEST_F(Admin, GoesOnWhenItsErrorsAreAFileThatNeverTakesAWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system of the test's own";
  const std::string kept = library + "/Kept";
  fs::create_directories(InstalledPath(kept));
  const fs::path mounted = test::FreshFolder("stalling");
  const std::optional<int> faults = InChild(OwnMounts, [&] {
    int faults = 0;
    {
      StallingFileSystem stalling(mounted);
      if (!stalling.Mounted()) return kCannotSetUp;
      const Descriptor notes(::open((mounted / "notes").c_str(), O_WRONLY | O_CLOEXEC));
      if (!notes) ::_exit(254);
      RawHelper held(notes.Get());
      if (!held.Ready()) ::_exit(253);
      // A remove that it refuses, with a note on why, while it holds the lock.
      if (!held.Send({Kind::kRemove, kept})) ::_exit(253);
      if (!stalling.Stalled()) faults |= 4;
      Steps other(root.string());
      other.SetBusyWait(std::chrono::seconds(5));
      if (other.Run({Kind::kCreateFolder, library + "/After"}) != kOk) faults |= 1;
      stalling.Release();
      if (held.Reply() != kBadPath) faults |= 2;
    }
    return faults;
  });
  if (!faults) GTEST_SKIP() << "no file system of the test's own can be mounted here";
  EXPECT_EQ(*faults, 0) << "1: another helper was kept waiting, 2: the refused remove not told, 4: no "
                           "write came to the file, 253: no helper, 254: the file cannot be opened";
  EXPECT_TRUE(fs::exists(InstalledPath(kept)));
}

// The updaters of two models share their application's identifier, and the updater's server names the model's folder:
// what binds a signed image to a model's folder is what the descriptions that it brings name, and what those of the
// updater in that folder name. A same-user process that holds a kept authorisation lays another model's genuine
// updater there neither by replacing the folder nor by moving or copying into it; the model's own newer one goes in.
TEST_F(Admin, LaysNoOtherModelsUpdaterInAModelsFolder) {
  const auto image = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& described) {
    const fs::path folder = downloads / name;
    MakeApplication(folder / "Updater.app", "Updater", "com.example.updater", name);
    for (const auto& [machines, version] : described) {
      std::string file = machines;
      std::ranges::replace_if(
          file, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      MakeDescription(folder / (file + ".efu"), machines, version);
    }
    Sign(folder);
    return folder.string();
  };
  const std::string model = library + "/Firmware/Model A";
  const fs::path installed = InstalledPath(model);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, model}), kOk);
  const std::string older = image("A 1.0", {{"MDLA*,MDLX", "0100"}});
  ASSERT_EQ(admin::Run({Kind::kReplaceFolder, older, model}), kOk);
  ASSERT_TRUE(fs::exists(installed / "MDLA__MDLX.efu"));
  const std::string theirs = image("Theirs", {{"MDLB*", "0300"}});
  const struct Case {
    const char* what;
    Step step;
    int result;
  } refused[] = {
      {"another model's image", {Kind::kReplaceFolder, theirs, model, "Updater.app/MDLB_.efu"}, kOtherModel},
      {"its application without its description", {Kind::kReplaceFolder, theirs, model, "Updater.app"}, kOtherModel},
      {"an image with both models' descriptions",
       {Kind::kReplaceFolder, image("Both", {{"MDLX,MDLA*", "0200"}, {"MDLB*", "0200"}}), model},
       kOtherModel},
      {"an image without a description", {Kind::kReplaceFolder, image("Bare", {}), model}, kOtherModel},
      {"its application moved in", {Kind::kMove, theirs, model, "Updater.app"}, kBadPath},
      {"its description moved in", {Kind::kMove, theirs, model, "MDLB_.efu"}, kBadPath},
      {"its items copied in", {Kind::kCopySubfolders, theirs, model}, kBadPath},
      {"its application moved into a folder of the updater's",
       {Kind::kMove, theirs, model + "/Resources", "Updater.app"},
       kBadPath},
  };
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, model + "/Resources"}), kOk);
  for (const auto& [what, step, result] : refused) {
    EXPECT_EQ(admin::Run(step), result) << what;
    EXPECT_EQ(test::ReadFile(installed / "Updater.app/Contents/Linux/Updater"), "A 1.0") << what;
    EXPECT_TRUE(fs::exists(installed / "MDLA__MDLX.efu")) << what;
    EXPECT_FALSE(fs::exists(installed / "MDLB_.efu")) << what;
    EXPECT_FALSE(fs::exists(installed / "Resources/Updater.app")) << what;
  }
  // The model's own newer updater takes its place, its machines listed in any order.
  fs::remove_all(installed / "Resources");
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, image("Ours", {{"MDLX, MDLA*", "0200"}}), model}), kOk);
  EXPECT_EQ(test::ReadFile(installed / "Updater.app/Contents/Linux/Updater"), "Ours");
  EXPECT_FALSE(fs::exists(installed / "MDLA__MDLX.efu"));
  // A new folder binds nothing, and once an updater is laid there, it is that updater's model's.
  const std::string fresh = library + "/Firmware/Model B";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, fresh}), kOk);
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, theirs, fresh}), kOk);
  EXPECT_EQ(admin::Run({Kind::kReplaceFolder, image("Ours again", {{"MDLA*", "0300"}}), fresh}), kOtherModel);
  EXPECT_EQ(test::ReadFile(fs::path(InstalledPath(fresh)) / "Updater.app/Contents/Linux/Updater"), "Theirs");
}

// A folder of the installation that another user may change, their own or a file system of theirs mounted there, is
// not written into, nor are modes changed in it: they could swap what the helper lays or changes there for a link to
// the machine's files between its check and its use.
TEST_F(Admin, WritesIntoNoFolderThatAnotherMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount another user's folder into the installation";
  const fs::path theirs = test::FreshFolder("theirs");
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  test::WriteFile(downloads / "Manuals/Guide/index.html", "guide");
  test::WriteFile(downloads / "Manuals/tool", "tool");
  Sign(downloads / "Manuals");
  const std::string manuals = (downloads / "Manuals").string();
  MakeApplication(downloads / "Image/Updater.app", "Updater", "com.example.updater");
  MakeDescription(downloads / "Image/Model.efu", "MODEL*", "0200");
  Sign(downloads / "Image");
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Mounted"}), kOk);
  ReleaseAuthorization();
  const fs::path mounted = InstalledPath(library + "/Mounted");
  const auto bindTheirs = [&] {
    return OwnMounts() && ::mount(theirs.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0;
  };
  const std::optional<int> faults = InChild(bindTheirs, [&] {
    const std::string folder = library + "/Mounted";
    const Step steps[] = {
        {Kind::kCopySubfolders, manuals, folder},
        {Kind::kMove, manuals, folder, "tool"},
        {Kind::kReplaceFolder, (downloads / "Image").string(), folder},
        {Kind::kPermissions, folder, "", "0755"},
        {Kind::kStandardPermissions, folder},
        {Kind::kRemoveHiddenFiles, folder},
        {Kind::kOwner, folder, "", "root:admin"},
        {Kind::kCreateFolder, folder + "/made"},
    };
    int faults = 0;
    Steps helper(root.string());
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      if (helper.Run(steps[i]) != kBadPath) faults |= 1 << i;
    }
    return fs::is_empty(theirs) ? faults : 254;
  });
  if (!faults) GTEST_SKIP() << "no folder can be mounted here";
  EXPECT_EQ(*faults, 0) << "a bit for each step that was not refused (the copy first), or 254 for what "
                           "was laid in the other user's folder";
  EXPECT_TRUE(fs::is_empty(theirs));
}

// A missing staging folder is told as such, not as an item that failed its check.
TEST_F(Admin, TellsThatItHasNoStagingFolder) {
  test::WriteFile(downloads / "Tools/tool", "tool");
  Sign(downloads / "Tools");
  test::WriteFile(Steps::StagingBase(root.string()), "no folder");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tools").string(), library, "tool"}), kNoStaging);
}

// Run as root for a caller who is nobody: what nobody may read does not reach the installation, even when signed.
TEST_F(Admin, ReadsWithTheCallersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be a helper that reads for somebody else";
  const fs::path shared = test::FreshFolder("shared");
  fs::permissions(test::Home(), fs::perms(0755));
  fs::permissions(shared, fs::perms(0755));
  test::WriteFile(shared / "Open/readme", "open");
  Sign(shared / "Open");
  test::WriteFile(shared / "Private/secret", "root only", fs::perms(0600));
  Sign(shared / "Private");
  fs::permissions(shared / "Private", fs::perms(0700));
  ::chmod((shared / "Private/.signature/manifest").c_str(), 0600);
  setenv("PKEXEC_UID", "65534", 1);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Copied"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (shared / "Private").string(), library + "/Copied"}), kUnverified);
  EXPECT_EQ(admin::Run({Kind::kMove, (shared / "Private").string(), library + "/Copied", "secret"}), kUnverified);
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Copied/secret")));
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (shared / "Open").string(), library + "/Copied"}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Copied/readme")), "open");
  fs::permissions(test::Home(), fs::perms(0700));
}

TEST(AdminMapping, SendsTheInstallationsFoldersWhereTheRootSays) {
  const std::string applications = SystemPath("/Applications");
  EXPECT_EQ(InstalledPathBelow("/", "/Applications/Olvex Software/Tool.app"),
            applications + "/Olvex Software/Tool.app");
  EXPECT_EQ(InstalledPathBelow("/", "/Library"), SystemPath("/Library"));
  EXPECT_EQ(InstalledPathBelow("/", "/usr/share/olvex"), "/usr/share/olvex");
  EXPECT_EQ(InstalledPathBelow("/test/root", "/Applications/Tool.app"), "/test/root/Applications/Tool.app");
  EXPECT_EQ(InstalledPathBelow("/test/root", "/usr/share/olvex"), "/test/root/usr/share/olvex");
}

TEST(AdminModes, FollowsTheUsualSymbolicForms) {
  const struct Case {
    const char* mode;
    unsigned before;
    bool folder;
    std::optional<unsigned> after;
  } cases[] = {
      {"u+wr,go+r", 0600, false, 0644}, {"go-w", 0777, false, 0755},       {"ug+wr,o+r,o-w", 0002, false, 0664},
      {"a+X", 0644, true, 0755},        {"a+X", 0644, false, 0644},        {"a+X", 0744, false, 0755},
      {"775", 0, false, 0775},          {"u=rx", 0777, false, 0577},       {"+w", 0444, false, 0666},
      {"", 0, false, std::nullopt},     {"u", 0, false, std::nullopt},     {"u+q", 0, false, std::nullopt},
      {"99", 0, false, std::nullopt},   {"77777", 0, false, std::nullopt},
  };
  for (const auto& [mode, before, folder, after] : cases) {
    EXPECT_EQ(ApplyMode(mode, before, folder), after) << mode << " on " << std::oct << before;
  }
  EXPECT_TRUE(IsPlainPath("/"));
  EXPECT_FALSE(IsPlainPath("//x"));
  for (const auto& [path, inside] : {std::pair{"/Applications/Olvex Software", true},
                                     {"/Library", true},
                                     {"/Applications/../etc", false},
                                     {"/Users/someone", false},
                                     {"/Applicationsx", false},
                                     {"/Library/", false},
                                     {"/Applications/Olvex Software/UpdateCenter.app/Contents", false},
                                     {"/Applications/Olvex Software/Tool.app", false}}) {
    EXPECT_EQ(IsInstallationPath(path), inside) << path;
  }
}

// Keys, roots and the staging folder are trusted only where nobody but root or the helper's user can change them.
TEST(AdminTrust, TrustsOnlyWhatNobodyElseMayWrite) {
  const fs::path folder = test::FreshFolder("trust");
  test::WriteFile(folder / "own/keys.plist", "k");
  for (const char* installation : {"own/Applications", "own/Library"}) fs::create_directories(folder / installation);
  test::WriteFile(folder / "open/keys.plist", "k");
  fs::permissions(folder / "open", fs::perms(0777));
  test::WriteFile(folder / "sticky/keys.plist", "k");
  fs::permissions(folder / "sticky", fs::perms(01777));
  test::WriteFile(folder / "writable.plist", "k", fs::perms(0666));
  fs::create_symlink(folder / "open/keys.plist", folder / "link.plist");
  EXPECT_TRUE(IsTrusted((folder / "own/keys.plist").string()));
  EXPECT_TRUE(IsTrusted((folder / "sticky/keys.plist").string()));
  EXPECT_FALSE(IsTrusted((folder / "open/keys.plist").string()));
  EXPECT_FALSE(IsTrusted((folder / "writable.plist").string()));
  EXPECT_FALSE(IsTrusted((folder / "link.plist").string()));
  EXPECT_FALSE(IsTrusted((folder / "missing").string()));
  // A way through a folder that others may write can lead elsewhere once the check is done, wherever it leads now.
  fs::create_directory_symlink(folder / "own", folder / "open/own");
  EXPECT_FALSE(IsTrusted((folder / "open/own/keys.plist").string()));
  // The helper starts only on a root that nobody else can change.
  EXPECT_TRUE(Steps((folder / "own").string()).Ready());
  for (const char* root : {"open", "open/own", "sticky", "missing"}) {
    EXPECT_FALSE(Steps((folder / root).string()).Ready()) << root;
  }
  // Nor on a folder of another user's, such as their home.
  if (::geteuid() == 0) {
    fs::create_directories(folder / "theirs");
    ASSERT_EQ(::chown((folder / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(Steps((folder / "theirs").string()).Ready());
    EXPECT_FALSE(fs::exists(folder / "theirs/Applications"));
  }
}

// An access list that lets another user write a folder opens it as surely as its mode would, though the mode's bits
// then show only a group that may write: keys there are not believed, and no root is made of it.
TEST(AdminTrust, TrustsNothingThatAnAccessListOpensToOthers) {
  const fs::path folder = test::FreshFolder("listed");
  test::WriteFile(folder / "keys/keys.plist", "k");
  for (const char* installation : {"root/Applications", "root/Library"}) fs::create_directories(folder / installation);
  if (!test::GrantByAccessList(folder / "keys", 65534, 7)) GTEST_SKIP() << "the file system keeps no access lists";
  EXPECT_FALSE(IsTrusted((folder / "keys/keys.plist").string()));
  test::RemoveAccessList(folder / "keys");
  fs::permissions(folder / "keys", fs::perms(0755));
  EXPECT_TRUE(IsTrusted((folder / "keys/keys.plist").string()));
  // One that names only root, or lets the other user read alone, opens nothing.
  for (const auto& [user, rights] : {std::pair{0u, 7u}, std::pair{65534u, 5u}}) {
    ASSERT_TRUE(test::GrantByAccessList(folder / "keys", user, rights));
    EXPECT_TRUE(IsTrusted((folder / "keys/keys.plist").string())) << user << " " << rights;
    test::RemoveAccessList(folder / "keys");
    fs::permissions(folder / "keys", fs::perms(0755));
  }

  const fs::path root = folder / "root";
  ASSERT_TRUE(test::GrantByAccessList(root / "Library", 65534, 7));
  EXPECT_FALSE(Steps(root.string()).Ready());
  test::RemoveAccessList(root / "Library");
  fs::permissions(root / "Library", fs::perms(0755));
  EXPECT_TRUE(Steps(root.string()).Ready());
}

// A caller's item never fills the staging folder's disk: on a small file system of the test's own, a file that fits
// with room to spare is taken, and one that would not, or a folder whose files together would not, is refused
// before a byte of it is written.
TEST(AdminStaging, LeavesRoomOnItsDisk) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system that root's checks trust";
  const fs::path disk = test::FreshFolder("small-staging");
  const fs::path items = test::FreshFolder("items");
  const auto sparse = [](const fs::path& file, off_t size) {
    test::WriteFile(file, "");
    fs::resize_file(file, static_cast<std::uintmax_t>(size));
  };
  constexpr off_t kMiB = 1 << 20;
  const off_t room = 16 * kMiB;
  sparse(items / "fits", room / 2);
  sparse(items / "large", room + kMiB);
  sparse(items / "Folder/a", room / 2 + kMiB);
  sparse(items / "Folder/b", room / 2 + kMiB);
  const std::string size = "size=" + std::to_string((room + static_cast<off_t>(kStagingSpareBytes)) / kMiB) + "m";
  const auto smallDisk = [&] { return OwnDisk(disk, size); };
  const std::optional<int> faults = InChild(smallDisk, [&] {
    Staging staging((disk / "olvex-admin").string(), Caller{});
    int faults = staging.Ready() ? 0 : 1;
    std::string why;
    Refusal refusal = Refusal::kUnreadable;
    if (staging.Take((items / "fits").string(), why, refusal).empty()) faults |= 2;
    staging.Clear();
    for (const char* name : {"large", "Folder"}) {
      if (!staging.Take((items / name).string(), why, refusal).empty() || why.find("not room") == std::string::npos ||
          refusal != Refusal::kNoRoom) {
        faults |= 4;
      }
    }
    struct statvfs after {};
    // Nothing of the refused items is left, nor was the disk ever filled to the last block by them.
    if (::statvfs(disk.c_str(), &after) != 0 || after.f_bavail * after.f_frsize < kStagingSpareBytes) faults |= 8;
    return faults;
  });
  if (!faults) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(*faults, 0) << "1: no staging folder, 2: a fitting file refused, 4: too large an item "
                           "taken or refused for another reason, 8: the disk was left without room";
}

// The installation's own folders are the machine's root's: a helper on another root that leads to them (the
// installation's own folder) would change the installation under a lock of its own, while a helper of the machine's
// root changes it too. No helper starts on one.
TEST(AdminRoot, StartsOnNoOtherRootThatLeadsIntoTheInstallation) {
  const std::string installation = FolderPath(Folder::kInstallation);
  if (!IsTrusted(installation)) GTEST_SKIP() << "the installation may be changed by others: no helper takes it";
  EXPECT_FALSE(Steps(installation).Ready());
  EXPECT_FALSE(fs::exists(fs::path(installation) / "var"));
  // A root of its own, beside the installation, is one.
  EXPECT_TRUE(Steps(TargetRoot()).Ready());
}

// A root of its own is one that already is an installation's: a folder that only root may change, such as /etc,
// is not made into one. Nothing is made in it, whether the helper is told it on its command line or constructed on
// it, nor in one whose installation folders another may change or that are links.
TEST(AdminRoot, StartsOnlyOnARootThatAlreadyHoldsAnInstallation) {
  const fs::path system = test::FreshFolder("system");
  test::WriteFile(system / "passwd", "root:x:0:0::/root:/bin/sh\n");
  fs::create_directories(system / "ssl");
  const auto untouched = [&] {
    return !fs::exists(system / "Applications") && !fs::exists(system / "Library") && !fs::exists(system / "var");
  };
  EXPECT_FALSE(Steps(system.string()).Ready());
  EXPECT_TRUE(untouched());
  // The helper as pkexec would start it.
  const std::string helper = FolderPath(Folder::kInstallation) + "/bin/olvex-admin-helper";
  const Descriptor nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  ChildProcess::Options options;
  options.output = nowhere.Get();
  auto started = ChildProcess::Start({helper, "--root", system.string()}, options);
  ASSERT_TRUE(started);
  const auto status = started->Wait(std::chrono::seconds(30));
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 2);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(test::ReadFile(system / "passwd"), "root:x:0:0::/root:/bin/sh\n");

  // One of the two folders alone, one that others may write, or one that is a link: no installation's root either.
  const fs::path half = test::FreshFolder("half");
  fs::create_directories(half / "Applications");
  const fs::path open = test::FreshFolder("open-root");
  for (const char* folder : {"Applications", "Library"}) fs::create_directories(open / folder);
  fs::permissions(open / "Library", fs::perms(0777));
  const fs::path linked = test::FreshFolder("linked-root");
  fs::create_directories(linked / "Applications");
  fs::create_directory_symlink(system / "ssl", linked / "Library");
  for (const fs::path& root : {half, open, linked}) {
    EXPECT_FALSE(Steps(root.string()).Ready()) << root;
    EXPECT_FALSE(fs::exists(root / "var")) << root;
  }
  EXPECT_FALSE(fs::exists(half / "Library"));
  EXPECT_TRUE(fs::is_empty(system / "ssl"));

  // The test's root holds both folders, as TargetRoot makes it.
  EXPECT_TRUE(Steps(TargetRoot()).Ready());
}

// With the machine's root, as installed, every step but a package's members still writes only in the
// installation's folders: nothing else can be removed or have its modes, owners or hidden files changed.
TEST(AdminRoot, WritesNothingOutsideTheInstallationWithTheMachinesRoot) {
  const fs::path victim = test::FreshFolder("victim");
  test::WriteFile(victim / ".ssh/authorized_keys", "key", fs::perms(0600));
  fs::permissions(victim, fs::perms(0700));
  Steps steps("/");
  ASSERT_TRUE(steps.Ready());
  const std::string home = victim.string();
  for (const std::string& path : {home, home + "/.ssh", "/Applications/.." + home, "/Library/../../../.." + home}) {
    for (const Kind kind : {Kind::kRemove, Kind::kRemoveHiddenFiles, Kind::kStandardPermissions}) {
      EXPECT_EQ(steps.Run({kind, path}), kBadPath) << path << " " << static_cast<int>(kind);
    }
    EXPECT_EQ(steps.Run({Kind::kPermissions, path, "", "0755"}), kBadPath) << path;
    EXPECT_EQ(steps.Run({Kind::kOwner, path, "", "root:admin"}), kBadPath) << path;
    EXPECT_EQ(steps.Run({Kind::kCreateFolder, path + "/made"}), kBadPath) << path;
  }
  EXPECT_EQ(test::ReadFile(victim / ".ssh/authorized_keys"), "key");
  EXPECT_EQ(test::ModeOf(victim), 0700u);
  EXPECT_FALSE(fs::exists(victim / "made"));
}

}  // namespace
}  // namespace platform::admin
