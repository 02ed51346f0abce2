#include "plugins/care/shared/api/debug_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/api/folders.h"

namespace care {

bool IsTrustedFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_uid != 0 && info.st_uid != geteuid()) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<platform::PropertyList> ReadDebugFile() {
  const std::string path = platform::SystemPath(kDebugFilePath);
  if (!IsTrustedFile(path)) return std::nullopt;
  auto debug = platform::PropertyList::Read(platform::FileRef(path));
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
