#include <cstdint>
#include <string>

#include "netsetup/devices/api/ecm.h"

OVECMOptionMap COVECM::m_DefaultPropertyMap;
bool COVECM::m_bMakeDefaultPropertyMap = false;
COVThreadSync COVECM::m_MakeDefaultPropertyMapSync;
const COVString COVECM::m_strEmptyString;

namespace {

struct Default {
  const char* key;
  const char* value;
};

// Each command's packet list, time-out and retry count.
#define OVECM_COMMAND_DEFAULTS(name, retry) \
  {"Option." #name ".PacketListName", #name}, {"Option." #name ".Timeout", "3000"}, { "Option." #name ".Retry", retry }

constexpr Default kDefaults[] = {
    {"Initialize.RootDir", "$(DEFAULT_DIR)/Settings"},
    {"Initialize.DisableLocalizeUtility", "false"},
    {"Initialize.DefaultLangDir", "Default"},
    {"Initialize.BinDefineFile", "ovres200.dat"},
    {"Initialize.XMLDefineFileConfFile", "ovres201.dat"},
    {"Initialize.OCSSManager.Disable", "false"},
    {"Initialize.USBDriverWrapper.Disable", "false"},
    {"Initialize.DummyProbe.RootDir", "$(DEFAULT_DIR)/DummyProbe"},
    {"Initialize.DummyProbe.PropertyInfoFile", "PropertyInfo.xml"},
    {"Initialize.DummyProbe.PrinterListFile", "PrinterList.xml"},

    {"Config.NIFPropTree.FromIPAddressPath", "IPAddress"},
    {"Config.NIFPropTree.FromPortPath", "Port"},
    {"Config.NIFPropTree.BindIPAddressPath", "BindIPAddress"},
    {"Config.NIFPropTree.LDBCAddress", "LDBCAddress"},

    {"Option.Probe.ModuleInstanceName", "Probe"},
    {"Option.Probe.PacketListName", "Probe"},
    {"Option.Probe.SkipGetSupportInformation", "false"},
    {"Option.Probe.OmitGetMoreInfo", "false"},
    {"Option.Probe.EnableBindAddress", "false"},
    {"Option.Probe.EnableLocalDBCInfo", "false"},
    {"Option.LocalDBCInfo.EnableMultiAddressDetection", "false"},

    OVECM_COMMAND_DEFAULTS(CheckUnicast, "2"),
    {"Option.CheckUnicast.NonUnicastDeviceFiltering", "false"},
    OVECM_COMMAND_DEFAULTS(GetSupportInformation, "7"),
    OVECM_COMMAND_DEFAULTS(GetListInfo, "7"),
    OVECM_COMMAND_DEFAULTS(GetPowerMgmtState, "7"),
    OVECM_COMMAND_DEFAULTS(ExecutePowerMgmtCommand, "7"),
    OVECM_COMMAND_DEFAULTS(GetDetail, "7"),
    OVECM_COMMAND_DEFAULTS(RefreshSSIDList, "7"),
    OVECM_COMMAND_DEFAULTS(GetWirelessLANInfo, "7"),
    {"Option.GetWirelessLANInfo.SSIDScanInterval", "2000"},
    {"Option.GetWirelessLANInfo.SSIDScanTimeout", "60000"},
    OVECM_COMMAND_DEFAULTS(CheckPassword, "7"),
    OVECM_COMMAND_DEFAULTS(Unlock, "7"),
    {"Option.Unlock.UnlockTimeoutCoefficient", "12000"},
    OVECM_COMMAND_DEFAULTS(Lock, "7"),
    OVECM_COMMAND_DEFAULTS(SetDetail, "7"),
    OVECM_COMMAND_DEFAULTS(FactReset, "7"),

    {"Option.RebootPolling.ModuleInstanceName", "RebootPolling"},
    {"Option.RebootPolling.PacketListName", "RebootPolling"},
    {"Option.RebootPolling.Timeout", "3000"},
    {"Option.RebootPolling.Retry", "0"},
    {"Option.RebootPolling.EnableBindAddress", "false"},
    {"Option.RebootPolling.EnableLocalDBCInfo", "false"},
    {"Option.RebootPolling.FirstWait", "15000"},
    {"Option.RebootPolling.SecondWait", "15000"},
    {"Option.RebootPolling.SecondRetryWait", "5000"},
    {"Option.RebootPolling.WaitForAutoIP", "180000"},
    {"Option.RebootPolling.WaitCancelRem", "30000"},
    {"Option.RebootPolling.FirstResponseTimeout", "180000"},
    {"Option.RebootPolling.MaxTimeout", "300000"},
    {"Option.RebootPolling.ExecGetDetail", "false"},
    {"Option.RebootPolling.ExecGetNetworkDiagnosis", "false"},
    {"Option.RebootPolling.WaitForGetNetworkDiagnosis", "120000"},
    {"Option.RebootPolling.ExecRebootPollingExtension", "false"},
    {"Option.RebootPolling.CompletedInFirstResponse", "false"},

    OVECM_COMMAND_DEFAULTS(GetNetworkDiagnosis, "0"),
    {"Option.GetNetworkDiagnosis.FirstWait", "5000"},
    {"Option.GetNetworkDiagnosis.PollingInterval", "5000"},
    {"Option.GetNetworkDiagnosis.ExecUDPTest", "true"},
    {"Option.GetNetworkDiagnosis.UDPTestInterval", "15000"},
    {"Option.GetNetworkDiagnosis.MaxTimeout", "100000"},
    {"Option.SetupWebService.FirstWait", "5000"},
    {"Option.SetupWebService.PollingInterval", "5000"},
    {"Option.SetupWebService.MaxTimeout", "300000"},
    {"Option.DeleteWebService.FirstWait", "5000"},
    {"Option.DeleteWebService.PollingInterval", "5000"},
    {"Option.DeleteWebService.MaxTimeout", "300000"},
    {"Option.RefreshNetworkInfo.RoutingInfo", "false"},
    {"Option.RefreshNetworkInfo.UnicastInfo", "false"},
    {"Option.RecoveryFromPowerSavingMode.Enable", "false"},
    {"Option.RecoveryFromPowerSavingMode.Interval", "5000"},
    {"Option.RecoveryFromPowerSavingMode.Timeout", "120000"},
    {"Option.OCCS.CheckMACAddress", "false"},
    {"Option.OCCS.SetData.ReceiverFault.RetryCount", "0"},
    {"Option.OCCS.SetData.ReceiverFault.Interval", "5000"},
};

#undef OVECM_COMMAND_DEFAULTS

const COVString* Find(const OVECMOptionMap* map, const char* key) {
  if (map == nullptr) return nullptr;
  const auto it = map->find(COVString(key));
  return it == map->end() ? nullptr : &it->second;
}

}  // namespace

void COVECM::makeDefaultPropertyMap() {
  COVThreadLock lock(&m_MakeDefaultPropertyMapSync);
  if (!lock.Lock() || m_bMakeDefaultPropertyMap) return;
  for (const Default& entry : kDefaults) m_DefaultPropertyMap[COVString(entry.key)] = COVString(entry.value);
  m_bMakeDefaultPropertyMap = true;
}

const OVECMOptionMap* COVECM::GetDefaultProperties() {
  net::Succeeds([] { makeDefaultPropertyMap(); });
  return &m_DefaultPropertyMap;
}

const COVString& COVECM::GetDefaultProperty(const char* key) {
  const COVString* value = key ? Find(GetDefaultProperties(), key) : nullptr;
  return value ? *value : m_strEmptyString;
}

const COVString& COVECM::getOption(const char* key, const OVECMOptionMap* callOptions, bool* found) const {
  if (found) *found = false;
  if (key == nullptr) return m_strEmptyString;
  for (const OVECMOptionMap* map : {callOptions, &options_, GetDefaultProperties()}) {
    if (const COVString* value = Find(map, key)) {
      if (found) *found = true;
      return *value;
    }
  }
  return m_strEmptyString;
}

std::int32_t COVECM::getOptionInt(const char* key, const OVECMOptionMap* callOptions, bool* found) const {
  return OptionToInt(getOption(key, callOptions, found));
}

bool COVECM::getOptionBoolean(const char* key, const OVECMOptionMap* callOptions, bool* found) const {
  return OptionToBoolean(getOption(key, callOptions, found));
}

const COVString& COVECM::GetProperty(const char* key) const {
  const COVString* value = key ? Find(&options_, key) : nullptr;
  return value ? *value : m_strEmptyString;
}

bool COVECM::SetProperty(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return false;
  if (std::string_view(key).starts_with("Initialize.")) return false;
  return net::Succeeds([&] { options_[COVString(key)] = COVString(value); });
}

std::int32_t COVECM::GetPropertyInt(const char* key) const { return OptionToInt(GetProperty(key)); }
bool COVECM::GetPropertyBoolean(const char* key) const { return OptionToBoolean(GetProperty(key)); }
bool COVECM::SetPropertyInt(const char* key, std::int32_t value) {
  return SetProperty(key, std::to_string(value).c_str());
}
bool COVECM::SetPropertyBoolean(const char* key, bool value) { return SetProperty(key, value ? "true" : "false"); }

std::int32_t COVECM::OptionToInt(const COVString& text) { return text.ToLong(0); }

bool COVECM::OptionToBoolean(const COVString& text) {
  if (text.GetLength() == 0) return false;
  if (text.CompareNoCase("true") == 0) return true;
  if (text.CompareNoCase("false") == 0) return false;
  return text.ToInt64(0) != 0;
}
