// Between the configuration service's data sets and a record's properties, which are named after the configuration
// protocol's packets. Answers are read value by value; a value that is missing or out of range fails with 1, and what
// was written before it stays.
#include "netsetup/devices/api/ocss_converter.h"

#include "netsetup/devices/api/data_types.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "net/base/api/random.h"
#include "netsetup/base/api/digests.h"
#include "netsetup/base/api/ee_file_stream.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/base/api/xml_helpers.h"
#include "netsetup/devices/api/ocss_manager.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/framework/api/ovefw.h"
#include "platform/core/api/mac_address.h"

namespace {

constexpr net::Module kConverter{"OVEFW", "OVEFWOCSSXMLConverter"};

[[noreturn]] void Fail(_OVECM_RESULT result = OVECM_RESULT_FAILED) { throw result; }

std::string Text(const COVString& text) { return std::string(text.View()); }

// A decimal value; text that is not a number reads as the fallback.
std::int32_t Decimal(const COVString& text, std::int32_t fallback = -1) {
  if (text.GetLength() == 0 || !text.IsNumeric()) return fallback;
  return text.ToInt32(fallback);
}

std::uint32_t Hexadecimal(const COVString& text) {
  std::uint32_t value = 0;
  const bool hex = text.GetLength() > 0 && Text(text).find_first_not_of("0123456789abcdefABCDEFx") == std::string::npos;
  if (!hex || !text.HexStringToUInt32(value)) Fail();
  return value;
}

std::string Path(const char* group, const char* value) { return std::string("G@nwcp:") + group + ".D@nwcp:" + value; }

}  // namespace

// --- the hardware type ---

namespace ovefw {

std::uint32_t HardwareTypeOf(const COVECMNIFInfo& record) {
  for (const char* path : {"OVPC.00_0005.HardwareType", "OVPC.00_0007.HardwareType"}) {
    if (COVProperty* property = record.GetConstProperty(path)) return property->ToUInt32(0xFFFFFFFF);
  }
  return 0xFFFFFFFF;
}

}  // namespace ovefw

// --- life ---

COVEFWOCSSXMLConverter::~COVEFWOCSSXMLConverter() {
  try {
    Terminate();
  } catch (EOVException* thrown) {
    thrown->Destroy();
  } catch (...) {
  }
}

void COVEFWOCSSXMLConverter::Initialize(COVEFW* framework, const COVXmlElement* settings) try {
  Terminate();
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  setFW(framework);
  COVString folder;
  OVXMLFileInfoList files;
  if (settings != nullptr) {
    analyzeFileList(settings->GetFirstElementByTagName("FileList"), folder, files);
  } else {
    const std::string root = framework != nullptr ? Text(framework->GetRootPath()) : std::string();
    folder = COVString((std::filesystem::path(root) / "Framework").string().c_str());
    files.push_back({ovefw::kFixPropertyFile, "ovee"});
  }
  loadOCSSFixPropertyInfoXML(folder, files);
  setInitialize(true);
} catch (...) {
  ovecm::ConvertAtBorder(kConverter);
}

void COVEFWOCSSXMLConverter::Terminate() {
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock() || !isInitialize()) return;
  fixProperties_.clear();
  setInitialize(false);
}

// --- the fixed properties ---

void COVEFWOCSSXMLConverter::loadOCSSFixPropertyInfoXML(const COVString& folder, const OVXMLFileInfoList& files) {
  fixProperties_.clear();
  for (const _OV_XML_FILEINFO& file : files) {
    const std::string path = (std::filesystem::path(Text(folder)) / Text(file.name)).string();
    COVXmlDocument document;
    if (file.format == "ovee") {
      COVEEFileStream stream;
      stream.SetStreamName(path.c_str());
      document.Load(stream);
    } else if (file.format == "xml") {
      COVFileStream stream;
      stream.SetStreamName(path.c_str());
      document.Load(stream);
    } else {
      Fail(OVECM_RESULT_NOT_SUPPORTED);
    }
    analyzeFixPropertyInfo(document);
  }
}

void COVEFWOCSSXMLConverter::analyzeFixPropertyInfo(const COVXmlDocument& document) {
  const COVXmlElement* root = document.GetRootElement();
  if (!COVXMLUtility::ValidateXMLDeclaration(document) || root == nullptr ||
      !ocss::IsElement(*root, "FixPropertyInfo", ovefw::kFixPropertyNamespace))
    Fail(OVECM_RESULT_XML);
  static constexpr std::pair<const char*, _OVECM_COMMAND> kEvents[] = {
      {"GetSupportInformation", OVECM_COMMAND_GetSupportInformation},
      {"GetListInfo", OVECM_COMMAND_GetListInfo},
      {"GetDetail", OVECM_COMMAND_GetDetail},
      {"GetWirelessLANInfo", OVECM_COMMAND_GetWirelessLANInfo},
  };
  ocss::ForEachChildElement(*root, [&](const COVXmlElement& set) {
    if (!ocss::IsElement(set, "FixPropertySet", ovefw::kFixPropertyNamespace)) return true;
    const COVString& typeText = set.GetAttribute("hardwareType");
    std::uint32_t hardwareType = 0;
    if (typeText != "default" && !typeText.HexStringToUInt32(hardwareType)) hardwareType = 0;
    auto& byPath = fixProperties_[hardwareType];
    ocss::ForEachChildElement(set, [&](const COVXmlElement& entry) {
      if (!ocss::IsElement(entry, "Property", ovefw::kFixPropertyNamespace)) return true;
      const COVString& event = entry.GetAttribute("event");
      const auto command =
          std::find_if(std::begin(kEvents), std::end(kEvents), [&](const auto& known) { return event == known.first; });
      if (command == std::end(kEvents)) return true;
      const std::int32_t type = ovecm::FixDataTypeCode(entry.GetAttribute("dataType"));
      byPath[entry.GetAttribute("path")].try_emplace(command->second,
                                                     _OVEFW_FIX_PROPERTY_INFO{type, entry.GetAttribute("value")});
      return true;
    });
    return true;
  });
}

void COVEFWOCSSXMLConverter::margeFixProperty(COVECMNIFInfo& record, _OVECM_COMMAND command) {
  if (record.GetObject() == nullptr) Fail(OVECM_RESULT_INTERNAL);
  margeFixPropertyByHardwareType(record, 0, command);
  margeFixPropertyByHardwareType(record, ovefw::HardwareTypeOf(record), command);
}

void COVEFWOCSSXMLConverter::margeFixPropertyByHardwareType(COVECMNIFInfo& record, std::uint32_t hardwareType,
                                                            _OVECM_COMMAND command) {
  const auto set = fixProperties_.find(hardwareType);
  if (set == fixProperties_.end()) return;
  for (const auto& [path, byCommand] : set->second) {
    const auto entry = byCommand.find(command);
    if (entry == byCommand.end()) continue;
    ovecm::StoreValue(property(record, path), ovecm::StorageOfFixType(entry->second.dataType), entry->second.value);
  }
}

// --- answers into properties ---

COVString COVEFWOCSSXMLConverter::getData(const COVXmlElement& data, const char* path) {
  if (path == nullptr) Fail(OVECM_RESULT_INVALID_ARGUMENT);
  COVString value;
  if (!COCSSWECDataUtility::GetData(data, path, value)) Fail();
  return value;
}

COVProperty& COVEFWOCSSXMLConverter::property(COVECMNIFInfo& record, const char* name) {
  if (name == nullptr) Fail(OVECM_RESULT_INVALID_ARGUMENT);
  COVProperty* found = record.GetProperty(name, true);
  if (found == nullptr) Fail(OVECM_RESULT_INTERNAL);
  return *found;
}

COVString COVEFWOCSSXMLConverter::GetMACAddress(IOVStream& data) {
  COVXmlDocument document;
  document.Load(data);
  return GetMACAddress(document);
}

COVString COVEFWOCSSXMLConverter::GetMACAddress(COVXmlDocument& data) {
  const COVXmlElement* root = data.GetRootElement();
  if (root == nullptr || !ocss::IsElement(*root, "Data", ocss::kDataNamespace)) Fail(OVECM_RESULT_XML);
  // The device's address is kept in the one form that the search's answers give and the scanner settings register;
  // an answer whose address names no single station is refused, as that device cannot be set up.
  const std::optional<std::string> mac =
      platform::StationMac(getData(*root, "G@nwcp:NWDataInfo.D@nwcp:MACAddress").View());
  if (!mac) Fail(OVECM_RESULT_FAILED);
  return COVString(*mac);
}

_OVECM_RESULT COVEFWOCSSXMLConverter::CreatePropertyTree(IOVStream& data, COVECMNIFInfo& record,
                                                         _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command,
                                                         _OCSS_OPERATION operation) {
  return ovecm::Guarded([&] {
    COVXmlDocument document;
    document.Load(data);
    return CreatePropertyTree(document, record, type, command, operation);
  });
}

_OVECM_RESULT COVEFWOCSSXMLConverter::CreatePropertyTree(COVXmlDocument& data, COVECMNIFInfo& record,
                                                         _OVECM_CONNECT_TYPE, _OVECM_COMMAND command,
                                                         _OCSS_OPERATION operation) {
  return ovecm::Guarded([&] {
    const COVXmlElement* root = data.GetRootElement();
    if (root == nullptr || !ocss::IsElement(*root, "Data", ocss::kDataNamespace)) Fail(OVECM_RESULT_XML);
    margeProperty(*root, record, command, operation);
    if (operation == OCSS_OPERATION_GetData) margeFixProperty(record, command);
  });
}

void COVEFWOCSSXMLConverter::margeProperty(const COVXmlElement& data, COVECMNIFInfo& record, _OVECM_COMMAND command,
                                           _OCSS_OPERATION operation) {
  const auto bit = [&](const char* path, std::uint32_t mask) {
    COVProperty* found = record.GetConstProperty(path);
    if (found == nullptr) Fail();
    return (found->ToUInt32(0) & mask) != 0;
  };
  const auto wireless = [&] { return bit("OVPC.00_0008.SupportTopology", 0x04); };
  const bool get = operation == OCSS_OPERATION_GetData;
  switch (command) {
    case OVECM_COMMAND_GetListInfo:
      if (get) margeNWDataInfo(data, record, command);
      return;
    case OVECM_COMMAND_GetDetail:
      if (!get) return;
      margeNWDataInfo(data, record, command);
      if (wireless()) margeWLANDataInfo(data, record);
      if (bit("SupportDevice", 0x10)) margeStorageDataInfo(data, record);
      return;
    case OVECM_COMMAND_RefreshSSIDList:
      if (wireless()) margeSSIDScan(data, record, operation);
      return;
    case OVECM_COMMAND_GetWirelessLANInfo:
      if (get && wireless()) margeSSIDList(data, record);
      return;
    case OVECM_COMMAND_CheckPassword: margeAuthenticationDataInfo(data, record, operation); return;
    case OVECM_COMMAND_GetNetworkDiagnosis:
      if (get) margeDiagnosisDataInfo(data, record);
      return;
    default:
      if (get) Fail(OVECM_RESULT_NOT_SUPPORTED);
      return;
  }
}

void COVEFWOCSSXMLConverter::margeNWDataInfo(const COVXmlElement& data, COVECMNIFInfo& record, _OVECM_COMMAND command) {
  const auto value = [&](const char* name) { return getData(data, Path("NWDataInfo", name).c_str()); };
  const bool list = command == OVECM_COMMAND_GetListInfo;
  if (list) {
    COVXmlDocument* owner = data.GetOwnerDocument();
    if (owner == nullptr) Fail(OVECM_RESULT_INTERNAL);
    property(record, "MACAddress").Set(GetMACAddress(*owner));
  }
  switch (Decimal(value("LanMode"))) {
    case 0:
      property(record, "NICPhysicalType").Set(static_cast<std::uint8_t>(0));
      property(record, "OVPC.00_0008.CurrentTopology").Set(static_cast<std::uint32_t>(1));
      break;
    case 1:
      property(record, "NICPhysicalType").Set(static_cast<std::uint8_t>(2));
      property(record, "OVPC.00_0008.CurrentTopology").Set(static_cast<std::uint32_t>(4));
      break;
    default: Fail();
  }
  switch (Decimal(value("IPAddressMode"))) {
    case 0: property(record, "OVPC.00_0010.NICAutoIP").Set(static_cast<std::uint16_t>(20)); break;
    case 1: property(record, "OVPC.00_0010.NICAutoIP").Set(static_cast<std::uint16_t>(0x8000)); break;
    default: Fail();
  }
  static constexpr std::pair<const char*, const char*> kAddresses[] = {
      {"IPAddress", "OVPC.00_0010.IPAddress"},
      {"SubnetMask", "OVPC.00_0010.SubnetMask"},
      {"DefGateway", "OVPC.00_0010.Gateway"},
      {"IPConflict", "OVPC.00_0017.ConflictIPAddress"},
  };
  for (const auto& [name, path] : kAddresses)
    property(record, path).Set(COVSocketAddress(OV_PROTOCOL_UDP, value(name), 0));
  const std::uint32_t supportDevice = Hexadecimal(value("SupportDevice"));
  property(record, "SupportDevice").Set(supportDevice);
  if (list) {
    const COVString text = value("HardwareType");
    if (text.GetLength() == 0 || !text.IsNumeric()) Fail();
    const std::uint32_t hardwareType = text.ToUInt32(0xFFFFFFFF);
    if (hardwareType == 0xFFFFFFFF) Fail();
    property(record, "OVPC.00_0005.HardwareType").Set(hardwareType);
    property(record, "OVPC.00_0007.HardwareType").Set(hardwareType);
  }
  property(record, "OVPC.00_0008.SupportTopology").Set(Hexadecimal(value("SupportTopology")));
  if (list) {
    const COVString model = record.GetPropertyString("USB.ModelName");
    if (model.GetLength() == 0) Fail(OVECM_RESULT_INTERNAL);
    if (supportDevice & 0x03) property(record, "OVPC.02_0000_01.ModelName").Set(model);
    if (supportDevice & 0x08) property(record, "OVPC.04_0000.ModelName").Set(model);
    if (supportDevice & 0x10) property(record, "OVPC.05_0000.ModelName").Set(model);
  }
}

void COVEFWOCSSXMLConverter::margeWLANDataInfo(const COVXmlElement& data, COVECMNIFInfo& record) {
  const auto value = [&](const char* name) { return getData(data, Path("WLANDataInfo", name).c_str()); };
  const auto number = [&](const char* name) { return Decimal(value(name)); };
  // Maps a value by a table of (from, to); a value outside it fails.
  const auto mapped = [&](std::int32_t from, std::initializer_list<std::pair<std::int32_t, std::int32_t>> table) {
    for (const auto& [in, out] : table) {
      if (in == from) return out;
    }
    Fail();
  };
  const auto type = static_cast<std::uint8_t>(mapped(number("WlanType"), {{0, 1}, {1, 0}, {3, 3}, {4, 4}}));
  property(record, "OVPC.00_0093.STAMode").Set(type);
  property(record, "OVPC.00_0094.STAMode").Set(type);
  property(record, "OVPC.00_0094.SSID").Set(value("SSIDEdit"));
  property(record, "OVPC.00_0064.AuthenticationAlgorithm")
      .Set(static_cast<std::uint8_t>(mapped(number("AssociationMode"), {{1, 0}, {2, 1}, {0, 4}})));
  property(record, "OVPC.00_0064.SecurityMode")
      .Set(static_cast<std::uint8_t>(mapped(number("SecurityType"), {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}})));
  property(record, "OVPC.00_0093.SignalStatus")
      .Set(static_cast<std::uint8_t>(mapped(number("SignalLevel"), {{0, 0}, {9, 0}, {1, 1}, {2, 2}, {3, 3}})));
  property(record, "OVPC.00_0093.SSID").Set(value("SSIDCurrent"));
  const std::int32_t channel = number("Channel");
  if (channel < 0) Fail();
  property(record, "OVPC.00_0093.Channel").Set(static_cast<std::uint16_t>(channel));
  property(record, "OVPC.00_0094.Channel").Set(static_cast<std::uint16_t>(channel));
  const std::int32_t process = number("WlanSetupProcess");
  if (process < 0 || process > 7) Fail();
  property(record, "OVPC.00_006B.LastSetupType").Set(static_cast<std::uint8_t>(process));
  const auto rate = static_cast<std::uint16_t>(Hexadecimal(value("WlanOpeRate")) * 5);
  property(record, "OVPC.00_0093.SendDataRate").Set(rate);
  property(record, "OVPC.00_0093.ReceiveDataRate").Set(rate);
}

void COVEFWOCSSXMLConverter::margeSSIDScan(const COVXmlElement& data, COVECMNIFInfo& record,
                                           _OCSS_OPERATION operation) {
  const std::int32_t scan = Decimal(getData(data, "G@nwcp:SSIDScan.D@nwcp:SSIDScan"), 3);
  if (operation == OCSS_OPERATION_SetData) {
    property(record, "OCCS.SSIDScanStarted").Set(scan == 1 ? "true" : "false");
    property(record, "OVPC.00_005A.SSIDListRefreshReply").Set(static_cast<std::uint8_t>(scan == 1 ? 0 : 255));
    return;
  }
  if (scan == 1) {
    for (const char* path : {"OVPC.00_0056.SignalLevelType", "OVPC.00_0057.SignalLevelType",
                             "OVPC.00_0058.SignalLevelType", "OVPC.00_0059.SignalLevelType"})
      property(record, path).Set(static_cast<std::uint8_t>(255));
  }
  property(record, "OCCS.SSIDScanFinished").Set(scan == 1 ? "false" : "true");
  property(record, "OCCS.SSIDScanResult").Set(scan == 2 ? "true" : "false");
}

void COVEFWOCSSXMLConverter::margeSSIDList(const COVXmlElement& data, COVECMNIFInfo& record) {
  std::vector<_OVEFW_SSID_INFO> lists[2];
  for (std::int32_t n = 1;; ++n) {
    const std::string group = "L@nwcp:SSIDList.G@nwcp:SSIDInfo[" + std::to_string(n) + "]";
    if (COCSSWECDataUtility::GetElementByPath(data, group.c_str()) == nullptr) break;
    const auto value = [&](const char* name) { return getData(data, (group + ".D@nwcp:" + name).c_str()); };
    const std::int32_t kind = Decimal(value("WlanType"));
    const COVString ssid = value("SSID");
    const COVString channelText = value("Channel");
    const std::int32_t security = Decimal(value("SecurityType"));
    const std::int32_t level = Decimal(value("SignalLevel"));
    const std::uint32_t channel =
        channelText.IsNumeric() && channelText.GetLength() > 0 ? channelText.ToUInt32(256) : 256;
    static constexpr std::pair<std::int32_t, std::int32_t> kSecurity[] = {{0, 1}, {1, 3}, {2, 4}, {3, 5},
                                                                          {4, 6}, {6, 2}, {9, 0}};
    const auto mappedSecurity = std::find_if(std::begin(kSecurity), std::end(kSecurity),
                                             [&](const auto& entry) { return entry.first == security; });
    const bool levelKnown = (level >= 0 && level <= 3) || level == 9;
    if ((kind != 0 && kind != 1) || channel >= 256 || mappedSecurity == std::end(kSecurity) || !levelKnown) continue;
    _OVEFW_SSID_INFO entry{kind, ssid, static_cast<std::uint8_t>(channel),
                           static_cast<std::uint8_t>(mappedSecurity->second), level == 9 ? -1 : level};
    auto& list = lists[kind];
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const _OVEFW_SSID_INFO& other) { return other.signalLevel < entry.signalLevel; });
    list.insert(at, entry);
  }
  const auto packetId = static_cast<std::uint8_t>(COVRandom::GetRandom() & 0xFF);
  struct Table {
    const char* packet;
    const char* count;
    const char* slot;
    const char* name;
    const char* option;
    std::uint8_t levelType;
    std::uint16_t physical;
    std::uint8_t bandwidth;
    std::int32_t list;
  };
  static constexpr Table kTables[] = {
      {"OVPC.00_0056", "ESSIDCount", "ESSID", "ESSIDName", "ESSIDOption", 1, 11, 3, 0},
      {"OVPC.00_0057", "ESSIDCount", "ESSID", "ESSIDName", "ESSIDOption", 1, 11, 3, 0},
      {"OVPC.00_0058", "IBSSIDCount", "IBSSID", "IBSSIDName", "IBSSIDOption", 0, 3, 1, 1},
      {"OVPC.00_0059", "IBSSIDCount", "IBSSID", "IBSSIDName", "IBSSIDOption", 0, 3, 1, 1},
  };
  std::size_t cursor[2] = {0, 0};
  for (const Table& table : kTables) {
    const auto& list = lists[table.list];
    const std::string packet = table.packet;
    const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(list.size(), 14));
    property(record, (packet + "." + table.count).c_str()).Set(count);
    property(record, (packet + ".PacketID").c_str()).Set(packetId);
    property(record, (packet + ".SignalLevelType").c_str()).Set(table.levelType);
    for (int slot = 0; slot < 7; ++slot) {
      const std::string prefix = packet + "." + table.slot + "." + std::to_string(slot) + ".";
      const auto field = [&](const char* name) -> COVProperty& { return property(record, (prefix + name).c_str()); };
      COVProperty& name = field(table.name);
      COVProperty& channel = field("ChannelNum");
      COVProperty& security = field("SecurityType");
      COVProperty& display = field("DisplayString");
      COVProperty& level = field("SignalLevel");
      COVProperty& physical = field("PhysicalType");
      COVProperty& bandwidth = field("Bandwidth");
      COVProperty& option = field(table.option);
      std::size_t& at = cursor[table.list];
      if (at >= count) continue;
      const _OVEFW_SSID_INFO& entry = list[at++];
      name.Set(entry.ssid);
      channel.Set(entry.channel);
      security.Set(entry.security);
      display.Set("");
      level.Set(static_cast<std::uint8_t>(0));
      physical.Set(table.physical);
      bandwidth.Set(table.bandwidth);
      option.Set("");
    }
  }
}

void COVEFWOCSSXMLConverter::margeAuthenticationDataInfo(const COVXmlElement& data, COVECMNIFInfo& record,
                                                         _OCSS_OPERATION operation) {
  const auto value = [&](const char* name) { return getData(data, Path("AUTHENTICATIONDataInfo", name).c_str()); };
  const auto flag = [&](const char* name) {
    const std::int32_t number = Decimal(value(name));
    if (number != 0 && number != 1) Fail();
    return static_cast<std::uint32_t>(number);
  };
  if (operation == OCSS_OPERATION_SetData) {
    property(record, "OCSS.AUTHENTICATIONDataInfo.AdminLockAuthResult").Set(flag("AdminLockAuthResult"));
    return;
  }
  property(record, "OCSS.AUTHENTICATIONDataInfo.AdminLock").Set(flag("AdminLock"));
  property(record, "OCSS.AUTHENTICATIONDataInfo.Version").Set(value("Version"));
  property(record, "OCSS.AUTHENTICATIONDataInfo.MACAddress").Set(value("MACAddress"));
}

void COVEFWOCSSXMLConverter::margeStorageDataInfo(const COVXmlElement& data, COVECMNIFInfo& record) {
  const auto value = [&](const char* name) { return getData(data, Path("STORAGEDataInfo", name).c_str()); };
  const auto flag = [&](const char* name) {
    const std::int32_t number = Decimal(value(name));
    if (number != 0 && number != 1) Fail();
    return static_cast<std::uint8_t>(number);
  };
  property(record, "OVPC.00_0040_41.EnableMSNetwork").Set(static_cast<std::uint8_t>(flag("MSNetwork") == 0 ? 1 : 0));
  const std::uint8_t sharing = flag("FileSharingMode");
  property(record, "OVPC.05_0013.ShaerdStorageNum.0.AccessAttribute").Set(sharing);
  property(record, "OVPC.05_0013.ShaerdStorageNum.0.SharedName").Set(value("SharedName"));
  property(record, "OVPC.00_0100.SupportStrageDeviceFunction").Set(static_cast<std::uint32_t>(1));
  property(record, "OVPC.05_0013.ShaerdStorageNum").Set(static_cast<std::uint32_t>(1));
  COVString second;
  if (COCSSWECDataUtility::GetData(data, "G@nwcp:STORAGEDataInfo.D@nwcp:SharedName2", second)) {
    property(record, "OVPC.05_0013.ShaerdStorageNum").Set(static_cast<std::uint32_t>(2));
    property(record, "OVPC.05_0013.ShaerdStorageNum.1.SharedName").Set(second);
    property(record, "OVPC.05_0013.ShaerdStorageNum.1.AccessAttribute").Set(sharing);
  }
}

void COVEFWOCSSXMLConverter::margeDiagnosisDataInfo(const COVXmlElement& data, COVECMNIFInfo& record) {
  const auto value = [&](const char* name) { return getData(data, Path("DIAGNOSISDataInfo", name).c_str()); };
  const COVString diagnosis = value("DiagnosisData");
  const COVString multiple = value("MultipleSSID");
  const COVString interference = value("InterferenceLevel");
  const COVString signal = value("SignalLevel");
  const COVString link = value("LinkState");
  const bool done = diagnosis.GetLength() > 0;
  if (done) {
    property(record, "OCSS.DIAGNOSISDataInfo.DiagnosisData").Set(diagnosis);
    property(record, "OCSS.DIAGNOSISDataInfo.MultipleSSID").Set(static_cast<std::uint8_t>(Decimal(multiple, 0)));
    property(record, "OCSS.DIAGNOSISDataInfo.InterferenceLevel").Set(Decimal(interference, 0));
    property(record, "OCSS.DIAGNOSISDataInfo.SignalLevel").Set(Decimal(signal, 0));
    property(record, "OCSS.DIAGNOSISDataInfo.LinkState").Set(Decimal(link, 0));
  }
  property(record, "OCCS.NetworkDiagnosisResult").Set(done ? "true" : "false");
}

// --- properties into a request ---

_OVECM_RESULT COVEFWOCSSXMLConverter::CreateDeviceInfoXML(COVECMNIFInfo& record, IOVStream& data, _OVECM_CONNECT_TYPE,
                                                          _OVECM_COMMAND command) {
  return ovecm::Guarded([&] {
    data.Clear();
    data.Open(OPEN_MODE_WRITE);
    try {
      addDataElement(record, data, command);
    } catch (...) {
      data.Close();
      throw;
    }
    data.Close();
  });
}

_OVECM_RESULT COVEFWOCSSXMLConverter::CreateDeviceInfoXML(COVECMNIFInfo& record, COVXmlDocument& data,
                                                          _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) {
  return ovecm::Guarded([&] {
    data.Clear();
    COVMemoryStream text;
    if (const _OVECM_RESULT r = CreateDeviceInfoXML(record, text, type, command); r != OVECM_RESULT_SUCCESS) return r;
    data.Load(text);
    return OVECM_RESULT_SUCCESS;
  });
}

void COVEFWOCSSXMLConverter::writeGroup(IOVStream& out, const char* group,
                                        const std::list<std::pair<const char*, COVString>>& values) {
  try {
    COVString start;
    COCSSWECDataUtility::MakeWECElementStartTag(start, "Group", (std::string("nwcp:") + group).c_str(), nullptr,
                                                nullptr, false);
    net::WriteText(out, start.View());
    for (const auto& [name, value] : values) {
      COVString element;
      COCSSWECDataUtility::MakeWECDataElement(element, (std::string("nwcp:") + name).c_str(), nullptr, value, nullptr);
      net::WriteText(out, element.View());
    }
  } catch (EOVException* thrown) {
    thrown->Destroy();
    Fail(OVECM_RESULT_XML);
  }
  net::WriteText(out, "</Group>");
}

void COVEFWOCSSXMLConverter::addDataElement(COVECMNIFInfo& record, IOVStream& out, _OVECM_COMMAND command) {
  COVString declarations;
  std::string text = "<Data";
  for (const auto& [uri, prefix] : {std::pair{ocss::kDataNamespace, ""}, std::pair{ocss::kServiceNamespace, "wec"},
                                    std::pair{ocss::kNWCPNamespace, "nwcp"}}) {
    COCSSWECDataUtility::MakeXMLNamespaceDeclaration(declarations, uri, prefix);
    text += Text(declarations);
  }
  net::WriteText(out, text + ">");
  switch (command) {
    case OVECM_COMMAND_CheckPassword: addAuthenticationDataInfoElement(record, out); break;
    case OVECM_COMMAND_RefreshSSIDList: addSSIDScanElement(record, out); break;
    case OVECM_COMMAND_SetDetail:
      if (isModifyNWDataInfo(record)) addNWDataInfoElement(record, out);
      if (isModifyWLANDataInfo(record)) addWLANDataInfoElement(record, out);
      if (isModifyStorageDataInfo(record)) addStorageDataInfoElement(record, out);
      break;
    case OVECM_COMMAND_GetNetworkDiagnosis: addDiagnosisDataInfoElement(record, out); break;
    default: Fail(OVECM_RESULT_NOT_SUPPORTED);
  }
  net::WriteText(out, "</Data>");
}

namespace {

bool Modified(COVECMNIFInfo& record, const char* path) {
  const COVProperty* found = record.GetConstProperty(path);
  return found != nullptr && found->IsModify();
}

bool AnyModified(COVECMNIFInfo& record, std::initializer_list<const char*> paths) {
  return std::any_of(paths.begin(), paths.end(), [&](const char* path) { return Modified(record, path); });
}

COVVariant Read(COVECMNIFInfo& record, const char* path) {
  COVVariant value;
  if (!record.GetPropertyValue(path, value)) Fail(OVECM_RESULT_INTERNAL);
  return value;
}

COVString DecimalText(std::int64_t value) {
  COVString text;
  text.Int64ToString(value);
  return text;
}

}  // namespace

bool COVEFWOCSSXMLConverter::isModifyNWDataInfo(COVECMNIFInfo& record) {
  return AnyModified(record, {"OVPC.00_0069.EnableWirelessLAN", "OVPC.00_0010.NICAutoIP", "OVPC.00_0010.IPAddress",
                              "OVPC.00_0010.SubnetMask", "OVPC.00_0010.Gateway"});
}

bool COVEFWOCSSXMLConverter::isModifyWLANDataInfo(COVECMNIFInfo& record) {
  return AnyModified(record, {"OVPC.00_0094.STAMode", "OVPC.00_0094.SSID", "OVPC.00_0064.AuthenticationAlgorithm",
                              "OVPC.00_0064.SecurityMode", "OVPC.WEPKeyInfo.WEPKey.0", "OVPC.00_0065.Password",
                              "OVPC.00_006C.SecurityPassword"});
}

bool COVEFWOCSSXMLConverter::isModifyStorageDataInfo(COVECMNIFInfo& record) {
  return AnyModified(record, {"OVPC.00_0040_41.EnableMSNetwork", "OVPC.05_0013.ShaerdStorageNum.0.AccessAttribute"});
}

void COVEFWOCSSXMLConverter::addNWDataInfoElement(COVECMNIFInfo& record, IOVStream& out) {
  std::list<std::pair<const char*, COVString>> values;
  if (Modified(record, "OVPC.00_0069.EnableWirelessLAN"))
    values.emplace_back("LanMode", DecimalText(Read(record, "OVPC.00_0069.EnableWirelessLAN").ToInt64(0)));
  if (Modified(record, "OVPC.00_0010.NICAutoIP"))
    values.emplace_back("IPAddressMode", Read(record, "OVPC.00_0010.NICAutoIP").ToUInt32(0) == 0x8000 ? "1" : "0");
  for (const auto& [name, path] :
       {std::pair{"IPAddress", "OVPC.00_0010.IPAddress"}, std::pair{"SubnetMask", "OVPC.00_0010.SubnetMask"},
        std::pair{"DefGateway", "OVPC.00_0010.Gateway"}}) {
    if (Modified(record, path)) values.emplace_back(name, Read(record, path).ToIPv4Address().GetAddress());
  }
  writeGroup(out, "NWDataInfo", values);
}

void COVEFWOCSSXMLConverter::addWLANDataInfoElement(COVECMNIFInfo& record, IOVStream& out) {
  std::list<std::pair<const char*, COVString>> values;
  if (Modified(record, "OVPC.00_0094.STAMode")) {
    const std::int64_t mode = Read(record, "OVPC.00_0094.STAMode").ToInt64(0);
    values.emplace_back("WlanType", mode == 0 ? "1" : mode == 3 ? "3" : mode == 4 ? "4" : "0");
  }
  if (Modified(record, "OVPC.00_0094.SSID"))
    values.emplace_back("SSIDEdit", Read(record, "OVPC.00_0094.SSID").ToString());
  if (Modified(record, "OVPC.00_0064.AuthenticationAlgorithm")) values.emplace_back("AssociationMode", "0");
  if (record.GetConstProperty("OVPC.00_0064.SecurityMode") != nullptr) {
    const std::int64_t mode = Read(record, "OVPC.00_0064.SecurityMode").ToInt64(0);
    if (Modified(record, "OVPC.00_0064.SecurityMode"))
      values.emplace_back("SecurityType", DecimalText(mode == 254 ? 9 : mode));
    const auto hexKey = [&](std::int32_t bytes) {
      if (!Modified(record, "OVPC.WEPKeyInfo.WEPKey.0")) return;
      const COVByteArray key = net::DataBytes(Read(record, "OVPC.WEPKeyInfo.WEPKey.0"));
      COVString text;
      text.ByteArrayToHexString(key.GetBuffer(0, -1), std::min(bytes, key.GetDataLength()), true);
      values.emplace_back("SecurityKey", text);
    };
    const auto textKey = [&](const char* path) {
      if (Modified(record, path)) values.emplace_back("SecurityKey", Read(record, path).ToString());
    };
    switch (mode) {
      case 1: hexKey(5); break;
      case 2: hexKey(13); break;
      case 3:
      case 4:
      case 5: textKey("OVPC.00_0065.Password"); break;
      case 254: textKey("OVPC.00_006C.SecurityPassword"); break;
      default: break;
    }
  }
  if (Modified(record, "OVPC.00_0094.Channel"))
    values.emplace_back("Channel", DecimalText(Read(record, "OVPC.00_0094.Channel").ToInt64(0)));
  writeGroup(out, "WLANDataInfo", values);
}

void COVEFWOCSSXMLConverter::addStorageDataInfoElement(COVECMNIFInfo& record, IOVStream& out) {
  std::list<std::pair<const char*, COVString>> values;
  if (Modified(record, "OVPC.00_0040_41.EnableMSNetwork"))
    values.emplace_back("MSNetwork", Read(record, "OVPC.00_0040_41.EnableMSNetwork").ToInt64(0) != 1 ? "1" : "0");
  if (Modified(record, "OVPC.05_0013.ShaerdStorageNum.0.AccessAttribute"))
    values.emplace_back("FileSharingMode",
                        DecimalText(Read(record, "OVPC.05_0013.ShaerdStorageNum.0.AccessAttribute").ToInt64(0)));
  writeGroup(out, "STORAGEDataInfo", values);
}

void COVEFWOCSSXMLConverter::addDiagnosisDataInfoElement(COVECMNIFInfo&, IOVStream& out) {
  writeGroup(out, "DIAGNOSISDataInfo", {});
}

void COVEFWOCSSXMLConverter::addSSIDScanElement(COVECMNIFInfo&, IOVStream& out) {
  writeGroup(out, "SSIDScan", {{"SSIDScan", COVString("1")}});
}

void COVEFWOCSSXMLConverter::addAuthenticationDataInfoElement(COVECMNIFInfo& record, IOVStream& out) {
  const COVProperty* mac = record.GetConstProperty("OCSS.AUTHENTICATIONDataInfo.MACAddress");
  if (mac == nullptr) Fail(OVECM_RESULT_INTERNAL);
  const std::string secret = Text(record.GetPassword()) + Text(mac->ToString());
  COVMD5 digest;
  digest.MakeMessageDigest(reinterpret_cast<const std::uint8_t*>(secret.data()),
                           static_cast<std::int32_t>(secret.size()));
  COVString hex;
  hex.ByteArrayToHexString(digest.GetMessageDigest(), digest.GetMessageDigestLength(), false);
  writeGroup(out, "AUTHENTICATIONDataInfo", {{"AdminPassword", hex}});
}
