/*
 * Answers the device layer's questions about a device by reading numbers and texts at fixed
 * property paths of its record, and places the program's folders relative to the default resource
 * path. Nearly every query goes through Number, so an absent property becomes a chosen default
 * instead of an error. The wireless and storage checks in turn decide which data sets are
 * requested over USB.
 */
#include "netsetup/devices/tests/host/test_host.h"

#include "net/base/api/file_utility.h"
#include "netsetup/engine/api/property.h"

namespace test_host {

std::filesystem::path ResourcesFolder() {
  return std::filesystem::path(std::string(COVFileUtility::GetDefaultResourcePath().View()));
}

// Relies on the resource path having no trailing separator: with one, parent_path would only strip
// the separator and the result would lie inside the resource folder.
std::filesystem::path PlugInsFolder() { return ResourcesFolder().parent_path() / "PlugIns"; }

OVECMOptionMap FrameworkOptions() {
  return {{"Initialize.RootDir", "$(DEFAULT_DIR)/Framework"},
          {"Initialize.DisableLocalizeUtility", "true"},
          {"Option.RecoveryFromPowerSavingMode.Enable", "true"}};
}

// The root is the resource folder itself, one level above the "Framework" folder that
// FrameworkOptions names.
HostFramework::HostFramework() : root_(ResourcesFolder().c_str()) {}

std::uint32_t HostRecord::Number(const char* path, std::uint32_t fallback) const {
  const COVProperty* property = GetConstProperty(path);
  return property ? property->ToUInt32(fallback) : fallback;
}

bool HostRecord::IsIPAddressAvailable() {
  const COVProperty* address = GetConstProperty("OVPC.00_0010.IPAddress");
  if (address == nullptr) return false;
  const COVString text = address->ToIPv4Address().GetAddress();
  // Find must differ from 0, so only a leading "169.254." (a self-assigned link-local address) is
  // refused.
  return text.GetLength() > 0 && text != "0.0.0.0" && text.Find("169.254.") != 0;
}

bool HostRecord::IsGetNetworkDiagnosisError() {
  // A diagnosis result that is present decides alone, even when it is 0; LinkState counts only
  // without one.
  if (GetConstProperty("OVPC.00_00C0.DiagnosisResult") != nullptr) return Number("OVPC.00_00C0.DiagnosisResult") != 0;
  return GetPropertyString("OCSS.DIAGNOSISDataInfo.LinkState") == "0";
}

bool HostRecord::IsSupportSSIDTriggerScanForOVPC() { return Number("OVPC.00_0005.SupportSSIDTriggerScan") != 0; }
// The fallback 255 keeps a missing reply from reading as 0, which would mean started.
bool HostRecord::IsSSIDTriggerScanStartedForOVPC() { return Number("OVPC.00_005A.SSIDListRefreshReply", 255) == 0; }
// A list whose signal-level type reads 255 is still being gathered.
bool HostRecord::IsSSIDTriggerScanFinishedForOVPC() { return Number("OVPC.00_0056.SignalLevelType", 255) != 255; }
bool HostRecord::IsSupportPowerSavingModeForOVPC() { return Number("OVPC.00_0005.SupportPowerSaving") != 0; }
bool HostRecord::IsPowerSavingModeForOVPC() { return Number("OVPC.00_00A0.PowerSavingState") == 1; }

std::int32_t HostRecord::GetWakeupTimeToRecoveryFromPowerSavingModeForOVPC() {
  // The wake-up time under 00_00A0 goes first, then the one under 00_0005, then 0.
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

bool HostRecord::IsWirelessLANSupport() const {
  if ((Number("OVPC.00_0008.SupportTopology") & 0x04) == 0) return false;
  const std::uint32_t type2 = Number("OVPC.00_0008.SupportTopologyType2");
  // Types 1 and 2 suffice alone; 0x100 also needs one of the low four bits of type 3, so 0x10
  // there fails and 0x12 passes.
  return type2 == 1 || type2 == 2 || (type2 == 0x100 && (Number("OVPC.00_0008.SupportTopologyType3") & 0x0F) != 0);
}

bool HostRecord::IsStorageSupport() const { return (Number("SupportDevice") & 0x10) != 0; }

void HostRecord::MakeOCSSDataSetList(OCSSNameList& names, _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) {
  // Clearing first means every path that assigns nothing hands back an empty list, not the
  // caller's old names.
  names.clear();
  if (type != OVECM_CONNECT_TYPE_OCSS_USB) return;
  const bool wireless = IsWirelessLANSupport();
  switch (command) {
    case OVECM_COMMAND_GetListInfo: names = {"NWDataInfo"}; break;
    case OVECM_COMMAND_GetDetail:
      names = {"NWDataInfo"};
      if (wireless) names.push_back("WLANDataInfo");
      if (IsStorageSupport()) names.push_back("STORAGEDataInfo");
      break;
    case OVECM_COMMAND_RefreshSSIDList:
      if (wireless) names = {"SSIDScan"};
      break;
    case OVECM_COMMAND_GetWirelessLANInfo:
      if (wireless) names = {"SSIDList"};
      break;
    case OVECM_COMMAND_CheckPassword: names = {"AUTHENTICATIONDataInfo"}; break;
    case OVECM_COMMAND_GetNetworkDiagnosis: names = {"DIAGNOSISDataInfo"}; break;
    default: break;
  }
}

}  // namespace test_host
