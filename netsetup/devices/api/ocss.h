// The configuration service's interfaces: a connection moves bytes, a binding frames one request and its answer on
// it, an operation builds and reads the SOAP documents, an end point ties them together for one command, and a
// converter turns a device's answers into a record's properties and back.
#pragma once

#include <cstdint>
#include <list>

#include "net/base/api/stream.h"
#include "net/base/api/string.h"
#include "netsetup/devices/api/ecm_types.h"

class COVECMNIFInfo;
class COVXmlDocument;
class COVXmlElement;
class IOCSSManagerIF;
class IOCSSXMLConverterIF;

using OCSSNameList = std::list<COVString>;

enum _OCSS_OPERATION : std::int32_t {
  OCSS_OPERATION_GetData = 0,
  OCSS_OPERATION_SetData = 1,
};

// What kind of data element a path segment or a lookup accepts.
enum _OCSS_WEC_DATATYPE : std::int32_t {
  OCSS_WEC_DATATYPE_ANY = 0,
  OCSS_WEC_DATATYPE_GROUP = 1,
  OCSS_WEC_DATATYPE_LIST = 2,
  OCSS_WEC_DATATYPE_DATA = 3,
};

namespace ocss {

inline constexpr const char* kManagerName = "NWCPv1";
inline constexpr const char* kUSBBinding = "NWCPv1:USB";
inline constexpr const char* kHTTPBinding = "NWCPv1:HTTP:TCP";
inline constexpr const char* kServicePath = "/Olvex_WS_Config";
inline constexpr std::int32_t kServicePort = 80;

// The device family's service namespace; the devices compare it with their own.
inline constexpr const char* kServiceNamespace = "http://schemas.olvex.example/2009/wec";
inline constexpr const char* kDataNamespace = "http://schemas.olvex.example/2009/wec-data";
inline constexpr const char* kNWCPNamespace = "http://schemas.olvex.example/2009/wec-data/nwcp";
inline constexpr const char* kSoapNamespace = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kAddressingNamespace = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr const char* kAnonymousRole = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
inline constexpr const char* kFaultAction = "http://schemas.xmlsoap.org/ws/2004/08/addressing/fault";

}  // namespace ocss

// Moves the bytes of one exchange. Every operation answers a result code.
class IOCSSConnectionIF {
 public:
  virtual COVString GetConnectionName() = 0;
  virtual COVString GetConnectionID() = 0;   // Unique among the connections that live.
  virtual COVString GetWSAToHostName() = 0;  // The host of the WS-Addressing To; empty where there is none.
  virtual _OVECM_RESULT Open() = 0;
  virtual _OVECM_RESULT Close() = 0;
  // `last` is true on the call that carries the final bytes of a message.
  virtual _OVECM_RESULT Write(const std::uint8_t* data, std::int32_t length, std::int32_t& written, bool last) = 0;
  // `end` is true when the message, or the data, has ended.
  virtual _OVECM_RESULT Read(std::uint8_t* buffer, std::int32_t size, std::int32_t& got, bool& end) = 0;
  virtual void Destroy() = 0;
  virtual ~IOCSSConnectionIF() = default;
  // From another thread: ends the exchange that waits on the connection now, so that a stopped command does not sit
  // out a read's time-out.
  virtual void Abort() { Close(); }
};

class IOCSSEndPointIF;

// Frames one request and one response on the end point's connection.
class IOCSSBindingProtocolIF {
 public:
  virtual COVString GetBindingProtocolName() = 0;
  virtual bool IsSupportWSAMessaging() = 0;
  virtual _OVECM_RESULT ExecuteOperation(IOCSSEndPointIF& endPoint, IOVStream& request, IOVStream& response,
                                         bool& deviceError) = 0;
  virtual ~IOCSSBindingProtocolIF() = default;
};

class IOCSSOperationIF {
 public:
  virtual COVString GetOperationName() = 0;
  virtual _OVECM_RESULT GetData(IOCSSEndPointIF&, const OCSSNameList&, IOVStream&, bool&) {
    return OVECM_RESULT_NOT_SUPPORTED;
  }
  virtual _OVECM_RESULT SetData(IOCSSEndPointIF&, IOVStream&, bool&) { return OVECM_RESULT_NOT_SUPPORTED; }
  virtual bool IsSOAPFault() = 0;
  virtual COVString GetLastSOAPFaultCode() = 0;
  virtual COVString GetLastSOAPFaultSubCode() = 0;
  virtual ~IOCSSOperationIF() = default;
};

// One command's way to a device. The connection, converter and manager are not owned.
class IOCSSEndPointIF {
 public:
  virtual COVString GetEndPointName() = 0;
  virtual IOCSSManagerIF* GetManager() = 0;
  virtual IOCSSXMLConverterIF* GetXMLConverter() = 0;
  virtual IOCSSConnectionIF* GetConnection() = 0;
  virtual IOCSSOperationIF* GetOperation() = 0;
  virtual IOCSSBindingProtocolIF* GetBindingProtocol() = 0;
  virtual void Destroy() = 0;
  virtual void SetManager(IOCSSManagerIF* manager) = 0;
  virtual void SetXMLConverter(IOCSSXMLConverterIF* converter) = 0;
  virtual void SetConnection(IOCSSConnectionIF* connection) = 0;
  virtual ~IOCSSEndPointIF() = default;
};

class IOCSSManagerIF {
 public:
  virtual COVString GetManagerName() = 0;
  virtual _OVECM_RESULT Initialize(const COVXmlElement* settings) = 0;
  virtual void Terminate() = 0;
  virtual _OVECM_RESULT SetXMLConverter(const char* name, const IOCSSXMLConverterIF* converter) = 0;
  virtual IOCSSXMLConverterIF* GetXMLConverter(const char* name) = 0;
  // A new end point that the caller destroys, or null.
  virtual IOCSSEndPointIF* CreateEndPoint(const char* bindingName, IOCSSConnectionIF* connection,
                                          const char* converterName) = 0;
  virtual ~IOCSSManagerIF() = default;
};

// Between a device's answers and a record's properties.
class IOCSSXMLConverterIF {
 public:
  // Both throw their result values.
  virtual COVString GetMACAddress(IOVStream& data) = 0;
  virtual COVString GetMACAddress(COVXmlDocument& data) = 0;
  virtual _OVECM_RESULT CreatePropertyTree(IOVStream& data, COVECMNIFInfo& record, _OVECM_CONNECT_TYPE type,
                                           _OVECM_COMMAND command, _OCSS_OPERATION operation) = 0;
  virtual _OVECM_RESULT CreatePropertyTree(COVXmlDocument& data, COVECMNIFInfo& record, _OVECM_CONNECT_TYPE type,
                                           _OVECM_COMMAND command, _OCSS_OPERATION operation) = 0;
  virtual _OVECM_RESULT CreateDeviceInfoXML(COVECMNIFInfo& record, IOVStream& data, _OVECM_CONNECT_TYPE type,
                                            _OVECM_COMMAND command) = 0;
  virtual _OVECM_RESULT CreateDeviceInfoXML(COVECMNIFInfo& record, COVXmlDocument& data, _OVECM_CONNECT_TYPE type,
                                            _OVECM_COMMAND command) = 0;
  virtual ~IOCSSXMLConverterIF() = default;
};
