// The well-known folders. With OLVEX_HOME set, all that are not part of the installation lie below it.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/api/fsspec.h"

namespace platform {

enum class Folder {
  kInstallation,        // Holds bin/, lib/, Applications/ and Library/; found from this library's own place.
  kApplications,        // "/Applications"
  kLibrary,             // "/Library"
  kApplicationSupport,  // "/Library/Application Support"
  kDataSources,         // "/Library/Image Capture/TWAIN Data Sources"
  kPreferences,         // $XDG_CONFIG_HOME/olvex
  kState,               // $XDG_STATE_HOME/olvex: logs, and what is kept without being a setting.
  kTemporaryItems,      // Private to the user, on a disk: work files can be large.
  kRuntime,             // Private to the user, with a short path: sockets.
  kSharedTemporary,     // "/private/tmp" and "/tmp", which all users share.
  kSharedVarTemporary,  // "/var/tmp", shared as well, and kept across restarts.
  kUsersShared,         // "/Users/Shared": settings and logs of the whole machine, which every user may read.
  kDesktop,
};

// The folder's POSIX path. A folder outside the installation is created when it is missing. Empty when a private
// folder cannot be had, as when another user has taken its name.
std::string FolderPath(Folder folder);

Result<FolderRef> FindFolder(Folder folder);

// Where a path that begins with "/Applications", "/Library", "/private/tmp", "/tmp", "/var/tmp" or "/Users/Shared"
// really lies. Others stay as they are.
std::string SystemPath(std::string_view path);

// As SystemPath, but the machine's preferences ("/Library/Preferences" and below) lie below OLVEX_HOME when it is set,
// so that the programs that share them find one file there and none writes into the installation.
std::string MachinePreferencesPath(std::string_view path);

}  // namespace platform
