// The Dock: the desktop's list of favourite applications, the one that its launcher bar shows. Each entry is a
// desktop-file ID; the Dock reads the entry's name as its label and its "X-Olvex-Bundle" as the application's path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DockEntry {
  std::string id;     // "olvex-sample-utility.desktop"
  std::string label;  // the entry's Name; empty when its file cannot be read
  std::string path;   // the entry's "X-Olvex-Bundle"; empty for an application that is none of ours
};

// The favourites in order; nullopt when the desktop keeps no such list here, which is different from an empty one.
std::optional<std::vector<DockEntry>> ReadDock();

// Puts the list of IDs in place of the favourites. False when the desktop keeps no such list here: then nothing is
// written.
bool WriteDock(const std::vector<std::string>& ids);

// Writes the user's desktop entry for an application, "olvex-NAME.desktop" in the user's applications folder, and
// gives its ID. `application` is an application bundle, whose program it runs, or a program; `label` becomes its
// Name. Nullopt when the entry cannot be written.
std::optional<std::string> WriteDockEntry(std::string_view application, std::string_view label);

// Makes what WriteDock changed reach the desktop, which then shows it. Nothing is ended or restarted.
void RestartDock();

// An argument of an Exec line, quoted as desktop entries want it (before the key file's own escaping).
std::string QuoteExecArgument(std::string_view argument);

}  // namespace platform
