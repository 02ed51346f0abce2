// A device that gives back what it is sent.
#pragma once

#include <algorithm>
#include <array>
#include <deque>

#include "platform/usb/api/emulation.h"

namespace platform::usb {

inline constexpr std::uint8_t kIn = 0x81, kOut = 0x02, kInterruptIn = 0x83;
inline constexpr std::uint16_t kLoopbackProduct = 0x7001;

// Its pipes are in the second alternate setting.
inline DeviceInfo LoopbackInfo() {
  const std::vector<Endpoint> pipes{
      {kIn, PipeType::kBulk, 512}, {kOut, PipeType::kBulk, 512}, {kInterruptIn, PipeType::kInterrupt, 2}};
  return {
      .vendor = MakerVendorId(), .product = kLoopbackProduct, .settings = {{}, {.alternate = 1, .endpoints = pipes}}};
}

class Loopback : public EmulatedDevice {
 public:
  Transfer In(std::uint8_t, std::span<std::uint8_t> buffer) override {
    if (halted_) return {Status::kStall};
    const std::size_t count = std::min(buffer.size(), held_.size());
    std::copy_n(held_.begin(), count, buffer.begin());
    held_.erase(held_.begin(), held_.begin() + count);
    return {.length = count};
  }

  Transfer Out(std::uint8_t, std::span<const std::uint8_t> bytes) override {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return {.length = bytes.size()};
  }

  // A request that reads gets its own fields back; one that writes halts the pipe.
  Transfer Control(const ControlRequest& request, std::span<std::uint8_t> data) override {
    halted_ = DirectionOf(request.requestType) == Direction::kOut;
    if (!halted_) std::ranges::copy(std::array{+request.request, request.value >> 8, request.index >> 8}, data.begin());
    return {.length = halted_ ? data.size() : 3};
  }

  void ClearHalt(std::uint8_t) override { halted_ = false; }

 private:
  std::deque<std::uint8_t> held_;
  bool halted_ = false;
};

}  // namespace platform::usb
