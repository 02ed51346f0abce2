#include "scan/driver/commands/work_area.h"

namespace PMDD {
namespace {

constexpr std::size_t kLongestPagePath = 254;

std::string AsFolder(std::string path) { return path.ends_with(':') ? path : path + ':'; }

std::string ScanDataFolder(const std::string& workFolder) { return workFolder + "ScanDataMappedFiles"; }

}  // namespace

bool WorkArea::Set(const char* path, const char* folder) {
  if (!path || !*path || !folder || !*folder) return false;
  const std::string pagePath = AsFolder(path) + "ADFEOT.raw";
  if (pagePath.size() > kLongestPagePath) return false;

  if (IsSet() && folder_ != AsFolder(folder)) {
    Clean();
    CFile::RemoveFileFolder(Folder());
  }
  folder_ = AsFolder(folder);
  pagePath_ = pagePath;
  DiscardPage();
  return CFile::CrearteFolder(ScanDataFolder(folder_).c_str()) == kPMNoError;
}

void WorkArea::DiscardPage() {
  pageFile_.FileEnd();
  pageFile_.FileClose();
  if (IsSet()) CFile::RemoveFile(PagePath());
}

void WorkArea::Clean() {
  DiscardPage();
  if (IsSet()) platform::DeleteTree(platform::FileRef::FromColonPath(ScanDataFolder(folder_)));
}

}  // namespace PMDD
