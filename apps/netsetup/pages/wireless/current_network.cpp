/*
 * Binds the questions of a CurrentNetwork to the shared Wi-Fi helper, one lambda each.
 */
#include "apps/netsetup/pages/wireless/current_network.h"

#include "netsetup/framework/cableless/api/air_port_helper.h"

namespace netsetup {

CurrentNetwork CurrentNetwork::FromAirPortHelper() {
  // Each lambda fetches the helper when it is called, so making the struct asks nothing yet.
  return {.description =
              [](bool keychain) { return OVAirPortHelper::SharedAirPortHelper()->GetCurrentSSIDDictionary(keychain); },
          .needsKeychain = [] { return OVAirPortHelper::SharedAirPortHelper()->CheckNeedPasswordFromKeychain(); },
          .requiresAdmin = [] { return OVAirPortHelper::SharedAirPortHelper()->IsRequireAdminForAirPortControl(); }};
}

}  // namespace netsetup
