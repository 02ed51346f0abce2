#include "platform/usb/api/usb.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/core/api/clock.h"
#include "platform/usb/api/emulation.h"
#include "platform/usb/link.h"

namespace platform::usb {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kMakerVendorId = 0x4F58;
constexpr auto kPollInterval = 2ms;

}  // namespace

std::uint16_t MakerVendorId() {
  std::uint16_t id = kMakerVendorId;
  if (const char* text = std::getenv("OLVEX_USB_VENDOR")) {
    if (std::string_view(text).starts_with("0x")) text += 2;
    std::from_chars(text, text + std::strlen(text), id, 16);
  }
  return id;
}

std::optional<DeviceInfo> FindDevice(const std::function<bool(const DeviceInfo&)>& wanted) {
  for (const auto list : {ListPluggedDevices, ListSharedDevices, ListRealDevices}) {
    for (const DeviceInfo& device : list()) {
      if (wanted(device)) return device;
    }
  }
  return std::nullopt;
}

std::vector<DeviceInfo> ListDevices() {
  std::vector<DeviceInfo> all;
  FindDevice([&](const DeviceInfo& device) {
    all.push_back(device);
    return false;
  });
  return all;
}

std::optional<Endpoint> InterfaceSetting::Find(PipeType type, Direction direction) const {
  for (const Endpoint& endpoint : endpoints) {
    if (endpoint.type == type && DirectionOf(endpoint.address) == direction) return endpoint;
  }
  return std::nullopt;
}

Transfer PolledLink::Submit(const Request& request, std::span<std::uint8_t> data, Interface::Timeout timeout) {
  if (!request.UsesPipe()) return Attempt(request, data, timeout);
  const Deadline deadline(timeout);
  for (std::size_t done = 0;;) {
    if (Cancelled(request)) return {Status::kCancelled, done};
    const Transfer step = Attempt(request, data.subspan(done), deadline.Remaining());
    done += step.length;
    if (!step || done == data.size() || (request.Receives() && done > 0)) return {step.status, done};
    // The time-out bounds the whole transfer, as it does on a real device: a device that takes a trickle at each
    // attempt gets no more attempts once it has passed. The first attempt always goes, so that a caller that polls is
    // answered.
    if (deadline.Passed() || (step.length == 0 && !SleepFor(kPollInterval))) return {Status::kTimeout, done};
  }
}

Transfer ControlEmulatedDevice(const DeviceInfo& device, const ControlRequest& request, std::span<std::uint8_t> data,
                               Interface::Timeout timeout) {
  std::unique_ptr<Link> link = OpenPluggedDevice(device.location);
  if (!link) link = OpenSharedDevice(device.location);
  if (!link) return {Status::kNoDevice};
  if (data.size() > 0xFFFF) return {Status::kBadArgument};
  return link->Submit({.kind = Request::kControl, .control = request}, data, timeout);
}

Transfer ControlDevice(const DeviceInfo& device, const ControlRequest& request, std::span<std::uint8_t> data,
                       std::chrono::milliseconds timeout) {
  if (data.size() > 0xFFFF) return {Status::kBadArgument};
  if (device.bus != Bus::kUsb) return {Status::kBadArgument};
  if (const Transfer emulated = ControlEmulatedDevice(device, request, data, timeout);
      emulated.status != Status::kNoDevice) {
    return emulated;
  }
  Status status = Status::kNoDevice;
  const std::unique_ptr<Link> link = OpenRealDevice(device.location, status);
  if (!link) return {status};
  return link->Submit({.kind = Request::kControl, .control = request}, data, timeout);
}

Status SetConfiguration(const DeviceInfo& device, std::uint8_t value) {
  constexpr std::uint8_t kSetConfiguration = 9;
  return ControlDevice(device, {.requestType = 0x00, .request = kSetConfiguration, .value = value}, {}, kSetUpTimeout)
      .status;
}

std::optional<DeviceInfo> Configured(const DeviceInfo& device) {
  if (!device.settings.empty() || device.bus != Bus::kUsb) return device;
  constexpr std::uint8_t kGetDescriptor = 6;
  constexpr std::uint16_t kDeviceDescriptor = 0x0100, kFirstConfigurationDescriptor = 0x0200;
  constexpr std::size_t kConfigurationCount = 17, kConfigurationValue = 5;
  std::array<std::uint8_t, 18> descriptor{};
  const Transfer got = ControlDevice(
      device, {.requestType = 0x80, .request = kGetDescriptor, .value = kDeviceDescriptor}, descriptor, kSetUpTimeout);
  if (!got || got.length < descriptor.size() || descriptor[kConfigurationCount] == 0) return std::nullopt;
  std::array<std::uint8_t, 9> configuration{};
  const Transfer read =
      ControlDevice(device, {.requestType = 0x80, .request = kGetDescriptor, .value = kFirstConfigurationDescriptor},
                    configuration, kSetUpTimeout);
  if (!read || read.length <= kConfigurationValue) return std::nullopt;
  if (SetConfiguration(device, configuration[kConfigurationValue]) != Status::kOk) return std::nullopt;
  return FindDevice(
      [&](const DeviceInfo& listed) { return listed.bus == device.bus && listed.location == device.location; });
}

Interface::Interface() = default;
Interface::~Interface() = default;

Status Interface::Open(const DeviceInfo& device, const InterfaceSetting& setting) {
  Close();
  Status status = Status::kNoDevice;
  link_ = OpenPluggedDevice(device.location);
  if (!link_) link_ = OpenSharedDevice(device.location);
  if (!link_) link_ = OpenRealDevice(device.location, status);
  if (!link_) return status;
  link_->stop = stop_;

  device_ = device;
  setting_ = setting;
  status = link_->Submit({.kind = Request::kClaim, .target = setting.number}, {}, kSetUpTimeout).status;
  if (status == Status::kOk && setting.alternate != 0) status = SelectAlternate(setting.alternate);
  if (status != Status::kOk) Close();
  return status;
}

void Interface::Close() { link_.reset(); }

Status Interface::SelectAlternate(std::uint8_t alternate) {
  if (!link_) return Status::kNotOpen;
  const auto setting = std::ranges::find_if(device_.settings, [&](const InterfaceSetting& candidate) {
    return candidate.number == setting_.number && candidate.alternate == alternate;
  });
  if (setting == device_.settings.end()) return Status::kBadArgument;
  const Transfer result = link_->Submit(
      {.kind = Request::kSelectAlternate, .target = setting_.number, .alternate = alternate}, {}, kSetUpTimeout);
  if (result) setting_ = *setting;
  return result.status;
}

Transfer Interface::Read(std::uint8_t endpoint, std::span<std::uint8_t> buffer, Timeout timeout, std::stop_token stop) {
  return Move(endpoint, Direction::kIn, buffer, timeout, std::move(stop));
}

Transfer Interface::Write(std::uint8_t endpoint, std::span<const std::uint8_t> bytes, Timeout timeout) {
  // Links take one kind of span for both directions, as libusb does, and leave what they send untouched.
  return Move(endpoint, Direction::kOut, {const_cast<std::uint8_t*>(bytes.data()), bytes.size()}, timeout);
}

Transfer Interface::Move(std::uint8_t endpoint, Direction direction, std::span<std::uint8_t> data, Timeout timeout,
                         std::stop_token stop) {
  if (!link_) return {Status::kNotOpen};
  const auto pipe = std::ranges::find(setting_.endpoints, endpoint, &Endpoint::address);
  if (pipe == setting_.endpoints.end() || DirectionOf(endpoint) != direction ||
      (pipe->type != PipeType::kBulk && pipe->type != PipeType::kInterrupt)) {
    return {Status::kBadArgument};
  }
  const auto kind = pipe->type == PipeType::kBulk ? Request::kBulk : Request::kInterrupt;
  return link_->Submit({.kind = kind, .target = endpoint, .stop = std::move(stop)}, data, timeout);
}

Transfer Interface::Control(const ControlRequest& request, std::span<std::uint8_t> data, Timeout timeout) {
  if (!link_) return {Status::kNotOpen};
  if (data.size() > 0xFFFF) return {Status::kBadArgument};
  return link_->Submit({.kind = Request::kControl, .control = request}, data, timeout);
}

void Interface::Cancel() {
  if (link_) link_->cancelled = true;
}

void Interface::CancelWhen(const std::atomic<bool>* flag) {
  stop_ = flag;
  if (link_) link_->stop = flag;
}

Status Interface::ClearStall(std::uint8_t endpoint) {
  if (!link_) return Status::kNotOpen;
  return link_->Submit({.kind = Request::kClearHalt, .target = endpoint}, {}, kSetUpTimeout).status;
}

}  // namespace platform::usb
