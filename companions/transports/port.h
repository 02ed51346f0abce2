// A scanner's pair of bulk pipes, behind the requests of GetDDFunc.
#pragma once

#include <cstdint>

#include "platform/usb/api/usb.h"

namespace transport {

class Port {
 public:
  // Closes first. Takes the first free device that `wanted` accepts and that has a vendor interface with both pipes.
  bool Open(const std::function<bool(const platform::usb::DeviceInfo&)>& wanted);
  void Close() { interface_.Close(); }
  bool ClearStalls();

  // True only when all the bytes have been moved.
  bool Read(std::span<std::uint8_t> buffer);
  bool Write(std::span<const std::uint8_t> bytes);
  // From any thread: ends the transfer in progress; the next open makes the port usable again.
  void Cancel() { interface_.Cancel(); }

 private:
  bool TryInterface(const platform::usb::DeviceInfo& device, const platform::usb::InterfaceSetting& setting);

  platform::usb::Interface interface_;
  std::uint8_t in_ = 0;
  std::uint8_t out_ = 0;
};

// Carries out the open request, whose arguments differ between the buses. Each bundle defines it.
bool OpenPort(Port& port, void* first, std::intptr_t second);

}  // namespace transport
