// Where the updater keeps what it shares with other programs and users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/api/files.h"

namespace update {

// A machine-wide path ("/Users/Shared/...", "/var/tmp/...", "/tmp/...", "/Library/...") as it lies here. The
// platform keeps the one table of these folders, so that the updater, the installer's services and CareHost all find
// each other's files; the machine's preferences ("/Library/Preferences/...") lie below OLVEX_HOME when that is set,
// as care::MachinePath has them.
std::string MachinePath(std::string_view path);

// Trusted only as a regular file, not through a link, of root or of this user, that no one else may write.
bool IsTrustedFile(const std::string& path);

// The user's private folders; empty when they cannot be had.
std::string PrivateTemporaryFolder();
std::string PrivateRuntimeFolder();

// A new folder with a unique name inside `parent`, mode 0700; empty on failure.
std::string MakeUniqueFolder(const std::string& parent);

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// A folder itself, not a link to one, of root or of this user: safe to write into in a folder that all may write.
bool IsOwnRealFolder(const std::string& path);
bool CreateFolders(const std::string& path, unsigned mode = 0755);
bool RemoveTree(const std::string& path);
// Written beside under a fresh name, flushed and renamed, with `mode` set before the rename; never through a file or
// link that someone put beside the path in a folder that all may write.
using platform::SaveFileAtomically;
// A regular file whole, when it holds at most `mostBytes`; see platform::ReadFile.
bool ReadWholeFile(const std::string& path, std::string& contents, std::uint64_t mostBytes,
                   platform::Oversized oversized = platform::Oversized::kRefuse);

}  // namespace update
