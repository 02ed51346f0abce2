/*
 * Small helpers for files and folders, some handed on to the platform layer and some asking the
 * system directly. Failures come back as false or as an empty string, without an exception or a
 * reason.
 */
#include "update/engine/api/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace update {
std::string MachinePath(std::string_view path) { return platform::MachinePreferencesPath(path); }

bool IsTrustedFile(const std::string& path) { return platform::IsTrustedFile(path); }

std::string PrivateTemporaryFolder() { return platform::FolderPath(platform::Folder::kTemporaryItems); }
std::string PrivateRuntimeFolder() { return platform::FolderPath(platform::Folder::kRuntime); }

std::string MakeUniqueFolder(const std::string& parent) {
  if (parent.empty()) return "";
  // mkdtemp replaces the X's in place, hence the writable buffer with its own terminator.
  std::string pattern = parent + "/XXXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return "";
  return buffer.data();
}

bool PathExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link whose target is gone still exists here.
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a folder passes here but not in IsOwnRealFolder.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsOwnRealFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         (info.st_uid == 0 || info.st_uid == geteuid());
}

bool CreateFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // Only the last folder gets `mode`, even if it was there before; parents made on the way keep
  // their default.
  if (!error) chmod(path.c_str(), mode);
  return IsFolder(path);
}

bool RemoveTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  // Removing what is not there is no error, so a missing path counts as success.
  return !error && !PathExists(path);
}

bool ReadWholeFile(const std::string& path, std::string& contents, std::uint64_t mostBytes,
                   platform::Oversized oversized) {
  const platform::Result<platform::Bytes> read = platform::ReadFile(platform::FileRef(path), mostBytes, oversized);
  // On failure `contents` keeps what it held.
  if (!read) return false;
  contents.assign(platform::AsText(*read));
  return true;
}

}  // namespace update
