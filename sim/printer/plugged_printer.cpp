/*
 * Puts a RemotePrinter behind an emulated USB printer-class device. Control requests are answered
 * at once from the printer's record. Bulk bytes gather until a request is whole, then go to the
 * printer's Answer, and the reply waits for the host to read it. In packet mode a header is
 * stripped on the way in and added on the way out. The wrapper acts out the busy fault by claiming
 * the interface itself, while the device acts out unplugging until faults are next set.
 */
#include "sim/printer/api/plugged_printer.h"

#include <algorithm>
#include <mutex>

namespace sim {
namespace {

using platform::Bytes;
using platform::ByteSpan;
using platform::usb::Status;
using platform::usb::Transfer;

// 0xA1 marks a class request to an interface, with data going from device to host.
constexpr std::uint8_t kClassRequestIn = 0xA1, kGetDeviceId = 0, kGetPortStatus = 1;
constexpr std::uint8_t kPrinterClass = 7, kPrinterSubclass = 1, kBidirectional = 2, kPacketProtocol = 3;
// A packet begins with two socket bytes and a 16-bit length that counts these six bytes too; the
// header's last byte carries the end-of-message bit.
constexpr std::size_t kPacketHeader = 6, kLargestPacket = 1024;
constexpr std::uint8_t kEndOfMessage = 0x01;

}  // namespace

// The bulk methods call the printer with mutex_ held, so the lock order is device first, then
// printer. Code that holds the printer's lock must not call in here.
class PluggedPrinter::Device : public platform::usb::EmulatedDevice {
 public:
  Device(RemotePrinter& printer, bool packetMode) : printer_(printer), packetMode_(packetMode) {}

  Transfer Control(const platform::usb::ControlRequest& request, std::span<std::uint8_t> data) override {
    if (request.requestType != kClassRequestIn) return {Status::kStall};
    Bytes answer;
    if (request.request == kGetDeviceId) {
      answer = printer_.DeviceIdReply();
    } else if (request.request == kGetPortStatus) {
      answer = {printer_.PortStatus()};
    } else {
      return {Status::kStall};
    }
    // The host may offer less room than the answer needs. It then gets the beginning, and the id's
    // own length field still tells the full size.
    const std::size_t length = std::min(answer.size(), data.size());
    std::copy_n(answer.begin(), length, data.begin());
    return {Status::kOk, length};
  }

  Transfer Out(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) override {
    if (endpoint != kOut) return {Status::kStall};
    const std::lock_guard lock(mutex_);
    if (gone_) return {Status::kNoDevice};
    if (packetMode_) {
      TakePackets(bytes);
    } else {
      pending_.insert(pending_.end(), bytes.begin(), bytes.end());
      TakeRequests({});
    }
    // The transfer counts as taken even when its request has just unplugged the printer; the next
    // bulk transfer is the one that fails.
    return {Status::kOk, bytes.size()};
  }

  Transfer In(std::uint8_t endpoint, std::span<std::uint8_t> buffer) override {
    if (endpoint != kIn) return {Status::kStall};
    const std::lock_guard lock(mutex_);
    if (gone_) return {Status::kNoDevice};
    while (endless_ && outbox_.size() < buffer.size()) MoreBlanks();
    // An empty outbox gives a good transfer of no bytes. A 92-byte reply read 64 bytes at a time
    // comes as 64, 28 and then 0.
    const std::size_t length = std::min(buffer.size(), outbox_.size());
    std::copy_n(outbox_.begin(), length, buffer.begin());
    outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(length));
    return {Status::kOk, length};
  }

  bool Present() override {
    const std::lock_guard lock(mutex_);
    return !gone_;
  }

  // Half a request or an unread reply must not reach the next program that claims the interface.
  // gone_ stays as it is, so releasing does not bring an unplugged printer back.
  void Released() override {
    const std::lock_guard lock(mutex_);
    inbox_.clear();
    pending_.clear();
    outbox_.clear();
    endless_ = false;
  }

  void PlugBackIn() {
    const std::lock_guard lock(mutex_);
    gone_ = false;
  }

 private:
  // Packet mode: each packet's data joins the requests in progress; replies go back on the packet's sockets.
  void TakePackets(ByteSpan bytes) {
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    while (inbox_.size() >= kPacketHeader) {
      platform::ByteReader header(inbox_);
      const std::uint8_t primary = header.U8(), secondary = header.U8();
      const std::size_t length = header.U16();
      // The length must cover the header, or the copy below would run backwards; exactly 6 is a
      // packet without data. After a bad length nothing tells where the next packet begins, so all
      // held bytes go.
      if (length < kPacketHeader || length > kLargestPacket) {
        inbox_.clear();  // No packet: the printer drops what it cannot read.
        return;
      }
      if (inbox_.size() < length) return;
      // Only the data moves on. A request may span several packets, and its reply uses the sockets
      // of the packet that completed it.
      pending_.insert(pending_.end(), inbox_.begin() + kPacketHeader,
                      inbox_.begin() + static_cast<std::ptrdiff_t>(length));
      inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(length));
      TakeRequests({primary, secondary});
    }
  }

  // Answers every whole request that has arrived. A new request drops what is left unread of an earlier reply.
  void TakeRequests(std::pair<std::uint8_t, std::uint8_t> sockets) {
    // A length found here is at least the four header bytes, so each turn shortens pending_ and
    // the loop ends.
    while (const auto length = RemotePrinter::RequestLength(pending_)) {
      const Bytes request(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*length));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*length));
      // This happens before the answer is known, so even a request that gets no reply drops the
      // earlier one. Of two requests in one write, only the second's reply is left to read.
      outbox_.clear();
      endless_ = false;
      RemotePrinter::Outcome outcome = printer_.Answer(request);
      if (outcome.what == RemotePrinter::Outcome::What::kUnplug) {
        gone_ = true;
        return;
      }
      if (outcome.what != RemotePrinter::Outcome::What::kReply) continue;
      if (packetMode_) {
        // The whole reply goes into one packet: 92 bytes give a length of 98. kLargestPacket
        // limits only what arrives. The end bit stays off when blanks are to follow.
        const Bytes header = platform::ByteWriter()
                                 .U8(sockets.first)
                                 .U8(sockets.second)
                                 .U16(static_cast<std::uint16_t>(kPacketHeader + outcome.reply.size()))
                                 .U8(1)
                                 .U8(outcome.endless ? 0 : kEndOfMessage)
                                 .Take();
        outbox_.insert(outbox_.end(), header.begin(), header.end());
      }
      outbox_.insert(outbox_.end(), outcome.reply.begin(), outcome.reply.end());
      endless_ = outcome.endless;
      // Kept for MoreBlanks, which runs from a later read, when the request's packet is gone.
      sockets_ = sockets;
    }
  }

  // The next stretch of a reply that never ends: in packet mode one packet that leaves the message open.
  void MoreBlanks() {
    // One call adds 64 bytes, or 70 with a header. In calls it until the host's buffer can be
    // filled: in packet mode 512 bytes take eight calls, and 48 of the 560 bytes wait for the next
    // read.
    constexpr std::size_t kBlanks = 64;
    if (packetMode_) {
      const Bytes header = platform::ByteWriter()
                               .U8(sockets_.first)
                               .U8(sockets_.second)
                               .U16(static_cast<std::uint16_t>(kPacketHeader + kBlanks))
                               .U8(1)
                               .U8(0)
                               .Take();
      outbox_.insert(outbox_.end(), header.begin(), header.end());
    }
    outbox_.insert(outbox_.end(), kBlanks, ' ');
  }

  RemotePrinter& printer_;
  const bool packetMode_;
  std::mutex mutex_;
  // inbox_ holds raw packets and is used in packet mode only; pending_ holds request bytes without
  // headers; outbox_ holds what the host has yet to read.
  Bytes inbox_, pending_, outbox_;
  bool gone_ = false;
  bool endless_ = false;
  std::pair<std::uint8_t, std::uint8_t> sockets_;
};

PluggedPrinter::PluggedPrinter(RemotePrinter& printer, PluggedPrinterOptions options) : printer_(printer) {
  auto device = std::make_unique<Device>(printer, options.packetMode);
  // The plug takes ownership below; this plain pointer is good only as long as plug_ lives.
  device_ = device.get();
  // A product of zero or an empty name asks for the mode's default.
  if (options.product == 0) options.product = options.packetMode ? 0x0B22 : 0x0B21;
  if (options.name.empty()) options.name = options.packetMode ? "Sim Printer D4" : "Sim Printer";
  platform::usb::DeviceInfo info{.vendor = platform::usb::MakerVendorId(),
                                 .product = options.product,
                                 .name = options.name,
                                 .settings = {{.number = 0,
                                               .interfaceClass = kPrinterClass,
                                               .subclass = kPrinterSubclass,
                                               .protocol = options.packetMode ? kPacketProtocol : kBidirectional,
                                               .endpoints = {{kOut, platform::usb::PipeType::kBulk, 512},
                                                             {kIn, platform::usb::PipeType::kBulk, 512}}}}};
  plug_ = std::make_unique<platform::usb::Plug>(std::move(info), std::move(device));
  // The printer may have been set busy before it was plugged in. Other faults take effect when a
  // request is answered, but this one needs the interface claimed now.
  if (printer.Faults().fault == PrinterFault::kBusy) SetFaults(printer.Faults());
}

// The claim goes first: letting it go calls into the device, which the plug owns.
PluggedPrinter::~PluggedPrinter() {
  holder_.reset();
  plug_.reset();
}

// Setting any faults plugs the printer back in, even kUnplug, which takes hold only when the next
// request it strikes arrives.
void PluggedPrinter::SetFaults(const PrinterFaults& faults) {
  printer_.SetFaults(faults);
  device_->PlugBackIn();
  // The other program's claim is let go outside the device's lock, which the release takes.
  if (faults.fault != PrinterFault::kBusy) {
    holder_.reset();
  } else if (!holder_) {
    // Stands in for the other program. A claim already held is kept, so setting busy twice is
    // harmless.
    holder_ = std::make_unique<platform::usb::Interface>();
    holder_->Open(plug_->Info(), plug_->Info().settings[0]);
  }
}

const platform::usb::DeviceInfo& PluggedPrinter::Info() const { return plug_->Info(); }

}  // namespace sim
