#include "companions/transports/port.h"

namespace transport {

// The flag asks for the pipes' stalls to be cleared. The value is the product id, or 0 for any scanner of the maker.
bool OpenPort(Port& port, void* first, std::intptr_t second) {
  namespace usb = platform::usb;
  const bool clearStalls = first && *static_cast<const std::uint8_t*>(first) != 0;
  const auto wanted = [product = second, vendor = usb::MakerVendorId()](const usb::DeviceInfo& device) {
    return device.bus == usb::Bus::kUsb && device.vendor == vendor && (product == 0 || device.product == product);
  };
  return port.Open(wanted) && (!clearStalls || port.ClearStalls());
}

}  // namespace transport
