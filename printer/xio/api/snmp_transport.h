// SNMP requests through the printer I/O plug-in's extension interface, and the controller that reads a network
// scanner's firmware version with them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/api/property_list.h"
#include "printer/xio/api/client.h"
#include "printer/xio/api/snmp.h"

namespace printer::xio {

// Where the extension's plug-in lies for a host application: the PortRelay.plugin in the resources of the
// PrinterLink.framework in its Contents/Frameworks (in XIO_32 on systems 10.4.99 and older). No version choice.
std::string ExtensionPluginPath(const std::string& mainBundlePath, std::int32_t osVersion);

class XIOExtensionHandler {
 public:
  explicit XIOExtensionHandler(const std::string& pluginPath);
  XIOExtensionHandler(const XIOExtensionHandler&) = delete;
  XIOExtensionHandler& operator=(const XIOExtensionHandler&) = delete;
  ~XIOExtensionHandler();

  bool HasInterface() const { return interface_ != nullptr; }
  // -1 without an interface, for a null or empty address, or while an instance is open; else the plug-in's status.
  XIOStatus Open(const char* ipAddress);
  void Close();
  // One request; on 0 `pack` is the plug-in's reply record, valid until the next request.
  XIOStatus Send(const char* oid, std::int32_t pduType, std::int32_t hrDeviceIndex, std::int32_t tryCount,
                 std::int32_t interval, const SnmpValue* inInfo, bool checkErrorStatus, bool checkRequestIDAndOID,
                 SnmpPack** pack);

 private:
  std::unique_ptr<XPluginNS> plugin_;
  ExtensionRef interface_ = nullptr;
  SnmpParameterBlock parameters_{};
};

class XIOController {
 public:
  explicit XIOController(const std::string& pluginPath);

  // Opens the transport to the address; a second call closes it and answers false.
  bool OpenWithIPAddress(const std::string& address);
  // The reply dictionary of one request, or nothing.
  std::optional<platform::PropertyList> ActionSendWithOID(const std::string& oid, std::int32_t pduType,
                                                          std::int32_t hrDevice);
  // A get-next request, and a get when that answers nothing.
  std::optional<platform::PropertyList> ActionSendWithOID(const std::string& oid);
  std::optional<std::string> ValueStringForOIDString(const std::string& oid);
  // The reply of the (index + 1)-th step of a get-next walk from the identifier.
  std::optional<platform::PropertyList> DictionaryAtIndex(int index, const std::string& oid);
  std::optional<std::string> CopyStringValueAtIndex(int index, const std::string& oid);
  std::optional<int> IndexOfFirmwareUpdateInfo();
  std::optional<std::string> CopyScannerFirmwareVersion(const std::atomic<bool>* cancel = nullptr);

 private:
  SnmpRequest Request();

  std::unique_ptr<XIOExtensionHandler> snmp_;
  bool open_ = false;
  int count_ = 0;
};

}  // namespace printer::xio
