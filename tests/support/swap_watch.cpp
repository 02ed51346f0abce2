/*
 * Stands in front of the C library's stat, access and open families to swap a file just after the
 * program has looked at it, in the gap between a check and its use. The stat and access wrappers
 * call the real function, then Looked, which counts looks at the watched path and runs the swap at
 * the chosen one. The open wrappers pass their result through Opened, which counts opened pipes
 * and devices. A SwapWatch arms the one Watch of the process and disarms it when destroyed, so two
 * must not overlap.
 */
#include "tests/support/api/swap_watch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace test {
namespace {

// The lock guards path, name, swap and looksLeft. The atomics are read without it, so calls made
// while nothing is watched return without locking.
struct Watch {
  std::mutex lock;
  std::string path;
  std::string name;
  std::function<void()> swap;
  int looksLeft = 1;
  std::atomic<bool> on = false;
  std::atomic<bool> swapped = false;
  std::atomic<int> strangeOpens = 0;
};

Watch& TheWatch() {
  // Never destroyed, as wrapped calls may still come while the process exits and its static
  // objects are being torn down.
  static Watch& watch = *new Watch;
  return watch;
}

// Finds the next definition of the name after this program's own; a plain lookup could find the
// wrapper again and recurse without end.
template <class Function>
Function Real(const char* name) {
  static_assert(sizeof(Function) == sizeof(void*));
  void* symbol = dlsym(RTLD_NEXT, name);
  Function function;
  // The bytes are copied because C++ does not promise a cast from an object pointer to a function
  // pointer; the assertion above checks that the sizes agree.
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

void Looked(int folder, const char* path) {
  Watch& watch = TheWatch();
  if (!watch.on || watch.swapped || path == nullptr) return;
  std::function<void()> swap;
  {
    const std::lock_guard guard(watch.lock);
    const bool whole = folder == AT_FDCWD || path[0] == '/';
    // A path relative to a folder descriptor is compared by its last part only: a watch on
    // /tmp/a/doc matches both stat of that path and fstatat of "doc". Only matching looks are
    // counted. With looksLeft at 2, the first leaves 1 and returns, and the second reaches 0 and
    // swaps.
    if ((whole ? watch.path : watch.name) != path || !watch.swap || --watch.looksLeft > 0) return;
    // Taken out under the lock, so that one thread alone gets it, but run after the lock is
    // released: file calls made by the swap come back into this function and would otherwise block
    // on the lock.
    swap = std::exchange(watch.swap, nullptr);
  }
  // The caller still has to read the errno of its own call, which the swap may overwrite.
  const int saved = errno;
  swap();
  errno = saved;
  watch.swapped = true;
}

int Opened(int descriptor, int flags) {
  // O_PATH yields a descriptor without opening the file itself, so it does not count even for a
  // device.
  if (descriptor < 0 || (flags & O_PATH) || !TheWatch().on) return descriptor;
  const int saved = errno;
  struct stat status {};
  if (fstat(descriptor, &status) == 0 &&
      (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)))
    ++TheWatch().strangeOpens;
  errno = saved;
  return descriptor;
}

unsigned ModeArgument(int flags, va_list arguments) {
  // The mode is passed only with these flags, and reading it otherwise is undefined. O_TMPFILE
  // contains the bit of O_DIRECTORY, so all its bits are compared; a plain test would take any
  // folder open for one.
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, unsigned) : 0;
}

}  // namespace

SwapWatch::SwapWatch(std::string path, std::function<void()> swap, int afterLooks) {
  Watch& watch = TheWatch();
  {
    const std::lock_guard guard(watch.lock);
    // Must come before the move below empties path. Without a slash, rfind gives npos, which plus
    // 1 is 0, so the whole path is the name.
    watch.name = path.substr(path.rfind('/') + 1);
    watch.path = std::move(path);
    watch.swap = std::move(swap);
    watch.looksLeft = afterLooks;
  }
  watch.swapped = false;
  watch.strangeOpens = 0;
  // Switched on last, so that no call on another thread meets a half-filled watch.
  watch.on = true;
}

SwapWatch::~SwapWatch() {
  Watch& watch = TheWatch();
  watch.on = false;
  const std::lock_guard guard(watch.lock);
  watch.swap = nullptr;
}

int SwapWatch::StrangeOpens() const { return TheWatch().strangeOpens; }
bool SwapWatch::Swapped() const { return TheWatch().swapped; }

void SwapIn(const std::string& replacement, const std::string& path) {
  // rename replaces a file in one step but refuses to put a folder over one. In that case the old
  // file is removed first, and for a moment the path does not exist.
  if (rename(replacement.c_str(), path.c_str()) != 0 && unlink(path.c_str()) == 0)
    rename(replacement.c_str(), path.c_str());
}

}  // namespace test

// What the program puts in front of the C library's calls, exported so that the libraries' calls reach them.
#define OLVEX_IN_FRONT __attribute__((visibility("default")))

extern "C" {

OLVEX_IN_FRONT int stat(const char* path, struct stat* status) noexcept {
  // The real call comes first, so the caller gets the old file's status and meets the new file
  // only with its next call.
  const int result = test::Real<int (*)(const char*, struct stat*)>("stat")(path, status);
  test::Looked(AT_FDCWD, path);
  return result;
}

OLVEX_IN_FRONT int lstat(const char* path, struct stat* status) noexcept {
  const int result = test::Real<int (*)(const char*, struct stat*)>("lstat")(path, status);
  test::Looked(AT_FDCWD, path);
  return result;
}

OLVEX_IN_FRONT int fstatat(int folder, const char* path, struct stat* status, int flags) noexcept {
  const int result = test::Real<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, status, flags);
  // An empty path asks about the descriptor itself, not about a name, so it is no look.
  if (path[0] != '\0') test::Looked(folder, path);
  return result;
}

// The forms of the large-file interface, which the C++ library calls.
OLVEX_IN_FRONT int stat64(const char* path, struct stat64* status) noexcept {
  const int result = test::Real<int (*)(const char*, struct stat64*)>("stat64")(path, status);
  test::Looked(AT_FDCWD, path);
  return result;
}

OLVEX_IN_FRONT int lstat64(const char* path, struct stat64* status) noexcept {
  const int result = test::Real<int (*)(const char*, struct stat64*)>("lstat64")(path, status);
  test::Looked(AT_FDCWD, path);
  return result;
}

OLVEX_IN_FRONT int fstatat64(int folder, const char* path, struct stat64* status, int flags) noexcept {
  const int result =
      test::Real<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(folder, path, status, flags);
  if (path[0] != '\0') test::Looked(folder, path);
  return result;
}

OLVEX_IN_FRONT int access(const char* path, int mode) noexcept {
  const int result = test::Real<int (*)(const char*, int)>("access")(path, mode);
  test::Looked(AT_FDCWD, path);
  return result;
}

OLVEX_IN_FRONT int faccessat(int folder, const char* path, int mode, int flags) noexcept {
  const int result = test::Real<int (*)(int, const char*, int, int)>("faccessat")(folder, path, mode, flags);
  test::Looked(folder, path);
  return result;
}

// Opening does not count as a look, so it never sets off the swap.
OLVEX_IN_FRONT int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = test::ModeArgument(flags, arguments);
  va_end(arguments);
  return test::Opened(test::Real<int (*)(const char*, int, unsigned)>("open")(path, flags, mode), flags);
}

OLVEX_IN_FRONT int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = test::ModeArgument(flags, arguments);
  va_end(arguments);
  return test::Opened(test::Real<int (*)(const char*, int, unsigned)>("open64")(path, flags, mode), flags);
}

OLVEX_IN_FRONT int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = test::ModeArgument(flags, arguments);
  va_end(arguments);
  return test::Opened(test::Real<int (*)(int, const char*, int, unsigned)>("openat")(folder, path, flags, mode), flags);
}

OLVEX_IN_FRONT int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = test::ModeArgument(flags, arguments);
  va_end(arguments);
  // The mode is handed on even when the caller gave none; it is then 0 and ignored.
  return test::Opened(test::Real<int (*)(int, const char*, int, unsigned)>("openat64")(folder, path, flags, mode),
                      flags);
}

}  // extern "C"
