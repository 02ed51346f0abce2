/*
 * Sends SNMP requests through a plug-in's extension interface and turns the replies into property
 * lists. The handler owns the plug-in and one parameter block that open, transport and close
 * share, so a session must be open before a send. The controller builds on it: it tries two
 * request types per OID, walks a column by feeding a reply's OID into the next request, and lends
 * itself as the request function of the firmware search.
 */
#include "printer/xio/api/snmp_transport.h"

namespace printer::xio {
namespace {

const std::string kPluginType = kPluginTypeUuid;

const std::string* Text(const std::optional<platform::PropertyList>& reply, const char* key) {
  return reply ? reply->Find<std::string>(key) : nullptr;
}
// A temporary reply would leave the text dangling.
const std::string* Text(std::optional<platform::PropertyList>&&, const char*) = delete;

}  // namespace

std::string ExtensionPluginPath(const std::string& mainBundlePath, std::int32_t osVersion) {
  std::string path = mainBundlePath;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "Contents/Frameworks/PrinterLink.framework/Resources/";
  // With versions packed as major * 10000 + minor * 100 + third, 100499 is the highest number a
  // 10.4 release can have; 10.5 starts at 100500.
  if (osVersion <= 100499) path += std::string(kLegacyPluginFolder) + "/";
  return path + kPluginName;
}

XIOExtensionHandler::XIOExtensionHandler(const std::string& pluginPath)
    : plugin_(std::make_unique<XPluginNS>(&pluginPath, &kPluginType)) {
  interface_ = static_cast<ExtensionRef>(plugin_->GetInterfaceWithCString(kExtensionInterfaceUuid));
}

XIOExtensionHandler::~XIOExtensionHandler() {
  Close();
  // The interface came from the plug-in, so it is disposed while plugin_ is still alive, and after
  // Close, which still dispatches through it.
  if (plugin_ && interface_) (*interface_)->dispose(interface_);
  interface_ = nullptr;
}

XIOStatus XIOExtensionHandler::Open(const char* ipAddress) {
  // A set instance means that a session is open, so a second Open fails instead of overwriting its
  // handle.
  if (!interface_ || !ipAddress || !*ipAddress || parameters_.instance) return -1;
  parameters_.ipAddress = ipAddress;
  return (*interface_)->dispatch(interface_, kSnmpOpen, &parameters_);
}

void XIOExtensionHandler::Close() {
  if (!interface_ || !parameters_.instance) return;
  (*interface_)->dispatch(interface_, kSnmpClose, &parameters_);
  // Clearing the handle makes a second Close do nothing and lets Open work again.
  parameters_.instance = nullptr;
}

XIOStatus XIOExtensionHandler::Send(const char* oid, std::int32_t pduType, std::int32_t hrDeviceIndex,
                                    std::int32_t tryCount, std::int32_t interval, const SnmpValue* inInfo,
                                    bool checkErrorStatus, bool checkRequestIDAndOID, SnmpPack** pack) {
  // Cleared before the first return, so that a failed send leaves the caller with null and not
  // with an old pack.
  if (pack) *pack = nullptr;
  if (!interface_ || !parameters_.instance) return -1;
  parameters_.inPDUType = pduType;
  parameters_.oidStr = oid;
  parameters_.hrDeviceIndex = hrDeviceIndex;
  parameters_.tryCount = tryCount;
  parameters_.interval = interval;
  parameters_.inInfo = inInfo;
  parameters_.checkErrorStatus = checkErrorStatus;
  parameters_.checkRequestIDAndOID = checkRequestIDAndOID;
  parameters_.pack = nullptr;
  const XIOStatus status = (*interface_)->dispatch(interface_, kSnmpTransport, &parameters_);
  if (status == 0 && pack) *pack = parameters_.pack;
  return status;
}

XIOController::XIOController(const std::string& pluginPath)
    : snmp_(std::make_unique<XIOExtensionHandler>(pluginPath)) {}

bool XIOController::OpenWithIPAddress(const std::string& address) {
  // A call while open works as a switch: it closes the session, ignores the address and answers
  // false.
  if (open_) {
    snmp_->Close();
    open_ = false;
    return false;
  }
  if (!address.empty()) open_ = snmp_->Open(address.c_str()) == 0;
  return open_;
}

std::optional<platform::PropertyList> XIOController::ActionSendWithOID(const std::string& oid, std::int32_t pduType,
                                                                       std::int32_t hrDevice) {
  SnmpPack* pack = nullptr;
  if (snmp_->Send(oid.c_str(), pduType, hrDevice, 0, 0, nullptr, false, false, &pack) != 0) return std::nullopt;
  return ParseReplyData(pack, oid);
}

std::optional<platform::PropertyList> XIOController::ActionSendWithOID(const std::string& oid) {
  // A get-next reply names the object after the one asked for; the plain get is tried when that
  // request gives no reply.
  if (auto reply = ActionSendWithOID(oid, kPduGetNextRequest, 0)) return reply;
  return ActionSendWithOID(oid, kPduGetRequest, 0);
}

std::optional<std::string> XIOController::ValueStringForOIDString(const std::string& oid) {
  const auto reply = ActionSendWithOID(oid);
  const std::string* value = Text(reply, "ValueString");
  return value ? std::optional(*value) : std::nullopt;
}

std::optional<platform::PropertyList> XIOController::DictionaryAtIndex(int index, const std::string& oid) {
  std::string next = oid;
  std::optional<platform::PropertyList> reply;
  // Index 0 takes one step, index 2 three, and a negative index none, which gives nullopt. The
  // last reply may lack an OID, as no step follows it.
  for (int step = 0; step <= index; ++step) {
    reply = ActionSendWithOID(next);
    const std::string* replyOid = Text(reply, "Reply OID");
    if (!reply || (!replyOid && step < index)) return std::nullopt;
    if (replyOid) next = *replyOid;
  }
  return reply;
}

std::optional<std::string> XIOController::CopyStringValueAtIndex(int index, const std::string& oid) {
  const auto reply = DictionaryAtIndex(index, oid);
  const std::string* value = Text(reply, "ValueString");
  return value ? std::optional(*value) : std::nullopt;
}

SnmpRequest XIOController::Request() {
  // The function holds a bare pointer to this controller, so it must not outlive it.
  return [this](const std::string& oid) { return ActionSendWithOID(oid); };
}

std::optional<int> XIOController::IndexOfFirmwareUpdateInfo() {
  return printer::xio::IndexOfFirmwareUpdateInfo(Request());
}

std::optional<std::string> XIOController::CopyScannerFirmwareVersion(const std::atomic<bool>* cancel) {
  return printer::xio::CopyScannerFirmwareVersion(Request(), cancel);
}

}  // namespace printer::xio
