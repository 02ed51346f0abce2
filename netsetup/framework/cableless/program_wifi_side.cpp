// The program's Wi-Fi side. The Wi-Fi control code is not part of the program yet, so there is none: the cable-less
// setup manager then stays uninitialised, and the setup is never offered.
#include "netsetup/framework/cableless/api/cocoa_bridge.h"

namespace cableless {

WifiSide ProgramWifiSide() { return {}; }

}  // namespace cableless
