#include "plugins/care/shared/api/debug_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/api/folders.h"

namespace care {

namespace {

// Far more than any debug file holds.
constexpr off_t kMostBytes = 1 << 20;

bool Trusted(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return false;
  if (info.st_uid != 0 && info.st_uid != geteuid()) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool IsTrustedFile(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && Trusted(info);
}

std::optional<platform::PropertyList> ReadDebugFile() {
  const std::string path = platform::SystemPath(kDebugFilePath);
  // What is checked is what is read: the one file opened, never through a link, so that nothing can be put in its
  // place between the look and the read.
  const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  std::string bytes;
  struct stat info {};
  bool ok = fstat(file, &info) == 0 && Trusted(info) && info.st_size <= kMostBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
      const ssize_t n = read(file, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) got += static_cast<std::size_t>(n);
    }
  }
  close(file);
  if (!ok) return std::nullopt;
  auto debug = platform::PropertyList::Parse(platform::AsBytes(bytes));
  if (!debug || !debug->As<platform::PropertyList::Dictionary>()) return std::nullopt;
  return std::move(*debug);
}

std::optional<std::string> DebugFileString(std::string_view key) {
  const auto debug = ReadDebugFile();
  const std::string* value = debug ? debug->Find<std::string>(key) : nullptr;
  return value ? std::optional(*value) : std::nullopt;
}

std::optional<std::int64_t> DebugFileInteger(std::string_view key) {
  const auto debug = ReadDebugFile();
  const std::int64_t* value = debug ? debug->Find<std::int64_t>(key) : nullptr;
  return value ? std::optional(*value) : std::nullopt;
}

bool DebugFileFlag(std::string_view key) {
  const auto debug = ReadDebugFile();
  const bool* value = debug ? debug->Find<bool>(key) : nullptr;
  return value && *value;
}

}  // namespace care
