// Devices made up from two files, so that the setup screens can run without a printer: a property-info file of values
// per hardware type, read once at Initialize, and a printer list, read again at every search. Each listed printer is
// handed on, in the order of its MAC address text, as a record marked as dummy, whose commands then answer from its
// "DebugMode.Dummy." properties.
//
//   <DummyPropertyInfo xmlns="…/dummy-propertyinfo">
//     <DummyPropertySet hardwareType="default">
//       <Property path="OVPC.00_0005.HardwareType" dataType="ULong" value="65538"/>
//   <DummyPrinterList xmlns="…/dummy-printerlist">
//     <DummyPrinter macAddress="02004F4C0001" hardwareType="10002" connectType="ALL" ipUnicast="true"
//                   ipAddress="192.0.2.20"> DummyPropertySet elements of the property-info namespace </DummyPrinter>
#pragma once

#include <cstdint>
#include <map>

#include "net/base/api/thread.h"
#include "net/base/api/xml_document.h"
#include "netsetup/devices/api/ecm_types.h"

class COVECM;
class COVECMDummyProbe;
class COVECMNIFInfo;

namespace ovecm {
inline constexpr const char* kDummyPrinterListNamespace = "http://schemas.olvex.example/2009/dummy-printerlist";
inline constexpr const char* kDummyPropertyInfoNamespace = "http://schemas.olvex.example/2009/dummy-propertyinfo";
}  // namespace ovecm

class IOVECMDummyProbeCallbackIF {
 public:
  virtual void OnDummyProbe(COVECMDummyProbe* /*probe*/, COVECMNIFInfo& /*record*/, _OVECM_CONNECT_TYPE /*type*/) {}
  virtual ~IOVECMDummyProbeCallbackIF() = default;
};

struct _OVECM_DUMMY_PROPERTY_INFO {
  std::uint32_t dataType = 17;
  COVString value;
};

// Property path to value.
using OVECMDummyPropertySet = std::map<COVString, _OVECM_DUMMY_PROPERTY_INFO>;
// Hardware type to its set.
using OVECMDummyPropertySets = std::map<std::uint32_t, OVECMDummyPropertySet>;

struct _OVECM_DUMMY_PRINTER_INFO {
  std::uint32_t hardwareType = 0;
  std::uint32_t connectType = 0;  // 0 network, 1 USB, 2 both
  bool ipUnicast = true;
  COVString ipAddress;
  OVECMDummyPropertySets propertySets;
};

class COVECMDummyProbe : public COVThread {
 public:
  COVECMDummyProbe() = default;
  COVECMDummyProbe(const COVECMDummyProbe&) = delete;
  COVECMDummyProbe& operator=(const COVECMDummyProbe&) = delete;
  ~COVECMDummyProbe() override;

  // None of these reports a failure: a dummy probe that could not read its folder or its property info stays
  // uninitialized and does nothing.
  virtual void Initialize(COVECM* owner, IOVECMDummyProbeCallbackIF* callback);
  virtual void Terminate();
  virtual void StartDummyProbe();
  virtual void StopDummyProbe();

  bool IsInitialized() const { return initialized_; }
  const OVECMDummyPropertySets& GetPropertyInfo() const { return propertyInfo_; }

  // The code of a "dataType" name; 17 for any other.
  static std::uint32_t DataTypeCode(const char* name);
  // "default", a missing attribute and text that is not hexadecimal give 0.
  static std::uint32_t HardwareTypeOf(const COVString& text);

 protected:
  void OnThread(void* argument) override;

  virtual void loadDummyPropertyInfoXML();
  virtual void analyzeDummyPropertyInfo(const COVXmlDocument& document, OVECMDummyPropertySets& sets);
  virtual void analyzeDummyPropertyInfoElement(const COVXmlElement& root, OVECMDummyPropertySets& sets);
  virtual void analyzeDummyPropertySetElement(const COVXmlElement& set, OVECMDummyPropertySets& sets);
  virtual void analyzePropertyElement(const COVXmlElement& property, OVECMDummyPropertySet& set);
  virtual void loadDummyPrinterListXML();
  virtual void analyzeDummyPrinterList(const COVXmlDocument& document,
                                       std::map<COVString, _OVECM_DUMMY_PRINTER_INFO>& printers);
  virtual void analyzeDummyPrinterListElement(const COVXmlElement& root,
                                              std::map<COVString, _OVECM_DUMMY_PRINTER_INFO>& printers);
  virtual void analyzeDummyPrinterElement(const COVXmlElement& printer,
                                          std::map<COVString, _OVECM_DUMMY_PRINTER_INFO>& printers);
  virtual void margeDummyPropertyByHardwareType(COVECMNIFInfo& record, const OVECMDummyPropertySets& sets,
                                                std::uint32_t hardwareType);

 private:
  void loadDocument(const COVString& file, COVXmlDocument& document);
  void throwIfEnd();

  COVECM* owner_ = nullptr;
  IOVECMDummyProbeCallbackIF* callback_ = nullptr;
  COVString rootDir_;
  COVString propertyInfoFile_;
  COVString printerListFile_;
  OVECMDummyPropertySets propertyInfo_;
  std::map<COVString, _OVECM_DUMMY_PRINTER_INFO> printers_;
  bool initialized_ = false;
};
