#include "plugins/care/shared/api/debug_file.h"

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace care {

namespace {

// Far more than any debug file holds.
constexpr std::uint64_t kMostBytes = 1 << 20;

}  // namespace

bool IsTrustedFile(const std::string& path) { return platform::IsTrustedFile(path); }

std::optional<platform::PropertyList> ReadDebugFile() {
  // What is checked is what is read: the one file opened, never through a link, so that nothing can be put in its
  // place between the look and the read.
  const auto bytes = platform::ReadTrustedFile(platform::SystemPath(kDebugFilePath), kMostBytes);
  if (!bytes) return std::nullopt;
  auto debug = platform::PropertyList::Parse(*bytes);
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
