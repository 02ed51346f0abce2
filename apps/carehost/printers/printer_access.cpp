#include "apps/carehost/printers/printer_access.h"

#include <array>
#include <filesystem>

#include "apps/carehost/printers/older_handler.h"
#include "apps/carehost/printers/replies.h"
#include "platform/core/api/fsspec.h"

namespace carehost::printers {

using platform::PropertyList;

namespace {

constexpr char kPluginName[] = "PortRelay.plugin";
constexpr char kInvitationList[] = "SupportInvitationList.xml";
constexpr int kMissingResource = -10;
constexpr std::uint32_t kSearchFlags = 9;

std::span<const std::uint8_t> Span(const platform::Bytes& bytes) { return {bytes.data(), bytes.size()}; }

}  // namespace

// The list of invitations among the resources: a few entries.
constexpr std::uint64_t kInvitationListMostBytes = 1 << 20;

IOManager::IOManager(std::string resources) : resources_(std::move(resources)) {
  const std::string list = (std::filesystem::path(resources_) / kInvitationList).string();
  if (auto read = PropertyList::Read(platform::FileRef(list), kInvitationListMostBytes);
      read && read->As<PropertyList::Dictionary>())
    invitationConfig_ = *read;
}

IOManager::~IOManager() {
  if (xioInfo_) xioInfo_->Close();
}

std::string IOManager::PluginPath() const { return (std::filesystem::path(resources_) / kPluginName).string(); }

int IOManager::DoSearchPrinter() {
  pmCount_ = -1;
  std::error_code error;
  if (!std::filesystem::is_directory(PluginPath(), error) || !invitationConfig_) return kMissingResource;
  // A new search object each time; the previous one ends with it.
  xioInfo_ = std::make_unique<printer::xio::MakeXIOPortInfo>(PluginPath().c_str());
  if (!xioInfo_->HasInterface()) return -1;
  return xioInfo_->Open(&*invitationConfig_, kSearchFlags, -1, &IOManager::StaticPrnInfoHandler, this, nullptr,
                        nullptr);
}

void IOManager::DoSearchEnd() {
  if (xioInfo_) xioInfo_->Close();
}

int IOManager::PrinterStatus(char* buffer, const platform::Bytes& address) {
  const std::string path = PluginPath();
  OlderXIOHandler handler(&address, path.c_str());
  if (!handler.IsConnected()) return -1;
  int status = handler.Open();
  if (status == 0) status = handler.Status(buffer);
  const int closed = handler.Close();
  return status != 0 ? status : closed;
}

void IOManager::StaticPrnInfoHandler(void* context, const PropertyList* info) {
  if (context && info) static_cast<IOManager*>(context)->PrnInfoHandler(*info);
}

void IOManager::PrnInfoHandler(const PropertyList& info) {
  // The first answer of a search is the one that counts.
  if (pmCount_ == -1) {
    const auto* count = info.Find<std::int64_t>("InfoPMCount");
    pmCount_ = count ? static_cast<std::int32_t>(*count) : 0;
  }
  PropertyList printers{PropertyList::Array{}};
  if (pmCount_ >= 1) {
    if (const PropertyList* list = info.Find("InfoPrinterList")) printers = *list;
  }
  DoSearchEnd();
  if (delegate_) delegate_->LoadPrinterList(printers);
}

TmoPrinterAccessController::TmoPrinterAccessController(std::string resources) : ioManager_(std::move(resources)) {
  ioManager_.SetDelegate(this);
}

int TmoPrinterAccessController::LoadPrinterInformation() { return ioManager_.DoSearchPrinter(); }

void TmoPrinterAccessController::LoadPrinterList(const PropertyList& printers) {
  // Entries named by their device ID; those without one are no printer that the host can serve.
  PropertyList::Array converted;
  if (const auto* array = printers.As<PropertyList::Array>()) {
    for (const PropertyList& entry : *array) {
      const auto* name = entry.Find<std::string>("InfoPrinterName");
      const auto id = name ? ConvertDeviceId(*name) : std::nullopt;
      if (!id || id->empty()) continue;
      PropertyList copy = entry;
      copy.Set("InfoPrinterName", PropertyList(*id));
      converted.push_back(std::move(copy));
    }
  }
  {
    const std::lock_guard lock(mutex_);
    if (!converted.empty()) printers_ = std::move(converted);
  }
  if (delegate_) delegate_->DidLoadPrinterList();
}

PropertyList::Array TmoPrinterAccessController::PrinterList() const {
  const std::lock_guard lock(mutex_);
  return printers_;
}

std::vector<std::string> TmoPrinterAccessController::DeviceIDList() const {
  std::vector<std::string> ids;
  for (const PropertyList& entry : PrinterList()) {
    const auto* name = entry.Find<std::string>("InfoPrinterName");
    if (name && !name->empty()) ids.push_back(*name);
  }
  return ids;
}

std::optional<PropertyList> TmoPrinterAccessController::EntryOf(const std::string& deviceID) const {
  const auto id = ConvertDeviceId(deviceID);
  if (!id) return std::nullopt;
  for (const PropertyList& entry : PrinterList()) {
    const auto* name = entry.Find<std::string>("InfoPrinterName");
    if (name && *name == *id) return entry;
  }
  return std::nullopt;
}

bool TmoPrinterAccessController::IsInvitationKind(const std::string& deviceID) {
  const auto id = ConvertDeviceId(deviceID);
  if (!id) return false;
  // Among the entries of that name, the first whose kind is a number or a text decides.
  for (const PropertyList& entry : PrinterList()) {
    const auto* name = entry.Find<std::string>("InfoPrinterName");
    const PropertyList* kind = entry.Find("InfoInvitationKind");
    if (!name || *name != *id || !kind) continue;
    if (const auto decided = CanGetSerial(*kind)) return *decided;
  }
  return false;
}

std::optional<std::string> TmoPrinterAccessController::PrinterSerial(const std::string& deviceID) {
  const auto entry = EntryOf(deviceID);
  if (!entry) return std::nullopt;
  if (const auto* reply = entry->Find<platform::Bytes>("InfoD4CDReply")) {
    if (auto serial = SerialFromD4Data(Span(*reply)); serial && !serial->empty()) return serial;
  }
  const auto* address = entry->Find<platform::Bytes>("InfoAddress");
  return address ? SerialFromStatus(*address) : std::nullopt;
}

std::optional<std::string> TmoPrinterAccessController::SerialFromStatus(const platform::Bytes& address) {
  if (address.empty()) return std::nullopt;
  std::array<char, printer::xio::kStatusBufferSize> buffer{};
  if (ioManager_.PrinterStatus(buffer.data(), address) != 0) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  return printers::SerialFromStatus({bytes, buffer.size()});
}

}  // namespace carehost::printers
