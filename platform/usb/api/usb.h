// USB devices: real ones through libusb, and those that a simulator has plugged in (emulation.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace platform::usb {

enum class Status : std::uint8_t {
  kOk,
  kNoDevice,
  kNotPermitted,
  kBusy,  // someone else has claimed the interface
  kNotOpen,
  kBadArgument,
  kTimeout,
  kStall,
  kFailed,
  kCancelled,  // Interface::Cancel ended it
};

// `length` counts the bytes that were moved, also by a transfer that then failed.
struct Transfer {
  Status status = Status::kOk;
  std::size_t length = 0;

  explicit operator bool() const { return status == Status::kOk; }
};

// FireWire devices exist only as emulated ones. They have the same pair of bulk pipes.
enum class Bus : std::uint8_t { kUsb, kFireWire };

enum class PipeType : std::uint8_t { kControl, kIsochronous, kBulk, kInterrupt };
enum class Direction : std::uint8_t { kOut = 0x00, kIn = 0x80 };

// The direction that an endpoint address or a request type stands for.
constexpr Direction DirectionOf(std::uint8_t bits) { return static_cast<Direction>(bits & 0x80); }

struct Endpoint {
  std::uint8_t address = 0;
  PipeType type = PipeType::kBulk;
  std::uint16_t packetSize = 0;
};

inline constexpr std::uint8_t kVendorSpecific = 0xFF;

// One alternate setting of one interface.
struct InterfaceSetting {
  std::uint8_t number = 0;
  std::uint8_t alternate = 0;
  std::uint8_t interfaceClass = kVendorSpecific;
  std::uint8_t subclass = kVendorSpecific;
  std::uint8_t protocol = kVendorSpecific;
  std::vector<Endpoint> endpoints{};

  // The first endpoint of that kind.
  std::optional<Endpoint> Find(PipeType type, Direction direction) const;
};

struct DeviceInfo {
  Bus bus = Bus::kUsb;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  // Names the port, the same in every process: the bus number in the top byte, then four bits for
  // each hub on the way.
  std::uint32_t location = 0;
  // FireWire only: the unit's identifier and product text.
  std::uint64_t guid = 0;
  std::string name{};
  std::vector<InterfaceSetting> settings{};
};

struct ControlRequest {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
};

// The maker's vendor id. The environment variable OLVEX_USB_VENDOR, in hexadecimal, overrides it.
std::uint16_t MakerVendorId();

std::vector<DeviceInfo> ListDevices();

// The first device that `wanted` accepts. Emulated devices come first.
std::optional<DeviceInfo> FindDevice(const std::function<bool(const DeviceInfo&)>& wanted);

class Link;

// Requests on a device's default pipe with none of its interfaces claimed, such as reading its descriptors.
// The request's type says whether `data` is sent or filled.
Transfer ControlDevice(const DeviceInfo& device, const ControlRequest& request, std::span<std::uint8_t> data,
                       std::chrono::milliseconds timeout);
// Puts the device in the configuration of that value (bConfigurationValue), as a host does with a device that is
// in none; afterwards the device is listed again with that configuration's interfaces.
Status SetConfiguration(const DeviceInfo& device, std::uint8_t value);

// The device ready for its interfaces to be claimed. One that is listed in no configuration, as after a reset or
// fresh from being plugged in, is put in the first configuration that its descriptors name, and listed again; one
// that has a configuration is given back as it is. Nothing when it names none or refuses it.
std::optional<DeviceInfo> Configured(const DeviceInfo& device);

// One claimed interface of a device. Transfers on different endpoints may run on different threads;
// opening and closing may not overlap with them. Time-outs are measured on the platform clock.
class Interface {
 public:
  using Timeout = std::chrono::milliseconds;

  Interface();
  ~Interface();

  // Claims the interface for this object alone. An alternate setting other than 0 is selected too.
  Status Open(const DeviceInfo& device, const InterfaceSetting& setting);
  void Close();
  bool IsOpen() const { return link_ != nullptr; }

  Status SelectAlternate(std::uint8_t alternate);
  const InterfaceSetting& Setting() const { return setting_; }

  // One transfer on a bulk or interrupt pipe, within the time-out as a whole. A read ends early when the device has no
  // more to say, and soon after `stop` is requested, with kCancelled, as though this read alone had been cancelled.
  Transfer Read(std::uint8_t endpoint, std::span<std::uint8_t> buffer, Timeout timeout, std::stop_token stop = {});
  Transfer Write(std::uint8_t endpoint, std::span<const std::uint8_t> bytes, Timeout timeout);

  // A request on the default pipe. Its type says whether `data` is sent or filled.
  Transfer Control(const ControlRequest& request, std::span<std::uint8_t> data, Timeout timeout);

  // Clears the endpoint's halt, in the device and on the host.
  Status ClearStall(std::uint8_t endpoint);

  // Ends the transfers in progress on the bulk and interrupt pipes, and refuses any more, until the interface is
  // opened again. The one operation that may be called from another thread while a transfer runs.
  void Cancel();
  // The same, for as long as the flag stays raised: the owner's flag, read before and during each pipe transfer, so
  // that a thread that cannot reach this interface may still end its transfers. Null lets them run.
  void CancelWhen(const std::atomic<bool>* flag);

 private:
  Transfer Move(std::uint8_t endpoint, Direction direction, std::span<std::uint8_t> data, Timeout timeout,
                std::stop_token stop = {});

  std::unique_ptr<Link> link_;
  DeviceInfo device_;
  InterfaceSetting setting_;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace platform::usb
