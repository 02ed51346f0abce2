#include "netsetup/devices/api/dummy_probe.h"

#include "netsetup/devices/api/data_types.h"

#include <optional>
#include <string>
#include <vector>

#include "net/base/api/file_utility.h"
#include "net/base/api/socket_address.h"
#include "net/base/api/variant.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/base/api/xml_helpers.h"
#include "netsetup/devices/api/ecm.h"
#include "platform/core/api/mac_address.h"

namespace {

template <class Visit>
void ForEachElement(const COVXmlElement& parent, Visit&& visit) {
  COVXmlNodeList* children = parent.GetChildNodes();
  if (children == nullptr) return;
  for (COVXmlNodeConstIterator it = children->ConstIterator(); !it.IsDone(); it.Next()) {
    if (COVXmlElement* element = net::AsElement(it.Current())) visit(*element);
  }
}

std::uint32_t ConnectTypeOf(const COVString& text) {
  if (text.CompareNoCase("USB") == 0) return 1;
  if (text.CompareNoCase("ALL") == 0) return 2;
  return 0;  // "NETWORK", and anything it does not know
}

}  // namespace

COVECMDummyProbe::~COVECMDummyProbe() { Terminate(); }

std::uint32_t COVECMDummyProbe::DataTypeCode(const char* name) { return ovecm::DummyDataTypeCode(COVString(name)); }

std::uint32_t COVECMDummyProbe::HardwareTypeOf(const COVString& text) {
  std::uint32_t type = 0;
  if (text.GetLength() == 0 || text == "default" || !text.HexStringToUInt32(type)) return 0;
  return type;
}

void COVECMDummyProbe::Initialize(COVECM* owner, IOVECMDummyProbeCallbackIF* callback) {
  net::Succeeds([&] {
    if (owner == nullptr || callback == nullptr) throw OVECM_RESULT_INVALID_ARGUMENT;
    owner_ = owner;
    callback_ = callback;
    rootDir_ = owner->GetPathString(owner->GetProperty("Initialize.DummyProbe.RootDir"));
    propertyInfoFile_ = owner->GetProperty("Initialize.DummyProbe.PropertyInfoFile");
    printerListFile_ = owner->GetProperty("Initialize.DummyProbe.PrinterListFile");
    if (!COVFileUtility::IsExist(rootDir_, OVFU_EXIST_FOLDER)) throw OVECM_RESULT_FILE_MISSING;
    loadDummyPropertyInfoXML();
    initialized_ = true;
  });
}

void COVECMDummyProbe::Terminate() {
  net::Succeeds([&] {
    StopDummyProbe();
    owner_ = nullptr;
    callback_ = nullptr;
    rootDir_ = "";
    propertyInfoFile_ = "";
    printerListFile_ = "";
    propertyInfo_.clear();
    printers_.clear();
    initialized_ = false;
  });
}

void COVECMDummyProbe::StartDummyProbe() {
  net::Succeeds([&] {
    if (owner_ == nullptr || callback_ == nullptr || !initialized_) throw OVECM_RESULT_NOT_INITIALIZED;
    StopDummyProbe();
    Start(nullptr);
  });
}

void COVECMDummyProbe::StopDummyProbe() {
  net::Succeeds([&] { End(); });
}

void COVECMDummyProbe::throwIfEnd() {
  if (IsRequestEnd()) throw OVECM_RESULT_STOPPED;
}

void COVECMDummyProbe::loadDocument(const COVString& file, COVXmlDocument& document) {
  const COVString path = COVFileUtility::MakeFilePath(rootDir_, file);
  if (!COVFileUtility::IsExist(path, OVFU_EXIST_FILE)) throw OVECM_RESULT_FILE_MISSING;
  COVFileStream stream;
  stream.SetFilePath(path);
  document.Load(stream);
}

void COVECMDummyProbe::loadDummyPropertyInfoXML() {
  COVXmlDocument document;
  loadDocument(propertyInfoFile_, document);
  analyzeDummyPropertyInfo(document, propertyInfo_);
}

void COVECMDummyProbe::analyzeDummyPropertyInfo(const COVXmlDocument& document, OVECMDummyPropertySets& sets) {
  sets.clear();
  const COVXmlElement* root = document.GetRootElement();
  if (!COVXMLUtility::ValidateXMLDeclaration(document) || root == nullptr ||
      !COVXMLUtility::ValidateXMLElement(*root, "DummyPropertyInfo", ovecm::kDummyPropertyInfoNamespace)) {
    throw OVECM_RESULT_XML;
  }
  analyzeDummyPropertyInfoElement(*root, sets);
}

void COVECMDummyProbe::analyzeDummyPropertyInfoElement(const COVXmlElement& root, OVECMDummyPropertySets& sets) {
  ForEachElement(root, [&](const COVXmlElement& child) {
    if (COVXMLUtility::ValidateXMLElement(child, "DummyPropertySet", ovecm::kDummyPropertyInfoNamespace)) {
      analyzeDummyPropertySetElement(child, sets);
    }
  });
}

void COVECMDummyProbe::analyzeDummyPropertySetElement(const COVXmlElement& set, OVECMDummyPropertySets& sets) {
  OVECMDummyPropertySet& values = sets[HardwareTypeOf(set.GetAttribute("hardwareType"))];
  ForEachElement(set, [&](const COVXmlElement& child) {
    if (COVXMLUtility::ValidateXMLElement(child, "Property", ovecm::kDummyPropertyInfoNamespace)) {
      analyzePropertyElement(child, values);
    }
  });
}

void COVECMDummyProbe::analyzePropertyElement(const COVXmlElement& property, OVECMDummyPropertySet& set) {
  // The first value for a path stays.
  set.try_emplace(
      property.GetAttribute("path"),
      _OVECM_DUMMY_PROPERTY_INFO{DataTypeCode(property.GetAttribute("dataType")), property.GetAttribute("value")});
}

void COVECMDummyProbe::loadDummyPrinterListXML() {
  COVXmlDocument document;
  loadDocument(printerListFile_, document);
  throwIfEnd();
  analyzeDummyPrinterList(document, printers_);
}

void COVECMDummyProbe::analyzeDummyPrinterList(const COVXmlDocument& document,
                                               std::map<COVString, _OVECM_DUMMY_PRINTER_INFO>& printers) {
  printers.clear();
  const COVXmlElement* root = document.GetRootElement();
  if (!COVXMLUtility::ValidateXMLDeclaration(document) || root == nullptr ||
      !COVXMLUtility::ValidateXMLElement(*root, "DummyPrinterList", ovecm::kDummyPrinterListNamespace)) {
    throw OVECM_RESULT_XML;
  }
  analyzeDummyPrinterListElement(*root, printers);
}

void COVECMDummyProbe::analyzeDummyPrinterListElement(const COVXmlElement& root,
                                                      std::map<COVString, _OVECM_DUMMY_PRINTER_INFO>& printers) {
  ForEachElement(root, [&](const COVXmlElement& child) {
    if (!COVXMLUtility::ValidateXMLElement(child, "DummyPrinter", ovecm::kDummyPrinterListNamespace)) return;
    throwIfEnd();
    analyzeDummyPrinterElement(child, printers);
  });
}

void COVECMDummyProbe::analyzeDummyPrinterElement(const COVXmlElement& element,
                                                  std::map<COVString, _OVECM_DUMMY_PRINTER_INFO>& printers) {
  // A made-up device takes its address by the rule that a found one does: one that names no station is no device,
  // and two spellings of one address are one device.
  const std::optional<std::string> station = platform::StationMac(element.GetAttribute("macAddress").View());
  if (!station) return;
  const COVString mac(*station);
  if (printers.contains(mac)) return;  // The first printer of an address stays.
  _OVECM_DUMMY_PRINTER_INFO printer;
  printer.hardwareType = HardwareTypeOf(element.GetAttribute("hardwareType"));
  printer.connectType = ConnectTypeOf(element.GetAttribute("connectType"));
  printer.ipUnicast = element.GetAttribute("ipUnicast").ToBoolean(true);
  printer.ipAddress = element.GetAttribute("ipAddress");
  ForEachElement(element, [&](const COVXmlElement& child) {
    if (COVXMLUtility::ValidateXMLElement(child, "DummyPropertySet", ovecm::kDummyPropertyInfoNamespace)) {
      analyzeDummyPropertySetElement(child, printer.propertySets);
    }
  });
  printers.emplace(mac, std::move(printer));
}

void COVECMDummyProbe::margeDummyPropertyByHardwareType(COVECMNIFInfo& record, const OVECMDummyPropertySets& sets,
                                                        std::uint32_t hardwareType) {
  const auto set = sets.find(hardwareType);
  if (set == sets.end()) return;
  for (const auto& [path, info] : set->second) {
    throwIfEnd();
    COVProperty* property = record.GetProperty(path, true);
    if (property == nullptr) throw OVECM_RESULT_INTERNAL;
    ovecm::StoreValue(*property, ovecm::StorageOfDummyType(info.dataType), info.value);
  }
}

void COVECMDummyProbe::OnThread(void*) {
  net::Succeeds([&] {
    COVECM* owner = owner_;
    IOVECMDummyProbeCallbackIF* callback = callback_;
    if (owner == nullptr || callback == nullptr || !initialized_) return;
    loadDummyPrinterListXML();
    const COVString addressPath = owner->GetProperty("Config.NIFPropTree.FromIPAddressPath");
    for (const auto& [mac, printer] : printers_) {
      COVECMNIFInfo record(owner->GetOVECMApi());
      record.SetOwnerOVECMInstance(owner);
      record.SetOwnerProbeInstance(dynamic_cast<COVECMProbeInstance*>(callback));
      record.SetDummyNIFInfo(true);
      record.SetMACAddress(mac);

      margeDummyPropertyByHardwareType(record, propertyInfo_, 0);
      margeDummyPropertyByHardwareType(record, propertyInfo_, printer.hardwareType);
      for (const auto& [type, set] : printer.propertySets) {
        margeDummyPropertyByHardwareType(record, printer.propertySets, type);
      }

      const bool network = printer.connectType == 0 || printer.connectType == 2;
      const bool usb = printer.connectType == 1 || printer.connectType == 2;
      record.SetLANConnected(network);
      record.SetUSBConnected(usb);
      COVVariant flag;
      flag.Set(network && printer.ipUnicast);
      if (!record.SetPropertyValue("LAN.UnicastFlag", flag)) throw OVECM_RESULT_INTERNAL;
      flag.Set(usb);
      if (!record.SetPropertyValue("USB.UnicastFlag", flag)) throw OVECM_RESULT_INTERNAL;
      if (printer.ipAddress.GetLength() > 0 && !record.SetPropertyString(addressPath, printer.ipAddress)) {
        throw OVECM_RESULT_INTERNAL;
      }
      if (!record.SetPropertyString("MACAddress", record.GetMACAddress())) throw OVECM_RESULT_INTERNAL;

      throwIfEnd();
      net::Succeeds(
          [&] { callback->OnDummyProbe(this, record, usb ? OVECM_CONNECT_TYPE_OCSS_USB : OVECM_CONNECT_TYPE_OVPC); });
    }
  });
}
