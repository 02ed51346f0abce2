// The setup framework's converter between a device's configuration-service answers and a record's properties, on the
// framework's manager base. Of the framework it uses the root folder of its settings and its path macros.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "net/base/api/lock.h"
#include "net/base/api/xml_document.h"
#include "netsetup/devices/api/nif_info.h"
#include "netsetup/devices/api/ocss.h"
#include "netsetup/framework/api/manager_base.h"

namespace ovefw {

inline constexpr const char* kFixPropertyNamespace = "http://schemas.olvex.example/2009/efw-fixproperty";
inline constexpr const char* kFixPropertyFile = "ovres304.dat";

// A record's hardware type: "OVPC.00_0005.HardwareType", else "OVPC.00_0007.HardwareType", else all 32 bits set.
std::uint32_t HardwareTypeOf(const COVECMNIFInfo& record);

}  // namespace ovefw

struct _OVEFW_FIX_PROPERTY_INFO {
  std::int32_t dataType = 16;
  COVString value;
};

struct _OVEFW_SSID_INFO {
  std::int32_t kind = 0;  // 0 access point, 1 ad hoc
  COVString ssid;
  std::uint8_t channel = 0;
  std::uint8_t security = 0;
  std::int32_t signalLevel = 0;
};

class COVEFWOCSSXMLConverter : public CEFWManagerBase, public IOCSSXMLConverterIF {
 public:
  COVEFWOCSSXMLConverter() = default;
  ~COVEFWOCSSXMLConverter() override;

  // Loads the fixed properties from the settings' first FileList, or from "ovres304.dat" below the framework's
  // "Framework" folder when no settings are given. Failures leave as EOVException.
  virtual void Initialize(COVEFW* framework, const COVXmlElement* settings);
  virtual void Terminate();

  COVString GetMACAddress(IOVStream& data) override;
  COVString GetMACAddress(COVXmlDocument& data) override;
  _OVECM_RESULT CreatePropertyTree(IOVStream& data, COVECMNIFInfo& record, _OVECM_CONNECT_TYPE type,
                                   _OVECM_COMMAND command, _OCSS_OPERATION operation) override;
  _OVECM_RESULT CreatePropertyTree(COVXmlDocument& data, COVECMNIFInfo& record, _OVECM_CONNECT_TYPE type,
                                   _OVECM_COMMAND command, _OCSS_OPERATION operation) override;
  _OVECM_RESULT CreateDeviceInfoXML(COVECMNIFInfo& record, IOVStream& data, _OVECM_CONNECT_TYPE type,
                                    _OVECM_COMMAND command) override;
  _OVECM_RESULT CreateDeviceInfoXML(COVECMNIFInfo& record, COVXmlDocument& data, _OVECM_CONNECT_TYPE type,
                                    _OVECM_COMMAND command) override;

  // Hardware type, then property path, then command.
  using FixPropertyTable =
      std::map<std::uint32_t, std::map<COVString, std::map<std::int32_t, _OVEFW_FIX_PROPERTY_INFO>>>;
  const FixPropertyTable& GetFixPropertyTable() const { return fixProperties_; }

 protected:
  virtual void margeProperty(const COVXmlElement& data, COVECMNIFInfo& record, _OVECM_COMMAND command,
                             _OCSS_OPERATION operation);
  virtual void margeNWDataInfo(const COVXmlElement& data, COVECMNIFInfo& record, _OVECM_COMMAND command);
  virtual void margeWLANDataInfo(const COVXmlElement& data, COVECMNIFInfo& record);
  virtual void margeSSIDScan(const COVXmlElement& data, COVECMNIFInfo& record, _OCSS_OPERATION operation);
  virtual void margeSSIDList(const COVXmlElement& data, COVECMNIFInfo& record);
  virtual void margeAuthenticationDataInfo(const COVXmlElement& data, COVECMNIFInfo& record, _OCSS_OPERATION operation);
  virtual void margeStorageDataInfo(const COVXmlElement& data, COVECMNIFInfo& record);
  virtual void margeDiagnosisDataInfo(const COVXmlElement& data, COVECMNIFInfo& record);
  virtual void addDataElement(COVECMNIFInfo& record, IOVStream& out, _OVECM_COMMAND command);
  virtual bool isModifyNWDataInfo(COVECMNIFInfo& record);
  virtual bool isModifyWLANDataInfo(COVECMNIFInfo& record);
  virtual bool isModifyStorageDataInfo(COVECMNIFInfo& record);
  virtual void addNWDataInfoElement(COVECMNIFInfo& record, IOVStream& out);
  virtual void addWLANDataInfoElement(COVECMNIFInfo& record, IOVStream& out);
  virtual void addStorageDataInfoElement(COVECMNIFInfo& record, IOVStream& out);
  virtual void addDiagnosisDataInfoElement(COVECMNIFInfo& record, IOVStream& out);
  virtual void addSSIDScanElement(COVECMNIFInfo& record, IOVStream& out);
  virtual void addAuthenticationDataInfoElement(COVECMNIFInfo& record, IOVStream& out);
  virtual void loadOCSSFixPropertyInfoXML(const COVString& folder, const OVXMLFileInfoList& files);
  virtual void analyzeFixPropertyInfo(const COVXmlDocument& document);
  virtual void margeFixProperty(COVECMNIFInfo& record, _OVECM_COMMAND command);
  virtual void margeFixPropertyByHardwareType(COVECMNIFInfo& record, std::uint32_t hardwareType,
                                              _OVECM_COMMAND command);

  // A value of the answer: 4 for a null path, 1 when it finds no d element.
  static COVString getData(const COVXmlElement& data, const char* path);
  // The property, made when absent: 4 for a null name, 15 when it cannot be had.
  static COVProperty& property(COVECMNIFInfo& record, const char* name);
  // Writes one group with its values; the values are (name, text) pairs.
  static void writeGroup(IOVStream& out, const char* group, const std::list<std::pair<const char*, COVString>>& values);

 private:
  FixPropertyTable fixProperties_;
};
