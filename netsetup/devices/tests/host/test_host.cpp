#include "netsetup/devices/tests/host/test_host.h"

#include <algorithm>

#include "net/base/api/file_utility.h"
#include "netsetup/engine/api/property.h"

namespace test_host {

std::filesystem::path ResourcesFolder() {
  return std::filesystem::path(std::string(COVFileUtility::GetDefaultResourcePath().View()));
}

std::filesystem::path PlugInsFolder() { return ResourcesFolder().parent_path() / "PlugIns"; }

OVECMOptionMap FrameworkOptions() {
  return {{"Initialize.RootDir", "$(DEFAULT_DIR)/Framework"},
          {"Initialize.DisableLocalizeUtility", "true"},
          {"Option.RecoveryFromPowerSavingMode.Enable", "true"}};
}

COVString HostFramework::GetRootPath() { return COVString(ResourcesFolder().c_str()); }

std::uint32_t HostRecord::Number(const char* path, std::uint32_t fallback) const {
  const COVProperty* property = GetConstProperty(path);
  return property ? property->ToUInt32(fallback) : fallback;
}

bool HostRecord::IsIPAddressAvailable() {
  const COVProperty* address = GetConstProperty("OVPC.00_0010.IPAddress");
  if (address == nullptr) return false;
  const COVString text = address->ToIPv4Address().GetAddress();
  return text.GetLength() > 0 && text != "0.0.0.0" && text.Find("169.254.") != 0;
}

bool HostRecord::IsGetNetworkDiagnosisError() {
  if (GetConstProperty("OVPC.00_00C0.DiagnosisResult") != nullptr) return Number("OVPC.00_00C0.DiagnosisResult") != 0;
  return GetPropertyString("OCSS.DIAGNOSISDataInfo.LinkState") == "0";
}

bool HostRecord::IsSupportSSIDTriggerScanForOVPC() { return Number("OVPC.00_0005.SupportSSIDTriggerScan") != 0; }
bool HostRecord::IsSSIDTriggerScanStartedForOVPC() { return Number("OVPC.00_005A.SSIDListRefreshReply", 255) == 0; }
// A list whose signal-level type reads 255 is still being gathered.
bool HostRecord::IsSSIDTriggerScanFinishedForOVPC() { return Number("OVPC.00_0056.SignalLevelType", 255) != 255; }
bool HostRecord::IsSupportPowerSavingModeForOVPC() { return Number("OVPC.00_0005.SupportPowerSaving") != 0; }
bool HostRecord::IsPowerSavingModeForOVPC() { return Number("OVPC.00_00A0.PowerSavingState") == 1; }

std::int32_t HostRecord::GetWakeupTimeToRecoveryFromPowerSavingModeForOVPC() {
  return static_cast<std::int32_t>(Number("OVPC.00_00A0.WakeupTime", Number("OVPC.00_0005.WakeupTime")));
}

bool HostRecord::MakeRecoveryFromPowerSavingModePacketForOVPC() {
  COVProperty* command = GetProperty("OVPC.00_00A1.PowerMgmtCommand", true);
  if (command == nullptr) return false;
  command->Set(static_cast<std::uint8_t>(1));
  return true;
}

// The wake-up command has no answer data: an answer at all is its acceptance.
bool HostRecord::IsCommandReplayOKToRecoveryFromPowerSavingModeForOVPC() { return true; }

bool HostRecord::IsEnableAdminPasswordForOCCS() { return Number("OCSS.AUTHENTICATIONDataInfo.AdminLock") == 1; }

bool HostRecord::IsAdminPasswordAuthenticationSuccessForOCCS() {
  return Number("OCSS.AUTHENTICATIONDataInfo.AdminLockAuthResult") == 1;
}

void HostRecord::MakeOCSSDataSetList(OCSSNameList& names, _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) {
  COVECMNIFInfo::MakeOCSSDataSetList(names, type, command);
  if (type != OVECM_CONNECT_TYPE_OCSS_HTTP) return;
  OCSSNameList first;
  if (command == OVECM_COMMAND_GetListInfo) first = {"NWDataInfo"};
  if (command == OVECM_COMMAND_GetDetail) {
    first = {"NWDataInfo"};
    if (Number("OVPC.00_0008.SupportTopology") & 0x04) first.push_back("WLANDataInfo");
    if (Number("SupportDevice") & 0x10) first.push_back("STORAGEDataInfo");
  }
  for (auto it = first.rbegin(); it != first.rend(); ++it) {
    if (std::find(names.begin(), names.end(), *it) == names.end()) names.push_front(*it);
  }
}

}  // namespace test_host
