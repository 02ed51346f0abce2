#pragma once

#include <cstdint>

// How a scanner is reached. The numbers are stored in the settings file.
enum InterfaceType : std::uint8_t {
  kInterfaceNone = 0,
  kInterfaceUsb = 2,
  kInterfaceFireWire = 3,
  kInterfaceNetwork = 4,
};
