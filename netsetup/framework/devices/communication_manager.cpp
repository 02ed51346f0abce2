// The communication manager's configuration, filters and discovery.
#include "netsetup/framework/devices/api/communication_manager.h"

#include <algorithm>

#include "net/base/api/exception.h"
#include "net/base/api/file_utility.h"
#include "net/base/api/xml_element.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/api/query_border.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/devices/api/border.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace path = ovefw::path;

namespace {

constexpr const char* kSource = "EFWCommunicationManager";
constexpr const char* kElementName = "CommunicationManager";
constexpr std::uint32_t kNoHardwareType = 0xFFFFFFFF;
// Discovery looks at the directed broadcasts of up to this many local interfaces.
constexpr int kLocalInterfaces = 5;

// The direct child elements of `element` by name; the last of a name counts.
std::map<COVString, const COVXmlElement*> ChildElements(const COVXmlElement& element) {
  std::map<COVString, const COVXmlElement*> children;
  const COVXmlNodeList* nodes = element.GetChildNodes();
  if (nodes == nullptr) return children;
  for (COVXmlNodeConstIterator it = nodes->ConstIterator(); !it.IsDone(); it.Next()) {
    if (it.Current()->GetNodeType() != OVXML_NODE_ELEMENT) continue;
    const auto* child = static_cast<const COVXmlElement*>(it.Current());
    children[child->GetNodeName()] = child;
  }
  return children;
}

// Runs `work` under `sync`; nothing when the lock cannot be taken.
template <class Work>
void Locked(COVThreadSync& sync, Work&& work) {
  COVThreadLock lock(&sync);
  if (lock.Lock()) work();
}

bool Matches(const COVEFWDeviceFilterInfo& filter, COVEFWNIFInfo& record) {
  if (filter.IsEnableHardwareTypeFiltering() && filter.GetHardwareTypeFilterUInt32() != record.GetHardwareType()) {
    return false;
  }
  if (filter.IsEnableModelnameFiltering() && filter.GetModelnameFilter() != record.GetModelname()) return false;
  if (filter.IsEnableMACAddressFiltering() && filter.GetMACAddressFilter().CompareNoCase(record.GetMACAddress()) != 0) {
    return false;
  }
  return true;
}

}  // namespace

CEFWCommunicationManager::~CEFWCommunicationManager() {
  // An initialisation that failed after the device communication manager started leaves it running; it must end
  // before the factory and converter it uses go, which are destroyed before it.
  net::Succeeds([&] {
    Terminate();
    m_OVECMLib.Terminate();
  });
}

_OVEFW_CONNECTIONMODE CEFWCommunicationManager::connectionMode() const {
  CEFWAppSequenceManager* sequence = getFW()->GetAppSequenceManager();
  return sequence ? sequence->GetConnectionType() : OVEFW_CONNECTIONMODE_NONE;
}

// --- lifecycle ---

void CEFWCommunicationManager::Initialize(COVEFW* fw, const COVXmlElement* element) try {
  Terminate();
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  setFW(fw);
  m_NIFInfoFactory.SetOwnerOVEFWInstance(fw);

  std::map<COVString, COVString> options{
      {"Initialize.RootDir", COVFileUtility::MakeFilePath(fw->GetRootPath(), "Framework")},
      {"Initialize.DisableLocalizeUtility", "true"},
      {"Option.RecoveryFromPowerSavingMode.Enable", "true"},
  };
  const COVXmlElement* fixProperties = nullptr;
  if (element != nullptr) {
    if (element->GetNodeName() != kElementName) throw OVEFW_RESULT_WRONG_DOCUMENT;
    const auto children = ChildElements(*element);
    auto child = [&](const char* name) -> const COVXmlElement* {
      const auto found = children.find(COVString(name));
      return found == children.end() ? nullptr : found->second;
    };
    if (const COVXmlElement* support = child("SupportDeviceFiltering")) analyzeSupportDeviceFilteringElement(*support);
    if (const COVXmlElement* display = child("DisplayDeviceFiltering")) analyzeDisplayDeviceFilteringElement(*display);
    if (const COVXmlElement* minimum = child("C10MinimumSupportInfo")) {
      std::uint32_t hardwareType = 0;
      if (!minimum->GetAttribute("hardwareType").HexStringToUInt32(hardwareType)) throw OVEFW_RESULT_INVALID_PARAM;
      m_ulC10MinSupportHardwareType = hardwareType;
    }
    fixProperties = child("OCSSFixPropertyInfo");
    if (const COVXmlElement* conf = child("OVECMConf")) analyzeOVECMConfigElement(*conf, options);
  }
  m_OVEFWOCSSXMLConverter.Initialize(fw, fixProperties);
  if (const _OVECM_RESULT result = m_OVECMLib.Initialize(this, &m_NIFInfoFactory, nullptr, &options); result != 0) {
    throw static_cast<_OVEFW_RESULT>(result);
  }
  if (const std::int32_t result = m_OVECMLib.SetXMLConverter(ocss::kUSBBinding, &m_OVEFWOCSSXMLConverter);
      result != 0) {
    throw static_cast<_OVEFW_RESULT>(result);
  }
  setInitialize(true);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 177);
}

void CEFWCommunicationManager::Terminate() try {
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock() || !isInitialize()) return;
  m_OVECMLib.Terminate();
  m_OVEFWOCSSXMLConverter.Terminate();
  ClearSupportDeviceFilterList();
  ClearDisplayDeviceFilter();
  Locked(m_DeviceFilterInfoSync, [&] {
    m_SupportDeviceFilterInfoListCurrent.clear();
    m_DisplayDeviceFilterInfoCurrent.Clear();
  });
  Locked(m_DetectedIPAddressMapSync, [&] { m_DetectedIPAddressMap.clear(); });
  Locked(m_ProbeNIFInfoMACAddressListSync, [&] { m_ProbeNIFInfoMACAddressList.clear(); });
  m_ulC10MinSupportHardwareType = 0;
  setInitialize(false);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 227);
}

void CEFWCommunicationManager::SetCallbackNotification(bool on) try {
  m_OVECMLib.SetCallbackNotification(on);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 237);
}

// --- the configuration element ---

COVEFWDeviceFilterInfo CEFWCommunicationManager::analyzeFilterInfoElement(const COVXmlElement& element) const {
  return COVEFWDeviceFilterInfo(element.GetAttribute("hardwareType"), element.GetAttribute("modelname"), nullptr);
}

void CEFWCommunicationManager::analyzeSupportDeviceFilteringElement(const COVXmlElement& element) {
  std::list<COVEFWDeviceFilterInfo> filters;
  if (element.GetAttributeBooleanValue("enable", true)) {
    if (const COVXmlNodeList* nodes = element.GetChildNodes()) {
      for (COVXmlNodeConstIterator it = nodes->ConstIterator(); !it.IsDone(); it.Next()) {
        if (it.Current()->GetNodeType() != OVXML_NODE_ELEMENT) continue;
        const auto* child = static_cast<const COVXmlElement*>(it.Current());
        if (child->GetNodeName() != "FilterInfo") continue;
        COVEFWDeviceFilterInfo filter = analyzeFilterInfoElement(*child);
        if (filter.IsEnableFilterInfo()) filters.push_back(filter);
      }
    }
  }
  Locked(m_DeviceFilterInfoSync, [&] { m_SupportDeviceFilterInfoList = std::move(filters); });
}

void CEFWCommunicationManager::analyzeDisplayDeviceFilteringElement(const COVXmlElement& element) {
  COVEFWDeviceFilterInfo filter;
  if (element.GetAttributeBooleanValue("enable", true)) {
    if (const COVXmlElement* info = element.GetFirstElementByTagName("FilterInfo"))
      filter = analyzeFilterInfoElement(*info);
  }
  Locked(m_DeviceFilterInfoSync, [&] { m_DisplayDeviceFilterInfo = filter; });
}

void CEFWCommunicationManager::analyzeOVECMConfigElement(const COVXmlElement& element,
                                                         std::map<COVString, COVString>& options) const {
  // A configuration of its own replaces the presets, the settings root included.
  options.clear();
  const COVXmlElement* map = element.GetFirstElementByTagName("PropertyMap");
  if (map == nullptr || map->GetChildNodes() == nullptr) return;
  for (COVXmlNodeConstIterator it = map->GetChildNodes()->ConstIterator(); !it.IsDone(); it.Next()) {
    if (it.Current()->GetNodeType() != OVXML_NODE_ELEMENT) continue;
    const auto* property = static_cast<const COVXmlElement*>(it.Current());
    if (property->GetNodeName() != "Property") continue;
    options[property->GetAttribute("name")] = property->GetAttribute("value");
  }
}

// --- filters ---

void CEFWCommunicationManager::SetSupportDeviceFilterList(const std::list<COVEFWDeviceFilterInfo>& filters) try {
  ClearSupportDeviceFilterList();
  Locked(m_DeviceFilterInfoSync, [&] {
    for (const COVEFWDeviceFilterInfo& filter : filters) {
      if (filter.IsEnableFilterInfo()) m_SupportDeviceFilterInfoList.push_back(filter);
    }
  });
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 270);
}

void CEFWCommunicationManager::ClearSupportDeviceFilterList() try {
  Locked(m_DeviceFilterInfoSync, [&] { m_SupportDeviceFilterInfoList.clear(); });
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 281);
}

void CEFWCommunicationManager::GetSupportDeviceFilterList(std::list<COVEFWDeviceFilterInfo>& filters) {
  Locked(m_DeviceFilterInfoSync, [&] { filters = m_SupportDeviceFilterInfoList; });
}

bool CEFWCommunicationManager::IsSupportDeviceFiltering() {
  bool filtering = false;
  Locked(m_DeviceFilterInfoSync, [&] { filtering = !m_SupportDeviceFilterInfoList.empty(); });
  return filtering;
}

void CEFWCommunicationManager::GetSupportDeviceFilterListCurrent(std::list<COVEFWDeviceFilterInfo>& filters) {
  Locked(m_DeviceFilterInfoSync, [&] { filters = m_SupportDeviceFilterInfoListCurrent; });
}

bool CEFWCommunicationManager::IsSupportDeviceFilteringCurrent() {
  bool filtering = false;
  Locked(m_DeviceFilterInfoSync, [&] { filtering = !m_SupportDeviceFilterInfoListCurrent.empty(); });
  return filtering;
}

void CEFWCommunicationManager::SetDisplayDeviceFilter(const COVEFWDeviceFilterInfo& filter) try {
  Locked(m_DeviceFilterInfoSync, [&] { m_DisplayDeviceFilterInfo = filter; });
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 344);
}

void CEFWCommunicationManager::ClearDisplayDeviceFilter() try {
  Locked(m_DeviceFilterInfoSync, [&] { m_DisplayDeviceFilterInfo.Clear(); });
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 355);
}

void CEFWCommunicationManager::GetDisplayDeviceFilter(COVEFWDeviceFilterInfo& filter) {
  Locked(m_DeviceFilterInfoSync, [&] { filter = m_DisplayDeviceFilterInfo; });
}

bool CEFWCommunicationManager::IsDisplayDeviceFiltering() {
  bool filtering = false;
  Locked(m_DeviceFilterInfoSync, [&] { filtering = m_DisplayDeviceFilterInfo.IsEnableFilterInfo(); });
  return filtering;
}

void CEFWCommunicationManager::GetDisplayDeviceFilterCurrent(COVEFWDeviceFilterInfo& filter) {
  Locked(m_DeviceFilterInfoSync, [&] { filter = m_DisplayDeviceFilterInfoCurrent; });
}

bool CEFWCommunicationManager::IsDisplayDeviceFilteringCurrent() {
  bool filtering = false;
  Locked(m_DeviceFilterInfoSync, [&] { filtering = m_DisplayDeviceFilterInfoCurrent.IsEnableFilterInfo(); });
  return filtering;
}

// --- discovery ---

void CEFWCommunicationManager::AddLocalDBCInfoOption(int count, std::map<COVString, COVString>& options,
                                                     bool withAddressPath) const {
  options["Option.LocalDBCInfo.EnableMultiAddressDetection"] = "true";
  for (int n = 1; n <= count; ++n) {
    const COVString number(std::to_string(n));
    COVString prefix("Option.LocalDBCInfo.");
    prefix += number;
    COVString module("OVPC_LocalNetworkDBC_");
    module += number;
    module += ".UDP";
    options[COVString(prefix) += ".OVMDSockModulePath"] = module;
    COVString addressKey(prefix);
    addressKey += ".NIFInfoToAddressPath";
    if (withAddressPath) {
      COVString addressPath("LDBCAddress_");
      addressPath += number;
      options[addressKey] = addressPath;
    } else {
      options.erase(addressKey);
    }
    options[COVString(prefix) += ".Enable"] = "true";
  }
}

void CEFWCommunicationManager::Probe() try {
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  if (!isInitialize()) throw OVEFW_RESULT_NOT_INITIALIZED;
  CEFWCablelessSetupManager* cableless = getFW()->GetCablelessSetupManager();
  if (cableless != nullptr && cableless->IsStarted()) throw OVEFW_RESULT_PROBE_RUNNING;
  if (!m_OVECMLib.SetCallbackIF(this)) throw OVEFW_RESULT_FAILED;
  m_OVECMLib.RemoveAllNIFInfo();
  Locked(m_DeviceFilterInfoSync, [&] {
    m_SupportDeviceFilterInfoListCurrent = m_SupportDeviceFilterInfoList;
    m_DisplayDeviceFilterInfoCurrent = m_DisplayDeviceFilterInfo;
  });
  Locked(m_ProbeNIFInfoMACAddressListSync, [&] { m_ProbeNIFInfoMACAddressList.clear(); });
  Locked(m_DetectedIPAddressMapSync, [&] { m_DetectedIPAddressMap.clear(); });

  _OVECM_PROBE_CONNECT_TYPE source = OVECM_PROBE_CONNECT_TYPE_ALL;
  const _OVEFW_CONNECTIONMODE mode = connectionMode();
  if (mode == OVEFW_CONNECTIONMODE_SECOND_COMPUTER) {
    source = OVECM_PROBE_CONNECT_TYPE_LAN;
  } else if (mode == OVEFW_CONNECTIONMODE_FURTHER_10) {
    CEFWAppSequenceManager* sequence = getFW()->GetAppSequenceManager();
    const bool overUSB = sequence != nullptr && static_cast<int>(sequence->GetWirelessSetupMethodInt()) == 1;
    source = overUSB ? OVECM_PROBE_CONNECT_TYPE_USB : OVECM_PROBE_CONNECT_TYPE_LAN;
  }
  std::map<COVString, COVString> options{{"Option.Probe.EnableLocalDBCInfo", "true"}};
  AddLocalDBCInfoOption(kLocalInterfaces, options, false);
  if (const _OVECM_RESULT result = m_OVECMLib.Probe(source, &options); result != 0) {
    throw static_cast<_OVEFW_RESULT>(result);
  }
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 490);
}

void CEFWCommunicationManager::StopProbe() try {
  COVThreadLock lock(getAccessSyncObject());
  if (lock.Lock() && isInitialize()) m_OVECMLib.StopProbe();
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 509);
}

COVEFWNIFInfo* CEFWCommunicationManager::GetNIFInfo(const char* mac) {
  return dynamic_cast<COVEFWNIFInfo*>(m_OVECMLib.GetNIFInfo(mac));
}

void CEFWCommunicationManager::GetProbeNIFInfoMACAddressList(std::list<COVString>& macs) try {
  Locked(m_ProbeNIFInfoMACAddressListSync, [&] { macs = m_ProbeNIFInfoMACAddressList; });
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 527);
}

void CEFWCommunicationManager::RemoveAllNIFInfo() try {
  Locked(m_ProbeNIFInfoMACAddressListSync, [&] { m_ProbeNIFInfoMACAddressList.clear(); });
  // The address map points at the records: it goes with them, so that a late report cannot meet a freed one.
  Locked(m_DetectedIPAddressMapSync, [&] { m_DetectedIPAddressMap.clear(); });
  m_OVECMLib.RemoveAllNIFInfo();
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 540);
}

bool CEFWCommunicationManager::RegisterProbeNIFInfoMACAddress(const char* mac) {
  if (mac == nullptr) return false;
  return ovefw::QueryBorder(false, [&] {
    bool done = false;
    Locked(m_ProbeNIFInfoMACAddressListSync, [&] {
      for (const COVString& known : m_ProbeNIFInfoMACAddressList) {
        if (known == mac) {
          done = true;
          return;
        }
      }
      m_ProbeNIFInfoMACAddressList.emplace_back(mac);
      done = true;
    });
    return done;
  });
}

COVEFWNIFInfo* CEFWCommunicationManager::CreateDummyNIFInfo(const char* mac, const char* family,
                                                            const char* hardwareType, const char* modelName,
                                                            unsigned int supportDevice) {
  if (mac == nullptr) throw OVEFW_RESULT_INVALID_PARAM;
  COVEFWNIFInfo* made = nullptr;
  Locked(m_ProbeNIFInfoMACAddressListSync, [&] {
    for (const COVString& known : m_ProbeNIFInfoMACAddressList) {
      if (known == mac) return;
    }
    auto* record = dynamic_cast<COVEFWNIFInfo*>(m_OVECMLib.CreateDummyNIFInfo(mac));
    if (record == nullptr) return;
    record->SetOwnerOVEFWInstance(getFW());
    record->SetUserCreatedNIFInfo(true);
    if (family != nullptr) record->SetDeviceFamily(family);
    COVVariant value;
    if (hardwareType != nullptr) {
      std::uint32_t type = 0;
      if (!COVString(hardwareType).HexStringToUInt32(type)) type = 0;
      value.Set(type);
      record->SetPropertyValue(path::kOVPC_00_0005_HardwareType, value);
    }
    if (modelName != nullptr) record->SetPropertyString(path::kOVPC_02_0000_01_ModelName, modelName);
    value.Set(static_cast<std::uint32_t>(supportDevice));
    record->SetPropertyValue("SupportDevice", value);
    m_ProbeNIFInfoMACAddressList.emplace_back(mac);
    made = record;
  });
  return made;
}

// --- a reported device ---

_OVEFW_CONNECT_TYPE CEFWCommunicationManager::getConnectType(COVEFWNIFInfo& record, _OVECM_CONNECT_TYPE type) const {
  // What the reports carry: 0 for the configuration service, over the network 2 when wireless, else 1.
  if (type != OVECM_CONNECT_TYPE_OVPC) return static_cast<_OVEFW_CONNECT_TYPE>(0);
  return static_cast<_OVEFW_CONNECT_TYPE>(record.IsWirelessLANConnected() ? 2 : 1);
}

bool CEFWCommunicationManager::checkFilteringNIFInfo(COVEFWNIFInfo& record) {
  std::list<COVEFWDeviceFilterInfo> support;
  COVEFWDeviceFilterInfo display;
  bool displayInForce = false;
  Locked(m_DeviceFilterInfoSync, [&] {
    support = m_SupportDeviceFilterInfoListCurrent;
    display = m_DisplayDeviceFilterInfoCurrent;
    displayInForce = display.IsEnableFilterInfo();
  });
  if (!support.empty()) {
    bool any = false;
    for (const COVEFWDeviceFilterInfo& filter : support) {
      if (Matches(filter, record)) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  }
  if (displayInForce && !Matches(display, record)) return false;
  if (!displayInForce && m_ulC10MinSupportHardwareType != 0 && connectionMode() == OVEFW_CONNECTIONMODE_FURTHER_10) {
    const std::uint32_t type = record.GetHardwareType();
    if (type == kNoHardwareType || type < m_ulC10MinSupportHardwareType) return false;
  }
  return true;
}

bool CEFWCommunicationManager::registerDetectedIPAddressMap(const COVString& ip, COVEFWNIFInfo* record) {
  bool seen = false;
  Locked(m_DetectedIPAddressMapSync, [&] {
    auto& reporters = m_DetectedIPAddressMap[ip];
    // A refused device is kept as a null entry: its address counts, but it is never reported again. A record that
    // reports again does not conflict with itself.
    for (const COVEFWNIFInfo* other : reporters) {
      if (other != record || record == nullptr) seen = true;
    }
    if (record == nullptr || std::find(reporters.begin(), reporters.end(), record) == reporters.end()) {
      reporters.push_back(record);
    }
  });
  return seen;
}

void CEFWCommunicationManager::notifyDetectedIPAddressNIFInfo(const COVString& ip, COVEFWNIFInfo* record) {
  std::list<COVEFWNIFInfo*> earlier;
  Locked(m_DetectedIPAddressMapSync, [&] {
    if (const auto found = m_DetectedIPAddressMap.find(ip); found != m_DetectedIPAddressMap.end())
      earlier = found->second;
  });
  for (COVEFWNIFInfo* entry : earlier) {
    if (entry == nullptr || entry == record || entry->IsIPAddrssConflict()) continue;
    entry->SetIPAddrssConflict(true);
    const COVString mac = entry->GetMACAddress();
    const _OVEFW_CONNECT_TYPE type = getConnectType(*entry, OVECM_CONNECT_TYPE_OVPC);
    const bool unicast = entry->IsUnicast(OVECM_CONNECT_TYPE_OVPC);
    report([&](IOVEFWCallbackIF& receiver) { receiver.OnProbe(entry, mac, type, unicast, true); });
  }
}

void CEFWCommunicationManager::forgetDetectedIPAddressNIFInfo(const COVEFWNIFInfo* record) {
  // A record accepted at an earlier report may be refused at a later one, and is then destroyed: its entries stay,
  // as a refused device's do, so that its addresses still count, but no report may reach it through them.
  Locked(m_DetectedIPAddressMapSync, [&] {
    for (auto& [ip, reporters] : m_DetectedIPAddressMap) {
      for (COVEFWNIFInfo*& entry : reporters) {
        if (entry == record) entry = nullptr;
      }
    }
  });
}

void CEFWCommunicationManager::OnProbe(COVECMNIFInfo* base, _OVECM_CONNECT_TYPE type, bool unicast, bool updated) {
  auto* record = dynamic_cast<COVEFWNIFInfo*>(base);
  if (record == nullptr) return;
  net::Succeeds([&] {
    if (record->GetOwnerOVEFWInstance() == nullptr) record->SetOwnerOVEFWInstance(getFW());
    bool accepted = checkFilteringNIFInfo(*record);
    if (accepted) {
      const bool pointOfSale =
          connectionMode() == OVEFW_CONNECTIONMODE_FURTHER_10 ? record->IsPOSPrinter() : record->IsOEMPOSPrinter();
      if (pointOfSale) accepted = false;
    }
    if (type == OVECM_CONNECT_TYPE_OVPC) {
      record->SetVersionSupported(record->IsOVPCVersionSupported());
    } else {
      record->SetVersionSupported(record->IsAuthenticationVersionSupported());
    }
    if (type == OVECM_CONNECT_TYPE_OVPC) {
      const COVString ip = record->GetCurrentIPAddress();
      notifyDetectedIPAddressNIFInfo(ip, record);
      record->SetIPAddrssConflict(registerDetectedIPAddressMap(ip, accepted ? record : nullptr));
    }
    if (!accepted) {
      forgetDetectedIPAddressNIFInfo(record);
      m_OVECMLib.RemoveNIFInfo(record);
      return;
    }
    if (type == OVECM_CONNECT_TYPE_OVPC && !record->IsEnableOVPC()) {
      record->SetLANConnected(false);
      return;
    }
    record->ConvertDefaultGateway();
    if (record->GetConstProperty(path::kUI_SSIDList_RefreshFlag) == nullptr) {
      record->SetPropertyString(path::kUI_SSIDList_RefreshFlag, "true");
    }
    record->ResetModify();
    const COVString mac = record->GetMACAddress();
    RegisterProbeNIFInfoMACAddress(mac);
    const _OVEFW_CONNECT_TYPE reported = getConnectType(*record, type);
    report([&](IOVEFWCallbackIF& receiver) { receiver.OnProbe(record, mac, reported, unicast, updated); });
  });
}

void CEFWCommunicationManager::report(const std::function<void(IOVEFWCallbackIF&)>& call) {
  getFW()->DeliverCallback(call);
}
