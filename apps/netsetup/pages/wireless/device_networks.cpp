/*
 * Two stateless lookups: one maps the device's security type to the page's code, the other builds
 * a network's key prefix from its kind and index.
 */
#include "apps/netsetup/pages/wireless/device_networks.h"

#include "netsetup/framework/api/property_paths.h"

namespace netsetup {
namespace {

namespace path = ovefw::path;

constexpr int kIndexesPerItem = 7;  // the device lists seven networks of a kind under one item

}  // namespace

std::optional<int> SecurityModeForDeviceType(int securityType) {
  // Types 2 and 3 share code 1. An unlisted type such as 7 gives no value, which stays distinct
  // from code 0.
  switch (securityType) {
    case 1: return 0;
    case 2:
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 9: return 5;
    default: return std::nullopt;
  }
}

std::string WirelessLANPrefix(bool infrastructure, int index) {
  // Index 6 stays 6 under the first item; index 7 becomes 0 under the second.
  const bool second = index >= kIndexesPerItem;
  const int shown = second ? index - kIndexesPerItem : index;
  std::string prefix = infrastructure
                           ? (second ? path::kUI_OVPC_00_0057_ESSID_Prefix : path::kUI_OVPC_00_0056_ESSID_Prefix)
                           : (second ? path::kUI_OVPC_00_0059_IBSSID_Prefix : path::kUI_OVPC_00_0058_IBSSID_Prefix);
  return prefix + std::to_string(shown) + ".";
}

}  // namespace netsetup
