// What a printer sends on the bulk pipe of its IEEE 1284.4 session: the first byte sets how many bytes each of its
// transfers holds, the rest is the stream. Through the printer I/O plug-in the program opens the session and a channel,
// sends a request and reads the answer; every call gives a result code, never a crash or a hang. When the stream is
// used up the printer is gone, so that no wait outlasts the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "netsetup/devices/api/usb_io_handler.h"
#include "platform/usb/api/emulation.h"
#include "tests/support/api/folders.h"

namespace {

class StreamPrinter : public platform::usb::EmulatedDevice {
 public:
  StreamPrinter(const std::uint8_t* data, std::size_t size, std::size_t chunk)
      : stream_(data, data + size), chunk_(chunk) {}

  platform::usb::Transfer In(std::uint8_t, std::span<std::uint8_t> buffer) override {
    const std::lock_guard lock(mutex_);
    if (at_ >= stream_.size()) return {platform::usb::Status::kNoDevice};
    const std::size_t length = std::min({buffer.size(), chunk_, stream_.size() - at_});
    std::copy_n(stream_.begin() + static_cast<std::ptrdiff_t>(at_), length, buffer.begin());
    at_ += length;
    return {platform::usb::Status::kOk, length};
  }
  platform::usb::Transfer Out(std::uint8_t, std::span<const std::uint8_t> bytes) override {
    return {platform::usb::Status::kOk, bytes.size()};
  }
  platform::usb::Transfer Control(const platform::usb::ControlRequest&, std::span<std::uint8_t> data) override {
    const std::string_view id("\x00\x25MFG:OLVEX;MDL:Stream;CMD:D4,OJL;CLS:X;", 37);
    const std::size_t length = std::min(data.size(), id.size());
    std::copy_n(id.data(), length, data.begin());
    return {platform::usb::Status::kOk, length};
  }

 private:
  std::mutex mutex_;
  std::basic_string<std::uint8_t> stream_;
  std::size_t at_ = 0;
  std::size_t chunk_;
};

CIOHandlerNS& Handler() {
  static CIOHandlerNS handler(test::Component("UsbRelay.plugin").c_str());
  return handler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  CIOHandlerNS& handler = Handler();
  if (!handler.HasInterface()) std::abort();
  const platform::usb::Plug plug({.vendor = platform::usb::MakerVendorId(),
                                  .product = 0x0A3D,
                                  .name = "Stream",
                                  .settings = {{.number = 0,
                                                .interfaceClass = 7,
                                                .subclass = 1,
                                                .protocol = 3,
                                                .endpoints = {{0x01, platform::usb::PipeType::kBulk, 512},
                                                              {0x82, platform::usb::PipeType::kBulk, 512}}}}},
                                 std::make_unique<StreamPrinter>(data + 1, size - 1, 1 + data[0] % 64 * 8));
  char address[32];
  std::snprintf(address, sizeof address, "usb-%08X-0", plug.Info().location);

  if (handler.open(address) == 0) {
    usbrelay::Channel channel = nullptr;
    if (handler.openChannel(&channel, "OLVEX-XCTRL") == 0) {
      const std::string request = "WSDConfigReq:Operation\x1B\r\n<soap:Envelope/>";
      std::int32_t length = static_cast<std::int32_t>(request.size());
      handler.write(channel, reinterpret_cast<const std::uint8_t*>(request.data()), &length, 1);
      // Each read takes a packet's data or fails; a stream of the input's size has no more packets than bytes.
      for (std::size_t reads = 0;; ++reads) {
        if (reads > size + 8) std::abort();
        std::uint8_t buffer[300];
        std::int32_t got = sizeof buffer;
        std::uint8_t control = 0;
        if (handler.read(channel, buffer, &got, &control) != 0) break;
        if (got < 0 || got > static_cast<std::int32_t>(sizeof buffer)) std::abort();
        if (control != 0) break;
      }
      handler.closeChannel(channel);
    }
    handler.close();
  }
  return 0;
}
