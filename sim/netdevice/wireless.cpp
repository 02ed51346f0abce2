// What the radio of a configurable device sees, and how its lists of networks are laid out.

#include <algorithm>

#include "sim/netdevice/api/setup_device.h"
#include "sim/netdevice/setup_layout.h"

namespace sim {
namespace {

using platform::Bytes;
using platform::ByteWriter;

// Security types in the device's numbering.
enum Security : std::uint8_t {
  kOpenWithSetting = 0,
  kNone = 1,
  kWep64 = 2,
  kWep128 = 3,
  kWepShared = 4,
  kWpaTkip = 5,
  kWpaAes = 6,
  kEnterpriseTkip = 7,
  kEnterpriseAes = 8,
  kOther = 9,
  kEnterpriseMixed = 10,
};

// Topology words and the security types that a wireless device can join: 0x4000 type 0, 0x1 and 0x2 the WEP kinds,
// 0x4 WPA with TKIP, 0x8 WPA with AES, 0x10 type 9. Ad hoc, it joins the open and WEP networks only.
constexpr std::uint32_t kWiredTopologies = 0x3, kWirelessTopologies = 0x5;
constexpr std::uint32_t kTopologyType2 = 0x100, kTopologyType3 = 0x1;
constexpr std::uint32_t kSupportSecurity = 0x401F, kAdHocSupportSecurity = 0x3;

SeenNetwork Network(std::string name, std::uint8_t option, std::uint8_t channel, std::uint8_t security,
                    std::uint8_t signal) {
  std::string display = name;
  return {std::move(name), option, std::move(display), channel, security, signal};
}

const std::vector<SeenNetwork>& TwoAccessPoints() {
  static const std::vector<SeenNetwork> networks = {
      Network("OlvexNet", 1, 6, kWpaAes, 3),
      Network("Guest", 0, 11, kNone, 2),
  };
  return networks;
}

// Sixteen access points: the fourteen that the two lists hold carry every security type, a name seen twice with one
// type, a name with two WEP kinds and a name with two WPA kinds; the last two are beyond what the lists hold.
const std::vector<SeenNetwork>& CrowdedAccessPoints() {
  static const std::vector<SeenNetwork> networks = [] {
    std::vector<SeenNetwork> all = {
        Network("OlvexNet", 1, 6, kWpaAes, 3),
        Network("Guest", 0, 11, kNone, 2),
        Network("OlvexNet", 1, 1, kWpaAes, 1),
        Network("Studio", 0, 3, kOpenWithSetting, 2),
        Network("OldRouter", 0, 4, kWep64, 2),
        Network("OldRouter", 0, 4, kWepShared, 1),
        Network("Workshop", 0, 9, kWep128, 1),
        Network("Attic", 0, 2, kWpaTkip, 2),
        Network("Office-TKIP", 0, 36, kEnterpriseTkip, 3),
        Network("Office-AES", 0, 40, kEnterpriseAes, 3),
        Network("Lab", 0, 13, kOther, 1),
        Network("Campus", 0, 44, kEnterpriseMixed, 2),
        Network("Guest", 0, 1, kNone, 1),
        Network("Attic", 0, 2, kWpaAes, 2),
        Network("Neighbour", 0, 7, kWpaAes, 1),
        Network("FarAway", 0, 12, kNone, 0),
    };
    // One whose display text is not its name.
    all[10].display = "Lab (5 GHz)";
    return all;
  }();
  return networks;
}

// Nine ad-hoc networks over both lists: every type that an ad-hoc network may have, one that a device cannot join
// ad hoc (WPA), and a name seen twice.
const std::vector<SeenNetwork>& CrowdedAdHocNetworks() {
  static const std::vector<SeenNetwork> networks = {
      Network("Camera", 0, 1, kNone, 3),       Network("Tablet", 0, 6, kOpenWithSetting, 2),
      Network("Laptop", 0, 11, kWep64, 2),     Network("Phone", 0, 3, kWep128, 1),
      Network("Console", 0, 8, kWepShared, 1), Network("Mesh", 0, 5, kWpaAes, 2),
      Network("Camera", 0, 1, kNone, 2),       Network("Printer-Direct", 0, 10, kNone, 3),
      Network("Projector", 0, 2, kWep64, 0),
  };
  return networks;
}

}  // namespace

std::vector<SeenNetwork> SeenNetworks(WirelessSide side, bool adHoc) {
  if (side == WirelessSide::kFullLists) return adHoc ? CrowdedAdHocNetworks() : CrowdedAccessPoints();
  return adHoc ? std::vector<SeenNetwork>() : TwoAccessPoints();
}

namespace layout {

Bytes NetworkList(std::uint8_t packetId, std::uint8_t signalLevelType, std::span<const SeenNetwork> networks) {
  const std::span<const SeenNetwork> listed = networks.first(std::min(networks.size(), kListRoom));
  ByteWriter out;
  out.U8(packetId).U8(signalLevelType).U8(static_cast<std::uint8_t>(listed.size()));
  for (const SeenNetwork& network : listed) {
    out.Put(Pascal(network.name)).U8(network.option).Put(Pascal(network.display));
    out.U8(network.channel).U8(network.security).U8(network.signal);
  }
  return out.Take();
}

WirelessWords WirelessWordsOf(WirelessSide side) {
  if (side == WirelessSide::kWiredOnly) return {kWiredTopologies, 0, 0, 0, 0};
  return {kWirelessTopologies, kTopologyType2, kTopologyType3, kSupportSecurity, kAdHocSupportSecurity};
}

}  // namespace layout
}  // namespace sim
