// The configurable network printer of olvex-sim: "olvex-sim --model netprinter".
#pragma once

#include "sim/common/api/model.h"

namespace sim {

// One printer with the setup protocol on UDP 3289 and the configuration service on TCP 80, on every address of the
// network namespace (or only on --listen's IPv4 address), with --mac as its MAC address; and the same printer on
// USB, its service on an IEEE 1284.4 channel.
Model NetPrinterModel();

}  // namespace sim
