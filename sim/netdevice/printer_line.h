// What a USB printer speaks on its bulk pipes. The printer owns one line, and calls it under its own lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/core/api/bytes.h"
#include "sim/netdevice/api/usb_printer.h"

namespace sim::line {

// The answer to a whole request message, or nothing when the printer has gone away at it.
using Responder = std::function<std::optional<std::string>(const std::string& message)>;

class PrinterLine {
 public:
  virtual ~PrinterLine() = default;

  // Bytes from the host's bulk OUT pipe.
  virtual void Take(std::span<const std::uint8_t> bytes) = 0;
  // What the printer has to say on its bulk IN pipe, at most the buffer's size; 0 when it has nothing.
  virtual std::size_t Give(std::span<std::uint8_t> buffer) = 0;
  // The host has let go of the interface: half-read messages and open channels are forgotten.
  virtual void Reset() = 0;

  virtual int PacketsBeyondCredit() const { return 0; }
};

// Hands the front of what a line has to say, as much as the buffer holds, and keeps the rest; how much went.
inline std::size_t GiveFront(platform::Bytes& outbox, std::span<std::uint8_t> buffer) {
  const std::size_t length = std::min(buffer.size(), outbox.size());
  std::copy_n(outbox.begin(), length, buffer.begin());
  outbox.erase(outbox.begin(), outbox.begin() + static_cast<std::ptrdiff_t>(length));
  return length;
}

// `faults` stays the printer's, and may change between calls.
std::unique_ptr<PrinterLine> MakeRawLine(const UsbPrinterOptions& options, const UsbPrinterFaults& faults,
                                         Responder responder);
std::unique_ptr<PrinterLine> MakeIeee1284Line(const UsbPrinterOptions& options, const UsbPrinterFaults& faults,
                                              Responder responder);
std::unique_ptr<PrinterLine> MakePrintOnlyLine();

}  // namespace sim::line
