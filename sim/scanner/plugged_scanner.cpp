/*
 * Puts a simulated scanner on an emulated USB or FireWire bus. Connector turns the host's
 * transfers into calls on the Scanner: bulk transfers become Read and Write, a poll of the button
 * pipe takes a button press, and a release becomes HostLeft. The descriptors are built once, from
 * the same InfoOf that describes the device to the bus, so the two agree. Apart from the chosen
 * configuration, Connector keeps no changing state of its own.
 */
#include "sim/scanner/api/plugged_scanner.h"

#include "platform/core/api/bytes.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace sim {
namespace {

namespace usb = platform::usb;

// The top bit of an endpoint address marks the direction to the host, so 0x81 and 0x83 are read
// and 0x02 is written.
constexpr usb::Endpoint kDataIn{0x81, usb::PipeType::kBulk, 512};
constexpr usb::Endpoint kDataOut{0x02, usb::PipeType::kBulk, 512};
constexpr usb::Endpoint kButtonsIn{0x83, usb::PipeType::kInterrupt, 8};
constexpr std::uint8_t kButtonReport = 1;

usb::DeviceInfo InfoOf(const ScannerConfig& config, usb::Bus bus) {
  usb::InterfaceSetting setting{.endpoints = {kDataIn, kDataOut}};
  // Without this endpoint the configuration descriptor does not list a button pipe either, as it
  // is made from the same setting.
  if (bus == usb::Bus::kUsb && config.buttons) setting.endpoints.push_back(kButtonsIn);
  return {.bus = bus,
          .vendor = usb::MakerVendorId(),
          .product = config.usbProduct,
          .name = config.product,
          .settings = {setting}};
}

// The standard requests of the default pipe that a host sends before it claims an interface.
constexpr std::uint8_t kToHost = 0x80, kToDevice = 0x00;
constexpr std::uint8_t kGetDescriptor = 6, kGetConfiguration = 8, kSetConfiguration = 9;
constexpr std::uint8_t kDeviceDescriptor = 1, kConfigurationDescriptor = 2, kInterfaceDescriptor = 4,
                       kEndpointDescriptor = 5;
// The one configuration, as its descriptor numbers it.
constexpr std::uint8_t kConfigurationValue = 1;
// The descriptor counts power in steps of 2 mA, so 50 stands for 100 mA.
constexpr std::uint8_t kSelfPowered = 0xC0, kMaxPower100mA = 50, kInterruptInterval = 10;
constexpr std::uint8_t kControlPacketSize = 64;
constexpr std::uint16_t kUsb20 = 0x0200, kDeviceRelease = 0x0100;

platform::Bytes DeviceDescriptor(const usb::DeviceInfo& info) {
  platform::ByteWriter out(std::endian::little);
  // The first byte is the descriptor's own length: 8 bytes from this line and 10 from the next
  // make 18. The zeros leave the class to the interface and name no strings; the last 1 is the
  // number of configurations.
  out.U8(18).U8(kDeviceDescriptor).U16(kUsb20).U8(0).U8(0).U8(0).U8(kControlPacketSize);
  out.U16(info.vendor).U16(info.product).U16(kDeviceRelease).U8(0).U8(0).U8(0).U8(1);
  return out.Take();
}

// The configuration, its one interface and that interface's endpoints, as GET_DESCRIPTOR sends them.
platform::Bytes ConfigurationDescriptor(const usb::DeviceInfo& info) {
  // The interface and endpoints are written first because the header in front of them carries the
  // total length: with two bulk endpoints 9 + 9 + 2 * 7 = 32 bytes, with the button pipe 39.
  platform::ByteWriter body(std::endian::little);
  for (const usb::InterfaceSetting& setting : info.settings) {
    body.U8(9).U8(kInterfaceDescriptor).U8(setting.number).U8(setting.alternate);
    body.U8(static_cast<std::uint8_t>(setting.endpoints.size()));
    body.U8(setting.interfaceClass).U8(setting.subclass).U8(setting.protocol).U8(0);
    for (const usb::Endpoint& endpoint : setting.endpoints) {
      const bool interrupt = endpoint.type == usb::PipeType::kInterrupt;
      body.U8(7).U8(kEndpointDescriptor).U8(endpoint.address).U8(static_cast<std::uint8_t>(endpoint.type));
      body.U16(endpoint.packetSize).U8(interrupt ? kInterruptInterval : 0);
    }
  }
  const platform::Bytes rest = body.Take();
  platform::ByteWriter out(std::endian::little);
  // The fixed count of one interface holds because InfoOf gives a single setting.
  out.U8(9).U8(kConfigurationDescriptor).U16(static_cast<std::uint16_t>(9 + rest.size())).U8(1);
  out.U8(kConfigurationValue).U8(0).U8(kSelfPowered).U8(kMaxPower100mA).Put(rest);
  return out.Take();
}

class Connector : public usb::EmulatedDevice {
 public:
  Connector(Scanner& scanner, const usb::DeviceInfo& info, bool configured)
      : scanner_(scanner),
        device_(DeviceDescriptor(info)),
        configuration_descriptor_(ConfigurationDescriptor(info)),
        configuration_(configured ? kConfigurationValue : 0) {}

  usb::Transfer In(std::uint8_t endpoint, std::span<std::uint8_t> buffer) override {
    if (endpoint == kDataIn.address) return {.length = scanner_.Read(buffer)};
    // Any endpoint but the data one is taken for the buttons. The size is checked before
    // TakeButtonPress, which empties the slot, so a buffer that is too short does not lose the
    // press.
    if (buffer.size() < kButtonsIn.packetSize) return {usb::Status::kFailed};
    const auto button = scanner_.TakeButtonPress();
    if (!button) return {};
    // Button 3 is sent as 01 03 and six zeros.
    const std::array<std::uint8_t, kButtonsIn.packetSize> report{kButtonReport, *button};
    std::ranges::copy(report, buffer.begin());
    return {.length = report.size()};
  }

  usb::Transfer Out(std::uint8_t, std::span<const std::uint8_t> bytes) override {
    // The whole length is reported as taken, even when Scanner::Write drops bytes because the
    // scanner is unplugged.
    scanner_.Write(bytes);
    return {.length = bytes.size()};
  }

  // The scanner's commands go over the bulk pipes; here are only the standard requests, and anything else stalls.
  usb::Transfer Control(const usb::ControlRequest& request, std::span<std::uint8_t> data) override {
    if (request.requestType == kToHost && request.request == kGetConfiguration && request.value == 0 &&
        data.size() == 1) {
      data[0] = configuration_;
      return {.length = 1};
    }
    // Value 0 takes the device back to unconfigured; a value other than 0 or 1 falls through to
    // the stall at the end.
    if (request.requestType == kToDevice && request.request == kSetConfiguration && data.empty() &&
        (request.value == 0 || request.value == kConfigurationValue)) {
      configuration_ = static_cast<std::uint8_t>(request.value);
      return {};
    }
    if (request.requestType == kToHost && request.request == kGetDescriptor) {
      // The high byte of the value is the descriptor type and the low byte its index. Comparing
      // the whole value accepts index 0 alone: 0x0200 finds the configuration, 0x0201 stalls.
      const platform::Bytes* descriptor = request.value == kDeviceDescriptor << 8          ? &device_
                                          : request.value == kConfigurationDescriptor << 8 ? &configuration_descriptor_
                                                                                           : nullptr;
      if (descriptor == nullptr) return {usb::Status::kStall};
      // A host may ask for the first 9 bytes to learn the total length and then for the rest, so a
      // short buffer gets the beginning and no error.
      const std::size_t count = std::min(data.size(), descriptor->size());
      std::copy_n(descriptor->begin(), count, data.begin());
      return {.length = count};
    }
    return {usb::Status::kStall};
  }

  void Released() override { scanner_.HostLeft(); }
  bool Present() override { return scanner_.Connected(); }
  std::uint8_t Configuration() override { return configuration_; }

 private:
  Scanner& scanner_;
  const platform::Bytes device_;
  const platform::Bytes configuration_descriptor_;
  // Atomic because no lock in this class covers it when Configuration and Control run on different
  // threads.
  std::atomic<std::uint8_t> configuration_;
};

}  // namespace

// The base is built first and takes over `config`, so the plug must read Config() instead of the
// parameter. Connector keeps a reference to this object, which holds because plug_ is destroyed
// before the base. FireWire starts configured whatever startsUnconfigured says.
PluggedScanner::PluggedScanner(ScannerConfig config, usb::Bus bus)
    : Scanner(std::move(config)),
      plug_(InfoOf(Config(), bus),
            std::make_unique<Connector>(*this, InfoOf(Config(), bus),
                                        bus == usb::Bus::kFireWire || !Config().startsUnconfigured)) {}

}  // namespace sim
