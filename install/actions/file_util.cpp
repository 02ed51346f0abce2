#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "install/actions/api/util.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/fsspec.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

bool Same(std::string_view a, std::string_view b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Standardized(const std::string& path) {
  std::string normal = fs::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

void CFileUtil::RelativePathToAbsolutePath(std::string& path) {
  if (path.empty() || path.front() == '/') return;
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return;
  path = Standardized(current.string() + "/" + path);
}

std::optional<std::string> CFileUtil::RelativePathToAbsolutePathRtn(const std::string* path) {
  if (!path) return std::nullopt;
  std::string copy = *path;
  RelativePathToAbsolutePath(copy);
  return copy;
}

std::int32_t CFileUtil::GetPathType(const std::string* path) {
  if (!path || path->empty()) return 0;
  const std::string absolute = *RelativePathToAbsolutePathRtn(path);
  struct stat info {};
  if (::stat(absolute.c_str(), &info) != 0) return 0;
  return S_ISDIR(info.st_mode) ? 2 : 1;
}

std::optional<std::string> CFileUtil::GetRealExecFile(const std::string* path) {
  if (!path) return std::nullopt;
  // The system's package installer is the installation's own command line.
  if (*path == "/usr/sbin/installer") return platform::FolderPath(platform::Folder::kInstallation) + "/bin/installer";
  if (GetPathType(path) != 2) return *path;
  // A folder with a bundle's information is a bundle, whose program is the real one.
  std::error_code error;
  if (!fs::exists(fs::path(*path) / "Contents/Info.plist", error)) return *path;
  const platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(*path));
  return bundle ? bundle->ExecutablePath() : *path;
}

bool CFileUtil::IsMachOExecFile(const std::string& path) {
  // On this platform a program is an ELF file or a script that names its interpreter.
  const std::optional<std::string> program = GetRealExecFile(&path);
  if (!program) return false;
  // Only a regular file is opened: a pipe in its place would hang the installer.
  struct stat status {};
  const platform::Result<int> opened =
      platform::OpenItem(AT_FDCWD, *program, O_RDONLY, platform::ItemKind::kFile, status);
  if (!opened) return false;
  const platform::Descriptor in(*opened);
  char head[4] = {};
  if (TEMP_FAILURE_RETRY(::read(in.Get(), head, sizeof head)) != sizeof head) return false;
  return (head[0] == '\x7F' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
         (head[0] == '#' && head[1] == '!');
}

bool CFileUtil::IsSimulateInstaller(const std::string& name) { return name == kInstallerSimulate; }

bool CFileUtil::IsSpecialInstaller(const std::string& name) {
  return name == kInstallerSimulate || name == kPrinterSetting || name == kInkTankUtility;
}

std::size_t CFileUtil::GetSubpathsAtPath(Strings& result, const std::string& folder, const std::string* baseName,
                                         const std::string* extension, bool deep, bool filesOnly, bool caseSensitive) {
  result.clear();
  if (folder.empty()) return 0;
  std::error_code error;
  std::vector<std::string> entries;
  if (deep) {
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      entries.push_back(it->path().lexically_relative(folder).string());
    }
  } else {
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
      entries.push_back(it->path().filename().string());
    }
  }
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    const std::string full = folder + "/" + entry;
    if (filesOnly && GetPathType(&full) != 1) continue;
    const fs::path name = fs::path(full).filename();
    if (baseName && !Same(name.stem().string(), *baseName, caseSensitive)) continue;
    const std::string ext = name.extension().string();
    if (extension && !Same(ext.empty() ? ext : ext.substr(1), *extension, caseSensitive)) continue;
    result.push_back(full);
  }
  return result.size();
}

std::string CFileUtil::GetPathToExistPath(const std::string& path, bool foldersOnly) {
  std::string passed, prefix;
  for (const fs::path& component : fs::path(path)) {
    if (component.empty()) continue;
    prefix = prefix.empty() || prefix == "/" ? prefix + component.string() : prefix + "/" + component.string();
    const std::int32_t type = GetPathType(&prefix);
    if (type == 0 || (foldersOnly && type != 2)) break;
    passed = prefix;
  }
  return passed;
}

}  // namespace install::actions
