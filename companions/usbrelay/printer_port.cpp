#include "companions/usbrelay/printer_port.h"

#include <charconv>
#include <cstdio>

#include "netsetup/devices/api/usb_relay.h"
#include "platform/core/api/bytes.h"

namespace usbrelay {
namespace {

using platform::usb::Status;

constexpr auto kIdTimeout = std::chrono::seconds(5);
constexpr std::size_t kIdBuffer = 1024;
constexpr std::uint8_t kClassInterfaceIn = 0xA1;
constexpr std::uint8_t kGetDeviceId = 0;

std::string AddressOf(const platform::usb::DeviceInfo& device, const platform::usb::InterfaceSetting& setting) {
  char text[32];
  std::snprintf(text, sizeof text, "usb-%08X-%u", device.location, setting.number);
  return text;
}

struct Address {
  std::uint32_t location = 0;
  std::uint8_t number = 0;
};

std::optional<Address> ParseAddress(std::string_view text) {
  if (!text.starts_with("usb-") || text.size() < 14 || text[12] != '-') return std::nullopt;
  Address address;
  const char* begin = text.data();
  if (std::from_chars(begin + 4, begin + 12, address.location, 16).ptr != begin + 12) return std::nullopt;
  const char* end = begin + text.size();
  if (std::from_chars(begin + 13, end, address.number).ptr != end) return std::nullopt;
  return address;
}

bool IsPrinter(const platform::usb::InterfaceSetting& setting) {
  return setting.interfaceClass == kPrinterClass && setting.alternate == 0 &&
         setting.Find(platform::usb::PipeType::kBulk, platform::usb::Direction::kOut) &&
         setting.Find(platform::usb::PipeType::kBulk, platform::usb::Direction::kIn);
}

std::string ModelOf(const std::string& deviceId, const std::string& fallback) {
  for (std::size_t at = 0; at < deviceId.size();) {
    const std::size_t end = std::min(deviceId.find(';', at), deviceId.size());
    const std::string_view field = std::string_view(deviceId).substr(at, end - at);
    if (field.starts_with("MDL:")) return std::string(field.substr(4));
    if (field.starts_with("MODEL:")) return std::string(field.substr(6));
    at = end + 1;
  }
  return fallback;
}

}  // namespace

std::int32_t ResultOf(Status status) {
  switch (status) {
    case Status::kOk: return kOk;
    case Status::kBusy: return kInUse;
    case Status::kNoDevice: return kNoDevice;
    case Status::kTimeout: return kTimedOut;
    default: return kFailed;
  }
}

platform::Duration TimeoutOf(std::int32_t milliseconds) {
  return std::chrono::milliseconds(milliseconds < 0 ? kDefaultTimeoutMs : milliseconds);
}

std::optional<std::string> ReadDeviceId(platform::usb::Interface& usb) {
  std::vector<std::uint8_t> buffer(kIdBuffer);
  const platform::usb::InterfaceSetting& setting = usb.Setting();
  const platform::usb::ControlRequest request{
      .requestType = kClassInterfaceIn,
      .request = kGetDeviceId,
      .value = 0,
      .index = static_cast<std::uint16_t>(setting.number << 8 | setting.alternate)};
  const platform::usb::Transfer transfer = usb.Control(request, buffer, kIdTimeout);
  if (!transfer) return std::nullopt;
  // A big-endian length that counts its own two bytes, then the text; never more than arrived.
  platform::ByteReader in(platform::ByteSpan(buffer).first(transfer.length));
  const std::uint16_t length = in.U16();
  if (in.Overran() || length < 2) return std::nullopt;
  const platform::ByteSpan text = in.Upto(length - 2u);
  return std::string(text.begin(), text.end());
}

std::vector<PrinterEntry> ListPrinters() {
  std::vector<PrinterEntry> printers;
  for (const platform::usb::DeviceInfo& device : platform::usb::ListDevices()) {
    if (device.bus != platform::usb::Bus::kUsb) continue;
    for (const platform::usb::InterfaceSetting& setting : device.settings) {
      if (!IsPrinter(setting)) continue;
      platform::usb::Interface usb;
      if (usb.Open(device, setting) != Status::kOk) continue;
      const std::optional<std::string> id = ReadDeviceId(usb);
      usb.Close();
      if (id) printers.push_back({ModelOf(*id, device.name), AddressOf(device, setting), *id});
    }
  }
  return printers;
}

std::int32_t PrinterPort::Open(const std::string& text) {
  if (IsOpen()) return kFailed;
  const std::optional<Address> address = ParseAddress(text);
  if (!address) return kNoDevice;
  const std::optional<platform::usb::DeviceInfo> device = platform::usb::FindDevice(
      [&](const platform::usb::DeviceInfo& info) { return info.location == address->location; });
  if (!device) return kNoDevice;
  for (const platform::usb::InterfaceSetting& setting : device->settings) {
    if (setting.number != address->number || !IsPrinter(setting)) continue;
    const std::lock_guard lock(state_);
    const Status status = usb_.Open(*device, setting);
    if (status != Status::kOk) return ResultOf(status);
    out_ = setting.Find(platform::usb::PipeType::kBulk, platform::usb::Direction::kOut)->address;
    in_ = setting.Find(platform::usb::PipeType::kBulk, platform::usb::Direction::kIn)->address;
    return kOk;
  }
  return kNoDevice;
}

void PrinterPort::Close() {
  const std::lock_guard lock(state_);
  usb_.Close();
}

void PrinterPort::Cancel() {
  const std::lock_guard lock(state_);
  usb_.Cancel();
}

bool PrinterPort::IsOpen() const {
  const std::lock_guard lock(state_);
  return usb_.IsOpen();
}

std::int32_t PrinterPort::Write(std::span<const std::uint8_t> bytes, platform::Duration timeout) {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timeout);
  const platform::usb::Transfer transfer = usb_.Write(out_, bytes, wait);
  if (transfer && transfer.length == bytes.size()) return kOk;
  return transfer ? kFailed : ResultOf(transfer.status);
}

std::int32_t PrinterPort::Read(std::span<std::uint8_t> buffer, std::size_t& got, platform::Duration timeout) {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timeout);
  const platform::usb::Transfer transfer = usb_.Read(in_, buffer, wait);
  got = transfer.length;
  return ResultOf(transfer.status);
}

}  // namespace usbrelay
