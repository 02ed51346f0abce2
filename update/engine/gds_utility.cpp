#include "update/engine/api/gds_utility.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/core/api/bundle.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {

bool RemoveFile(const std::string& path) { return !path.empty() && RemoveTree(path); }

std::optional<std::vector<std::string>> DirectoryContentsAtPath(const std::string& folder) {
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  if (error) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

void UnzipFile(const std::string& archive, const std::string& folder) {
  if (archive.empty() || folder.empty() || !Services()) return;
  Services()->ExtractArchive(archive, folder);
}

std::optional<std::string> FindApplicationAtPath(const std::string& folder) {
  for (const std::string& name : DirectoryContentsAtPath(folder).value_or(std::vector<std::string>{})) {
    const std::string path = folder + "/" + name;
    const platform::BundlePtr bundle = platform::OpenBundle(path);
    if (bundle && access(bundle->ExecutablePath().c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

std::optional<std::string> MakeTemporaryFolder() {
  std::string folder = MakeUniqueFolder(PrivateTemporaryFolder());
  return folder.empty() ? std::nullopt : std::optional(folder);
}

bool CreateFolderAtPath(const std::string& path) { return PathExists(path) || CreateFolders(path, 0755); }

std::optional<std::string> CutStringFromString(std::string_view text, std::string_view separator) {
  if (text.empty() || separator.empty()) return std::nullopt;
  return ReplaceAll(text, separator, "");
}

bool IsValue(const std::optional<std::string>& text) { return text && !text->empty(); }

std::optional<std::vector<std::string>> SplitStringForNewLine(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char* separator : {"\r\n", "\n", "\r"}) {
    std::vector<std::string> lines = Split(text, separator);
    if (lines.size() > 1) return lines;
  }
  return std::vector<std::string>{std::string(text)};
}

std::optional<std::vector<std::string>> AddPathFile(const std::string& folder, const std::vector<std::string>& names) {
  if (folder.empty() || names.empty()) return std::nullopt;
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    const std::string path = JoinPath(folder, name);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0) {
      paths.push_back(path);
    }
  }
  return paths;
}

void MyGdsLog(std::string_view object, std::string_view text) {
  static std::once_flag looked;
  static bool on = false;
  std::call_once(looked, [] {
    const platform::BundlePtr bundle = platform::FindBundle("com.olvex.Setuvia.SetupServiceKit");
    on = bundle && BoolOf(bundle->Info(), "LogMode");
  });
  if (!on) return;
  const std::string line = "LOG self(" + std::string(object) + "): " + std::string(text);
  syslog(LOG_INFO, "%s", line.c_str());
}

static int Ordered(int comparison, bool ascending) { return ascending ? comparison : -comparison; }

int SimInstallFlagSort(const std::string& a, const std::string& b, bool ascending) {
  const SoftwareTable& table = SoftwareTable::Shared();
  return Ordered(static_cast<int>(table.IsInstallOptionFlag(a)) - static_cast<int>(table.IsInstallOptionFlag(b)),
                 ascending);
}

int SimNameSort(const std::string& a, const std::string& b, bool ascending) {
  const SoftwareTable& table = SoftwareTable::Shared();
  const std::string x = Upper(table.DisplayName(a)), y = Upper(table.DisplayName(b));
  return Ordered(x < y ? -1 : x > y ? 1 : 0, ascending);
}

int SimVersionSort(const std::string& a, const std::string& b, bool ascending) {
  const SoftwareTable& table = SoftwareTable::Shared();
  return Ordered(CompareVersions(table.Version(a).value_or(""), table.Version(b).value_or("")), ascending);
}

int SimSizeSort(const std::string& a, const std::string& b, bool ascending) {
  const SoftwareTable& table = SoftwareTable::Shared();
  const double x = RealValue(table.Size(a).value_or("0")), y = RealValue(table.Size(b).value_or("0"));
  return Ordered(x < y ? -1 : x > y ? 1 : 0, ascending);
}

}  // namespace update
