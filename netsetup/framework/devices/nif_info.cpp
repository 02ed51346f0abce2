// The record's bookkeeping, names, capability tests, protocol versions, diagnosis, hooks, merge and factory.
#include "netsetup/framework/devices/api/nif_info.h"

#include "net/base/api/exception.h"
#include "net/base/api/lock.h"
#include "net/base/api/socket_address.h"
#include "netsetup/base/api/trace.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/api/query_border.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/devices/api/border.h"
#include "netsetup/framework/devices/api/device_filter.h"

namespace path = ovefw::path;
using ovefw::QueryBorder;

namespace {

constexpr net::Module kUnit{"OVEFW", "OVEFWNIFInfo"};
constexpr std::uint32_t kNoHardwareType = 0xFFFFFFFF;
constexpr std::uint8_t kEveryMACAddress[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool IsSlot(_TARGETNIF_COMMAND command) { return command >= 0 && command < kTargetNIFCommandCount; }

}  // namespace

COVEFWNIFInfo::COVEFWNIFInfo(COVCMApi* api) : COVECMNIFInfo(api) {
  for (auto& status : m_eCommandStatus) status = static_cast<_OVEFW_RESULT>(TARGETNIF_STATUS_NOT_RUN);
  COVTrace::OutputInfo("SCOPE", "OVEFWNIFInfo", 34, "%p: New COVEFWNIFInfo", static_cast<void*>(this));
}

COVEFWNIFInfo::~COVEFWNIFInfo() {
  destroySetupTree();
  COVTrace::OutputInfo("SCOPE", "OVEFWNIFInfo", 52, "%p: Delete COVEFWNIFInfo", static_cast<void*>(this));
}

// --- reading the device's tree ---

std::uint32_t COVEFWNIFInfo::number(const char* where, std::uint32_t fallback) const {
  const net::ScopedLock held(Sync());
  const COVProperty* node = GetConstProperty(where);
  return node ? node->ToUInt32(fallback) : fallback;
}

bool COVEFWNIFInfo::exists(const char* where) const {
  const net::ScopedLock held(Sync());
  return GetConstProperty(where) != nullptr;
}

COVString COVEFWNIFInfo::GetCurrentValue(const char* where) const {
  if (where == nullptr) return COVString("");
  return GetPropertyString(where);
}

COVString COVEFWNIFInfo::message(const char* id) const { return hasOwner() ? owner()->GetString(id) : COVString(""); }

// --- bookkeeping ---

void COVEFWNIFInfo::SetCommandStatus(_TARGETNIF_COMMAND command, _OVEFW_RESULT status) {
  if (IsSlot(command)) m_eCommandStatus[command] = status;
}

_OVEFW_RESULT COVEFWNIFInfo::GetCommandStatus(_TARGETNIF_COMMAND command) const {
  return IsSlot(command) ? m_eCommandStatus[command].load() : OVEFW_RESULT_INVALID_PARAM;
}

void COVEFWNIFInfo::SetDeviceFamily(const char* family) { m_strDeviceFamily = family; }

// --- names and addresses ---

std::uint32_t COVEFWNIFInfo::GetHardwareType() const {
  const net::ScopedLock held(Sync());
  for (const char* where : {path::kOVPC_00_0005_HardwareType, path::kOVPC_00_0007_HardwareType}) {
    if (const COVProperty* node = GetConstProperty(where)) return node->ToUInt32(0);
  }
  return kNoHardwareType;
}

COVString COVEFWNIFInfo::GetModelname() const {
  if (IsPOSPrinter()) {
    COVString name = GetCurrentValue(path::kOVPC_03_0000_01_ModelName);
    return name.GetLength() > 0 ? name : COVString(ovefw::kPOSModelNameFallback);
  }
  COVString name("");
  if (exists(path::kOVPC_02_0000_01_ModelName)) {
    name = GetCurrentValue(path::kOVPC_02_0000_01_ModelName);
  } else if (exists(path::kOVPC_04_0000_ModelName)) {
    name = GetCurrentValue(path::kOVPC_04_0000_ModelName);
    name.Trim();
  } else if (exists(path::kOVPC_05_0000_ModelName)) {
    name = GetCurrentValue(path::kOVPC_05_0000_ModelName);
  }
  // A device that tells only its kind is shown as a network device.
  if (name.CompareNoCase("Printer") != 0 && name.CompareNoCase("Scanner") != 0) return name;
  constexpr const char* kNetworkDeviceId = "NIFLIST_ITEM_NETWORK_DEVICE";
  if (hasOwner()) {
    COVString text = QueryBorder(COVString(""), [&] { return owner()->GetStringEx(kNetworkDeviceId); });
    if (text.GetLength() > 0 && text.CompareNoCase(kNetworkDeviceId) != 0) return text;
  }
  return COVString("Network Device");
}

COVString COVEFWNIFInfo::GetDeviceFamily() const {
  if (m_strDeviceFamily.GetLength() > 0) return m_strDeviceFamily;
  const bool wired = IsWiredLANSupport();
  const bool wireless = IsWirelessLANSupport();
  if (wired && wireless) return COVString("MultipleLAN");
  if (wired) return COVString("WiredLAN");
  if (wireless) return COVString("WirelessLAN");
  return COVString("Unknown");
}

COVString COVEFWNIFInfo::GetDisplayIPAddress() const {
  if (IsUDPUnicast() && exists("IPAddress")) return GetCurrentValue("IPAddress");
  if (!hasOwner()) return COVString("");
  return QueryBorder(COVString(""), [&] { return owner()->GetStringEx("NIFLIST_ITEM_NONE"); });
}

// --- capabilities and state ---

bool COVEFWNIFInfo::IsCurrentTopologyWired() const { return (number(path::kOVPC_00_0008_CurrentTopology) & 0x1) != 0; }
bool COVEFWNIFInfo::IsCurrentTopologyWireless() const {
  return (number(path::kOVPC_00_0008_CurrentTopology) & 0x4) != 0;
}
bool COVEFWNIFInfo::IsWiredLANConnected() const { return IsLANConnected() && IsCurrentTopologyWired(); }
bool COVEFWNIFInfo::IsWirelessLANConnected() const { return IsLANConnected() && IsCurrentTopologyWireless(); }

bool COVEFWNIFInfo::IsWiFiDirectConnected() const {
  if (!IsWirelessLANConnected() || !exists(path::kOVPC_00_0093_STAMode)) return false;
  const std::uint32_t mode = number(path::kOVPC_00_0093_STAMode);
  return mode == 3 || mode == 4;
}

bool COVEFWNIFInfo::IsUDPUnicast() const {
  return IsLANConnected() && IsUnicast(OVECM_CONNECT_TYPE_OVPC) && !IsIPAddrssConflict();
}

bool COVEFWNIFInfo::IsIPAddrssConflict() const {
  return QueryBorder(m_bIPAddrssConflict.load(), [&]() -> bool {
    const net::ScopedLock held(Sync());
    const COVProperty* node = GetConstProperty(path::kOVPC_00_0017_ConflictIPAddress);
    if (node == nullptr) return m_bIPAddrssConflict.load();
    const COVString address = node->ToIPv4Address("0.0.0.0").GetAddress();
    if (address == "0.0.0.0" || address == "255.255.255.255") return m_bIPAddrssConflict.load();
    return true;
  });
}

bool COVEFWNIFInfo::IsAutoIPAddressSetup() const {
  return exists(path::kOVPC_00_0010_NICAutoIP) && (number(path::kOVPC_00_0010_NICAutoIP) & 0x8000) == 0;
}

bool COVEFWNIFInfo::IsIPAddressAvailable() { return !IsAutoIPAddressSetup(); }

bool COVEFWNIFInfo::IsUsingAPIPA() const {
  if (!IsAutoIPAddressSetup() || !exists("IPAddress")) return false;
  std::uint32_t address = 0;
  return convertIPv4AddressToUInt32(GetCurrentValue("IPAddress"), address) && (address & 0xFFFF0000) == 0xA9FE0000;
}

bool COVEFWNIFInfo::IsWiredLANSupport() const { return (number(path::kOVPC_00_0008_SupportTopology) & 0x1) != 0; }

bool COVEFWNIFInfo::IsWirelessLANSupport() const {
  if ((number(path::kOVPC_00_0008_SupportTopology) & 0x4) == 0) return false;
  const std::uint32_t type2 = number(path::kOVPC_00_0008_SupportTopologyType2);
  if (type2 == 1 || type2 == 2) return true;
  return type2 == 0x100 && (number(path::kOVPC_00_0008_SupportTopologyType3) & 0xF) != 0;
}

bool COVEFWNIFInfo::IsWirelessLANType2Support() const {
  return (number(path::kOVPC_00_0008_SupportTopology) & 0x4) != 0 &&
         number(path::kOVPC_00_0008_SupportTopologyType2) == 0x100 &&
         (number(path::kOVPC_00_0008_SupportTopologyType3) & 0xF) != 0;
}

bool COVEFWNIFInfo::IsPOSPrinter() const {
  if (!exists(path::kOVPC_00_0000)) return false;
  const std::uint32_t kind = number(path::kOVPC_00_0000) & 0xFFFF;
  if (kind == 0xE000) return (number("SupportDevice") & 0x4) != 0;
  if (kind != 0) return false;
  const COVString nic = GetNICName();
  const COVString prefix(ovefw::kPOSNICNamePrefix);
  return nic.GetLength() >= prefix.GetLength() && nic.SubString(0, prefix.GetLength()) == prefix;
}

bool COVEFWNIFInfo::IsOEMPOSPrinter() const {
  return IsPOSPrinter() && GetCurrentValue(path::kOVPC_03_0000_01_InterfaceName) == ovefw::kOEMPOSInterfaceName;
}

bool COVEFWNIFInfo::IsPrinterSupport() const { return (number("SupportDevice") & 0x3) != 0; }
bool COVEFWNIFInfo::IsScannerSupport() const { return (number("SupportDevice") & 0x8) != 0; }
bool COVEFWNIFInfo::IsStorageSupport() const { return (number("SupportDevice") & 0x10) != 0; }
bool COVEFWNIFInfo::IsExtStorageSupport() const {
  return IsStorageSupport() && (number(path::kOVPC_00_0100_SupportStrageDeviceFunction) & 0x1) != 0;
}

bool COVEFWNIFInfo::IsWSDSupport() const {
  const bool functionAllowed = !exists(path::kOVPC_00_0100_SupportWindowsRallyFunction) ||
                               (number(path::kOVPC_00_0100_SupportWindowsRallyFunction) & 0x1) != 0;
  return functionAllowed && (number(path::kOVPC_00_0080_NICSupportRally) & 0x1) != 0;
}

bool COVEFWNIFInfo::IsWSDEnable() const {
  if (!IsWSDSupport()) return false;
  const net::ScopedLock held(Sync());
  const COVProperty* node = GetConstProperty(path::kOVPC_00_0081_EnableWSD);
  return node != nullptr && node->ToBoolean(false);
}

bool COVEFWNIFInfo::IsEnableOVPC() const {
  const char* support = exists(path::kOVPC_00_0005_NICSupportOperation)   ? path::kOVPC_00_0005_NICSupportOperation
                        : exists(path::kOVPC_00_0007_NICSupportOperation) ? path::kOVPC_00_0007_NICSupportOperation
                                                                          : nullptr;
  if (support != nullptr) {
    const std::uint32_t enable = exists(path::kOVPC_00_0005_NICEnableOperation)
                                     ? number(path::kOVPC_00_0005_NICEnableOperation)
                                     : number(path::kOVPC_00_0007_NICEnableOperation);
    return (number(support) & enable & 0x2) != 0;
  }
  if (!exists(path::kOVPC_00_0000)) return false;
  const std::uint32_t kind = number(path::kOVPC_00_0000);
  if (kind < 0xE000 || kind > 0xEFFF) return true;
  return exists("SupportDevice") && number("SupportDevice") != 0;
}

// --- protocol versions ---

bool COVEFWNIFInfo::IsOVPCVersionSupported() const {
  bool supported = true;
  try {
    // Without an owner no limit of the protocol type is known.
    std::uint8_t highest = 0;
    if (hasOwner()) owner()->GetSupportOVPCTypeVersion(highest);
    if (highest != 0 && exists(path::kOVPC_00_0100_OVPCType)) {
      supported = static_cast<std::uint8_t>(number(path::kOVPC_00_0100_OVPCType)) <= highest;
    }
    if (exists(path::kOVPC_00_0100_SupportPasswordAuthType) &&
        (number(path::kOVPC_00_0100_SupportPasswordAuthType) & 0xFFFF) > 1) {
      supported = false;
    }
  } catch (...) {
    ovefw::devices::CurrentResult();
  }
  return supported;
}

COVString COVEFWNIFInfo::GetAuthenticationVersionString() const {
  if (!exists("OCSS.AUTHENTICATIONDataInfo.AdminLock")) return COVString("0.0");
  return GetCurrentValue("OCSS.AUTHENTICATIONDataInfo.Version");
}

void COVEFWNIFInfo::GetAuthenticationVersion(int& major, int& minor) const {
  COVEFW::MakeAuthenticationVersion(GetAuthenticationVersionString(), major, minor);
}

bool COVEFWNIFInfo::IsAuthenticationVersionSupported() const {
  return QueryBorder(false, [&] {
    if (!hasOwner()) return false;
    int highestMajor = -1;
    int highestMinor = -1;
    int deviceMajor = -1;
    int deviceMinor = -1;
    owner()->GetSupportAuthenticationVersion(highestMajor, highestMinor);
    GetAuthenticationVersion(deviceMajor, deviceMinor);
    if (highestMajor == -1 || highestMinor == -1 || deviceMajor == -1 || deviceMinor == -1) return false;
    if (highestMajor == 0 && highestMinor == 0) return true;
    if (highestMajor == deviceMajor) return highestMinor >= deviceMinor;
    return highestMajor > deviceMajor;
  });
}

COVString COVEFWNIFInfo::GetAuthenticationMACAddress() const {
  return GetCurrentValue("OCSS.AUTHENTICATIONDataInfo.MACAddress");
}

bool COVEFWNIFInfo::IsEnableAdminPasswordForOCCS() {
  const net::ScopedLock held(Sync());
  const COVProperty* node = GetConstProperty("OCSS.AUTHENTICATIONDataInfo.AdminLock");
  return node != nullptr && node->ToInt32(0) != 0;
}

bool COVEFWNIFInfo::IsAdminPasswordAuthenticationSuccessForOCCS() {
  const net::ScopedLock held(Sync());
  const COVProperty* node = GetConstProperty("OCSS.AUTHENTICATIONDataInfo.AdminLockAuthResult");
  return node != nullptr && node->ToInt32(0) != 0;
}

// --- power saving ---

bool COVEFWNIFInfo::IsSupportPowerSavingModeForOVPC() {
  return (number(path::kOVPC_00_0100_SupportPowerMgmtFunction) & 0x1) != 0 &&
         (number(path::kOVPC_00_0110_PowerMgmtCommandSupport) & 0xFFFF) != 0;
}

bool COVEFWNIFInfo::IsPowerSavingModeForOVPC() {
  return IsSupportPowerSavingModeForOVPC() && exists(path::kOVPC_00_0110_CurrentPowerState) &&
         (number(path::kOVPC_00_0110_CurrentPowerState) & 0xFF) == 1;
}

std::int32_t COVEFWNIFInfo::GetWakeupTimeToRecoveryFromPowerSavingModeForOVPC() {
  if (!IsSupportPowerSavingModeForOVPC()) return 0;
  return static_cast<std::int32_t>(number(path::kOVPC_00_0110_WakeupTime));
}

bool COVEFWNIFInfo::MakeRecoveryFromPowerSavingModePacketForOVPC() {
  return QueryBorder(false, [&] {
    if (!IsSupportPowerSavingModeForOVPC()) return false;
    const net::ScopedLock held(Sync());
    COVProperty* node = GetProperty(path::kOVPC_00_0111_PowerMgmtCommand, true);
    if (node == nullptr) return false;
    node->Set(static_cast<std::uint8_t>(1));
    return true;
  });
}

bool COVEFWNIFInfo::IsCommandReplayOKToRecoveryFromPowerSavingModeForOVPC() {
  return IsSupportPowerSavingModeForOVPC() && exists(path::kOVPC_00_0111_PowerMgmtCommandReply) &&
         (number(path::kOVPC_00_0111_PowerMgmtCommandReply) & 0xFF) == 0;
}

// --- diagnosis ---

bool COVEFWNIFInfo::GetDiagnosisData(OVEFWDiagnosisMap& items) const {
  items.clear();
  const COVString text = GetSetupValue("OCSS.DIAGNOSISDataInfo.DiagnosisData");
  if (text.GetLength() == 0) return false;
  for (char letter = 'A'; letter <= 'H'; ++letter) {
    const char tag[3] = {letter, '-', '\0'};
    const std::int32_t at = text.Find(tag);
    if (at < 0) continue;
    const std::int32_t start = at + 2;
    const std::int32_t comma = text.Find(',', start);
    const COVString value = text.SubString(start, comma < 0 ? INT32_MAX : comma - start);
    items[letter] = value.ToInt32(-1);
  }
  return !items.empty();
}

bool COVEFWNIFInfo::IsGetNetworkDiagnosisError() {
  OVEFWDiagnosisMap items;
  if (!GetDiagnosisData(items)) return false;
  for (const auto& [item, result] : items) {
    if (result != 0 && !(item == 'H' && result == 11)) return true;
  }
  return false;
}

// --- hooks for the device communication manager ---

void COVEFWNIFInfo::MargeNIFInfo(const COVECMNIFInfo& other) try {
  if (const auto* framework = dynamic_cast<const COVEFWNIFInfo*>(&other)) {
    if (m_pOwnerOVEFWInstance == nullptr) m_pOwnerOVEFWInstance = framework->m_pOwnerOVEFWInstance.load();
    m_bIPAddrssConflict = m_bIPAddrssConflict.load() || framework->m_bIPAddrssConflict.load();
  }
  COVECMNIFInfo::MargeNIFInfo(other);
} catch (...) {
  net::ConvertAtBorder(net::Site(kUnit, 2178));
}

void COVEFWNIFInfo::MakeOCSSDataSetList(OCSSNameList& names, _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) {
  names.clear();
  if (type != OVECM_CONNECT_TYPE_OCSS_USB) return;
  switch (command) {
    case OVECM_COMMAND_GetListInfo: names.emplace_back("NWDataInfo"); break;
    case OVECM_COMMAND_GetDetail:
      names.emplace_back("NWDataInfo");
      if (IsWirelessLANSupport()) names.emplace_back("WLANDataInfo");
      if (IsStorageSupport()) names.emplace_back("STORAGEDataInfo");
      break;
    case OVECM_COMMAND_RefreshSSIDList:
      if (IsWirelessLANSupport()) names.emplace_back("SSIDScan");
      break;
    case OVECM_COMMAND_GetWirelessLANInfo:
      if (IsWirelessLANSupport()) names.emplace_back("SSIDList");
      break;
    case OVECM_COMMAND_CheckPassword: names.emplace_back("AUTHENTICATIONDataInfo"); break;
    case OVECM_COMMAND_GetNetworkDiagnosis: names.emplace_back("DIAGNOSISDataInfo"); break;
    default: break;
  }
}

// --- factory ---

COVECMNIFInfo* COVEFWNIFInfoFactory::CreateNIFInfo(COVECM* /*manager*/, COVECMApi* api) {
  auto* record = new COVEFWNIFInfo(api);
  COVEFW* fw = m_pOwnerOVEFWInstance;
  // The record knows its framework from the start, so that its texts and versions are there before its first report.
  record->SetOwnerOVEFWInstance(fw);
  if (api == nullptr || fw == nullptr) return record;
  try {
    CEFWCablelessSetupManager* cableless = fw->GetCablelessSetupManager();
    if (cableless == nullptr || !cableless->IsStarted()) return record;
    // On the device's setup network only the device the wizard looks for may answer.
    record->SetApi(api);
    COVEFWDeviceFilterInfo filter;
    fw->GetDisplayDeviceFilter(filter);
    const std::uint32_t hardwareType = filter.GetHardwareTypeFilterUInt32();
    COVVariant macFilter;
    macFilter.Set(kEveryMACAddress, static_cast<std::int32_t>(sizeof kEveryMACAddress));
    COVVariant typeFilter;
    typeFilter.Set(hardwareType != 0 ? hardwareType : kNoHardwareType);
    if (!record->SetPropertyValue(path::kOVPC_07_0000_MACAddressFilter, macFilter) ||
        !record->SetPropertyValue(path::kOVPC_07_0000_HardwareTypeFilter, typeFilter)) {
      throw OVEFW_RESULT_FAILED;
    }
  } catch (...) {
    record->Destroy(false);
    throw;
  }
  return record;
}

void COVEFWNIFInfoFactory::DestroyNIFInfo(COVECM* /*manager*/, COVECMApi* /*api*/, COVECMNIFInfo* record) {
  delete record;
}
