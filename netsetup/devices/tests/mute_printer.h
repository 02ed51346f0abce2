// A printer on USB that takes every request on its raw line and never answers: only an abort or a stop ends the wait
// for its response. A fixture of the stop tests, with no protocol of its own.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/usb/api/emulation.h"

namespace test {

class MutePrinter : public platform::usb::EmulatedDevice {
 public:
  platform::usb::Transfer In(std::uint8_t, std::span<std::uint8_t>) override { return {}; }
  platform::usb::Transfer Out(std::uint8_t, std::span<const std::uint8_t> bytes) override {
    return {platform::usb::Status::kOk, bytes.size()};
  }
  platform::usb::Transfer Control(const platform::usb::ControlRequest&, std::span<std::uint8_t> data) override {
    const std::string_view id("\x00\x21MFG:OLVEX;MDL:Mute;CMD:D4,OVD4;", 33);
    const std::size_t length = std::min(data.size(), id.size());
    std::copy_n(id.data(), length, data.begin());
    return {platform::usb::Status::kOk, length};
  }
};

inline platform::usb::Plug PlugMutePrinter() {
  return platform::usb::Plug({.vendor = platform::usb::MakerVendorId(),
                              .product = 0x0A3F,
                              .name = "Mute",
                              .settings = {{.number = 0,
                                            .interfaceClass = 7,
                                            .subclass = 1,
                                            .protocol = 2,
                                            .endpoints = {{0x01, platform::usb::PipeType::kBulk, 512},
                                                          {0x82, platform::usb::PipeType::kBulk, 512}}}}},
                             std::make_unique<MutePrinter>());
}

}  // namespace test
