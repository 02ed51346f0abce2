#include "sim/scanner/api/plugged_scanner.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

namespace usb = platform::usb;

constexpr usb::Endpoint kDataIn{0x81, usb::PipeType::kBulk, 512};
constexpr usb::Endpoint kDataOut{0x02, usb::PipeType::kBulk, 512};
constexpr usb::Endpoint kButtonsIn{0x83, usb::PipeType::kInterrupt, 8};
constexpr std::uint8_t kButtonReport = 1;

usb::DeviceInfo InfoOf(const ScannerConfig& config, usb::Bus bus) {
  usb::InterfaceSetting setting{.endpoints = {kDataIn, kDataOut}};
  if (bus == usb::Bus::kUsb && config.buttons) setting.endpoints.push_back(kButtonsIn);
  return {.bus = bus,
          .vendor = usb::MakerVendorId(),
          .product = config.usbProduct,
          .name = config.product,
          .settings = {setting}};
}

class Connector : public usb::EmulatedDevice {
 public:
  explicit Connector(Scanner& scanner) : scanner_(scanner) {}

  usb::Transfer In(std::uint8_t endpoint, std::span<std::uint8_t> buffer) override {
    if (endpoint == kDataIn.address) return {.length = scanner_.Read(buffer)};
    if (buffer.size() < kButtonsIn.packetSize) return {usb::Status::kFailed};
    const auto button = scanner_.TakeButtonPress();
    if (!button) return {};
    const std::array<std::uint8_t, kButtonsIn.packetSize> report{kButtonReport, *button};
    std::ranges::copy(report, buffer.begin());
    return {.length = report.size()};
  }

  usb::Transfer Out(std::uint8_t, std::span<const std::uint8_t> bytes) override {
    scanner_.Write(bytes);
    return {.length = bytes.size()};
  }

  void Released() override { scanner_.HostLeft(); }
  bool Present() override { return scanner_.Connected(); }

 private:
  Scanner& scanner_;
};

}  // namespace

PluggedScanner::PluggedScanner(ScannerConfig config, usb::Bus bus)
    : Scanner(std::move(config)), plug_(InfoOf(Config(), bus), std::make_unique<Connector>(*this)) {}

}  // namespace sim
