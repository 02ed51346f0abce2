// The machine's own devices, through libusb.
#include <libusb.h>

#include <algorithm>
#include <climits>

#include "platform/core/api/clock.h"
#include "platform/usb/link.h"

namespace platform::usb {
namespace {

Status StatusOf(int result) {
  switch (result) {
    case LIBUSB_ERROR_NO_DEVICE: return Status::kNoDevice;
    case LIBUSB_ERROR_ACCESS: return Status::kNotPermitted;
    case LIBUSB_ERROR_BUSY: return Status::kBusy;
    case LIBUSB_ERROR_NOT_FOUND:
    case LIBUSB_ERROR_INVALID_PARAM: return Status::kBadArgument;
    case LIBUSB_ERROR_TIMEOUT: return Status::kTimeout;
    case LIBUSB_ERROR_PIPE: return Status::kStall;
    default: return result < 0 ? Status::kFailed : Status::kOk;
  }
}

// Null on a machine without USB. It is never ended, because a bundle may close its device while the process exits.
libusb_context* Context() {
  static libusb_context* const context = [] {
    libusb_context* made = nullptr;
    return libusb_init(&made) == LIBUSB_SUCCESS ? made : nullptr;
  }();
  return context;
}

class DeviceList {
 public:
  DeviceList() : count_(Context() ? std::max<ssize_t>(libusb_get_device_list(Context(), &devices_), 0) : 0) {}
  ~DeviceList() { libusb_free_device_list(devices_, true); }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  libusb_device** begin() const { return devices_; }
  libusb_device** end() const { return devices_ + count_; }

 private:
  libusb_device** devices_ = nullptr;
  ssize_t count_;
};

// A port number above 15, which only root hubs have, spills into the top two bits: no machine has 64 buses.
std::uint32_t LocationOf(libusb_device* device) {
  std::uint8_t ports[7] = {};
  libusb_get_port_numbers(device, ports, std::size(ports));
  std::uint32_t location = (ports[0] >> 4 & 3) << 6 | libusb_get_bus_number(device);
  for (const std::uint8_t port : std::span(ports).first(6)) location = location << 4 | (port & 0xF);
  return location;
}

InterfaceSetting SettingOf(const libusb_interface_descriptor& descriptor) {
  InterfaceSetting setting{descriptor.bInterfaceNumber, descriptor.bAlternateSetting, descriptor.bInterfaceClass,
                           descriptor.bInterfaceSubClass, descriptor.bInterfaceProtocol};
  for (const auto& endpoint : std::span(descriptor.endpoint, descriptor.endpoint ? descriptor.bNumEndpoints : 0)) {
    const auto type = static_cast<PipeType>(endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK);
    setting.endpoints.push_back({endpoint.bEndpointAddress, type, endpoint.wMaxPacketSize});
  }
  return setting;
}

DeviceInfo InfoOf(libusb_device* device) {
  libusb_device_descriptor descriptor{};
  libusb_get_device_descriptor(device, &descriptor);
  DeviceInfo info{.vendor = descriptor.idVendor, .product = descriptor.idProduct, .location = LocationOf(device)};

  libusb_config_descriptor* found = nullptr;
  if (libusb_get_active_config_descriptor(device, &found) != LIBUSB_SUCCESS) return info;
  const std::unique_ptr<libusb_config_descriptor, void (*)(libusb_config_descriptor*)> config(
      found, libusb_free_config_descriptor);
  for (const auto& interface : std::span(config->interface, config->bNumInterfaces)) {
    for (const auto& setting : std::span(interface.altsetting, interface.num_altsetting)) {
      info.settings.push_back(SettingOf(setting));
    }
  }
  return info;
}

constexpr std::uint8_t kSetConfiguration = 9;

class RealLink : public Link {
 public:
  explicit RealLink(libusb_device_handle* handle) : handle_(handle) {}
  ~RealLink() override {
    if (claimed_) libusb_release_interface(handle_, *claimed_);
    libusb_close(handle_);
  }
  RealLink(const RealLink&) = delete;
  RealLink& operator=(const RealLink&) = delete;

  Transfer Submit(const Request& request, std::span<std::uint8_t> data, Interface::Timeout timeout) override {
    if (data.size() > INT_MAX) return {Status::kBadArgument};
    // To libusb, 0 would mean no time-out.
    const unsigned milliseconds = std::max(RealMilliseconds(timeout), 1);
    const int size = static_cast<int>(data.size());
    int moved = 0;
    int result = LIBUSB_SUCCESS;
    switch (request.kind) {
      case Request::kClaim:
        result = libusb_claim_interface(handle_, request.target);
        if (result == LIBUSB_SUCCESS) claimed_ = request.target;
        break;
      case Request::kSelectAlternate:
        result = libusb_set_interface_alt_setting(handle_, request.target, request.alternate);
        break;
      case Request::kBulk:
      case Request::kInterrupt: return MovePipe(request, data, milliseconds);
      case Request::kControl:
        // The kernel must know of a new configuration, so that one goes through libusb's own call.
        if (request.control.requestType == 0x00 && request.control.request == kSetConfiguration) {
          result = libusb_set_configuration(handle_, request.control.value);
          break;
        }
        result = libusb_control_transfer(handle_, request.control.requestType, request.control.request,
                                         request.control.value, request.control.index, data.data(), size, milliseconds);
        moved = std::max(result, 0);
        break;
      case Request::kClearHalt: result = libusb_clear_halt(handle_, request.target); break;
    }
    return {StatusOf(result), static_cast<std::size_t>(moved)};
  }

 private:
  // A synchronous transfer cannot be cancelled, so a long one goes in slices, between which a cancel is seen.
  Transfer MovePipe(const Request& request, std::span<std::uint8_t> data, int milliseconds) {
    constexpr int kSliceMilliseconds = 250;
    const auto transfer = request.kind == Request::kBulk ? libusb_bulk_transfer : libusb_interrupt_transfer;
    const int size = static_cast<int>(data.size());
    int moved = 0;
    for (int left = milliseconds;;) {
      if (Cancelled(request)) return {Status::kCancelled, static_cast<std::size_t>(moved)};
      const int slice = std::min(left, kSliceMilliseconds);
      int got = 0;
      const int result = transfer(handle_, request.target, data.data() + moved, size - moved, &got, slice);
      moved += got;
      left -= slice;
      const bool done = result != LIBUSB_ERROR_TIMEOUT || moved == size || (request.Receives() && moved > 0);
      if (done || left <= 0) return {StatusOf(result), static_cast<std::size_t>(moved)};
    }
  }

  libusb_device_handle* handle_;
  std::optional<int> claimed_;
};

}  // namespace

std::vector<DeviceInfo> ListRealDevices() {
  std::vector<DeviceInfo> devices;
  for (libusb_device* device : DeviceList()) devices.push_back(InfoOf(device));
  return devices;
}

std::unique_ptr<Link> OpenRealDevice(std::uint32_t location, Status& status) {
  for (libusb_device* device : DeviceList()) {
    if (LocationOf(device) != location) continue;
    libusb_device_handle* handle = nullptr;
    status = StatusOf(libusb_open(device, &handle));
    return status == Status::kOk ? std::make_unique<RealLink>(handle) : nullptr;
  }
  status = Status::kNoDevice;
  return nullptr;
}

}  // namespace platform::usb
