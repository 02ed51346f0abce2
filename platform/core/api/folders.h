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
  kSharedTemporary,     // "/private/tmp", which all users share.
  kDesktop,
};

// The folder's POSIX path. A folder outside the installation is created when it is missing. Empty when a private
// folder cannot be had, as when another user has taken its name.
std::string FolderPath(Folder folder);

Result<FolderRef> FindFolder(Folder folder);

// Where a path that begins with "/Applications", "/Library" or "/private/tmp" really lies. Others stay as they are.
std::string SystemPath(std::string_view path);

}  // namespace platform
