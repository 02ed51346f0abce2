// A configurable device in cable-less setup mode: the probe that finds it on the setup network, the network that it
// is told to join, its shared storage and its own access point, and its move once it is locked.

#include <algorithm>

#include "sim/netdevice/api/setup_device.h"
#include "sim/netdevice/setup_layout.h"

namespace sim {
namespace {

using namespace layout;

using platform::ByteReader;
using platform::Bytes;
using platform::ByteSpan;
using platform::ByteWriter;

constexpr std::uint32_t kAnyHardware = 0xFFFFFFFF;
constexpr std::array<std::uint8_t, 6> kAnyMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::size_t kFilterSize = 4 + 6;
constexpr std::size_t kSsidSize = 32;
constexpr std::size_t kLongestKey = 64;
constexpr std::size_t kStorageSize = 2;

// The station modes of the network to join.
constexpr std::uint8_t kAdHocMode = 0;
constexpr std::uint8_t kInfrastructureMode = 1;
constexpr std::uint8_t kOwnAccessPointMode = 3;

constexpr std::uint16_t kAutomaticAddress = 20;
constexpr std::uint8_t kGoodSignal = 3;
constexpr std::uint16_t kDataRate = 55;

// The network to join, as 07-0010 carries it.
struct JoinRequest {
  std::uint8_t mode = 0;
  std::uint8_t channel = 0;
  std::string ssid;  // The bytes before the first zero of the 32.
  Bytes key;
};

std::optional<JoinRequest> ReadJoin(ByteSpan data) {
  ByteReader in(data);
  JoinRequest join{.mode = in.U8(), .channel = in.U8()};
  const ByteSpan ssid = in.Take(kSsidSize);
  in.U8();  // The security byte: the key decides whether the device gets in.
  const std::uint16_t keyLength = in.U16();
  const ByteSpan key = in.Take(keyLength);
  if (in.Overran() || keyLength > kLongestKey) return std::nullopt;
  join.ssid.assign(ssid.begin(), std::find(ssid.begin(), ssid.end(), std::uint8_t{0}));
  join.key.assign(key.begin(), key.end());
  return join;
}

}  // namespace

std::array<std::uint8_t, 6> SecondMac(std::array<std::uint8_t, 6> mac) {
  mac[0] |= 0x02;
  mac[4] = static_cast<std::uint8_t>(mac[4] + 0x80);
  return mac;
}

bool SetupDevice::Hears(const std::string& peer) const {
  if (!profile_.cableless || address_.empty()) return true;
  const std::uint32_t mask = ParseAddress(profile_.subnetMask);
  return (ParseAddress(peer) & mask) == (ParseAddress(address_) & mask);
}

const CablelessRefusal* SetupDevice::Refusal(std::uint8_t type, std::uint16_t function, bool toAll) const {
  if (!profile_.cableless) return nullptr;
  for (const CablelessRefusal& refusal : profile_.cableless->refusals) {
    if (refusal.type == type && refusal.function == function && !(refusal.toOneOnly && toAll)) return &refusal;
  }
  return nullptr;
}

std::optional<Bytes> SetupDevice::HandleCableless(char letter, std::uint16_t function, ByteSpan data,
                                                  std::uint16_t& result) {
  if (!profile_.cableless) return result = kSetupUnsupported, Bytes();
  const CablelessProfile& mode = *profile_.cableless;
  const std::uint32_t key = Key(kCablelessType, function);
  // A setting waits for the Lock of its session; outside one it is refused before its data is looked at.
  const auto held = [&](bool wellFormed) -> Bytes {
    if (!Unlocked()) return result = kSetupLocked, Bytes();
    if (!wellFormed) return result = kSetupBadData, Bytes();
    session_->pending[key] = Bytes(data.begin(), data.end());
    return {};
  };

  switch (function) {
    case kCablelessProbe: {
      if (letter != 'P') return std::nullopt;
      if (!data.empty()) {
        // A probe may ask for one kind of device, or for one device.
        ByteReader in(data);
        const std::uint32_t hardware = in.U32();
        const ByteSpan mac = in.Take(6);
        if (in.Overran()) return std::nullopt;
        const bool anyMac = std::equal(mac.begin(), mac.end(), kAnyMac.begin());
        if (hardware != kAnyHardware && hardware != profile_.hardwareType) return std::nullopt;
        if (!anyMac && !std::equal(mac.begin(), mac.end(), mac_.begin())) return std::nullopt;
      }
      result = mode.probeResult;
      return IdentityReply(&mode);
    }
    case kJoinNetwork:
      if (letter != 'S') break;
      return held(ReadJoin(data).has_value());
    case kSharedStorage:
      if (!(mode.capability & kCablelessSharedStorage)) break;
      if (letter == 'Q') return settings_[key];
      if (letter != 'S') break;
      return held(data.size() == kStorageSize);
    case kOwnAccessPoint: {
      if (!(mode.capability & kCablelessAccessPoint) || letter != 'Q') break;
      const CablelessAccessPoint& point = mode.accessPoint;
      return ByteWriter()
          .Put(Pascal(point.ssid))
          .U32(point.securityMode)
          .Put(Pascal(point.key))
          .U32(point.supportClients)
          .U32(point.clients)
          .Take();
    }
    default: break;
  }
  return result = kSetupUnsupported, Bytes();
}

// The Lock has applied the network to join: the device leaves, and after its time to join answers on that network,
// or, when it cannot get in, never again.
void SetupDevice::StartMove() {
  const CablelessProfile& mode = *profile_.cableless;
  const std::optional<JoinRequest> join = ReadJoin(settings_[Key(kCablelessType, kJoinNetwork)]);
  const platform::Duration at = platform::Now() + mode.joinTime;
  const bool own = join && join->mode == kOwnAccessPointMode && (mode.capability & kCablelessAccessPoint);
  const bool home = join && (join->mode == kAdHocMode || join->mode == kInfrastructureMode) &&
                    join->ssid == mode.homeSsid && platform::AsText(join->key) == mode.homeKey;
  if (!own && !home) {
    move_ = Move{CablelessStage::kLost, at};
    return;
  }
  move_ = Move{own ? CablelessStage::kOwnAccessPoint : CablelessStage::kHome, at};
  address_ = own ? mode.accessPointAddress : mode.homeAddress;
  mac_ = own ? SecondMac(ownMac_) : ownMac_;
  const std::string ssid = own ? mode.accessPoint.ssid : join->ssid;
  // What the device reports from then on: an automatic address on the new network, reached without a cable.
  settings_[Key(0, kTcpIp)] = ByteWriter()
                                  .U16(kAutomaticAddress)
                                  .U32(ParseAddress(address_))
                                  .U32(ParseAddress(profile_.subnetMask))
                                  .U32(ParseAddress(profile_.gateway))
                                  .Take();
  SetCurrentTopology(kWirelessTopology);
  settings_[Key(0, kWirelessState)] = ByteWriter()
                                          .U8(join->mode)
                                          .U8(kGoodSignal)
                                          .Put(Pascal(ssid))
                                          .U16(join->channel)
                                          .U16(kDataRate)
                                          .U16(kDataRate)
                                          .Take();
  settings_[Key(0, kWirelessSettings)] = ByteWriter().U8(join->mode).Put(Pascal(ssid)).U16(join->channel).Take();
}

}  // namespace sim
