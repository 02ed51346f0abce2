// What DockAdderPane does beneath its window: read its settings, tell whether its box starts checked, and, when the
// person leaves the pane, take listed applications out of the Dock and put one in.
//
// Settings, the property list "PluginControl.plist" among the pane's resources:
//   IsPreviousEnabled, IsNextPanePreviousEnabled  bool: Back while this pane shows, and handed to the next one
//   CheckType  "preserve": the box starts checked when the first application to remove is in the Dock
//   IsChecked  bool: otherwise the box's first state
//   RemoveApplicationPaths  array of application paths to take out of the Dock
//   ApplicationPath  the application to put in, when the box is checked
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/api/dock.h"

namespace dockpane {

struct PluginControl {
  bool isPreviousEnabled = false;
  bool isNextPanePreviousEnabled = false;
  std::string checkType;
  bool isChecked = false;
  std::vector<std::string> removeApplicationPaths;
  std::optional<std::string> applicationPath;
};

// Nullopt when the file is missing or no dictionary: then every step does nothing.
std::optional<PluginControl> ReadPluginControl(const std::string& file);

// The desktop's Dock, or a stand-in that counts what is asked of it.
class Dock {
 public:
  virtual ~Dock() = default;
  virtual std::optional<std::vector<platform::DockEntry>> Read() { return platform::ReadDock(); }
  virtual bool Write(const std::vector<std::string>& ids) { return platform::WriteDock(ids); }
  virtual std::optional<std::string> WriteEntry(const std::string& application, const std::string& label) {
    return platform::WriteDockEntry(application, label);
  }
  virtual void Restart() { platform::RestartDock(); }
};

// An entry shows the application by its label: the application's file name without its extension.
bool MatchesByLabel(const platform::DockEntry& entry, const std::string& application);
// An entry is the application by path: the same last path component.
bool MatchesByPath(const platform::DockEntry& entry, const std::string& application);

class DockAdder {
 public:
  DockAdder(std::optional<PluginControl> control, Dock& dock) : control_(std::move(control)), dock_(dock) {}

  bool PreviousEnabled() const { return control_ && control_->isPreviousEnabled; }
  bool NextPanePreviousEnabled() const { return control_ && control_->isNextPanePreviousEnabled; }
  bool InitiallyChecked();
  // The Dock work of leaving the pane, whichever way; leaving always succeeds.
  void Leave(bool checked);

 private:
  bool RemoveDockApps();
  void AddDockApp();

  std::optional<PluginControl> control_;
  Dock& dock_;
};

}  // namespace dockpane
