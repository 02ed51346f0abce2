// The printer interface of one USB device: listing printers with their IEEE 1284 device ids, claiming the interface,
// and plain transfers on its pair of bulk pipes.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/api/clock.h"
#include "platform/usb/api/usb.h"

namespace usbrelay {

inline constexpr std::uint8_t kPrinterClass = 7;

struct PrinterEntry {
  std::string model;     // MDL: of the device id, else the device's name
  std::string address;   // names the port and the interface: "usb-LLLLLLLL-N"
  std::string deviceId;  // as the device gave it
};

// Every printer-class interface of the devices on the bus whose device id can be read.
std::vector<PrinterEntry> ListPrinters();

// The IEEE 1284 device id that an interface answers to GET_DEVICE_ID, or nothing.
std::optional<std::string> ReadDeviceId(platform::usb::Interface& usb);

// What the relay's entries answer.
std::int32_t ResultOf(platform::usb::Status status);

class PrinterPort {
 public:
  // kOk, kInUse when another holds the interface, kNoDevice when no printer has that address.
  std::int32_t Open(const std::string& address);
  void Close();
  // Ends a transfer that another thread waits on, and refuses further ones until the port is opened again. It may
  // come from any thread, also while another opens or closes the port.
  void Cancel();
  bool IsOpen() const;

  // The whole of `bytes`, or a failure.
  std::int32_t Write(std::span<const std::uint8_t> bytes, platform::Duration timeout);
  // What the device has, at most the buffer; a time-out without any byte fails.
  std::int32_t Read(std::span<std::uint8_t> buffer, std::size_t& got, platform::Duration timeout);

 private:
  platform::usb::Interface usb_;
  mutable std::mutex state_;  // opening and closing against a cancel; transfers go without it
  std::uint8_t out_ = 0;
  std::uint8_t in_ = 0;
};

// -1 means the default of 30 seconds; other negative values too.
platform::Duration TimeoutOf(std::int32_t milliseconds);

}  // namespace usbrelay
