/*
 * Opens a scanner on the FireWire bus by its name, whose address arrives in the request's integer
 * argument.
 */
#include <cstring>
#include <string>

#include "companions/transports/port.h"
#include "scan/devpipe/api/transport.h"

namespace transport {
namespace {

std::string Padded(std::string name) {
  name.resize(kFireWireNameLength, ' ');
  return name;
}

}  // namespace

bool OpenPort(Port& port, void* /*first*/, std::intptr_t second) {
  namespace usb = platform::usb;
  const auto* text = reinterpret_cast<const char*>(second);
  if (!text) return false;
  // A name of full length may lack a final zero; padding both sides makes trailing spaces
  // irrelevant.
  const std::string name = Padded({text, strnlen(text, kFireWireNameLength)});
  return port.Open(
      [&](const usb::DeviceInfo& device) { return device.bus == usb::Bus::kFireWire && Padded(device.name) == name; });
}

}  // namespace transport
