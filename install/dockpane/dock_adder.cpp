/*
 * Reads the settings of the pane and carries out its Dock work. ReadPluginControl turns the
 * property list into a PluginControl, which DockAdder holds and consults at each step; without
 * one, each step returns early. InitiallyChecked reads the Dock alone, while Leave changes it:
 * listed applications go first, then the new one is added from a fresh read. Entries to remove are
 * matched by label, the new application's earlier entries by path or id.
 */
#include "install/dockpane/dock_adder.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/api/fsspec.h"
#include "platform/core/api/property_list.h"

namespace dockpane {

using platform::DockEntry;
using platform::PropertyList;

namespace {

// A key that Find does not give as a bool counts as off.
bool Flag(const PropertyList& dictionary, const char* key) {
  const bool* value = dictionary.Find<bool>(key);
  return value && *value;
}

std::vector<std::string> Ids(const std::vector<DockEntry>& entries) {
  std::vector<std::string> ids;
  for (const DockEntry& entry : entries) ids.push_back(entry.id);
  return ids;
}

}  // namespace

// A plug-in's control file: a few keys.
constexpr std::uint64_t kPluginControlMostBytes = 1 << 20;

std::optional<PluginControl> ReadPluginControl(const std::string& file) {
  auto read = PropertyList::Read(platform::FileRef(file), kPluginControlMostBytes);
  if (!read || !read->As<PropertyList::Dictionary>()) return std::nullopt;
  PluginControl control;
  control.isPreviousEnabled = Flag(*read, "IsPreviousEnabled");
  control.isNextPanePreviousEnabled = Flag(*read, "IsNextPanePreviousEnabled");
  control.isChecked = Flag(*read, "IsChecked");
  if (const auto* type = read->Find<std::string>("CheckType")) control.checkType = *type;
  if (const auto* paths = read->Find<PropertyList::Array>("RemoveApplicationPaths")) {
    // An item that is not a string is skipped, and the rest keep their order.
    for (const PropertyList& path : *paths)
      if (const auto* text = path.As<std::string>()) control.removeApplicationPaths.push_back(*text);
  }
  if (const auto* path = read->Find<std::string>("ApplicationPath")) control.applicationPath = *path;
  return control;
}

// For "/Applications/Old Utility.app" the label must be exactly "Old Utility"; case counts.
bool MatchesByLabel(const DockEntry& entry, const std::string& application) {
  return entry.label == std::filesystem::path(application).stem().string();
}

// The folder plays no part, so a copy of the application elsewhere matches too. An entry without a
// path matches nothing.
bool MatchesByPath(const DockEntry& entry, const std::string& application) {
  return !entry.path.empty() &&
         std::filesystem::path(entry.path).filename() == std::filesystem::path(application).filename();
}

bool DockAdder::InitiallyChecked() {
  if (!control_) return false;
  // Under "preserve" the setting IsChecked is not consulted: the first path to remove decides
  // alone, and an empty list or an unreadable Dock leaves the box off.
  if (control_->checkType != "preserve") return control_->isChecked;
  if (control_->removeApplicationPaths.empty()) return false;
  const auto entries = dock_.Read();
  if (!entries) return false;
  const std::string& first = control_->removeApplicationPaths.front();
  return std::ranges::any_of(*entries, [&](const DockEntry& entry) { return MatchesByLabel(entry, first); });
}

void DockAdder::Leave(bool checked) {
  // Removal must come before adding: AddDockApp reads the Dock anew and writes that list back with
  // its own entry, so it has to see the shortened one.
  const bool removed = RemoveDockApps();
  if (checked) {
    AddDockApp();
  } else if (removed) {
    dock_.Restart();
  }
}

bool DockAdder::RemoveDockApps() {
  if (!control_ || control_->removeApplicationPaths.empty()) return false;
  // A Dock that cannot be read is left as it is: writing back what was read would empty it.
  auto entries = dock_.Read();
  if (!entries) return false;
  const std::size_t before = entries->size();
  std::erase_if(*entries, [&](const DockEntry& entry) {
    return std::ranges::any_of(control_->removeApplicationPaths,
                               [&](const std::string& application) { return MatchesByLabel(entry, application); });
  });
  // The list is written even if nothing matched; the change in size is what tells Leave whether a
  // restart is due.
  dock_.Write(Ids(*entries));
  return entries->size() != before;
}

void DockAdder::AddDockApp() {
  if (!control_ || !control_->applicationPath) return;
  const std::string& application = *control_->applicationPath;
  auto entries = dock_.Read();
  if (!entries) return;
  // The label keeps the extension, as the Dock has always been given it.
  const auto id = dock_.WriteEntry(application, std::filesystem::path(application).filename().string());
  if (!id) return;
  // Dropping entries with the same file name or the new id before appending keeps the application
  // from standing in the Dock twice. It ends up last, wherever an earlier copy stood.
  std::erase_if(*entries, [&](const DockEntry& entry) { return MatchesByPath(entry, application) || entry.id == *id; });
  std::vector<std::string> ids = Ids(*entries);
  ids.push_back(*id);
  dock_.Write(ids);
  dock_.Restart();
}

}  // namespace dockpane
