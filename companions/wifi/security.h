// How the bundle describes a network: its security mode, its property record, and the names of setup networks.
#pragma once

#include <cstdint>
#include <string>

#include "companions/wifi/api/ovsf.h"
#include "platform/wifi/api/network_manager.h"

namespace ovsf {

// The bundle's security modes; README.md has the table.
enum SecurityMode : std::int32_t {
  kOpen = 0,
  kWepUndetermined = 1,  // Privacy without a profile that says more.
  kWep = 2,              // A WEP key of a length the device must judge, or a passphrase.
  kWep40 = 3,
  kWep104 = 4,
  kWpaPersonalTkip = 5,
  kWpaPersonalAes = 6,
  kWpaOther = 7,  // SAE, OWE and the like.
  kWpaEnterprise = 8,
  kOther = 9,  // Dynamic WEP, LEAP.
  kWpa2Enterprise = 10,
};

// From the access point's flags and the profile's key management; a known key tells WEP's key length.
SecurityMode SecurityModeOf(const platform::wifi::CurrentNetwork& network, const std::string* key = nullptr);
bool IsWpa(std::int32_t mode);

bool IsAscii(const platform::Bytes& ssid);
bool Is5GHz(std::uint32_t frequency);

// The network's record, with its key when one is given.
OVSFWirelessProperty PropertyOf(const platform::wifi::CurrentNetwork& network, const std::string* key = nullptr);

// The name of the network on which the computer and a device of that hardware type meet for a setup: the ad hoc
// network the computer makes, or the open network of the device's own access point.
std::string SetupNetworkName(const std::string& hwType);

// The channel of an ad hoc setup network, which the device is told too.
inline constexpr std::uint32_t kSetupChannel = 11;

}  // namespace ovsf
