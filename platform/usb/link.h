// The connection to one opened device, whatever lies between.
#pragma once

#include <atomic>
#include <stop_token>

#include "platform/core/api/clock.h"
#include "platform/usb/api/usb.h"

namespace platform::usb {

// How long claiming, selecting a setting, clearing a halt, opening a device and listing devices may take.
inline constexpr std::chrono::seconds kSetUpTimeout(5);

struct Request {
  enum Kind : std::uint8_t { kClaim, kSelectAlternate, kBulk, kInterrupt, kControl, kClearHalt };

  Kind kind = kClaim;
  std::uint8_t target = 0;  // an interface number or an endpoint address
  std::uint8_t alternate = 0;
  ControlRequest control{};
  // This transfer's own stop, which goes no further than the host.
  std::stop_token stop{};

  bool UsesPipe() const { return kind == kBulk || kind == kInterrupt; }
  bool Receives() const { return DirectionOf(kind == kControl ? control.requestType : target) == Direction::kIn; }
};

// Destroying a link gives up its claim.
class Link {
 public:
  virtual ~Link() = default;

  // `data` is written to only when the request receives.
  virtual Transfer Submit(const Request& request, std::span<std::uint8_t> data, Interface::Timeout timeout) = 0;

  // Set from any thread: a pipe transfer in progress ends soon after, and later ones at once.
  std::atomic<bool> cancelled = false;
  // A flag of the caller's that does the same once raised.
  const std::atomic<bool>* stop = nullptr;
  bool Cancelled(const Request& request) const { return cancelled || (stop && *stop) || request.stop.stop_requested(); }
};

// A link to an emulated device, which never waits and is therefore polled.
class PolledLink : public Link {
 public:
  Transfer Submit(const Request& request, std::span<std::uint8_t> data, Interface::Timeout timeout) final;
  // `within` bounds the wait for the answer, where the device lies in another process.
  virtual Transfer Attempt(const Request& request, std::span<std::uint8_t> data, Duration within) = 0;
};

// The three places where devices are. Opening gives null when the device is not in that place.
std::vector<DeviceInfo> ListPluggedDevices();
std::unique_ptr<PolledLink> OpenPluggedDevice(std::uint32_t location);

std::vector<DeviceInfo> ListSharedDevices();
std::unique_ptr<Link> OpenSharedDevice(std::uint32_t location);

std::vector<DeviceInfo> ListRealDevices();
std::unique_ptr<Link> OpenRealDevice(std::uint32_t location, Status& status);

}  // namespace platform::usb
