#include "update/engine/api/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/core/api/folders.h"

namespace update {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string MachinePath(std::string_view path) {
  // The machine-wide folders that all users share lie below OLVEX_HOME when it is set, so that no test writes
  // outside its own tree.
  constexpr std::pair<std::string_view, std::string_view> kShared[] = {
      {"/Users/Shared", "Users/Shared"}, {"/var/tmp", "var/tmp"}, {"/tmp", "tmp"}};
  const std::string home = Environment("OLVEX_HOME");
  for (const auto& [prefix, below] : kShared) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view rest = path.substr(prefix.size());
    if (!rest.empty() && !rest.starts_with('/')) continue;
    if (home.empty()) return std::string(path);
    const std::string root = home + "/" + std::string(below);
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    return root + std::string(rest);
  }
  return platform::SystemPath(path);
}

bool IsTrustedFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  if (info.st_uid != 0 && info.st_uid != geteuid()) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string PrivateTemporaryFolder() { return platform::FolderPath(platform::Folder::kTemporaryItems); }
std::string PrivateRuntimeFolder() { return platform::FolderPath(platform::Folder::kRuntime); }

std::string MakeUniqueFolder(const std::string& parent) {
  if (parent.empty()) return "";
  std::string pattern = parent + "/XXXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return "";
  return buffer.data();
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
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
  if (!error) chmod(path.c_str(), mode);
  return IsFolder(path);
}

bool RemoveTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error && !PathExists(path);
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  contents = text.str();
  return true;
}

}  // namespace update
