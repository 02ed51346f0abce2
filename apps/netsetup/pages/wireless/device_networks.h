// How the device reports the wireless networks that it sees, read without a window: the setup values under which
// each network lies, and the network name page's security code for the security type that the device gives.
#pragma once

#include <optional>
#include <string>

namespace netsetup {

// The page's code for the security type that the device reports, none for a type that the list leaves out.
std::optional<int> SecurityModeForDeviceType(int securityType);

// The prefix of the setup values of the device's network `index` of a kind: the first seven under one item, the
// rest under the next.
std::string WirelessLANPrefix(bool infrastructure, int index);

}  // namespace netsetup
