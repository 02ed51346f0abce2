#include "printer/link/facade.h"

#include <cstring>

#include "platform/core/api/bundle.h"
#include "printer/xio/api/replies.h"
#include "printer/xio/api/select_plugin.h"
#include "printer/xio/api/snmp_transport.h"
#include "printer/xio/api/system_support.h"

namespace printer::link {
namespace {

using xio::kInfoAddress;
using xio::kInfoD4CDReply;
using xio::kInfoInvitationKind;
using xio::kInfoPrinterName;

bool IsNonEmptyArray(const PropertyList* list) {
  const auto* array = list ? list->As<PropertyList::Array>() : nullptr;
  return array && !array->empty();
}

std::string NameOf(const PropertyList& entry) {
  const std::string* name = entry.Find<std::string>(kInfoPrinterName);
  return name ? *name : "";
}

Bytes BytesOf(const PropertyList& entry, std::string_view key) {
  if (const Bytes* bytes = entry.Find<Bytes>(key)) return *bytes;
  // An address that came as text stands for its bytes.
  if (const std::string* text = entry.Find<std::string>(key)) return Bytes(text->begin(), text->end());
  return {};
}

}  // namespace

std::unique_ptr<AccessController> AccessController::Create(const std::string* frameworkPath) {
  const xio::SelectXIOPlugin select(frameworkPath);
  const std::optional<std::string> path = select.SelectPluginPath();
  if (!path || path->empty()) return nullptr;
  return std::make_unique<AccessController>(*path, std::nullopt);
}

AccessController::AccessController(std::string pluginPath, std::optional<PropertyList> invitations)
    : manager_(invitations ? OLaIOManager(std::move(pluginPath), std::move(invitations))
                           : OLaIOManager(std::move(pluginPath))) {
  manager_.SetDelegate(this);
}

void AccessController::SetDelegate(PrinterAccessDelegate* delegate) {
  if (delegate) delegate_ = delegate;
}

// ---- Searches ----

// The flag is up before the search starts: a plug-in may answer before its start returns, and the answer must
// find the search running, or the facade would stay connecting for good.
int AccessController::Start(const std::function<int()>& start) {
  if (connecting_) return kSearchRunning;
  connecting_ = true;
  const int status = start();
  if (status != kSearchStarted) connecting_ = false;
  return status;
}

int AccessController::LoadPrinterInformation() {
  return Start([&] { return manager_.DoSearchPrinter(); });
}

int AccessController::LoadPrinterInformation(unsigned int printerType, const std::string&,
                                             const std::string& printerName) {
  return Start([&] { return manager_.DoSearchPrinter(printerType, printerName); });
}

int AccessController::LoadNoConfigPrinterList() {
  return Start([&] { return manager_.DoSearchPrinterManualNoConfig(); });
}

void AccessController::LoadPrinterList(const std::optional<PropertyList>& list) {
  connecting_ = false;
  printers_.reset();
  const std::optional<PropertyList> converted = list ? EConvertPrinterData(*list) : std::nullopt;
  SetPrinterList(converted ? &*converted : nullptr);
  if (delegate_) delegate_->DidLoadPrinterList();
}

void AccessController::LoadNoConfPrinterList(const std::optional<PropertyList>& printers,
                                             const std::optional<PropertyList>& scanners) {
  connecting_ = false;
  SetNoConfPrinterList(printers ? &*printers : nullptr);
  if (scanners) SetNoConfScannerList(&*scanners);
  if (delegate_) delegate_->DidLoadNoConfPrinterList();
}

void AccessController::LoadNoConfPrinterList(const std::optional<PropertyList>& printers) {
  LoadNoConfPrinterList(printers, std::nullopt);
}

void AccessController::SetPrinterList(const PropertyList* list) {
  if (IsNonEmptyArray(list)) printers_ = *list;
}

void AccessController::SetNoConfPrinterList(const PropertyList* list) {
  if (!list) {
    noConfPrinters_.reset();
  } else if (!noConfPrinters_ || !(*noConfPrinters_ == *list)) {
    noConfPrinters_ = *list;
  }
}

void AccessController::SetNoConfScannerList(const PropertyList* list) {
  if (!list) {
    noConfScanners_.reset();
  } else if (!noConfScanners_ || !(*noConfScanners_ == *list)) {
    noConfScanners_ = *list;
  }
}

std::optional<std::vector<std::string>> AccessController::DeviceIDList() {
  if (!IsNonEmptyArray(printers_ ? &*printers_ : nullptr)) return std::nullopt;
  std::vector<std::string> names;
  for (const PropertyList& entry : *printers_->As<PropertyList::Array>()) {
    if (std::string name = NameOf(entry); !name.empty()) names.push_back(std::move(name));
  }
  return names;
}

const PropertyList* AccessController::Entry(const std::string& deviceId) const {
  const auto wanted = xio::ConvertDeviceID(deviceId);
  if (!wanted || !printers_) return nullptr;
  const auto* array = printers_->As<PropertyList::Array>();
  if (!array) return nullptr;
  for (const PropertyList& entry : *array) {
    if (xio::ConvertDeviceID(NameOf(entry)) == wanted) return &entry;
  }
  return nullptr;
}

std::optional<PropertyList> AccessController::PrinterInformationDictionary(const std::string& deviceId) {
  const PropertyList* entry = Entry(deviceId);
  return entry ? std::optional(*entry) : std::nullopt;
}

// ---- One printer of the list ----

std::optional<std::string> AccessController::PrinterSerial(const std::string& deviceId) {
  const PropertyList* entry = Entry(deviceId);
  if (!entry) return std::nullopt;
  const Bytes address = BytesOf(*entry, kInfoAddress);
  auto serial = ESerialFromD4Data(BytesOf(*entry, kInfoD4CDReply), address);
  if (!serial || serial->empty()) serial = ESerialFromStatusReplyData(address);
  return serial;
}

std::optional<std::string> AccessController::PrinterSerialFromD4Reply(const std::string& deviceId) {
  const PropertyList* entry = Entry(deviceId);
  return entry ? ESerialFromD4Data(BytesOf(*entry, kInfoD4CDReply), BytesOf(*entry, kInfoAddress)) : std::nullopt;
}

std::optional<std::string> AccessController::PrinterUsbIdFromD4Reply(const std::string& deviceId) {
  const PropertyList* entry = Entry(deviceId);
  return entry ? EUsbIdFromD4Data(BytesOf(*entry, kInfoD4CDReply), BytesOf(*entry, kInfoAddress)) : std::nullopt;
}

std::optional<std::string> AccessController::PrinterSerialFromStatusReply(const std::string& deviceId) {
  const PropertyList* entry = Entry(deviceId);
  return entry ? ESerialFromStatusReplyData(BytesOf(*entry, kInfoAddress)) : std::nullopt;
}

bool AccessController::IsInvitationKind(const std::string& deviceId) {
  const PropertyList* entry = Entry(deviceId);
  const PropertyList* kind = entry ? entry->Find(kInfoInvitationKind) : nullptr;
  return kind && ECanGetSerialOrUSBID(*kind);
}

bool AccessController::IsDriverLogForInvitationKind(const std::string& deviceId) {
  const PropertyList* entry = Entry(deviceId);
  const std::string* kind = entry ? entry->Find<std::string>(kInfoInvitationKind) : nullptr;
  return kind && xio::IsDriverLogSupportInvitationKind(*kind);
}

bool AccessController::IsPacketTypeOVD4(const std::string& deviceId) {
  const PropertyList* entry = Entry(deviceId);
  return entry && manager_.IsPacketTypeOVD4(BytesOf(*entry, kInfoAddress));
}

// ---- By reply or address ----

std::optional<std::string> AccessController::PrinterSerialFromD4Reply(const Bytes& block, const Bytes& address) {
  return ESerialFromD4Data(block, address);
}

std::optional<std::string> AccessController::PrinterUsbIdFromD4Reply(const Bytes& block, const Bytes& address) {
  return EUsbIdFromD4Data(block, address);
}

std::optional<std::string> AccessController::PrinterSerialFromStatusReplyFromAddress(const Bytes& address) {
  return ESerialFromStatusReplyData(address);
}

std::optional<std::string> AccessController::PrinterSerialFromStatusReply40HeaderFromAddress(const Bytes& address) {
  return ESerialFromStatusReplyData40(address);
}

std::optional<int> AccessController::ReplacedCartridgeNumber(const Bytes& block) {
  return xio::ReplacedCartridgeNumber(block);
}

std::optional<std::string> AccessController::ServerSendDeviceID(const std::string& deviceId) {
  return xio::ConvertDeviceID(deviceId);
}

std::optional<std::string> AccessController::CutStringFromString(const std::string& text,
                                                                 const std::string& separator) {
  return xio::CutStringFromString(text, separator);
}

bool AccessController::IsDriverLogSupportInvitationKind(const std::string& kind) {
  return xio::IsDriverLogSupportInvitationKind(kind);
}

// ---- Reads from one printer ----

std::optional<Bytes> AccessController::AppletDataWithAddress(const Bytes& address) {
  std::optional<Bytes> data;
  manager_.SendCommand(address, 1, &data);
  return data && EIsD4DataCorrect(*data) ? data : std::nullopt;
}

std::optional<Bytes> AccessController::KuriloDataWithAddress(const Bytes& address) {
  std::optional<Bytes> data;
  manager_.SendCommand(address, 2, &data);
  return data;
}

std::optional<Bytes> AccessController::StatusReplyDataWithAddress(const Bytes& address) {
  if (address.empty()) return std::nullopt;
  Bytes buffer(xio::kStatusBufferSize, 0);
  if (manager_.PrinterStatus(reinterpret_cast<char*>(buffer.data()), address) != 0) return std::nullopt;
  return buffer;
}

std::optional<Bytes> AccessController::CsicDataWithAddress(const Bytes& address) {
  std::optional<Bytes> data;
  manager_.CsicData(address, &data);
  if (!data) return std::nullopt;
  const std::string_view reply(reinterpret_cast<const char*>(data->data()), data->size());
  if (reply == xio::kIaRefusedEmpty || reply == xio::kIaRefusedNA) return std::nullopt;
  return data;
}

std::optional<std::vector<Bytes>> AccessController::IiDataWithAddress(const Bytes& address, std::uint8_t count) {
  std::vector<Bytes> replies;
  if (count == 0) {
    std::optional<Bytes> data;
    if (manager_.IiData(address, &data, 0) == 0 && data) replies.push_back(std::move(*data));
    return replies;
  }
  for (unsigned position = 1; position <= count; ++position) {
    std::optional<Bytes> data;
    if (manager_.IiData(address, &data, static_cast<std::uint8_t>(position)) != 0 || !data) return std::nullopt;
    replies.push_back(std::move(*data));
  }
  return replies;
}

std::optional<Bytes> AccessController::AppletExtensionDataWithAddress(const Bytes& address) {
  if (address.empty()) return std::nullopt;
  Bytes sizeReply;
  SendCommand(address, &sizeReply, 0, 0);
  std::uint8_t low = 0, high = 0;
  if (EExtensionCdDataSize(sizeReply, &low, &high) != 0) return std::nullopt;
  Bytes data;
  if (AppletExtensionDataWithAddress(address, static_cast<std::int16_t>(high * 256 + low), &data) != 0) {
    return std::nullopt;
  }
  return data;
}

int AccessController::AppletExtensionDataWithAddress(const Bytes& address, std::int16_t size, Bytes* data) {
  Bytes ignored;
  return manager_.AppletExtensionData(address, size, data ? data : &ignored);
}

int AccessController::SendCommand(const Bytes& address, Bytes* data, std::int8_t low, std::int8_t high) {
  std::optional<Bytes> reply;
  const int status = manager_.SendCommand(address, &reply, low, high);
  if (data) *data = reply.value_or(Bytes());
  return status;
}

std::optional<Bytes> AccessController::PrinterFirmwareVersion(const Bytes& address, int parameterType) {
  return manager_.PrinterFirmwareVersion(address, parameterType);
}

std::optional<std::string> AccessController::CopyScannerFirmwareVersionFromIpAddress(const std::string& address,
                                                                                     const std::atomic<bool>* cancel) {
  const platform::BundlePtr host = platform::MainBundle();
  xio::XIOController controller(xio::ExtensionPluginPath(host ? host->Path() : "", xio::OSVersion()));
  if (!controller.OpenWithIPAddress(address)) return std::nullopt;
  return controller.CopyScannerFirmwareVersion(cancel);
}

// ---- Decoders ----

std::optional<PropertyList> AccessController::EConvertPrinterData(const PropertyList& list) {
  const auto* array = list.As<PropertyList::Array>();
  if (!array || array->empty()) return std::nullopt;
  PropertyList::Array kept;
  for (const PropertyList& entry : *array) {
    if (!NameOf(entry).empty()) kept.push_back(entry);
  }
  return PropertyList(std::move(kept));
}

std::optional<std::string> AccessController::EConvertDeviceID(const std::string& deviceId) {
  return xio::ConvertDeviceID(deviceId);
}

bool AccessController::EIsD4DataCorrect(const Bytes& block) { return xio::IsD4DataCorrect(block); }

std::optional<Bytes> AccessController::EExtensionDataFromD4Reply(const Bytes& block) {
  return xio::ExtensionDataFromD4Reply(block);
}

int AccessController::EExtensionCdDataSize(const Bytes& block, std::uint8_t* low, std::uint8_t* high) {
  return xio::ExtensionCdDataSize(block, low, high);
}

bool AccessController::ECanGetSerialOrUSBID(const PropertyList& kind) { return xio::CanGetSerialOrUsbId(kind); }

int AccessController::ED4DataVersion(const Bytes& block) { return xio::D4DataVersion(block); }

std::optional<std::string> AccessController::EStringFromStatusReply(const Bytes& address, std::uint8_t header) {
  if (address.empty()) return std::nullopt;
  char buffer[xio::kStatusBufferSize] = {};
  if (manager_.PrinterStatus(buffer, address) != 0) return std::nullopt;
  return xio::StringFromStatusReply(xio::ByteSpan(reinterpret_cast<const std::uint8_t*>(buffer), sizeof buffer),
                                    header);
}

std::optional<std::string> AccessController::ESerialFromStatusReplyData(const Bytes& address) {
  return EStringFromStatusReply(address, xio::kSerialRecord);
}

std::optional<std::string> AccessController::ESerialFromStatusReplyData40(const Bytes& address) {
  return EStringFromStatusReply(address, xio::kSerial40Record);
}

std::optional<std::string> AccessController::EUsbIdFromD4Data(const Bytes& block, const Bytes&) {
  return xio::UsbIdFromD4Data(block);
}

std::optional<std::string> AccessController::ESerialFromD4Data(const Bytes& block, const Bytes&) {
  return xio::SerialFromD4Data(block);
}

}  // namespace printer::link
