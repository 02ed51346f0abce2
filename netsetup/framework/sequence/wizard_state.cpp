// The state tests and actions that the wizard's named procedures call.
#include <string>

#include "net/base/api/exception.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace {

namespace path = ovefw::path;
constexpr const char* kSecurityMode = path::kOVPC_00_0064_SecurityMode;
constexpr const char* kEnableWirelessLAN = path::kOVPC_00_0069_EnableWirelessLAN;
constexpr const char* kSSID = path::kOVPC_00_0094_SSID;
constexpr const char* kWEPKey = path::kUI_OVPC_WEPKeyInfo_WEPKey_0;
constexpr const char* kWPAPassword = path::kOVPC_00_0065_Password;
constexpr const char* kAutoPassword = path::kOVPC_00_006C_SecurityPassword;
constexpr const char* kSharedStorageAccess = path::kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute;
constexpr const char* kSupportWLanSettings = path::kOVPC_00_0100_SupportWLanSettings;
constexpr const char* kLastSetupType = path::kOVPC_00_006B_LastSetupType;

constexpr std::int32_t kConnectUSB = 1;

bool IsWEP(int mode) { return mode == 1 || mode == 2; }
bool IsWPA(int mode) { return mode >= 3 && mode <= 5; }
constexpr int kAutoSecurity = 254;

}  // namespace

void CEFWAppSequenceManager::setDeviceValue(const char* name, const char* value) const {
  COVString message;
  context().SetSetupValue(name, value, message);
}

int CEFWAppSequenceManager::GetSetupValuefromSecurityMode() const {
  return context().GetSetupValue(kSecurityMode).ToInt32(0);
}

// ---- command statuses

bool CEFWAppSequenceManager::IsGetDetailSuccess() const {
  return status(TARGETNIF_COMMAND_GETDETAIL) == 0 && IsSupportedVersion();
}

bool CEFWAppSequenceManager::IsSetDetailChecked() const {
  const int password = status(TARGETNIF_COMMAND_CHECKPASSWORD);
  return !noResult(status(TARGETNIF_COMMAND_SETDETAIL)) || (!noResult(password) && password != 0);
}

bool CEFWAppSequenceManager::IsRebootPollingChecked() const {
  return !noResult(status(TARGETNIF_COMMAND_REBOOTPOLLING));
}

bool CEFWAppSequenceManager::IsSupportedVersion() const {
  const IEFWSequenceDevice* device = target();
  return !device || device->IsVersionSupported();
}

// ---- the chosen device

bool CEFWAppSequenceManager::IsUSBConnected() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsUSBConnected();
}

bool CEFWAppSequenceManager::IsUSBConnectedOnly() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsUSBConnected() && !device->IsLANConnected();
}

bool CEFWAppSequenceManager::IsUSBSequence() const {
  return m_eConnectionType == 1 ? IsUSBConnected() : IsUSBConnectedOnly();
}

bool CEFWAppSequenceManager::IsWiredLANConnected() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsWiredLANConnected();
}

bool CEFWAppSequenceManager::IsWiFiDirectConnected() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsWiFiDirectConnected();
}

bool CEFWAppSequenceManager::IsUnicast() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsUDPUnicast();
}

bool CEFWAppSequenceManager::IsCurrentTopologyWired() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsCurrentTopologyWired() && device->IsWiredLANSupport();
}

bool CEFWAppSequenceManager::IsCurrentTopologyWireless() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsCurrentTopologyWireless();
}

bool CEFWAppSequenceManager::IsWiredLANSupported() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsWiredLANSupport();
}

bool CEFWAppSequenceManager::IsWirelessLANSupported() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsWirelessLANSupport();
}

bool CEFWAppSequenceManager::IsStrageSupported() const {
  const IEFWSequenceDevice* device = target();
  return device && device->IsStorageSupport();
}

bool CEFWAppSequenceManager::IsNeedIPSettingForQDM() const {
  const IEFWSequenceDevice* device = target();
  if (!device || !device->IsUDPUnicast()) return true;
  return device->IsUsingAPIPA();
}

bool CEFWAppSequenceManager::IsEnabledWiredNetwork() const {
  const IEFWSequenceDevice* device = probed();
  return !device || !device->IsCurrentTopologyWired() || device->IsWiredLANSupport();
}

bool CEFWAppSequenceManager::IsEnabledWirelessNetwork() const {
  const IEFWSequenceDevice* device = probed();
  return !device || !device->IsCurrentTopologyWireless() || device->IsWirelessLANSupport();
}

bool CEFWAppSequenceManager::IsNetworkTypeChanged() const {
  const IEFWSequenceDevice* device = target();
  if (!device) return false;
  if (device->IsCurrentTopologyWired())
    return IsEnabledWiredNetwork() && (m_iConnectStyle == 2 || m_iConnectStyle == 3);
  if (device->IsCurrentTopologyWireless()) return m_iConnectStyle == 1;
  return false;
}

bool CEFWAppSequenceManager::IsAutoChangeNetworkCheck() const {
  if ((context().GetCurrentValue(kSupportWLanSettings).ToInt32(0) & 1) != 0) return true;
  if (m_eAppMode == 1 && CheckNavigationDisplay() && GetNetworkSettingMode() != GetCurrentNetworkConnectionMode()) {
    return true;
  }
  const IEFWSequenceDevice* device = target();
  if (device && device->IsCurrentTopologyWired() && IsEnabledWiredNetwork() &&
      (m_iConnectStyle == 2 || m_iConnectStyle == 3)) {
    return false;
  }
  if (device && device->IsCurrentTopologyWireless() && m_iConnectStyle == 1) return false;
  return true;
}

bool CEFWAppSequenceManager::IsIPMemoryCardSendRequest() const {
  const IEFWSequenceDevice* device = target();
  if (!device) return false;
  return device->ModifySetupValues(0) || (device->IsStorageSupport() && device->ModifySetupValues(2));
}

bool CEFWAppSequenceManager::IsEnableBackIPorMemoryCard() const {
  return !(!IsRetry() && IsUnicast() && IsUSBSequence());
}

bool CEFWAppSequenceManager::IsCanDoAbortCablelessSetup() const { return context().IsCanDoStopCablelessSetup(); }

bool CEFWAppSequenceManager::IsProductTypeQDM() const { return context().GetProductType() == 0; }

// ---- security and the automatic SSID setup

bool CEFWAppSequenceManager::IsSelectedSecurityTypeNone() const { return GetSetupValuefromSecurityMode() == 0; }
bool CEFWAppSequenceManager::IsSelectedSecurityTypeWEP() const { return IsWEP(GetSetupValuefromSecurityMode()); }
bool CEFWAppSequenceManager::IsSelectedSecurityTypeWPA() const { return IsWPA(GetSetupValuefromSecurityMode()); }
bool CEFWAppSequenceManager::IsSelectedSecurityTypeUnknown() const {
  return GetSetupValuefromSecurityMode() == kAutoSecurity;
}
bool CEFWAppSequenceManager::IsAutoSSIDSettingWEPSecurity() const {
  return m_eSSIDAutoSetupMode == 1 && IsSelectedSecurityTypeWEP();
}
bool CEFWAppSequenceManager::IsAutoSSIDSettingWPASecurity() const {
  return m_eSSIDAutoSetupMode == 1 && IsSelectedSecurityTypeWPA();
}
bool CEFWAppSequenceManager::IsAutoSSIDSettingAutoSecurity() const {
  return m_eSSIDAutoSetupMode == 1 && IsSelectedSecurityTypeUnknown();
}

void CEFWAppSequenceManager::SetSSIDAutoSetupMode(_OVEFW_SSIDAUTOSETUP mode) {
  m_eSSIDAutoSetupStatus = mode;
  m_eSSIDAutoSetupMode = 0;
  if (mode == 0) return;
  const std::int32_t ssid = context().GetSetupValue(kSSID).GetLength();
  if (ssid < 1 || ssid > 32) return;
  // The key is complete when it exists and has a length that its security type allows.
  const auto keyMode = [&](const char* item, auto allowed) {
    if (!context().IsExistSetupValue(item)) return 1;
    return allowed(context().GetSetupValue(item).GetLength()) ? 2 : 1;
  };
  const int security = GetSetupValuefromSecurityMode();
  if (security == 0)
    m_eSSIDAutoSetupMode = 2;
  else if (IsWEP(security))
    m_eSSIDAutoSetupMode = keyMode(kWEPKey, [](int n) { return n == 5 || n == 10 || n == 13 || n == 26; });
  else if (IsWPA(security))
    m_eSSIDAutoSetupMode = keyMode(kWPAPassword, [](int n) { return n >= 8 && n <= 64; });
  else if (security == kAutoSecurity)
    m_eSSIDAutoSetupMode = keyMode(kAutoPassword, [](int n) { return n >= 5 && n <= 64; });
}

// ---- errors and the cable-less setup

bool CEFWAppSequenceManager::IsCablelessSettingError() const {
  return (m_eCablelessSetupResult >= 1 && m_eCablelessSetupResult <= 16) || m_eCablelessSetupResult == 20;
}

bool CEFWAppSequenceManager::IsAdHocChangedCompleted() const {
  return m_eCablelessSetupStatus == 2 || m_eCablelessSetupStatus == 5 || m_eCablelessSetupStatus == 9;
}

bool CEFWAppSequenceManager::IsCablelessSettingPrinterFound() const {
  return m_eCablelessSetupStatus == 5 || m_eCablelessSetupStatus == 9;
}

// ---- the kinds of settings to send: bit 0 network, 1 wireless, 2 to 4 the security, 5 IP, 6 memory card

void CEFWAppSequenceManager::SetSendType(int type) {
  constexpr std::uint32_t kSecurityBits = 0x1C;
  const auto security = [&](std::uint32_t bit) { m_ulSetupCategory = (m_ulSetupCategory & ~kSecurityBits) | bit; };
  switch (type) {
    case 0: m_ulSetupCategory = 0; break;
    case 1: m_ulSetupCategory |= 0x01; break;
    case 2: m_ulSetupCategory |= 0x02; break;
    case 3: {
      m_ulSetupCategory |= 0x02;
      const int mode = GetSetupValuefromSecurityMode();
      if (mode == 0)
        security(0);
      else if (IsWEP(mode))
        SetSendType(4);
      else if (IsWPA(mode))
        SetSendType(5);
      else if (mode == kAutoSecurity)
        SetSendType(6);
      break;
    }
    case 4: security(0x04); break;
    case 5: security(0x08); break;
    case 6: security(0x10); break;
    case 7: m_ulSetupCategory |= 0x20; break;
    case 8: m_ulSetupCategory |= 0x40; break;
    default: break;
  }
}

void CEFWAppSequenceManager::CancelSendType(int type) {
  static constexpr std::uint32_t kCleared[] = {0, 0x01, 0x02, 0x1E, 0x04, 0x08, 0x10, 0x20, 0x40};
  if (type == 0)
    m_ulSetupCategory = 0;
  else if (type > 0 && type <= 8)
    m_ulSetupCategory &= ~kCleared[type];
}

// ---- actions

void CEFWAppSequenceManager::SetConnectStyleInt(_OVEFW_CONNECTSTYLE style) {
  m_iConnectStyle = style;
  m_eNetworkSettingMode = style == 1 ? 1 : 5;
  setDeviceValue(kEnableWirelessLAN, style == 1 ? "0" : "1");
}

void CEFWAppSequenceManager::SetWirelessEnable(bool enable) { setDeviceValue(kEnableWirelessLAN, enable ? "1" : "0"); }

void CEFWAppSequenceManager::ResetWirelessEnable() {
  setDeviceValue(kEnableWirelessLAN, context().GetCurrentValue(kEnableWirelessLAN));
}

void CEFWAppSequenceManager::SetMemoryCardFullAccess() { setDeviceValue(kSharedStorageAccess, "1"); }
void CEFWAppSequenceManager::SetMemoryCardReadOnly() { setDeviceValue(kSharedStorageAccess, "0"); }

void CEFWAppSequenceManager::ClearWirelessAutoSettingInfo() {
  try {
    context().DeleteSetupValues(1);
  } catch (EOVException* error) {
    error->Destroy();
  } catch (...) {
  }
}

void CEFWAppSequenceManager::ClearAllNIFList() {
  context().ClearAllNIFList();
  m_bProbeTimeout = false;
}

void CEFWAppSequenceManager::forgetSavedKey() { m_nUSBDiag_SecurityKeyLength = 0; }

void CEFWAppSequenceManager::SaveWirelessSetting() {
  m_strUSBDiag_SSID = context().GetSetupValue(kSSID);
  forgetSavedKey();
  const int mode = GetSetupValuefromSecurityMode();
  const COVString key = IsWEP(mode)             ? context().GetSetupValue(kWEPKey)
                        : IsWPA(mode)           ? context().GetSetupValue(kWPAPassword)
                        : mode == kAutoSecurity ? context().GetSetupValue(kAutoPassword)
                                                : COVString();
  // Only the key's length is kept, in characters: a byte that continues a UTF-8 sequence starts none.
  for (const char byte : key.View()) m_nUSBDiag_SecurityKeyLength += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  m_eSend_NetworkSettingMode = m_eNetworkSettingMode;
}

void CEFWAppSequenceManager::resetSendState() {
  m_bConnectionSettingChanged = false;
  m_bProbeTimeout = false;
  m_bEnableBackIP = false;
  m_eErrorType = 0;
  m_ulSetupCategory = 0;
}

void CEFWAppSequenceManager::SetNetworkDefaultEasy() {
  resetSendState();
  m_iConnectStyle = 2;
  SaveWirelessSetting();
  if (IsUSBSequence()) {
    if (IEFWSequenceDevice* device = probed()) device->SetLastSetupConnectType(kConnectUSB);
  }
}

void CEFWAppSequenceManager::SetNetworkDefaultAdvanced() {
  resetSendState();
  m_iUseNavigation = 0;
  SaveWirelessSetting();
  if (IsUSBSequence()) {
    if (IEFWSequenceDevice* device = probed()) device->SetLastSetupConnectType(kConnectUSB);
  }
  const IEFWSequenceDevice* device = target();
  const int lastSetup = context().GetCurrentValue(kLastSetupType).ToInt32(0);
  if (device && device->IsCurrentTopologyWireless() && lastSetup >= 3 && lastSetup <= 7) m_iConnectStyle = 3;
}

void CEFWAppSequenceManager::OnEnterPreNetworkSend() {
  if (IEFWSequenceDevice* device = probed()) {
    for (const std::int32_t command :
         {TARGETNIF_COMMAND_CHECKPASSWORD, TARGETNIF_COMMAND_SETDETAIL, TARGETNIF_COMMAND_GETNETWORKDIAGNOSIS})
      device->SetCommandStatus(command, TARGETNIF_STATUS_NOT_RUN);
  }
  m_eErrorType = 0;
}

void CEFWAppSequenceManager::OnEnterPreConnectionSend() {
  OnEnterPreNetworkSend();
  SaveWirelessSetting();
}

void CEFWAppSequenceManager::OnEnterPreRebootPolling() {
  if (IEFWSequenceDevice* device = probed()) {
    for (const std::int32_t command : {TARGETNIF_COMMAND_REBOOTPOLLING, TARGETNIF_COMMAND_GETNETWORKDIAGNOSIS})
      device->SetCommandStatus(command, TARGETNIF_STATUS_NOT_RUN);
  }
  m_eErrorType = 0;
}

void CEFWAppSequenceManager::OnEnterPrePCSetting() {
  m_eErrorType = 0;
  m_bPCSettingStatus = false;
}

bool CEFWAppSequenceManager::OnEnterPrePCSettingWithSupportForSkip() {
  OnEnterPrePCSetting();
  if (!m_bSkipPCSetting) return false;
  SetDriverSettingsResult(0);
  return true;
}
