// Loaded into olvex-scan with LD_PRELOAD by a fault script that must act at one moment of a scan: the first time the
// program is about to write to a file whose path matches the pattern that WRITE_HOLD_PATTERN gives (as fnmatch takes
// it, with `*` crossing slashes), it stops itself with SIGSTOP, before those bytes are written. The script waits until
// the system shows the program stopped, does what it must while nothing moves, and lets it go on with SIGCONT. Polling
// for a file instead misses a stage that a loaded machine lets pass between two looks, and a stop sent from outside
// may come only once the program has ended. Where WRITE_HOLD_THEN gives a second pattern, the program holds once more,
// at its first write after the first hold to a file whose path matches that.
//
// Every write that a library makes goes through one of these, as glibc's own stdio is reached through fwrite first.
#include <dlfcn.h>
#include <fnmatch.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> holds = 0;

// Whether this write is the one to hold at: the pattern of the next hold is set, and the descriptor is the file.
bool IsTheMoment(int descriptor) {
  const int done = holds.load();
  const char* pattern = done == 0   ? std::getenv("WRITE_HOLD_PATTERN")
                        : done == 1 ? std::getenv("WRITE_HOLD_THEN")
                                    : nullptr;
  if (!pattern || *pattern == '\0' || descriptor < 0) return false;
  char link[32], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  int expected = done;
  return fnmatch(pattern, path, 0) == 0 && holds.compare_exchange_strong(expected, done + 1);
}

void HoldIfTheMoment(int descriptor) {
  if (IsTheMoment(descriptor)) raise(SIGSTOP);
}

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t write(int descriptor, const void* bytes, size_t count) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  HoldIfTheMoment(descriptor);
  return next(descriptor, bytes, count);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int descriptor, const void* bytes, size_t count, off_t at) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  HoldIfTheMoment(descriptor);
  return next(descriptor, bytes, count, at);
}

__attribute__((visibility("default"))) ssize_t pwrite(int descriptor, const void* bytes, size_t count, off_t at) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  HoldIfTheMoment(descriptor);
  return next(descriptor, bytes, count, at);
}

__attribute__((visibility("default"))) ssize_t writev(int descriptor, const iovec* pieces, int count) {
  static const auto next = Next<ssize_t (*)(int, const iovec*, int)>("writev");
  HoldIfTheMoment(descriptor);
  return next(descriptor, pieces, count);
}

__attribute__((visibility("default"))) size_t fwrite(const void* bytes, size_t size, size_t count, FILE* stream) {
  static const auto next = Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  HoldIfTheMoment(fileno(stream));
  return next(bytes, size, count, stream);
}

}  // extern "C"
