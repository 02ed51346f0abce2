#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "netsetup/devices/api/usb_connection.h"
#include "platform/core/api/bundle.h"

namespace {

constexpr std::size_t kDeviceIdLimit = 511;

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
  return upper;
}

// The value of a device id's field, up to the next ";", in upper case; nothing when the field is absent.
std::optional<std::string> Field(const char* deviceId, std::string_view name) {
  if (deviceId == nullptr) return std::nullopt;
  const std::string upper = Upper(deviceId);
  const std::size_t at = upper.find(name);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + name.size();
  return upper.substr(from, upper.find(';', from) - from);
}

const std::string* TextOf(const platform::PropertyList& entry, std::string_view key) {
  return entry.Find<std::string>(key);
}

}  // namespace

CUSBDriverWrapper::~CUSBDriverWrapper() { Terminate(); }

COVString CUSBDriverWrapper::PlugInPath() {
  const platform::BundlePtr main = platform::MainBundle();
  if (!main) return COVString("");
  return COVString((main->FolderPath(platform::BundleFolder::kPlugIns) + "/" + usbrelay::kPlugInName).c_str());
}

_OVECM_RESULT CUSBDriverWrapper::Initialize(const COVXmlElement*) {
  try {
    const net::ScopedLock lock(Sync());
    if (handler_) return OVECM_RESULT_SUCCESS;
    const COVString path = PlugInPath();
    std::error_code error;
    if (path.GetLength() == 0 || !std::filesystem::exists(static_cast<const char*>(path), error)) {
      return OVECM_RESULT_UNEXPECTED;
    }
    handler_ = std::make_shared<CIOHandlerNS>(path);
    connections_.reserve(2);
    return OVECM_RESULT_SUCCESS;
  } catch (const std::bad_alloc&) {
    handler_.reset();
    return OVECM_RESULT_MEMORY;
  }
}

void CUSBDriverWrapper::Terminate() {
  RemoveConnections();
  const net::ScopedLock lock(Sync());
  handler_.reset();
}

std::uint32_t CUSBDriverWrapper::purseDDSSection(const char* deviceId) {
  const std::optional<std::string> value = Field(deviceId, "DDS:");
  if (!value || value->empty()) return 0;
  std::uint32_t length = 0;
  const char* end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, length, 16);
  return error == std::errc() && stop == end ? length : 0;
}

CUSBDriverWrapper::CommandKind CUSBDriverWrapper::purseCmdSection(const char* deviceId) {
  const std::optional<std::string> commands = Field(deviceId, "CMD:");
  if (!commands) return kNone;
  bool d4 = false, d4l3 = false, ojl = false, pdl = false, ovd4 = false;
  std::string_view rest = *commands;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view token = rest;
    if (comma != std::string_view::npos && comma > 0) {
      token = rest.substr(0, comma);
      rest = rest.substr(comma + 1);
    } else {
      rest = {};
    }
    if (token == "D4") {
      d4 = true;
    } else if (token == "D4L3") {
      d4l3 = true;
    } else if (token == "OJL") {
      ojl = true;
    } else if (token.find("OLXPDL") != std::string_view::npos) {
      pdl = true;
    } else if (token == "OVD4") {
      ovd4 = true;
    }
  }
  if (ojl && pdl) return kPrinterLanguagesOnly;
  if (d4 || d4l3) return ovd4 ? kNonD4 : kD4;
  return kNone;
}

_OVECM_RESULT CUSBDriverWrapper::CreateConnections(std::list<COVString>& ids, COVThread*) {
  const net::ScopedLock lock(Sync());
  ids.clear();
  if (!handler_) return OVECM_RESULT_SUCCESS;
  std::unique_ptr<platform::PropertyList> list = handler_->createList();
  if (!list) return OVECM_RESULT_SUCCESS;
  const auto* printers = list->Find<platform::PropertyList::Array>(usbrelay::kListKey);
  if (printers == nullptr) {
    handler_->releaseList(std::move(list));
    return OVECM_RESULT_SUCCESS;
  }
  for (const platform::PropertyList& entry : *printers) {
    const std::string* name = TextOf(entry, usbrelay::kPrinterNameKey);
    const std::string* target = TextOf(entry, usbrelay::kTargetNameKey);
    const std::string* address = TextOf(entry, usbrelay::kAddressKey);
    const std::string* deviceId = TextOf(entry, usbrelay::kDeviceIdKey);
    if (!name || !target || !address || !deviceId) continue;
    if (std::ranges::any_of(*deviceId, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) continue;
    const std::string id = deviceId->substr(0, std::min(deviceId->find('\0'), kDeviceIdLimit));
    const std::size_t command = id.find("CMD:");
    const CommandKind kind = purseCmdSection(command == std::string::npos ? nullptr : id.c_str() + command);
    if (kind != kD4 && kind != kNonD4) continue;
    const std::string connectionId = *name + "_" + *target;
    try {
      std::unique_ptr<IOVECMUSBConnectionIF> connection;
      if (kind == kD4) {
        connection = std::make_unique<CUSBConnection>(connectionId.c_str(), name->c_str(), address->c_str(), handler_);
      } else {
        const std::size_t dds = id.find("DDS:");
        const auto dummy =
            static_cast<std::int32_t>(purseDDSSection(dds == std::string::npos ? nullptr : id.c_str() + dds));
        connection = std::make_unique<CUSBConnectionNonD4>(connectionId.c_str(), name->c_str(), address->c_str(),
                                                           handler_, dummy);
      }
      connections_.push_back(connection.get());
      IOVECMUSBConnectionIF* kept = connection.release();
      ids.push_back(kept->GetConnectionID());
    } catch (const std::bad_alloc&) {
      // This printer is left out.
    }
  }
  handler_->releaseList(std::move(list));
  return OVECM_RESULT_SUCCESS;
}

IOVECMUSBConnectionIF* CUSBDriverWrapper::GetConnection(const char* id) {
  if (id == nullptr) return nullptr;
  const net::ScopedLock lock(Sync());
  for (IOVECMUSBConnectionIF* connection : connections_) {
    if (connection->GetConnectionID() == id) return connection;
  }
  return nullptr;
}

void CUSBDriverWrapper::RemoveConnections() {
  const net::ScopedLock lock(Sync());
  for (IOVECMUSBConnectionIF* connection : connections_) delete connection;
  connections_.clear();
}
