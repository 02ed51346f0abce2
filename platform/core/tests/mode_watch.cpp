/*
 * Stands in for the C library's calls that write bytes or rename, and records the mode and group
 * of regular files under one folder as those calls reach them. Constructing a ModeWatch sets the
 * folder and switches watching on; each replaced call then looks at the file, adds to a shared
 * list under a mutex, and hands its arguments on to the real call. Take empties that list and the
 * destructor switches watching off. The state is one for the whole process, so two watches cannot
 * run side by side.
 */
#include "platform/core/tests/mode_watch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <utility>

namespace test {
namespace {

struct Watched {
  std::mutex mutex;
  std::string folder;  // ending in '/'
  std::vector<SeenFile> seen;
};

// Never destroyed, so a thread still writing while the program exits finds a usable mutex and
// list.
Watched& TheWatch() {
  static Watched& watched = *new Watched;
  return watched;
}

std::atomic<bool> watching = false;
thread_local bool inside = false;  // the watcher's own calls are not watched

// Gives an empty string on failure, which Note drops because no path without the folder's prefix
// is kept. readlink adds no terminating null, hence the explicit length.
std::string PathOf(int descriptor) {
  char link[64];
  char path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t length = readlink(link, path, sizeof path);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// The folder's own name for what stands at `name` of `folder`, a descriptor or AT_FDCWD.
std::string PathAt(int folder, const char* name) {
  if (name[0] == '/' || folder == AT_FDCWD) {
    char resolved[PATH_MAX];
    const std::string path = name;
    // Only the parent is resolved, since a rename acts on the last name itself and the target need
    // not exist yet: "out/a" resolves "out/" and then adds "a", while a bare "a" resolves ".".
    const std::string parent = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
    if (!realpath(parent.c_str(), resolved)) return {};
    return std::string(resolved) + "/" + path.substr(path.find('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  }
  return PathOf(folder) + "/" + name;
}

void Note(std::string what, const std::string& path, const struct stat& status) {
  Watched& watched = TheWatch();
  const std::lock_guard lock(watched.mutex);
  // The folder's closing slash keeps a neighbour out: with "/tmp/x/", "/tmp/x/a" is noted as "a"
  // and "/tmp/xy/a" is not.
  if (!path.starts_with(watched.folder)) return;
  watched.seen.push_back(
      {std::move(what) + " " + path.substr(watched.folder.size()), status.st_mode & 07777U, status.st_gid});
}

// Looks before the bytes are written, so the mode noted is the one that stands when they arrive.
// Pipes, terminals and sockets are passed over.
void SeeWrite(int descriptor) {
  if (!watching || inside) return;
  inside = true;
  struct stat status {};
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) Note("write to", PathOf(descriptor), status);
  inside = false;
}

// What a rename brings into the folder, as it arrives: looked at before the call, and noted once the call has done it.
template <class Rename>
int SeeRename(int fromFolder, const char* from, int toFolder, const char* to, Rename rename) {
  if (!watching || inside) return rename();
  inside = true;
  struct stat status {};
  // The source is looked at while its name still exists; the rename carries its mode and group
  // along. A link is moved as a link, so it is not followed.
  const bool regular = fstatat(fromFolder, from, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
  const std::string path = regular ? PathAt(toFolder, to) : std::string();
  inside = false;
  const int result = rename();
  // Noting may allocate and so change errno, which the caller must see as the rename left it.
  const int error = errno;
  if (regular && result == 0) Note("rename to", path, status);
  errno = error;
  return result;
}

template <class Call>
Call Next(const char* name) {
  // RTLD_NEXT searches the libraries after this program; a plain call by name would come straight
  // back to the replacement.
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

ModeWatch::ModeWatch(std::string folder) {
  char resolved[PATH_MAX];
  // The paths compared with this one come out of /proc or realpath with links resolved, so the
  // folder must be in that form too.
  if (realpath(folder.c_str(), resolved)) folder = resolved;
  Watched& watched = TheWatch();
  const std::lock_guard lock(watched.mutex);
  watched.folder = folder + "/";
  watched.seen.clear();
  // Switched on last, once the folder is set and an earlier watch's findings are gone.
  watching = true;
}

ModeWatch::~ModeWatch() { watching = false; }

std::vector<SeenFile> ModeWatch::Take() {
  Watched& watched = TheWatch();
  const std::lock_guard lock(watched.mutex);
  return std::exchange(watched.seen, {});
}

}  // namespace test

// In front of the C library for every library that the test program loads.
extern "C" {

__attribute__((visibility("default"))) ssize_t write(int descriptor, const void* bytes, size_t count) {
  static const auto next = ::test::Next<ssize_t (*)(int, const void*, size_t)>("write");
  ::test::SeeWrite(descriptor);
  return next(descriptor, bytes, count);
}

__attribute__((visibility("default"))) ssize_t pwrite(int descriptor, const void* bytes, size_t count, off_t at) {
  static const auto next = ::test::Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  ::test::SeeWrite(descriptor);
  return next(descriptor, bytes, count, at);
}

__attribute__((visibility("default"))) ssize_t copy_file_range(int from, off_t* fromAt, int to, off_t* toAt,
                                                               size_t count, unsigned flags) {
  // Only the target is looked at, because the source gains no bytes.
  static const auto next = ::test::Next<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range");
  ::test::SeeWrite(to);
  return next(from, fromAt, to, toAt, count, flags);
}

__attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  static const auto next = ::test::Next<int (*)(const char*, const char*)>("rename");
  return ::test::SeeRename(AT_FDCWD, from, AT_FDCWD, to, [&] { return next(from, to); });
}

__attribute__((visibility("default"))) int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto next = ::test::Next<int (*)(int, const char*, int, const char*)>("renameat");
  return ::test::SeeRename(fromFolder, from, toFolder, to, [&] { return next(fromFolder, from, toFolder, to); });
}

__attribute__((visibility("default"))) int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                                     unsigned flags) {
  static const auto next = ::test::Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return ::test::SeeRename(fromFolder, from, toFolder, to, [&] { return next(fromFolder, from, toFolder, to, flags); });
}
}
