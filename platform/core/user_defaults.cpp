#include "platform/core/api/user_defaults.h"

#include <algorithm>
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
  auto read = PropertyList::Read(FileRef(path_), kDefaultsMostBytes, Oversized::kSetAside);
  if (read && read.value.As<PropertyList::Dictionary>()) values_ = std::move(read.value);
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

bool UserDefaults::Synchronize() { return !path_.empty() && values_.Save(FileRef(path_)) == kNoErr; }

}  // namespace platform
