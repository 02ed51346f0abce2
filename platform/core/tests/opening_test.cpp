// Whatever stands at a name when a reader or writer of this library opens it: a pipe, a device, a folder or a link,
// put there before the call or swapped in just after the call looked at the name. The race is made certain: the swap
// follows the first look at the name at once. Code that looks at what it has opened, rather than at a path before
// opening it, never lets the swap matter, and never opens a pipe or a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/core/tests/helpers.h"
#include "tests/support/api/swap_watch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

enum class Strange { kPipe, kLinkToDevice, kDevice, kFolder };
enum class When { kBefore, kAfterALook };

const char* NameOf(Strange kind) {
  switch (kind) {
    case Strange::kPipe: return "pipe";
    case Strange::kLinkToDevice: return "link to /dev/null";
    case Strange::kDevice: return "device";
    case Strange::kFolder: return "folder";
  }
  return "";
}

// Makes the strange item at `at`.
void Make(Strange kind, const std::string& at) {
  switch (kind) {
    case Strange::kPipe: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
    case Strange::kLinkToDevice: fs::create_symlink("/dev/null", at); break;
    case Strange::kDevice: ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); break;
    case Strange::kFolder: ASSERT_TRUE(fs::create_directory(at)); break;
  }
}

bool CanMakeDevices() {
  const std::string probe = InHome("device-probe");
  const bool made = mknod(probe.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  unlink(probe.c_str());
  return made;
}

struct Operation {
  const char* name;
  std::function<OSErr(const std::string&)> run;
};

std::vector<Operation> Operations() {
  const auto open = [](OpenMode mode) {
    return [mode](const std::string& path) { return File::Open(path, mode).error; };
  };
  return {
      {"File::Open for reading", open(OpenMode::kRead)},
      {"File::Open for writing", open(OpenMode::kReadWrite)},
      {"File::Open creating", open(OpenMode::kCreate)},
      {"File::Open emptying", open(OpenMode::kTruncate)},
      {"ReadFile", [](const std::string& path) { return ReadFile(path, ::test::kFileMostBytes).error; }},
      {"ReadFile setting aside",
       [](const std::string& path) { return ReadFile(path, ::test::kFileMostBytes, Oversized::kSetAside).error; }},
      {"ReadTrustedFile", [](const std::string& path) { return ReadTrustedFile(path, ::test::kFileMostBytes).error; }},
      {"IsTrustedFile", [](const std::string& path) { return IsTrustedFile(path) ? kNoErr : kPermissionDenied; }},
      {"CopyFile", [](const std::string& path) { return CopyFile(path, InHome("copy")); }},
      {"FileLock::TryLock", [](const std::string& path) { return FileLock::TryLock(path).error; }},
      {"GetItemInfo",
       [](const std::string& path) {
         const Result<ItemInfo> info = GetItemInfo(path);
         return info.error ? info.error : info->isFolder || info->size != 4 ? kNotAFile : kNoErr;
       }},
      {"Draft::CopyFrom",
       [](const std::string& path) {
         Result<Draft> draft = Draft::Begin(InHome("copy"));
         return draft ? draft->CopyFrom(path) : draft.error;
       }},
      {"ReplaceWithFile", [](const std::string& path) { return ReplaceWithFile(path, InHome("copy"), nullptr); }},
  };
}

// Runs every operation on a private file named "item" for which `kind` stands in, `when`.
void Check(Strange kind, When when) {
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(std::string(operation.name) + " with a " + NameOf(kind) +
                 (when == When::kBefore ? " in place" : " swapped in after a look"));
    const test::OwnHome ownHome;
    const std::string path = InHome("item");
    const std::string strange = InHome("strange");
    ASSERT_EQ(SaveFile(path, AsBytes("file")), kNoErr);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    Make(kind, strange);
    if (when == When::kBefore) test::SwapIn(strange, path);

    OSErr result = kNoErr;
    int strangeOpens = 0;
    bool swapped = false;
    {
      const std::function<void()> swap = [&] { test::SwapIn(strange, path); };
      const test::SwapWatch watch(path, when == When::kAfterALook ? swap : nullptr);
      result = operation.run(path);
      strangeOpens = watch.StrangeOpens();
      swapped = watch.Swapped();
    }

    EXPECT_EQ(strangeOpens, 0) << "a pipe or a device was opened";
    if (when == When::kBefore) {
      EXPECT_NE(result, kNoErr);
    } else if (!swapped) {
      EXPECT_EQ(result, kNoErr) << "without a look at the name before opening it, what was there is opened";
    }
  }
}

TEST(Opening, NeverOpensAPipeInTheFilesPlace) {
  Check(Strange::kPipe, When::kBefore);
  Check(Strange::kPipe, When::kAfterALook);
}

TEST(Opening, NeverOpensADeviceThatALinkInTheFilesPlaceLeadsTo) {
  Check(Strange::kLinkToDevice, When::kBefore);
  Check(Strange::kLinkToDevice, When::kAfterALook);
}

TEST(Opening, NeverOpensADeviceInTheFilesPlace) {
  const test::OwnHome ownHome;
  if (!CanMakeDevices()) GTEST_SKIP() << "making a device takes root";
  Check(Strange::kDevice, When::kBefore);
  Check(Strange::kDevice, When::kAfterALook);
}

TEST(Opening, RefusesAFolderInTheFilesPlace) {
  Check(Strange::kFolder, When::kBefore);
  Check(Strange::kFolder, When::kAfterALook);
}

TEST(SetAside, MovesTheFileWithinTheFolderThatItLookedIn) {
  // The settings folder is swapped for a link to another folder just after the damaged file was looked at: the
  // other folder's file of that name must stay where it is.
  const test::OwnHome ownHome;
  const std::string settings = InHome("settings");
  ASSERT_TRUE(EnsureFolder(settings));
  ASSERT_TRUE(EnsureFolder(InHome("elsewhere")));
  ASSERT_EQ(SaveFile(settings + "/prefs", AsBytes("damaged")), kNoErr);
  ASSERT_EQ(SaveFile(InHome("elsewhere/prefs"), AsBytes("precious")), kNoErr);
  const auto swap = [&] {
    fs::rename(settings, InHome("settings-before"));
    fs::create_symlink(InHome("elsewhere"), settings);
  };
  OSErr result = kNoErr;
  {
    const test::SwapWatch watch(settings + "/prefs", swap);
    result = SetAsideFile(settings + "/prefs");
    ASSERT_TRUE(watch.Swapped());
  }
  EXPECT_EQ(result, kNoErr);
  EXPECT_EQ(TextOf(InHome("elsewhere/prefs")), "precious");
  EXPECT_FALSE(Exists(InHome("elsewhere/prefs.corrupt")));
  EXPECT_EQ(TextOf(InHome("settings-before/prefs.corrupt")), "damaged");
}

TEST(Draft, DeletesAnOrphanedDraftOnlyInTheFolderThatItLookedIn) {
  // A draft that a killed writer left, and the same name in another folder, for which the first folder is swapped
  // for a link just after the draft was looked at.
  const test::OwnHome ownHome;
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string orphan = "report.txt." + std::to_string(gone) + ".part";
  const std::string documents = InHome("documents");
  ASSERT_TRUE(EnsureFolder(documents));
  ASSERT_TRUE(EnsureFolder(InHome("elsewhere")));
  ASSERT_EQ(SaveFile(documents + "/" + orphan, AsBytes("left")), kNoErr);
  ASSERT_EQ(SaveFile(InHome("elsewhere/" + orphan), AsBytes("precious")), kNoErr);
  const auto swap = [&] {
    fs::rename(documents, InHome("documents-before"));
    fs::create_symlink(InHome("elsewhere"), documents);
  };
  {
    const test::SwapWatch watch(documents + "/" + orphan, swap);
    EXPECT_TRUE(Draft::Begin(documents + "/report.txt"));
    ASSERT_TRUE(watch.Swapped());
  }
  EXPECT_EQ(TextOf(InHome("elsewhere/" + orphan)), "precious");
  EXPECT_FALSE(Exists(InHome("documents-before/" + orphan)));
}

TEST(Opening, OpensTheRegularFileAsBefore) {
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    const test::OwnHome ownHome;
    const std::string path = InHome("item");
    ASSERT_EQ(SaveFile(path, AsBytes("file")), kNoErr);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(operation.run(path), kNoErr);
  }
  // A missing file is made by the modes that create, and only by them.
  const test::OwnHome ownHome;
  EXPECT_EQ(File::Open(InHome("new"), OpenMode::kRead).error, kFileNotFound);
  EXPECT_EQ(File::Open(InHome("new"), OpenMode::kCreate).error, kNoErr);
  EXPECT_EQ(GetItemInfo(InHome("new"))->size, 0u);
  // Nor through a link that leads nowhere, whether links are followed or not: that is a refusal, not a busy name.
  fs::create_symlink(InHome("nowhere"), InHome("dangling"));
  for (const int follow : {0, O_NOFOLLOW}) {
    struct stat status {};
    const Result<int> opened =
        OpenItem(AT_FDCWD, InHome("dangling"), O_RDWR | O_CREAT | follow, ItemKind::kFile, status);
    EXPECT_EQ(opened.error, kPermissionDenied) << (follow ? "not following" : "following");
    EXPECT_TRUE(S_ISLNK(status.st_mode));
  }
  EXPECT_FALSE(fs::exists(InHome("nowhere")));
}

// Runs `check` in a child that sees no /proc, as in a bare container, and gives its exit status; kNoBareChild where
// such a child cannot be made here.
constexpr int kNoBareChild = 77;

bool WriteText(const char* path, const std::string& text) {
  const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
  const bool written = descriptor >= 0 && write(descriptor, text.data(), text.size()) == std::ssize(text);
  if (descriptor >= 0) close(descriptor);
  return written;
}

int WithoutProc(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (user != 0 && (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteText("/proc/self/setgroups", "deny") ||
                      !WriteText("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
                      !WriteText("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1")))
      _exit(kNoBareChild);
    if ((user == 0 && unshare(CLONE_NEWNS) != 0) || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
      _exit(kNoBareChild);
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Opening, FollowsALinkAsBeforeWithoutProc) {
  const test::OwnHome ownHome;
  ASSERT_EQ(SaveFile(InHome("item"), AsBytes("file")), kNoErr);
  ASSERT_TRUE(EnsureFolder(InHome("folder")));
  fs::create_symlink(InHome("item"), InHome("link"));
  fs::create_symlink(InHome("folder"), InHome("folder-link"));
  const auto opens = [](const std::string& path, int flags, ItemKind kind) {
    struct stat status {};
    const Result<int> opened = OpenItem(AT_FDCWD, path, flags, kind, status);
    if (opened) close(*opened);
    return opened.error;
  };
  struct Case {
    const char* what;
    std::function<OSErr()> run;
    OSErr expected;
  };
  const std::vector<Case> cases{
      {"the file", [] { return File::Open(InHome("item"), OpenMode::kRead).error; }, kNoErr},
      {"a link to the file, read", [] { return File::Open(InHome("link"), OpenMode::kRead).error; }, kNoErr},
      {"a link to the file, written", [] { return File::Open(InHome("link"), OpenMode::kReadWrite).error; }, kNoErr},
      {"a link to a folder", [&] { return opens(InHome("folder-link"), O_RDONLY, ItemKind::kFolder); }, kNoErr},
      {"a link where none is followed", [&] { return opens(InHome("link"), O_RDONLY | O_NOFOLLOW, ItemKind::kFile); },
       kPermissionDenied},
  };
  const int failed = WithoutProc([&] {
    if (fs::exists("/proc/self/fd")) return kNoBareChild;
    for (std::size_t index = 0; index < cases.size(); ++index) {
      const OSErr result = cases[index].run();
      if (result != cases[index].expected) {
        std::fprintf(stderr, "without /proc, %s gave %d\n", cases[index].what, result);
        return static_cast<int>(index) + 1;
      }
    }
    return 0;
  });
  if (failed == kNoBareChild) GTEST_SKIP() << "no child without /proc can be made here";
  EXPECT_EQ(failed, 0) << "case " << failed << " failed";
}

}  // namespace
}  // namespace platform
