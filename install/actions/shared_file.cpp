#include "install/actions/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace install::actions {
namespace {

bool Trusted(const struct stat& info) { return info.st_uid == ::getuid() || info.st_uid == 0; }

}  // namespace

int OpenTrustedFile(const std::string& path) {
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !Trusted(info)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> ReadTrustedFile(const std::string& path) {
  const int fd = OpenTrustedFile(path);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> contents = ReadOpenFile(fd);
  ::close(fd);
  return contents;
}

std::optional<std::string> ReadOpenFile(int fd) {
  std::string contents;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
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
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string temporary = folder + "/.olvex-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = ::fchmod(fd, mode) == 0;
  if (group != static_cast<gid_t>(-1)) (void)::fchown(fd, ::getuid(), group);
  for (std::size_t done = 0; written && done < contents.size();) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      written = false;
    else
      done += static_cast<std::size_t>(n);
  }
  written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace install::actions
