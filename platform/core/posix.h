// What the sources of this library share in dealing with the system's calls.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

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

// State that terminators can still use while the process exits.
template <class State>
State& Immortal() {
  static State& state = *new State;
  return state;
}

}  // namespace platform
