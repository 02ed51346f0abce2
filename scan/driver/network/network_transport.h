// The network transports behind INetworkScanner, which the driver object is given.
#pragma once

#include "scan/driver/network_scanner.h"

namespace PMDD {

// The transport of the model's protocol; null, with an error word, when it cannot be set up.
std::unique_ptr<INetworkScanner> CreateNetworkScanner(RegInfo& reg, const Model& model);

}  // namespace PMDD
