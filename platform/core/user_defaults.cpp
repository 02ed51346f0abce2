#include "platform/core/api/user_defaults.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace platform {
namespace {

// A program's settings are a few kilobytes; one far past that is damaged, and is set aside for the defaults.
constexpr std::uint64_t kDefaultsMostBytes = 1 << 20;

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

UserDefaults::UserDefaults(std::string identifier) {
  if (!IsPlainName(identifier)) return;
  const std::string folder = FolderPath(Folder::kPreferences);
  if (folder.empty()) return;
  path_ = folder + "/" + identifier + ".plist";
  const FileRef file(path_);
  auto read = PropertyList::Read(file, kDefaultsMostBytes, Oversized::kSetAside);
  if (read && read.value.As<PropertyList::Dictionary>()) {
    values_ = std::move(read.value);
    return;
  }
  if (read.error == kFileNotFound) return;
  // What could not be read as settings is never saved over: a damaged or oversized file has been set aside by the
  // read, one of another kind (a list that is no dictionary, a file that could not be opened) is set aside here, and
  // while a file stays in the way, nothing is saved in its place.
  if (read || read.error != kDamagedFile) SetAsideFile(file);
  struct stat status {};
  keptInTheWay_ = lstat(path_.c_str(), &status) == 0;
}

bool UserDefaults::Bool(std::string_view key) const {
  const bool* value = values_.Find<bool>(key);
  return value && *value;
}

void UserDefaults::Set(std::string_view key, PropertyList value) { values_.Set(key, std::move(value)); }

void UserDefaults::Remove(std::string_view key) {
  const auto* dictionary = values_.As<PropertyList::Dictionary>();
  if (!dictionary) return;
  PropertyList::Dictionary kept;
  std::ranges::copy_if(*dictionary, std::back_inserter(kept), [&](const auto& entry) { return entry.first != key; });
  values_ = PropertyList(std::move(kept));
}

bool UserDefaults::Synchronize() {
  if (path_.empty()) return false;
  if (keptInTheWay_) {
    std::fprintf(stderr, "olvex: %s could not be read nor set aside, and is not saved over\n", path_.c_str());
    return false;
  }
  return values_.Save(FileRef(path_)) == kNoErr;
}

}  // namespace platform
