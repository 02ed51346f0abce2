// The devices that this process emulates.
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <mutex>
#include <utility>

#include "platform/usb/api/emulation.h"
#include "platform/usb/link.h"

namespace platform::usb {

struct Port {
  DeviceInfo info;
  std::mutex mutex;
  std::unique_ptr<EmulatedDevice> device;  // null once the plug is gone
  std::bitset<256> claimed;

  // With the mutex held.
  bool Present() const { return device && device->Present(); }
  bool Configured() const { return device && device->Configuration() != 0; }
  // A device in no configuration shows no interfaces.
  DeviceInfo Listed() const {
    DeviceInfo listed = info;
    if (!Configured()) listed.settings.clear();
    return listed;
  }
};

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Port>> ports;
  std::uint32_t plugged = 0;

  // Never destroyed, because a bundle may close its device while the process exits.
  static Registry& Get() {
    static Registry& registry = *new Registry;
    return registry;
  }
};

std::vector<std::shared_ptr<Port>> PresentPorts() {
  Registry& registry = Registry::Get();
  const std::lock_guard registryLock(registry.mutex);
  std::vector<std::shared_ptr<Port>> present;
  for (const auto& port : registry.ports) {
    const std::lock_guard lock(port->mutex);
    if (port->Present()) present.push_back(port);
  }
  return present;
}

class PluggedLink : public PolledLink {
 public:
  explicit PluggedLink(std::shared_ptr<Port> port) : port_(std::move(port)) {}
  ~PluggedLink() override {
    const std::lock_guard lock(port_->mutex);
    Release();
  }

  Transfer Attempt(const Request& request, std::span<std::uint8_t> data, Duration /*within*/) override {
    const std::lock_guard lock(port_->mutex);
    if (dead_ || !port_->Present()) {
      dead_ = true;
      Release();
      return {Status::kNoDevice};
    }
    EmulatedDevice& device = *port_->device;
    switch (request.kind) {
      case Request::kClaim: return {Claim(request.target)};
      case Request::kSelectAlternate: return {};
      case Request::kBulk:
      case Request::kInterrupt:
        return request.Receives() ? device.In(request.target, data) : device.Out(request.target, data);
      case Request::kControl: return device.Control(request.control, data);
      case Request::kClearHalt: device.ClearHalt(request.target); return {};
    }
    return {Status::kBadArgument};
  }

 private:
  Status Claim(std::uint8_t number) {
    const auto& settings = port_->info.settings;
    if (claim_ || !port_->Configured() || std::ranges::count(settings, number, &InterfaceSetting::number) == 0)
      return Status::kBadArgument;
    if (port_->claimed[number]) return Status::kBusy;
    port_->claimed[number] = true;
    claim_ = number;
    return Status::kOk;
  }

  void Release() {
    if (!claim_) return;
    port_->claimed[*std::exchange(claim_, std::nullopt)] = false;
    if (port_->device) port_->device->Released();
  }

  std::shared_ptr<Port> port_;
  std::optional<std::uint8_t> claim_;
  bool dead_ = false;
};

}  // namespace

Plug::Plug(DeviceInfo info, std::unique_ptr<EmulatedDevice> device) : port_(std::make_shared<Port>()) {
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.mutex);
  // Above all real ports, and apart from those of other processes, whose ids have 22 bits.
  if (info.location == 0) info.location = 0xF0000000 | getpid() << 6 | registry.plugged++ % 64;
  if (info.bus == Bus::kFireWire && info.guid == 0) info.guid = std::uint64_t{info.vendor} << 40 | info.location;
  port_->info = std::move(info);
  port_->device = std::move(device);
  registry.ports.push_back(port_);
}

Plug::~Plug() {
  Registry& registry = Registry::Get();
  const std::scoped_lock lock(registry.mutex, port_->mutex);
  std::erase(registry.ports, port_);
  port_->device.reset();
}

const DeviceInfo& Plug::Info() const { return port_->info; }

std::vector<DeviceInfo> ListPluggedDevices() {
  std::vector<DeviceInfo> devices;
  for (const auto& port : PresentPorts()) {
    const std::lock_guard lock(port->mutex);
    devices.push_back(port->Listed());
  }
  return devices;
}

std::unique_ptr<PolledLink> OpenPluggedDevice(std::uint32_t location) {
  for (const auto& port : PresentPorts()) {
    if (port->info.location == location) return std::make_unique<PluggedLink>(port);
  }
  return nullptr;
}

}  // namespace platform::usb
