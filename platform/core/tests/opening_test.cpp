// Whatever stands at a name when a reader or writer of this library opens it: a pipe, a device, a folder or a link,
// put there before the call or swapped in just after the call looked at the name. The race is made certain: this
// program stands in for the system's calls that look at a path (stat, lstat, fstatat, access, faccessat), swaps the
// item right after the first such look at the watched name, and counts every opening, by any call that opens, that
// lands on a pipe or a device. Code that looks at what it has opened, rather than at a path before opening it, never
// triggers the swap and never opens such a thing.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/core/tests/helpers.h"

namespace {

struct Watch {
  std::string path;  // the watched name, whole
  std::string name;  // its last component, as a call relative to a folder names it
  std::function<void()> swap;
  std::atomic<bool> counting = false;
  std::atomic<int> strangeOpens = 0;
  std::atomic<int> swaps = 0;
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

template <class Function>
Function Real(const char* name) {
  static_assert(sizeof(Function) == sizeof(void*));
  void* symbol = dlsym(RTLD_NEXT, name);
  Function function;
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

// Called after a call looked at `path` (relative to `folder`, or whole).
void Looked(int folder, const char* path) {
  Watch& watch = TheWatch();
  if (!watch.counting || !watch.swap) return;
  const bool match = (folder == AT_FDCWD || path[0] == '/') ? watch.path == path : watch.name == path;
  if (!match) return;
  const std::function<void()> swap = std::exchange(watch.swap, nullptr);
  swap();
  ++watch.swaps;
}

int Opened(int descriptor, int flags) {
  if (descriptor < 0 || (flags & O_PATH) || !TheWatch().counting) return descriptor;
  const int saved = errno;
  struct stat status {};
  if (fstat(descriptor, &status) == 0 &&
      (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)))
    ++TheWatch().strangeOpens;
  errno = saved;
  return descriptor;
}

unsigned ModeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, unsigned) : 0;
}

}  // namespace

// What this program puts in front of the C library's calls, exported so that the library's calls reach them.
#define OLVEX_IN_FRONT __attribute__((visibility("default")))
extern "C" {

OLVEX_IN_FRONT int stat(const char* path, struct stat* status) noexcept {
  const int result = Real<int (*)(const char*, struct stat*)>("stat")(path, status);
  Looked(AT_FDCWD, path);
  return result;
}

OLVEX_IN_FRONT int lstat(const char* path, struct stat* status) noexcept {
  const int result = Real<int (*)(const char*, struct stat*)>("lstat")(path, status);
  Looked(AT_FDCWD, path);
  return result;
}

OLVEX_IN_FRONT int fstatat(int folder, const char* path, struct stat* status, int flags) noexcept {
  const int result = Real<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, status, flags);
  if (path[0] != '\0') Looked(folder, path);
  return result;
}

OLVEX_IN_FRONT int access(const char* path, int mode) noexcept {
  const int result = Real<int (*)(const char*, int)>("access")(path, mode);
  Looked(AT_FDCWD, path);
  return result;
}

OLVEX_IN_FRONT int faccessat(int folder, const char* path, int mode, int flags) noexcept {
  const int result = Real<int (*)(int, const char*, int, int)>("faccessat")(folder, path, mode, flags);
  Looked(folder, path);
  return result;
}

OLVEX_IN_FRONT int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return Opened(Real<int (*)(const char*, int, unsigned)>("open")(path, flags, mode), flags);
}

OLVEX_IN_FRONT int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return Opened(Real<int (*)(const char*, int, unsigned)>("open64")(path, flags, mode), flags);
}

OLVEX_IN_FRONT int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return Opened(Real<int (*)(int, const char*, int, unsigned)>("openat")(folder, path, flags, mode), flags);
}

OLVEX_IN_FRONT int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return Opened(Real<int (*)(int, const char*, int, unsigned)>("openat64")(folder, path, flags, mode), flags);
}

}  // extern "C"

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
    const auto swap = [path, strange] {
      // A folder cannot be renamed over a file, so the file goes first.
      if (rename(strange.c_str(), path.c_str()) != 0 && unlink(path.c_str()) == 0)
        rename(strange.c_str(), path.c_str());
    };
    if (when == When::kBefore) swap();

    Watch& watch = TheWatch();
    watch.path = path;
    watch.name = "item";
    watch.strangeOpens = 0;
    watch.swaps = 0;
    if (when == When::kAfterALook) watch.swap = swap;
    watch.counting = true;
    const OSErr result = operation.run(path);
    watch.counting = false;
    watch.swap = nullptr;

    EXPECT_EQ(watch.strangeOpens, 0) << "a pipe or a device was opened";
    if (when == When::kBefore) {
      EXPECT_NE(result, kNoErr);
    } else if (watch.swaps == 0) {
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
}

}  // namespace
}  // namespace platform
