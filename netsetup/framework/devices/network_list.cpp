// What the wizard shows of a device's wireless side: the networks it can join, without duplicates, under "UI." paths
// of its own tree; a current network name that can be displayed; a default gateway that means "none" when it is none.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "net/base/api/lock.h"
#include "net/base/api/socket_address.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/api/border.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace path = ovefw::path;

namespace {

// The device lists seven networks under each of two function numbers; so does the display list.
constexpr std::int32_t kPerFunction = 7;
constexpr std::int32_t kMaxNetworks = 2 * kPerFunction;

struct Network {
  COVString name;
  COVString display;
  std::uint32_t channel = 0;
  std::int32_t security = 0;
  std::uint32_t signal = 0;
  COVString option;
};

// The two passes differ only in their paths and field names.
struct ListKind {
  const char* count;
  const char* secondCount;  // the second list's own count, over the configuration protocol
  const char* first;        // entries 0..6
  const char* second;       // entries 7..13
  const char* uiCount1;
  const char* uiCount2;
  const char* uiFirst;
  const char* uiSecond;
  const char* nameField;
  const char* optionField;
};

constexpr ListKind kInfrastructure{path::kOVPC_00_0056_ESSIDCount,
                                   path::kOVPC_00_0057_ESSIDCount,
                                   path::kOVPC_00_0056_ESSID_Prefix,
                                   path::kOVPC_00_0057_ESSID_Prefix,
                                   path::kUI_OVPC_00_0056_ESSIDCount,
                                   path::kUI_OVPC_00_0057_ESSIDCount,
                                   path::kUI_OVPC_00_0056_ESSID_Prefix,
                                   path::kUI_OVPC_00_0057_ESSID_Prefix,
                                   "ESSIDName",
                                   "ESSIDOption"};
constexpr ListKind kAdhoc{path::kOVPC_00_0058_IBSSIDCount,
                          path::kOVPC_00_0059_IBSSIDCount,
                          path::kOVPC_00_0058_IBSSID_Prefix,
                          path::kOVPC_00_0059_IBSSID_Prefix,
                          path::kUI_OVPC_00_0058_IBSSIDCount,
                          path::kUI_OVPC_00_0059_IBSSIDCount,
                          path::kUI_OVPC_00_0058_IBSSID_Prefix,
                          path::kUI_OVPC_00_0059_IBSSID_Prefix,
                          "IBSSIDName",
                          "IBSSIDOption"};

COVString FieldPath(const char* first, const char* second, std::int32_t index, const char* field) {
  char tail[48];
  const bool low = index < kPerFunction;
  std::snprintf(tail, sizeof tail, "%d.%s", low ? index : index - kPerFunction, field);
  COVString out(low ? first : second);
  out += tail;
  return out;
}

bool IsWPAFamily(std::int32_t security) { return security >= 2 && security <= 4; }

bool KeptInfrastructure(std::int32_t security, std::uint32_t support) {
  switch (security) {
    case 0: return (support & 0x4000) != 0;
    case 1: return true;
    case 2:
    case 3:
    case 4: return (support & 0x3) != 0;
    case 5: return (support & 0x4) != 0;
    case 6: return (support & 0x8) != 0;
    case 9: return (support & 0x10) != 0;
    default: return false;
  }
}

bool KeptAdhoc(std::int32_t security, std::uint32_t support) {
  if (security == 1) return true;
  return (security == 0 || IsWPAFamily(security)) && (support & 0x3) != 0;
}

bool IsDuplicate(const std::vector<Network>& kept, const Network& network) {
  for (const Network& other : kept) {
    if (other.name != network.name) continue;
    if (other.security == network.security) return true;
    if (IsWPAFamily(other.security) && IsWPAFamily(network.security)) return true;
  }
  return false;
}

}  // namespace

_OVEFW_RESULT COVEFWNIFInfo::CreateOptimizeSSIDList() {
  return ovefw::devices::ResultOf([&] {
    if (!IsWirelessLANSupport() || !IsWirelessLANType2Support()) return OVEFW_RESULT_SUCCESS;
    const net::ScopedLock held(Sync());
    auto text = [&](const COVString& where) { return GetCurrentValue(where); };
    auto signedNumber = [&](const char* where) { return GetCurrentValue(where).ToInt32(0); };
    auto pass = [&](const ListKind& kind, const char* supportPath, bool adhoc) {
      const auto support = static_cast<std::uint32_t>(signedNumber(supportPath));
      // A negative count reads as none; the passes never go past the fourteen entries the list can hold.
      std::int32_t count = signedNumber(kind.count);
      if (count < 0) count = 0;
      if (count > kMaxNetworks) count = kMaxNetworks;
      std::vector<Network> kept;
      for (std::int32_t n = 0; n < count; ++n) {
        Network network;
        network.name = text(FieldPath(kind.first, kind.second, n, kind.nameField));
        network.display = text(FieldPath(kind.first, kind.second, n, "DisplayString"));
        network.channel =
            static_cast<std::uint32_t>(text(FieldPath(kind.first, kind.second, n, "ChannelNum")).ToInt32(0));
        network.security = text(FieldPath(kind.first, kind.second, n, "SecurityType")).ToInt32(0);
        network.signal =
            static_cast<std::uint32_t>(text(FieldPath(kind.first, kind.second, n, "SignalLevel")).ToInt32(0));
        network.option = text(FieldPath(kind.first, kind.second, n, kind.optionField));
        const bool joinable =
            adhoc ? KeptAdhoc(network.security, support) : KeptInfrastructure(network.security, support);
        if (joinable && !IsDuplicate(kept, network)) kept.push_back(std::move(network));
      }
      auto put = [&](const COVString& where, auto&& assign) {
        if (COVProperty* node = GetProperty(where, true)) assign(*node);
      };
      const auto listed = static_cast<std::uint32_t>(kept.size());
      put(COVString(kind.uiCount1), [&](COVProperty& node) { node.Set(listed); });
      put(COVString(kind.uiCount2), [&](COVProperty& node) { node.Set(listed); });
      for (std::int32_t i = 0; i < static_cast<std::int32_t>(kept.size()); ++i) {
        const Network& network = kept[i];
        auto field = [&](const char* name) { return FieldPath(kind.uiFirst, kind.uiSecond, i, name); };
        put(field(kind.nameField), [&](COVProperty& node) { node.Set(network.name); });
        put(field("DisplayString"), [&](COVProperty& node) { node.Set(network.display); });
        put(field("ChannelNum"), [&](COVProperty& node) { node.Set(network.channel); });
        put(field("SecurityType"), [&](COVProperty& node) { node.Set(static_cast<std::uint32_t>(network.security)); });
        put(field("SignalLevel"), [&](COVProperty& node) { node.Set(network.signal); });
        put(field(kind.optionField), [&](COVProperty& node) { node.Set(network.option); });
      }
    };
    pass(kInfrastructure, path::kOVPC_00_0064_SupportSecurity, false);
    pass(kAdhoc, path::kOVPC_00_0064_AdhocSupportSecurity, true);
    return OVEFW_RESULT_SUCCESS;
  });
}

// A device that speaks the configuration protocol answers each list with the networks in it: seven at most in the
// first, the eighth to the fourteenth in the second, which it fills only once the first is full. The display list
// reads the first count as the number of networks found, as the configuration service's answers give it.
_OVEFW_RESULT COVEFWNIFInfo::MakeWholeSSIDListCountForOVPC() {
  return ovefw::devices::ResultOf([&] {
    const net::ScopedLock held(Sync());
    for (const ListKind* kind : {&kInfrastructure, &kAdhoc}) {
      COVProperty* first = GetConstProperty(kind->count);
      if (first == nullptr || first->ToUInt32(0) != kPerFunction) continue;
      const std::uint32_t second = std::min<std::uint32_t>(number(kind->secondCount), kPerFunction);
      first->Set(static_cast<std::uint8_t>(kPerFunction + second));
    }
    return OVEFW_RESULT_SUCCESS;
  });
}

_OVEFW_RESULT COVEFWNIFInfo::ConvertCurrentSSID() {
  return ovefw::devices::ResultOf([&] {
    if (!IsWirelessLANSupport() || !IsWirelessLANType2Support()) return OVEFW_RESULT_SUCCESS;
    const net::ScopedLock held(Sync());
    COVProperty* current = GetProperty(path::kOVPC_00_0093_SSID, true);
    if (current == nullptr) throw OVEFW_RESULT_FAILED;
    COVString name = current->ToString("");
    bool rewrite = false;
    if (name.GetLength() == 0) {
      const COVProperty* configured = GetConstProperty(path::kOVPC_00_0094_SSID);
      if (configured == nullptr) throw OVEFW_RESULT_FAILED;
      name = configured->ToString("");
      rewrite = true;
    }
    if (name.GetLength() > 0) {
      std::string shown(name.View().substr(0, 32));
      for (char& byte : shown) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code > 0x7E) {
          byte = '?';
          rewrite = true;
        }
      }
      if (rewrite) current->Set(shown.c_str(), OV_CHARSET_UTF8);
    } else {
      current->Set("?", OV_CHARSET_UTF8);
    }
    return OVEFW_RESULT_SUCCESS;
  });
}

_OVEFW_RESULT COVEFWNIFInfo::ConvertDefaultGateway() {
  return ovefw::devices::ResultOf([&] {
    if (!IsAutoIPAddressSetup()) return OVEFW_RESULT_SUCCESS;
    const net::ScopedLock held(Sync());
    COVProperty* gateway = GetConstProperty(path::kOVPC_00_0010_Gateway);
    if (gateway == nullptr) throw OVEFW_RESULT_FAILED;
    if (gateway->ToIPv4Address("0.0.0.0").GetAddress() == "255.255.255.255") {
      constexpr std::uint8_t kNone[4] = {0, 0, 0, 0};
      COVSocketAddress none;
      none.SetIPv4Address(kNone);
      gateway->Set(none);
    }
    return OVEFW_RESULT_SUCCESS;
  });
}

bool COVEFWNIFInfo::IsSupportSSIDTriggerScanForOVPC() {
  return (number(path::kOVPC_00_0100_SupportWLanSettings) & 0x2) != 0;
}

_OVEFW_RESULT COVEFWNIFInfo::MakeSSIDListRefreshCommandForOVPC() {
  return ovefw::devices::ResultOf([&] {
    const net::ScopedLock held(Sync());
    COVProperty* refresh = GetProperty(path::kOVPC_00_005A_SSIDListRefresh, true);
    if (refresh == nullptr) throw OVEFW_RESULT_FAILED;
    refresh->Set(static_cast<std::uint8_t>(1));
    refresh->SetModify(true);
    return OVEFW_RESULT_SUCCESS;
  });
}

bool COVEFWNIFInfo::IsSSIDTriggerScanStartedForOVPC() {
  if (!exists(path::kOVPC_00_005A_SSIDListRefreshReply)) return false;
  const std::uint32_t reply = number(path::kOVPC_00_005A_SSIDListRefreshReply) & 0xFF;
  return reply == 0 || reply == 1;
}

bool COVEFWNIFInfo::IsSSIDTriggerScanFinishedForOVPC() {
  auto finished = [&](const char* supportList, const char* signalType) {
    if (!exists(supportList) || (number(supportList) & 0x2) == 0) return true;
    return exists(signalType) && (number(signalType) & 0xFF) != 0xFF;
  };
  return finished(path::kOVPC_00_0100_SupportESSIDList, path::kOVPC_00_0056_SignalLevelType) &&
         finished(path::kOVPC_00_0100_SupportIBSSIDList, path::kOVPC_00_0058_SignalLevelType);
}
