/*
 * Reads and writes the preferences file as a whole on each call: a getter loads the file and picks
 * out one key, a setter loads it, changes that key in memory and writes everything back. Nothing
 * is cached, so a change saved by another process shows at the next call. Two writers at the same
 * moment can still lose one change, as no lock spans the load and the save.
 */
#include "apps/updatecenter/preferences.h"

#include <sys/stat.h>

#include "platform/core/api/folders.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace updatecenter {
namespace {

// The updater's settings are a few keys; a file far past that is damaged, and is set aside for the defaults.
constexpr std::uint64_t kPreferencesMostBytes = 1 << 20;

update::PropertyList Load() {
  return update::ReadDictionaryFile(Preferences::Path(), kPreferencesMostBytes, platform::Oversized::kSetAside)
      .value_or(update::PropertyList());
}

// What could not be read and still stands at the name (it could not be set aside) is never saved over.
bool StandsUnread(const std::string& path) {
  // lstat does not follow links, so a dangling link counts as standing at the name too.
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 &&
         !update::ReadDictionaryFile(path, kPreferencesMostBytes, platform::Oversized::kRefuse);
}

// Gives no result, so callers cannot tell a refused save from a written one.
void Save(const update::PropertyList& preferences) {
  const std::string path = Preferences::Path();
  // Text that XML cannot carry would make a file that no reader takes back: the old one stays.
  if (path.empty() || !preferences.IsWritableAsXml() || StandsUnread(path)) return;
  update::SaveFileAtomically(path, preferences.ToXml(), 0600);
}

}  // namespace

// An empty path means that no bundle is set or its identifier is refused; Save then writes
// nothing.
std::string Preferences::Path() {
  const platform::BundlePtr bundle = update::ApplicationBundle();
  const std::string identifier = bundle ? bundle->Identifier() : "";
  if (!update::IsSafeComponent(identifier)) return "";
  return update::JoinPath(platform::FolderPath(platform::Folder::kPreferences), identifier + ".plist");
}

// A key that is present keeps its value, even false, and a complete file is not rewritten.
void Preferences::Validate() {
  update::PropertyList preferences = Load();
  bool changed = false;
  for (const auto& [key, value] :
       {std::pair{"DidShowChangeNameAlert", false}, std::pair{"LaunchOnlineRegistration", true},
        std::pair{"NotifiedWhenThereIsANewUpdate", true}}) {
    if (update::Has(preferences, key)) continue;
    preferences.Set(key, update::Flag(value));
    changed = true;
  }
  if (changed) Save(preferences);
}

// The removed key comes back as true through Validate, which loads the file again and so must
// follow the save. LaunchOnlineRegistration stays false because Validate finds it present;
// DidShowChangeNameAlert keeps its value.
void Preferences::SetAllToDefault() {
  update::PropertyList preferences = Load();
  update::Remove(preferences, "NotifiedWhenThereIsANewUpdate");
  preferences.Set("LaunchOnlineRegistration", update::Flag(false));
  Save(preferences);
  Validate();
}

bool Preferences::Bool(std::string_view key) { return !key.empty() && update::BoolOf(Load(), key); }

void Preferences::SetBool(std::string_view key, bool value) {
  if (key.empty()) return;
  update::PropertyList preferences = Load();
  preferences.Set(key, update::Flag(value));
  Save(preferences);
}

// The result says that the key was not empty; it is not the new value.
bool Preferences::Flip(std::string_view key) {
  if (key.empty()) return false;
  SetBool(key, !Bool(key));
  return true;
}

bool Preferences::Has(std::string_view key) { return update::Has(Load(), key); }

std::string Preferences::String(std::string_view key) {
  return key.empty() ? std::string() : update::TextOf(Load(), key).value_or("");
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  if (key.empty() || value.empty()) return;
  update::PropertyList preferences = Load();
  preferences.Set(key, update::Text(std::string(value)));
  Save(preferences);
}

std::optional<std::vector<std::string>> Preferences::StringList(std::string_view key) {
  const update::PropertyList preferences = Load();
  const update::PropertyList* list = key.empty() ? nullptr : preferences.Find(key);
  // A value of another type counts as no list, while an empty array passes.
  if (!list || !list->As<update::PropertyList::Array>()) return std::nullopt;
  return update::TextsOf(preferences, key);
}

void Preferences::SetStringList(std::string_view key, const std::optional<std::vector<std::string>>& values) {
  if (key.empty()) return;
  update::PropertyList preferences = Load();
  if (values) {
    preferences.Set(key, update::TextArray(*values));
  } else {
    update::Remove(preferences, key);
  }
  Save(preferences);
}

}  // namespace updatecenter
