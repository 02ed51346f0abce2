#include "companions/wifi/security.h"

namespace ovsf {
namespace {

using platform::wifi::CurrentNetwork;

SecurityMode WepMode(const CurrentNetwork& network, const std::string* key) {
  if (!network.hasSecurity) return kWepUndetermined;
  if (network.wepKeyType == 2 || !key) return kWep;
  switch (key->size()) {
    case 5:
    case 10: return kWep40;
    case 13:
    case 26: return kWep104;
    default: return kWep;
  }
}

SecurityMode PersonalMode(std::uint32_t pairwise) {
  if (pairwise & platform::wifi::kPairCcmp) return kWpaPersonalAes;
  if (pairwise & platform::wifi::kPairTkip) return kWpaPersonalTkip;
  return kWpaPersonalAes;
}

}  // namespace

SecurityMode SecurityModeOf(const CurrentNetwork& network, const std::string* key) {
  const auto& point = network.accessPoint;
  const bool rsn = point.rsnFlags != 0;
  const std::uint32_t wpaFlags = rsn ? point.rsnFlags : point.wpaFlags;
  const std::string& mgmt = network.keyMgmt;
  if (mgmt == "none") return WepMode(network, key);
  if (mgmt == "ieee8021x") return kOther;
  if (mgmt == "wpa-psk") return PersonalMode(wpaFlags);
  if (mgmt == "wpa-eap") return rsn ? kWpa2Enterprise : kWpaEnterprise;
  if (mgmt == "wpa-eap-suite-b-192") return kWpa2Enterprise;
  if (mgmt == "sae" || mgmt == "owe") return kWpaOther;
  if (!mgmt.empty()) return kOther;
  // No profile says how: the access point's flags do.
  if (wpaFlags & platform::wifi::kKeyMgmt8021x) return rsn ? kWpa2Enterprise : kWpaEnterprise;
  if (wpaFlags & platform::wifi::kKeyMgmtPsk) return PersonalMode(wpaFlags);
  if (wpaFlags != 0) return kWpaOther;
  if (point.flags & platform::wifi::kPrivacy) return WepMode(network, key);
  return kOpen;
}

bool IsWpa(std::int32_t mode) {
  return mode == kWpaPersonalTkip || mode == kWpaPersonalAes || mode == kWpaOther || mode == kWpaEnterprise ||
         mode == kWpa2Enterprise;
}

bool IsAscii(const platform::Bytes& ssid) {
  for (const std::uint8_t byte : ssid) {
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

bool Is5GHz(std::uint32_t frequency) { return frequency >= 4900 && frequency <= 5900; }

OVSFWirelessProperty PropertyOf(const CurrentNetwork& network, const std::string* key) {
  OVSFWirelessProperty property;
  property.apsESSID = network.accessPoint.ssid;
  if (!network.accessPoint.bssid.empty()) property.apsBSSID = network.accessPoint.bssid;
  property.apsSecurityMode = SecurityModeOf(network, key);
  property.apsIsIBSS = network.accessPoint.adHoc;
  if (network.accessPoint.frequency != 0) property.apsFrequency = network.accessPoint.frequency;
  if (key) {
    property.apsPassword = *key;
    property.apsPasswordRaw = platform::Bytes(key->begin(), key->end());
  }
  return property;
}

std::string SetupNetworkName(const std::string& hwType) {
  return hwType.empty() ? "OlvexSetup" : "OlvexSetup-" + hwType;
}

}  // namespace ovsf
