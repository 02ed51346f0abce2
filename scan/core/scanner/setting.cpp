#include "scan/core/scanner/setting.h"

#include "scan/imageproc/api/work_area.h"

namespace {

constexpr std::size_t kLongestDriverPath = 255;

}  // namespace

bool CSetting::Init(const RegInfo* reg) {
  reg_ = *reg;
  return true;
}

bool CSetting::GetWorkArea(std::uint32_t modelId, std::string& path, std::string* folder) {
  const WorkArea area = FindWorkArea(modelId);
  workAreaError_ = area.problem;
  if (area.problem != kScOk) return false;
  const platform::Result<std::string> name = platform::ColonPath(area.folder);
  if (name.error != platform::kNoErr || name.value.size() >= kLongestDriverPath) return false;
  path = name.value.ends_with(':') ? name.value : name.value + ':';
  if (folder) *folder = name.value;
  return true;
}

std::uint64_t CSetting::GetDiskFreeSpace(const char* path) {
  const platform::Result<FSSpec> item = platform::FSSpecFromColonPath(path);
  const bool located = item.error == platform::kNoErr || item.error == platform::kFileNotFound;
  return located ? CheckAvailableSpaceOfDrive(&item.value) : 0;
}

OSErr CSetting::GetMaintenanceInfo(std::uint32_t modelId, MaintenanceInfoType type, std::uint32_t& value) {
  return CMaintenanceInfoPrefs(modelId).GetMaintenanceInfo(type, value);
}

OSErr CSetting::SetMaintenanceInfo(std::uint32_t modelId, MaintenanceInfoType type, std::uint32_t value) {
  CMaintenanceInfoPrefs preferences(modelId);
  const OSErr error = preferences.SetMaintenanceInfo(type, value);
  return error != platform::kNoErr ? error : preferences.Write();
}
