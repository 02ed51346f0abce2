// What the sources of this library share in dealing with the system's calls.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/core/api/types.h"

namespace platform {

OSErr ErrorFromErrno(int number = errno);

// For calls that give 0 on success.
inline OSErr Check(int result) { return result == 0 ? kNoErr : ErrorFromErrno(); }

std::string Join(std::string_view folder, std::string_view name);
std::string ParentOf(std::string_view path);
std::string NameOf(std::string_view path);

// Absolute, and without links. Empty, with errno set, when the item does not exist.
std::string RealPath(const std::string& path);

// Empty when the item is no link.
std::string LinkTarget(const std::string& path);

bool IsFolder(const std::string& path);

// Creates the folder and those above it.
OSErr MakeFolders(const std::string& path, unsigned mode);

// The folder of the program or library in which `address` lies.
std::string BinaryFolder(const void* address);
std::string ProgramFolder();

// The folders of the program and of all libraries that are loaded.
std::vector<std::string> LoadedBinaryFolders();

// Empty when the variable is not set.
std::string Environment(const char* name);

// What a file that replaces another takes from it: its access bits and, where this process may give them, its owner
// and group. Only a regular file is followed in this. One of this user's (any, for root) lends all of that; another
// user's file in a folder that this one may write lends its group, and of its mode only what narrows the mode that a
// new file of this user's would have. Nothing when there is no such file in the place, or a link or a folder.
std::optional<Replaced> ReplacedBy(const struct stat& old);
// The access list beyond its mode of the item `name` in `folder` (a descriptor, or AT_FDCWD), not followed where it is
// a link: empty for one that has none, and where the file system keeps none.
std::string AccessListOf(int folder, const std::string& name);
// The same of an open file.
std::string AccessListOf(int descriptor);
// The mode that a new file is created with under this process's umask, where its folder has no default access list.
unsigned CreationMode();
// The access bits that this process's umask takes from every file and folder that it creates.
unsigned Umask();
// Gives the new file, open as `descriptor`, what it keeps of the old one. The owner is given where that is allowed
// (root; the group for one of the user's own groups) and left as it is otherwise; the mode then always, without the
// group's part where the file could not be given the old one's group.
OSErr KeepFromReplaced(int descriptor, const Replaced& replaced);

// What an open file has: its mode, owner, group and access list.
Result<Replaced> AccessOf(int descriptor);
// The group that a new file in `folder` (a descriptor, or AT_FDCWD) is made with: the folder's own where the folder
// hands it on (set-group-id), else this process's.
unsigned NewFileGroup(int folder);
// What a file created in `folder` with `mode` gets there: the mode less the umask, or the folder's default access list
// as far as the mode lets it, and the folder's group where the folder hands it on. The kernel tells it, on a file that
// it makes there for the purpose, without a name where the file system allows, and that is gone again at once.
Result<Replaced> WhatCreatingGives(int folder, unsigned mode);

// The one way that this library makes a file that is to replace another, or that a folder shared with others may
// show: created in `folder` (a descriptor, or AT_FDCWD), never over anything and never through a link. A new file
// (`replaced` empty) is created with `mode` and has what its folder gives a file created so, from its first byte. One
// that is to stand in another's place is created private to this user (0600, which neither a umask nor an access
// list widens), and then given, before it holds a byte, what `replaced` says. So a kill at any moment leaves nothing
// that is open to more than the finished file will be. `flags` add to O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC. On
// failure nothing of it is left.
Result<int> CreateNewFile(int folder, const std::string& name, int flags, const std::optional<Replaced>& replaced,
                          unsigned mode);

// State that terminators can still use while the process exits.
template <class State>
State& Immortal() {
  static State& state = *new State;
  return state;
}

}  // namespace platform
