// The raw line: a request is the command that says the host speaks no IEEE 1284.4, the dummy bytes that the device
// id's "DDS:" asks for, then OVD4 frames; the answer comes back in OVD4 frames of its own shape.
#include <algorithm>
#include <cstdlib>

#include "platform/core/api/bytes.h"
#include "sim/netdevice/printer_line.h"

namespace sim::line {
namespace {

using platform::Bytes;

constexpr std::string_view kNotD4Command("\x00\x00\x00\x1B\x01@OJL 1284.4\n@OJL\t\t\t\t\t\n", 27);
constexpr std::uint8_t kChannel = 0x21, kWrongChannel = 0x22;
constexpr std::uint8_t kDummy = 0x11;
constexpr std::size_t kRequestFrameHeader = 14, kAnswerFrameHeader = 10;

std::size_t DummyLength(const std::string& deviceId) {
  const std::size_t at = deviceId.find("DDS:");
  if (at == std::string::npos) return 0;
  return std::strtoul(deviceId.c_str() + at + 4, nullptr, 16);
}

class RawLine : public PrinterLine {
 public:
  RawLine(const UsbPrinterOptions& options, const UsbPrinterFaults& faults, Responder responder)
      : dummyLength_(DummyLength(options.deviceId)),
        frameData_(std::max<std::size_t>(1, options.frameData)),
        faults_(faults),
        responder_(std::move(responder)) {}

  void Take(std::span<const std::uint8_t> bytes) override {
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    Consume();
  }

  std::size_t Give(std::span<std::uint8_t> buffer) override { return GiveFront(outbox_, buffer); }

  void Reset() override {
    inbox_.clear();
    message_.clear();
    dummies_ = 0;
  }

 private:
  // Consumes what has arrived: the command, the dummy bytes and whole frames.
  void Consume() {
    for (;;) {
      if (platform::AsText(inbox_).starts_with(kNotD4Command)) {
        inbox_.erase(inbox_.begin(), inbox_.begin() + kNotD4Command.size());
        dummies_ = dummyLength_;
        message_.clear();
        continue;
      }
      if (dummies_ > 0 && !inbox_.empty()) {
        const auto run = std::find_if(inbox_.begin(), inbox_.begin() + std::min(dummies_, inbox_.size()),
                                      [](std::uint8_t byte) { return byte != kDummy; });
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
    const std::optional<std::string> answer = responder_(std::string(platform::AsText(message_)));
    message_.clear();
    if (!answer) return;
    platform::ByteWriter out;
    if (faults_.statusInserts) {
      out.Text("@BDC ST\r\n").Text("PS:0;").U8(0xFF);
      out.Text("@BDC ST2\r\n").U8(4).U8(0).Text("\x01\x02\x03\x04");  // Little-endian length 4.
    }
    for (std::size_t at = 0; at < answer->size(); at += frameData_) {
      const std::size_t length = std::min(frameData_, answer->size() - at);
      const bool final = at + length == answer->size();
      out.Text("OVD4").U8(faults_.wrongChannel ? kWrongChannel : kChannel).U8(final ? 1 : 0);
      out.U32(faults_.shortFrame && at == 0 ? 6 : static_cast<std::uint32_t>(kAnswerFrameHeader + length));
      out.Text(std::string_view(*answer).substr(at, length));
    }
    const Bytes bytes = out.Take();
    outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
  }

  const std::size_t dummyLength_, frameData_;
  const UsbPrinterFaults& faults_;
  const Responder responder_;
  Bytes inbox_, message_, outbox_;
  std::size_t dummies_ = 0;
};

// A printer of print languages only: it swallows what it is sent and has nothing to say.
class PrintOnlyLine : public PrinterLine {
 public:
  void Take(std::span<const std::uint8_t>) override {}
  std::size_t Give(std::span<std::uint8_t>) override { return 0; }
  void Reset() override {}
};

}  // namespace

std::unique_ptr<PrinterLine> MakeRawLine(const UsbPrinterOptions& options, const UsbPrinterFaults& faults,
                                         Responder responder) {
  return std::make_unique<RawLine>(options, faults, std::move(responder));
}

std::unique_ptr<PrinterLine> MakePrintOnlyLine() { return std::make_unique<PrintOnlyLine>(); }

}  // namespace sim::line
