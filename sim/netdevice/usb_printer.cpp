/*
 * Emulates a USB printer whose bulk pipes carry configuration requests to a ConfigService. Bytes
 * the host writes go through Out to a line protocol chosen by the options, the line hands each
 * message to Respond, and the answer waits in the line until In collects it. One mutex guards the
 * faults, the unplugged state, the request count and the line, for both the host's transfers and
 * UsbPrinter's own methods. The plug owns the emulated device while UsbPrinter keeps a plain
 * pointer to it, so that pointer is good only as long as the plug. The service is held by
 * reference and must outlive the printer.
 */
#include "sim/netdevice/api/usb_printer.h"

#include <algorithm>
#include <mutex>

#include "platform/core/api/bytes.h"
#include "sim/netdevice/printer_line.h"

namespace sim {
namespace {

using platform::Bytes;
using platform::usb::Transfer;

constexpr std::string_view kRequestHeader = "WSDConfigReq:Operation\x1B\r\n";
constexpr std::uint8_t kGetDeviceIdType = 0xA1, kGetDeviceId = 0;
constexpr std::uint8_t kPrinterClass = 7, kPrinterSubclass = 1, kBidirectional = 2, kIeee1284_4 = 3;

// The views point at string literals, so copies of this struct may be kept without owning any
// text.
struct LineDefaults {
  std::string_view deviceId, name;
  std::uint16_t product;
  std::uint8_t protocol;
};

LineDefaults DefaultsOf(UsbPrinterLine line) {
  switch (line) {
    case UsbPrinterLine::kRawLine:
      return {"MFG:OLVEX;MDL:Sim USB Printer;CMD:D4,OVD4;DDS:1A;", "Sim USB Printer", 0x0A31, kBidirectional};
    case UsbPrinterLine::kIeee1284_4:
      return {"MFG:OLVEX;MDL:Sim D4 Printer;CMD:D4,OJL;CLS:PRINTER;", "Sim D4 Printer", 0x0A32, kIeee1284_4};
    // Print-only leaves the switch for the return below, which also serves a value outside the
    // enumeration.
    case UsbPrinterLine::kPrintOnly: break;
  }
  return {"MFG:OLVEX;MDL:Sim OJL Printer;CMD:OJL,OLXPDL;CLS:PRINTER;", "Sim OJL Printer", 0x0A33, kBidirectional};
}

// An empty id and a product of 0 mean that the line's default is used, so neither can be asked for
// as such. The name and the protocol always come from the line.
UsbPrinterOptions Completed(UsbPrinterOptions options) {
  const LineDefaults defaults = DefaultsOf(options.line);
  if (options.deviceId.empty()) options.deviceId = defaults.deviceId;
  if (options.product == 0) options.product = defaults.product;
  return options;
}

}  // namespace

class UsbPrinter::Device : public platform::usb::EmulatedDevice {
 public:
  Device(ConfigService& service, const UsbPrinterOptions& options) : service_(service), deviceId_(options.deviceId) {
    // The responder captures this device, which is why the line is a member and goes with it.
    line::Responder responder = [this](const std::string& message) { return Respond(message); };
    switch (options.line) {
      case UsbPrinterLine::kRawLine: line_ = line::MakeRawLine(options, faults_, std::move(responder)); break;
      case UsbPrinterLine::kIeee1284_4: line_ = line::MakeIeee1284Line(options, faults_, std::move(responder)); break;
      // This line gets no responder, so Respond is never called and the request count stays 0.
      case UsbPrinterLine::kPrintOnly: line_ = line::MakePrintOnlyLine(); break;
    }
  }

  Transfer Control(const platform::usb::ControlRequest& request, std::span<std::uint8_t> data) override {
    // The printer class's GET_DEVICE_ID: a big-endian length that counts itself, then the id.
    if (request.requestType != kGetDeviceIdType || request.request != kGetDeviceId) {
      return {platform::usb::Status::kStall};
    }
    const std::lock_guard lock(mutex_);
    // For an id of 49 characters the length is 51, sent as 00 33.
    const Bytes id = platform::ByteWriter().U16(deviceId_.size() + 2).Text(deviceId_).Take();
    // A short buffer gets the beginning only, while the length field still tells the full size, so
    // a host can ask again with more room.
    const std::size_t length = std::min(id.size(), data.size());
    std::copy_n(id.begin(), length, data.begin());
    return {platform::usb::Status::kOk, length};
  }

  Transfer Out(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) override {
    if (endpoint != kOut) return {platform::usb::Status::kStall};
    const std::lock_guard lock(mutex_);
    if (gone_) return {platform::usb::Status::kNoDevice};
    // The line may call Respond from here with the mutex already held. The mutex is not recursive,
    // so nothing on that path may lock it again.
    line_->Take(bytes);
    return {platform::usb::Status::kOk, bytes.size()};
  }

  Transfer In(std::uint8_t endpoint, std::span<std::uint8_t> buffer) override {
    if (endpoint != kIn) return {platform::usb::Status::kStall};
    const std::lock_guard lock(mutex_);
    if (gone_) return {platform::usb::Status::kNoDevice};
    // With nothing to say the transfer succeeds with length 0.
    return {platform::usb::Status::kOk, line_->Give(buffer)};
  }

  bool Present() override {
    const std::lock_guard lock(mutex_);
    return !gone_;
  }

  void Released() override {
    const std::lock_guard lock(mutex_);
    // Clears the line when a host lets go, so that the next one does not meet the remains of an
    // earlier exchange.
    line_->Reset();
  }

  mutable std::mutex mutex_;
  UsbPrinterFaults faults_;
  // Set by the unplug fault in Respond and cleared only by SetFaults.
  bool gone_ = false;
  int requests_ = 0;
  std::unique_ptr<line::PrinterLine> line_;

 private:
  // With the mutex held, from the line.
  std::optional<std::string> Respond(const std::string& message) {
    // Counted before the fault is looked at, so a request that unplugs the printer is included.
    ++requests_;
    if (faults_.unplugAtAnswer) {
      gone_ = true;
      return std::nullopt;
    }
    // A message with the header is answered with 000 and loses the header before the service sees
    // it. One without it is passed on whole and answered with 001.
    const bool headed = message.starts_with(kRequestHeader);
    const std::string soap = headed ? message.substr(kRequestHeader.size()) : message;
    return std::string("WSDRes:") + (headed ? "000" : "001") + "\x1B\r\n" + service_.Answer(soap, false);
  }

  ConfigService& service_;
  const std::string deviceId_;
};

UsbPrinter::UsbPrinter(ConfigService& service, UsbPrinterOptions options) {
  options = Completed(std::move(options));
  const LineDefaults defaults = DefaultsOf(options.line);
  auto device = std::make_unique<Device>(service, options);
  // Taken before the unique pointer is moved into the plug; the move changes the owner, not the
  // address.
  device_ = device.get();
  platform::usb::DeviceInfo info{.vendor = platform::usb::MakerVendorId(),
                                 .product = options.product,
                                 .name = std::string(defaults.name),
                                 .settings = {{.number = 0,
                                               .interfaceClass = kPrinterClass,
                                               .subclass = kPrinterSubclass,
                                               .protocol = defaults.protocol,
                                               .endpoints = {{kOut, platform::usb::PipeType::kBulk, 512},
                                                             {kIn, platform::usb::PipeType::kBulk, 512}}}}};
  plug_ = std::make_unique<platform::usb::Plug>(std::move(info), std::move(device));
}

UsbPrinter::~UsbPrinter() {
  // The holder's interface is open on the plug's device, so it is released while the plug still
  // exists.
  holder_.reset();
  plug_.reset();
}

void UsbPrinter::SetFaults(const UsbPrinterFaults& faults) {
  {
    const std::lock_guard lock(device_->mutex_);
    device_->faults_ = faults;
    // Any call plugs the printer back in, even one that changes no fault.
    device_->gone_ = false;
  }
  // The other program's claim is made and let go outside the printer's lock, which the release takes.
  if (!faults.busy) {
    holder_.reset();
  } else if (!holder_) {
    // Claims the interface as another program would, so that a host's Open finds it busy. A claim
    // already held is kept when busy is set again.
    holder_ = std::make_unique<platform::usb::Interface>();
    holder_->Open(plug_->Info(), plug_->Info().settings[0]);
  }
}

const platform::usb::DeviceInfo& UsbPrinter::Info() const { return plug_->Info(); }

int UsbPrinter::Requests() const {
  const std::lock_guard lock(device_->mutex_);
  return device_->requests_;
}

int UsbPrinter::PacketsBeyondCredit() const {
  const std::lock_guard lock(device_->mutex_);
  // The line is changed by transfers from the host, so even this read needs the lock.
  return device_->line_->PacketsBeyondCredit();
}

}  // namespace sim
