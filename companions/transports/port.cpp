#include "companions/transports/port.h"

#include <algorithm>

#include "platform/core/api/clock.h"

namespace transport {
namespace {

namespace usb = platform::usb;

// How long a scanner may stay silent, as when its carriage travels.
constexpr std::chrono::seconds kSilence(30);

}  // namespace

bool Port::Open(const std::function<bool(const usb::DeviceInfo&)>& wanted) {
  Close();
  // A scanner fresh from being plugged in may be in no configuration yet, and so show no interface to claim.
  const auto opens = [&](const usb::DeviceInfo& device) {
    if (!wanted(device)) return false;
    const std::optional<usb::DeviceInfo> configured = usb::Configured(device);
    return configured && std::ranges::any_of(configured->settings,
                                             [&](const auto& setting) { return TryInterface(*configured, setting); });
  };
  return usb::FindDevice(opens).has_value();
}

bool Port::TryInterface(const usb::DeviceInfo& device, const usb::InterfaceSetting& setting) {
  const auto in = setting.Find(usb::PipeType::kBulk, usb::Direction::kIn);
  const auto out = setting.Find(usb::PipeType::kBulk, usb::Direction::kOut);
  if (setting.interfaceClass != usb::kVendorSpecific || setting.protocol != usb::kVendorSpecific || !in || !out) {
    return false;
  }
  in_ = in->address;
  out_ = out->address;
  return interface_.Open(device, setting) == usb::Status::kOk;
}

bool Port::ClearStalls() {
  return interface_.ClearStall(in_) == usb::Status::kOk && interface_.ClearStall(out_) == usb::Status::kOk;
}

bool Port::Read(std::span<std::uint8_t> buffer) {
  for (platform::Deadline silence(kSilence); !buffer.empty();) {
    const usb::Transfer part = interface_.Read(in_, buffer, kSilence);
    if (part.length > 0) silence = platform::Deadline(kSilence);
    // A slow block may outlast the time-out, and an empty packet is no failure, as long as data keeps coming.
    const bool goesOn = part.length > 0 ? part || part.status == usb::Status::kTimeout : part && !silence.Passed();
    if (!goesOn) return false;
    buffer = buffer.subspan(part.length);
  }
  return interface_.IsOpen();
}

bool Port::Write(std::span<const std::uint8_t> bytes) {
  const usb::Transfer sent = interface_.Write(out_, bytes, kSilence);
  return sent && sent.length == bytes.size();
}

}  // namespace transport
