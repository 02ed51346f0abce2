#include "sim/netdevice/api/usb_printer.h"

#include <algorithm>
#include <mutex>

#include "platform/core/api/bytes.h"

namespace sim {
namespace {

using platform::Bytes;
using platform::usb::Transfer;

constexpr std::string_view kNotD4Command("\x00\x00\x00\x1B\x01@OJL 1284.4\n@OJL\t\t\t\t\t\n", 27);
constexpr std::string_view kRequestHeader = "WSDConfigReq:Operation\x1B\r\n";
constexpr std::uint8_t kChannel = 0x21;
constexpr std::size_t kRequestFrameHeader = 14;

std::size_t DummyLength(const std::string& deviceId) {
  const std::size_t at = deviceId.find("DDS:");
  if (at == std::string::npos) return 0;
  return std::strtoul(deviceId.c_str() + at + 4, nullptr, 16);
}

}  // namespace

class UsbPrinter::Device : public platform::usb::EmulatedDevice {
 public:
  Device(ConfigService& service, UsbPrinterOptions options) : service_(service), options_(std::move(options)) {}

  Transfer Control(const platform::usb::ControlRequest& request, std::span<std::uint8_t> data) override {
    // The printer class's GET_DEVICE_ID: a big-endian length that counts itself, then the id.
    if (request.requestType != 0xA1 || request.request != 0) return {platform::usb::Status::kStall};
    const std::lock_guard lock(mutex_);
    const Bytes id = platform::ByteWriter().U16(options_.deviceId.size() + 2).Text(options_.deviceId).Take();
    const std::size_t length = std::min(id.size(), data.size());
    std::copy_n(id.begin(), length, data.begin());
    return {platform::usb::Status::kOk, length};
  }

  Transfer Out(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) override {
    if (endpoint != kOut) return {platform::usb::Status::kStall};
    const std::lock_guard lock(mutex_);
    if (gone_) return {platform::usb::Status::kNoDevice};
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    Take();
    return {platform::usb::Status::kOk, bytes.size()};
  }

  Transfer In(std::uint8_t endpoint, std::span<std::uint8_t> buffer) override {
    if (endpoint != kIn) return {platform::usb::Status::kStall};
    const std::lock_guard lock(mutex_);
    if (gone_) return {platform::usb::Status::kNoDevice};
    const std::size_t length = std::min(buffer.size(), outbox_.size());
    std::copy_n(outbox_.begin(), length, buffer.begin());
    outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(length));
    return {platform::usb::Status::kOk, length};
  }

  bool Present() override {
    const std::lock_guard lock(mutex_);
    return !gone_;
  }

  void Released() override {
    const std::lock_guard lock(mutex_);
    inbox_.clear();
    message_.clear();
    dummies_ = 0;
  }

  std::mutex mutex_;
  UsbPrinterFaults faults_;

 private:
  // Consumes what has arrived: the command, the dummy bytes and whole frames.
  void Take() {
    for (;;) {
      if (std::string_view(reinterpret_cast<const char*>(inbox_.data()), inbox_.size()).starts_with(kNotD4Command)) {
        inbox_.erase(inbox_.begin(), inbox_.begin() + kNotD4Command.size());
        dummies_ = DummyLength(options_.deviceId);
        message_.clear();
        continue;
      }
      if (dummies_ > 0 && !inbox_.empty()) {
        const auto run = std::find_if(inbox_.begin(), inbox_.begin() + std::min(dummies_, inbox_.size()),
                                      [](std::uint8_t byte) { return byte != 0x11; });
        dummies_ -= static_cast<std::size_t>(run - inbox_.begin());
        inbox_.erase(inbox_.begin(), run);
        if (dummies_ > 0 && !inbox_.empty()) dummies_ = 0;  // Fewer than the id asks for: the frames begin.
        continue;
      }
      if (inbox_.size() < kRequestFrameHeader) return;
      platform::ByteReader header(inbox_);
      const bool ours = header.Text(4) == "OVD4" && header.U8() == kChannel;
      const bool last = header.U8() != 0;
      const std::uint32_t total = header.U32();
      if (!ours || total < kRequestFrameHeader) {
        inbox_.clear();  // Not a frame: the device drops what it cannot read.
        return;
      }
      if (inbox_.size() < total) return;
      message_.insert(message_.end(), inbox_.begin() + kRequestFrameHeader, inbox_.begin() + total);
      inbox_.erase(inbox_.begin(), inbox_.begin() + total);
      if (last) Answer();
    }
  }

  void Answer() {
    const std::string message(message_.begin(), message_.end());
    message_.clear();
    if (faults_.unplugAtAnswer) {
      gone_ = true;
      return;
    }
    const std::string status = message.starts_with(kRequestHeader) ? "000" : "001";
    const std::string answer = "WSDRes:" + status + "\x1B\r\n" +
                               service_.Answer(message.substr(std::min(message.size(), kRequestHeader.size())), false);
    platform::ByteWriter out;
    if (faults_.statusInserts) {
      out.Text("@BDC ST\r\n").Text("PS:0;").U8(0xFF);
      out.Text("@BDC ST2\r\n").U8(4).U8(0).Text("\x01\x02\x03\x04");  // Little-endian length 4.
    }
    const std::size_t piece = std::max<std::size_t>(1, options_.frameData);
    for (std::size_t at = 0; at < answer.size(); at += piece) {
      const std::size_t length = std::min(piece, answer.size() - at);
      const bool final = at + length == answer.size();
      out.Text("OVD4").U8(faults_.wrongChannel ? 0x22 : kChannel).U8(final ? 1 : 0);
      out.U32(faults_.shortFrame && at == 0 ? 6 : static_cast<std::uint32_t>(10 + length));
      out.Text(std::string_view(answer).substr(at, length));
    }
    const Bytes bytes = out.Take();
    outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
  }

  ConfigService& service_;
  const UsbPrinterOptions options_;
  Bytes inbox_, message_, outbox_;
  std::size_t dummies_ = 0;
  bool gone_ = false;
};

UsbPrinter::UsbPrinter(ConfigService& service, UsbPrinterOptions options) {
  auto device = std::make_unique<Device>(service, options);
  device_ = device.get();
  platform::usb::DeviceInfo info{.vendor = platform::usb::MakerVendorId(),
                                 .product = options.product,
                                 .name = "Sim USB Printer",
                                 .settings = {{.number = 0,
                                               .interfaceClass = 7,
                                               .subclass = 1,
                                               .protocol = 2,
                                               .endpoints = {{kOut, platform::usb::PipeType::kBulk, 512},
                                                             {kIn, platform::usb::PipeType::kBulk, 512}}}}};
  plug_ = std::make_unique<platform::usb::Plug>(std::move(info), std::move(device));
}

UsbPrinter::~UsbPrinter() = default;

void UsbPrinter::SetFaults(const UsbPrinterFaults& faults) {
  const std::lock_guard lock(device_->mutex_);
  device_->faults_ = faults;
}

const platform::usb::DeviceInfo& UsbPrinter::Info() const { return plug_->Info(); }

}  // namespace sim
