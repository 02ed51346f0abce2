// Printers on USB that carry a device's configuration service: one on an IEEE 1284.4 channel, one on the raw line
// (OVD4 frames after a command that says the host speaks no IEEE 1284.4, and some dummy bytes), and one that speaks
// only its print languages and carries no service at all.
#pragma once

#include <memory>
#include <string>

#include "platform/usb/api/emulation.h"
#include "sim/netdevice/api/config_service.h"

namespace sim {

enum class UsbPrinterLine {
  kRawLine,     // OVD4 frames on the bulk pipes.
  kIeee1284_4,  // The service "OLVEX-XCTRL" on an IEEE 1284.4 channel.
  kPrintOnly,   // Takes print data, answers nothing.
};

struct UsbPrinterFaults {
  bool statusInserts = false;   // Raw line: "@BDC ST" and "@BDC ST2" replies before the answer's first frame.
  bool wrongChannel = false;    // Raw line: frames on channel 0x22; 1284.4: answer packets on socket 0x41.
  bool shortFrame = false;      // A first frame or packet whose length is below its header's.
  bool unplugAtAnswer = false;  // Gone as soon as a request has arrived.
  bool busy = false;            // The interface is claimed by another program.
  bool channelBusy = false;     // 1284.4: OpenChannel is refused as busy.
};

struct UsbPrinterOptions {
  std::string deviceId;         // Empty: the line's own (see the README).
  std::uint16_t product = 0;    // 0: the line's own.
  std::size_t frameData = 700;  // Raw line: data bytes in each frame of an answer.
  UsbPrinterLine line = UsbPrinterLine::kRawLine;
  std::uint16_t packetSize = 512;  // 1284.4: the largest packet, header included, in either direction.
  std::uint16_t credit = 2;        // 1284.4: the credit that OpenChannel grants the host.
};

// Plugs the printer in for as long as it lives. The service is shared with the caller, who keeps it alive.
class UsbPrinter {
 public:
  UsbPrinter(ConfigService& service, UsbPrinterOptions options = {});
  ~UsbPrinter();

  // Setting faults also plugs a printer that unplugged itself back in.
  void SetFaults(const UsbPrinterFaults& faults);
  const platform::usb::DeviceInfo& Info() const;
  // Requests whose message ended, and how many 1284.4 data packets arrived beyond the host's credit.
  int Requests() const;
  int PacketsBeyondCredit() const;

  static constexpr std::uint8_t kOut = 0x01, kIn = 0x82;

 private:
  class Device;
  Device* device_;  // Owned by the plug.
  std::unique_ptr<platform::usb::Plug> plug_;
  std::unique_ptr<platform::usb::Interface> holder_;  // The other program's claim while busy.
};

}  // namespace sim
