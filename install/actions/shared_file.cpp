#include "install/actions/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/core/api/files.h"

namespace install::actions {
namespace {

bool Trusted(const struct stat& info) { return info.st_uid == ::getuid() || info.st_uid == 0; }

}  // namespace

bool OthersMayChange(const struct stat& info) {
  return S_ISREG(info.st_mode) && ((info.st_mode & S_IWOTH) != 0 || info.st_nlink != 1 ||
                                   ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid()));
}

int OpenTrustedFile(const std::string& path) {
  if (path.empty()) return -1;
  struct stat info {};
  const platform::Result<int> opened =
      platform::OpenItem(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, platform::ItemKind::kFile, info);
  if (!opened) return -1;
  const int fd = *opened;
  // What another user could have written, through its mode or a second name, is no more ours than their own file.
  if (!Trusted(info) || OthersMayChange(info)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> ReadTrustedFile(const std::string& path, std::size_t mostBytes) {
  const int fd = OpenTrustedFile(path);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> contents = ReadOpenFile(fd, mostBytes);
  ::close(fd);
  if (!contents) std::fprintf(stderr, "olvex: %s cannot be read whole within %zu bytes\n", path.c_str(), mostBytes);
  return contents;
}

std::optional<std::string> ReadOpenFile(int fd, std::size_t mostBytes) {
  std::string contents;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // Whatever the file claims of its size, no more than a buffer past the bound is ever held.
      if (static_cast<std::size_t>(n) > mostBytes - contents.size()) return std::nullopt;
      contents.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  return contents;
}

bool IsForeignOrLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISLNK(info.st_mode) || !Trusted(info);
}

bool ReplaceFile(const std::string& path, std::string_view contents, unsigned mode, gid_t group) {
  const std::size_t slash = path.rfind('/');
  std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A final slash would follow a link in the folder's place.
  while (folderPath.size() > 1 && folderPath.back() == '/') folderPath.pop_back();
  if (name.empty()) return false;
  // The folder is opened once, and not through a link in its own place: one that somebody swaps for a link after it
  // was looked at does not lead the file elsewhere.
  const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  // A file of this user's that others could have changed (as older versions left it) lends the new one nothing, not
  // its mode and not its group: it goes first, and the new file has `mode` and `group` as if there had been none.
  struct stat old {};
  if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && old.st_uid == ::geteuid() &&
      OthersMayChange(old)) {
    ::unlinkat(folder, name.c_str(), 0);
  }
  const std::optional<unsigned> given = group == static_cast<gid_t>(-1) ? std::nullopt : std::optional<unsigned>(group);
  const bool saved = platform::SaveFileIn(folder, name, platform::AsBytes(contents), mode, given) == platform::kNoErr;
  ::close(folder);
  return saved;
}

}  // namespace install::actions
