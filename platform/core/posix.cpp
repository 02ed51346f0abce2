#include "platform/core/posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::string_view WithoutFinalSlashes(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

}  // namespace

OSErr ErrorFromErrno(int number) {
  switch (number) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kFolderNotFound;
    case EISDIR: return kNotAFile;
    case EEXIST: return kDuplicateName;
    case ENAMETOOLONG: return kBadName;
    case EACCES:
    case EPERM:
    case ELOOP: return kPermissionDenied;
    case EROFS: return kVolumeLocked;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
    case ENOTEMPTY: return kFileBusy;
    case EMFILE:
    case ENFILE: return kTooManyFilesOpen;
    case EBADF: return kFileNotOpen;
    case EINVAL: return kBadParameter;
    case ENOMEM: return kOutOfMemory;
    default: return kIoError;
  }
}

std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  return path.append(name);
}

std::string ParentOf(std::string_view path) {
  path = WithoutFinalSlashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(WithoutFinalSlashes(path.substr(0, slash + 1)));
}

std::string NameOf(std::string_view path) {
  path = WithoutFinalSlashes(path);
  return std::string(path.substr(path.rfind('/') + 1));
}

std::string RealPath(const std::string& path) {
  // The kernel resolves the whole path in one walk and tells the result through the descriptor's entry in /proc.
  // realpath() asks for every component's link in turn, each a walk from the top, which made a bundle open deep in
  // an installation cost dozens of system calls; a printer request opens three.
  if (const int descriptor = open(path.c_str(), O_PATH | O_CLOEXEC); descriptor >= 0) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", descriptor);
    char resolved[PATH_MAX];
    const ssize_t length = readlink(entry, resolved, sizeof resolved);
    close(descriptor);
    // Without /proc, or for an item outside this process's root, the entry says nothing usable.
    if (length > 0 && length < PATH_MAX && resolved[0] == '/') return std::string(resolved, std::size_t(length));
  } else if (errno == ENOENT || errno == ENOTDIR) {
    return "";
  }
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : "";
}

std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

OSErr MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return kBadName;
  if (IsFolder(path)) return kNoErr;
  if (const std::string parent = ParentOf(path); parent != path) {
    if (const OSErr error = MakeFolders(parent, mode)) return error;
  }
  const OSErr error = Check(mkdir(path.c_str(), mode));
  return error == kDuplicateName && IsFolder(path) ? kNoErr : error;  // Another process may have been faster.
}

std::string BinaryFolder(const void* address) {
  Dl_info info;
  link_map* binary = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&binary), RTLD_DL_LINKMAP)) return "";
  if (binary->l_name[0] == '\0') return ProgramFolder();

  // The name may be relative to a working folder of the past; the origin was settled at loading.
  char origin[PATH_MAX];
  return dlinfo(binary, RTLD_DI_ORIGIN, origin) == 0 ? RealPath(origin) : "";
}

std::string ProgramFolder() { return ParentOf(LinkTarget("/proc/self/exe")); }

std::vector<std::string> LoadedBinaryFolders() {
  using Folders = std::vector<std::string>;
  const auto collect = [](dl_phdr_info* binary, std::size_t, void* folders) {
    if (binary->dlpi_name[0] != '\0') static_cast<Folders*>(folders)->push_back(ParentOf(binary->dlpi_name));
    return 0;
  };
  Folders folders{ProgramFolder()};
  dl_iterate_phdr(collect, &folders);
  return folders;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace platform

namespace platform {

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";

bool KeepsNoLists(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// A file system that keeps no lists, such as that of a finished file that is copied across to its place, has the
// mode alone.
OSErr KeepAccessList(int descriptor, const std::string& list) {
  const int kept = list.empty() ? fremovexattr(descriptor, kAccessList)
                                : fsetxattr(descriptor, kAccessList, list.data(), list.size(), 0);
  return kept == 0 || KeepsNoLists(errno) ? kNoErr : ErrorFromErrno();
}

}  // namespace

std::string AccessListOf(int descriptor) {
  constexpr std::size_t kMostListBytes = 64 * 1024;  // what the kernel keeps of one list at most
  std::string list(kMostListBytes, '\0');
  const ssize_t size = fgetxattr(descriptor, kAccessList, list.data(), list.size());
  list.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return list;
}

std::string AccessListOf(int folder, const std::string& name) {
  // The folder's descriptor as a path: the name in it is then not followed.
  const std::string path = folder == AT_FDCWD ? name : "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  constexpr std::size_t kMostListBytes = 64 * 1024;  // what the kernel keeps of one list at most
  std::string list(kMostListBytes, '\0');
  const ssize_t size = lgetxattr(path.c_str(), kAccessList, list.data(), list.size());
  list.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return list;
}

std::optional<Replaced> ReplacedBy(const struct stat& old) {
  if (!S_ISREG(old.st_mode)) return std::nullopt;
  if (geteuid() == 0 || old.st_uid == geteuid())
    return Replaced{.mode = old.st_mode & 0777U, .owner = old.st_uid, .group = old.st_gid};
  // Another user's file, which this user may replace, may narrow the new file's mode but never widen it past what a
  // file of this user's would be created with: a file that others may write does not make this user's so.
  return Replaced{.mode = old.st_mode & 0777U & CreationMode(), .owner = geteuid(), .group = old.st_gid};
}

unsigned CreationMode() { return 0666U & ~Umask(); }

unsigned Umask() {
  // The umask can be asked only by changing it, which other threads would see; the kernel tells it here instead.
  constexpr std::size_t kMostStatusBytes = 64 * 1024;
  char text[kMostStatusBytes];
  std::size_t filled = 0;
  if (const int status = open("/proc/self/status", O_RDONLY | O_CLOEXEC); status >= 0) {
    for (ssize_t count = 1; count > 0 && filled < sizeof text - 1; filled += static_cast<std::size_t>(count))
      if ((count = TEMP_FAILURE_RETRY(read(status, text + filled, sizeof text - 1 - filled))) < 0) count = 0;
    close(status);
  }
  text[filled] = '\0';
  const char* line = std::strstr(text, "\nUmask:");
  return line ? static_cast<unsigned>(std::strtoul(line + 7, nullptr, 8)) & 0777U : 022U;
}

Result<Replaced> AccessOf(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return {.error = ErrorFromErrno()};
  return {Replaced{.mode = status.st_mode & 07777U,
                   .owner = status.st_uid,
                   .group = status.st_gid,
                   .accessList = AccessListOf(descriptor)}};
}

unsigned NewFileGroup(int folder) {
  struct stat status {};
  if (fstatat(folder, ".", &status, 0) == 0 && (status.st_mode & S_ISGID) != 0) return status.st_gid;
  return getegid();
}

Result<Replaced> WhatCreatingGives(int folder, unsigned mode) {
  mode &= 0777;
  // A file without a name is seen by nobody, and goes with its descriptor.
  int probe = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (probe >= 0) {
    Result<Replaced> given = AccessOf(probe);
    close(probe);
    return given;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return {.error = ErrorFromErrno()};
  // A file system that makes no such files gets a named one, never over anything, taken away at once.
  static std::atomic<unsigned> count = 0;
  const std::string name = ".olvex-probe-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  probe = openat(folder, name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, mode);
  if (probe < 0) return {.error = ErrorFromErrno()};
  Result<Replaced> given = AccessOf(probe);
  struct stat mine {};
  struct stat named {};
  if (fstat(probe, &mine) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    unlinkat(folder, name.c_str(), 0);
  close(probe);
  return given;
}

Result<int> CreateNewFile(int folder, const std::string& name, int flags, const std::optional<Replaced>& replaced,
                          unsigned mode) {
  constexpr int kCreating = O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // A new file has what the kernel gives it in its folder, from its first byte: nothing to mend afterwards.
  if (!replaced) {
    const int descriptor = openat(folder, name.c_str(), flags | kCreating, mode & 07777);
    return descriptor < 0 ? Result<int>{-1, ErrorFromErrno()} : Result<int>{descriptor};
  }
  constexpr unsigned kPrivateMode = 0600;
  const int descriptor = openat(folder, name.c_str(), flags | kCreating, kPrivateMode);
  if (descriptor < 0) return {-1, ErrorFromErrno()};
  const OSErr error = KeepFromReplaced(descriptor, *replaced);
  if (!error) return {descriptor};
  // Only this call's own file is taken away: another who may write the folder may have put theirs at the name.
  struct stat mine {};
  struct stat named {};
  if (fstat(descriptor, &mine) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    unlinkat(folder, name.c_str(), 0);
  close(descriptor);
  return {-1, error};
}

namespace {

// An item that a descriptor holds, opened anew as that same item, with `flags`; nothing else is opened. Without
// /proc the path is opened once more, following a link in its place just as the hold did (`follow`), and kept only
// when it is still the same item: that is all that can be done there, and only then could a device swapped in
// meanwhile be opened once.
int Reopen(int held, int folder, const std::string& path, int flags, bool follow, const struct stat& status) {
  char entry[32];
  std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", held);
  int descriptor = open(entry, flags);
  if (descriptor >= 0 || (errno != ENOENT && errno != ENOTDIR)) return descriptor;
  if ((descriptor = openat(folder, path.c_str(), flags | (follow ? 0 : O_NOFOLLOW))) < 0) return descriptor;
  struct stat now {};
  if (fstat(descriptor, &now) == 0 && now.st_dev == status.st_dev && now.st_ino == status.st_ino) return descriptor;
  close(descriptor);
  errno = EAGAIN;
  return -1;
}

bool IsOfKind(const struct stat& status, ItemKind kind) {
  switch (kind) {
    case ItemKind::kFile: return S_ISREG(status.st_mode);
    case ItemKind::kFolder: return S_ISDIR(status.st_mode);
    case ItemKind::kFileOrFolder: return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
  }
  return false;
}

}  // namespace

Result<int> OpenItem(int folder, const std::string& path, int flags, ItemKind kind, struct stat& status,
                     unsigned mode) {
  // A name that is taken and freed again over and over between the hold and the creation is given up on.
  constexpr int kMostAttempts = 8;
  constexpr int kHeld = O_NOFOLLOW | O_DIRECTORY;
  constexpr int kOpened = O_ACCMODE | O_APPEND | O_TRUNC | O_DIRECTORY;
  const int opened = (flags & kOpened) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  status = {};
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    const int held = openat(folder, path.c_str(), O_PATH | O_CLOEXEC | (flags & kHeld));
    if (held < 0 && errno == ENOENT && (flags & O_CREAT)) {
      // A file that this call makes itself is a new regular file, whatever was there a moment ago.
      const int created = openat(folder, path.c_str(), opened | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
      if (created < 0 && errno == EEXIST) {
        // A link that leads nowhere stays in the way however often this is tried, and nothing is made through it.
        if (fstatat(folder, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
          return {-1, kPermissionDenied};
        status = {};
        continue;
      }
      if (created < 0) return {-1, ErrorFromErrno()};
      fstat(created, &status);
      fcntl(created, F_SETFL, fcntl(created, F_GETFL) & ~O_NONBLOCK);
      return {created};
    }
    if (held < 0) return {-1, ErrorFromErrno()};
    if (fstat(held, &status) != 0) {
      const OSErr error = ErrorFromErrno();
      close(held);
      return {-1, error};
    }
    if (!IsOfKind(status, kind)) {
      close(held);
      return {-1, S_ISLNK(status.st_mode)     ? kPermissionDenied
                  : kind == ItemKind::kFolder ? kFolderNotFound
                                              : kNotAFile};
    }
    const int descriptor = Reopen(held, folder, path, opened, (flags & O_NOFOLLOW) == 0, status);
    const int why = errno;
    close(held);
    if (descriptor < 0 && why == EAGAIN) continue;
    if (descriptor < 0) return {-1, ErrorFromErrno(why)};
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return {descriptor};
  }
  return {-1, kFileBusy};
}

OSErr KeepFromReplaced(int descriptor, const Replaced& replaced) {
  struct stat now {};
  if (fstat(descriptor, &now) != 0) return ErrorFromErrno();
  if (now.st_uid != replaced.owner || now.st_gid != replaced.group) {
    // Root may give both; a user only a group of their own.
    if (fchown(descriptor, replaced.owner, replaced.group) != 0)
      static_cast<void>(fchown(descriptor, static_cast<uid_t>(-1), replaced.group));
    if (fstat(descriptor, &now) != 0) return ErrorFromErrno();
  }
  // A folder's default access list gives each new file in it its users and groups, whose share the group's part of
  // the mode then opens: the file replaced had the list that it had, or none, and so has the new one.
  if (replaced.accessList)
    if (const OSErr error = KeepAccessList(descriptor, *replaced.accessList)) return error;
  // What the old mode gave its group must not go to another group, the one that the new file was made with: where
  // the group could not be given, the new file gives its group nothing.
  const unsigned mode = now.st_gid == replaced.group ? replaced.mode : replaced.mode & ~070U;
  return Check(fchmod(descriptor, mode));
}

}  // namespace platform
