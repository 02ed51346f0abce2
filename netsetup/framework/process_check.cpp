// The start-up check. A required file may lie in any of five folders: the language folder and the "Default" folder
// of the strings root, the same two of the UI root, and the "Framework" folder. The definition package of the
// communication engine may be replaced by its four XML files.
#include "netsetup/framework/api/process_check.h"

#include <array>
#include <string>

#include "net/base/api/file_utility.h"
#include "netsetup/base/api/localize_utility.h"
#include "platform/core/api/system.h"

namespace {

struct ResourceFile {
  const char* name;
  bool found;
};

// The framework's own files, all required.
std::array<ResourceFile, 4> m_stResourceFiles{{
    {"ovres300.dat", false},  // configuration
    {"ovres302.dat", false},  // default resource map
    {"ovres303.dat", false},  // default help map
    {"ovres304.dat", false},  // configuration-service conversion table
}};

// The communication engine's definitions: the package, or the four files that stand in for it.
std::array<ResourceFile, 5> m_stTesselResourceFiles{{
    {"ovres200.dat", false},
    {"ovres201.dat", false},
    {"ovres202.dat", false},
    {"ovres203.dat", false},
    {"ovres206.dat", false},
}};

// The oldest system accepted is the one after this.
constexpr std::int32_t kNewestRefusedOSVersion = 100410;

COVString WithSlash(const COVString& folder) {
  COVString path(folder);
  if (path.GetLength() == 0 || path[path.GetLength() - 1] != '/') path += '/';
  return path;
}

}  // namespace

_OVEFW_RESULT CEFWProcessCheck::StartCheck(const char* strStringsCustomDir, const char* strUICustomDir) {
  m_strStringsCustomDir = strStringsCustomDir;
  m_strUICustomDir = strUICustomDir;
  if (!IsResourceFiles()) return OVEFW_RESULT_MISSING_FILES;
  if (!IsAvailableOSVersion()) return OVEFW_RESULT_UNSUPPORTED_OS;
  return OVEFW_RESULT_SUCCESS;
}

void CEFWProcessCheck::End() { COVProcessStartCheck::End(kGuardName, false); }

bool CEFWProcessCheck::IsAvailableOSVersion() { return platform::OSVersion() > kNewestRefusedOSVersion; }

bool CEFWProcessCheck::IsResourceFiles() {
  for (ResourceFile& file : m_stResourceFiles) file.found = false;
  for (ResourceFile& file : m_stTesselResourceFiles) file.found = false;
  // The installed files, whatever root the framework was given.
  const COVString settings = COVFileUtility::MakeFilePath(COVFileUtility::GetDefaultResourcePath(), "Settings");
  checkLocalizedRoot(
      COVFileUtility::MakeFilePath(COVFileUtility::MakeFilePath(settings, "Strings"), m_strStringsCustomDir));
  checkLocalizedRoot(COVFileUtility::MakeFilePath(COVFileUtility::MakeFilePath(settings, "UI"), m_strUICustomDir));
  checkExistFiles(WithSlash(COVFileUtility::MakeFilePath(settings, "Framework")));
  return checkFindResourceFiles();
}

void CEFWProcessCheck::checkLocalizedRoot(const COVString& root) {
  // The system's language alone: the accepted-language setting of the configuration is not read yet.
  COVLocalizeUtility localize;
  localize.SetRootPath(root);
  localize.SetDefaultFolder("Default");
  const COVString fallback = WithSlash(COVFileUtility::MakeFilePath(root, "Default"));
  const COVString localized = WithSlash(localize.GetLocalizePath(""));
  if (localized.CompareNoCase(fallback) != 0) checkExistFiles(localized);
  checkExistFiles(fallback);
}

void CEFWProcessCheck::checkExistFiles(const char* folder) {
  const std::string base = folder ? folder : "";
  const auto mark = [&](ResourceFile& file) {
    if (!file.found) file.found = COVFileUtility::IsExist((base + file.name).c_str(), OVFU_EXIST_ANY);
  };
  for (ResourceFile& file : m_stResourceFiles) mark(file);
  for (ResourceFile& file : m_stTesselResourceFiles) mark(file);
}

bool CEFWProcessCheck::checkFindResourceFiles() {
  for (const ResourceFile& file : m_stResourceFiles) {
    if (!file.found) return false;
  }
  if (m_stTesselResourceFiles[0].found) return true;
  for (std::size_t i = 1; i < m_stTesselResourceFiles.size(); ++i) {
    if (!m_stTesselResourceFiles[i].found) return false;
  }
  return true;
}
