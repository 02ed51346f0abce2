// A remote-request printer on USB, plugged in through platform/usb: one interface of the printer class whose bulk
// pipes carry the requests and replies, either as they are or, in packet mode, each in a packet with a six-byte
// IEEE 1284.4 header.
#pragma once

#include <memory>
#include <string>

#include "platform/usb/api/emulation.h"
#include "sim/printer/api/remote_printer.h"

namespace sim {

struct PluggedPrinterOptions {
  bool packetMode = false;    // Interface protocol 3 and packets, else protocol 2 and plain bytes.
  std::uint16_t product = 0;  // 0: 0B21 plain, 0B22 in packet mode.
  std::string name;           // Empty: "Sim Printer" or "Sim Printer D4".
};

// Plugs the printer in for as long as it lives. The printer is shared with the caller, who keeps it alive.
class PluggedPrinter {
 public:
  PluggedPrinter(RemotePrinter& printer, PluggedPrinterOptions options = {});
  ~PluggedPrinter();

  // The printer's faults, and those of the plug: busy claims the interface for another program (set it while no host
  // holds it), and any new faults plug a printer that unplugged itself back in.
  void SetFaults(const PrinterFaults& faults);
  const platform::usb::DeviceInfo& Info() const;

  static constexpr std::uint8_t kOut = 0x01, kIn = 0x82;

 private:
  class Device;
  RemotePrinter& printer_;
  Device* device_;  // Owned by the plug.
  std::unique_ptr<platform::usb::Plug> plug_;
  std::unique_ptr<platform::usb::Interface> holder_;
};

}  // namespace sim
