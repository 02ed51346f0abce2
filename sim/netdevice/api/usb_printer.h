// A printer on USB whose configuration service runs on the raw line: OVD4 frames after a command that says the host
// speaks no IEEE 1284.4, and some dummy bytes.
#pragma once

#include <memory>
#include <string>

#include "platform/usb/api/emulation.h"
#include "sim/netdevice/api/config_service.h"

namespace sim {

struct UsbPrinterFaults {
  bool statusInserts = false;   // "@BDC ST" and "@BDC ST2" replies before the answer's first frame.
  bool wrongChannel = false;    // Frames on channel 0x22.
  bool shortFrame = false;      // A first frame whose length is below its header's.
  bool unplugAtAnswer = false;  // Gone as soon as a request has arrived.
};

struct UsbPrinterOptions {
  std::string deviceId = "MFG:OLVEX;MDL:Sim USB Printer;CMD:D4,OVD4;DDS:1A;";
  std::uint16_t product = 0x0A31;
  std::size_t frameData = 700;  // Data bytes in each frame of an answer.
};

// Plugs the printer in for as long as it lives. The service is shared with the caller, who keeps it alive.
class UsbPrinter {
 public:
  UsbPrinter(ConfigService& service, UsbPrinterOptions options = {});
  ~UsbPrinter();

  void SetFaults(const UsbPrinterFaults& faults);
  const platform::usb::DeviceInfo& Info() const;

  static constexpr std::uint8_t kOut = 0x01, kIn = 0x82;

 private:
  class Device;
  Device* device_;  // Owned by the plug.
  std::unique_ptr<platform::usb::Plug> plug_;
};

}  // namespace sim
