// The configuration service's groups as a configurable device's setup settings hold them.

#include <algorithm>
#include <charconv>
#include <span>
#include <stdexcept>

#include "sim/netdevice/api/setup_device.h"
#include "sim/netdevice/setup_layout.h"

namespace sim {
namespace {

using namespace layout;
using platform::ByteReader;
using platform::Bytes;
using platform::ByteWriter;
using Values = std::map<std::string, std::string>;

constexpr std::uint16_t kAutomatic = 20, kManual = 0x8000;
constexpr std::uint8_t kKeyedSecurity = 254;  // Written by the service as 9.

std::optional<std::uint32_t> Number(const Values& values, const std::string& name, int base = 10) {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  std::uint32_t value = 0;
  const std::string& text = found->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

std::optional<std::uint32_t> AddressValue(const Values& values, const std::string& name) {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  try {
    return ParseAddress(found->second);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

std::string Hex(std::uint32_t value) {
  char text[9];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, 16);
  return std::string(text, end);
}

// A table of the codes by which the two sides tell one thing; the first pair is the service's, the second the
// protocol's.
struct Code {
  std::uint32_t service, protocol;
};
constexpr Code kWlanTypes[] = {{0, 1}, {1, 0}, {3, 3}, {4, 4}};
constexpr Code kAssociations[] = {{1, 0}, {2, 1}, {0, 4}};

std::optional<std::uint32_t> ToProtocol(std::span<const Code> codes, std::optional<std::uint32_t> service) {
  for (const Code& code : codes) {
    if (service && code.service == *service) return code.protocol;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ToService(std::span<const Code> codes, std::uint32_t protocol) {
  for (const Code& code : codes) {
    if (code.protocol == protocol) return code.service;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SetupDevice::ClearPassword() const {
  return digest_ ? std::nullopt : std::optional(password_);
}

void SetupDevice::ReadService(ServiceGroups& groups) const {
  const std::string mac = MacWithColons(mac_);
  Values& network = groups["NWDataInfo"];
  network["MACAddress"] = mac;
  groups["AUTHENTICATIONDataInfo"]["MACAddress"] = mac;
  network["HardwareType"] = std::to_string(profile_.hardwareType);
  network["SupportDevice"] = Hex(printer_ ? 2 : 8);

  const Bytes tcpIpData = Setting(0, kTcpIp);
  ByteReader tcpIp(tcpIpData);
  const std::uint16_t autoIp = tcpIp.U16();
  const std::uint32_t address = tcpIp.U32(), mask = tcpIp.U32(), gateway = tcpIp.U32();
  if (!tcpIp.Overran()) {
    network["IPAddressMode"] = autoIp == kManual ? "1" : "0";
    network["IPAddress"] = FormatAddress(address);
    network["SubnetMask"] = FormatAddress(mask);
    network["DefGateway"] = FormatAddress(gateway);
  }
  const Bytes conflictData = Setting(0, kConflict);
  ByteReader conflict(conflictData);
  if (const std::uint32_t value = conflict.U32(); !conflict.Overran()) network["IPConflict"] = FormatAddress(value);
  const Bytes topologyData = Setting(0, kTopology);
  ByteReader topology(topologyData);
  const std::uint32_t supported = topology.U32(), current = topology.U32();
  if (!topology.Overran()) {
    network["SupportTopology"] = Hex(supported);
    network["LanMode"] = current == kWirelessTopology ? "1" : "0";
  }

  Values& wireless = groups["WLANDataInfo"];
  const Bytes settingsData = Setting(0, kWirelessSettings);
  ByteReader settings(settingsData);
  const std::uint8_t mode = settings.U8();
  const std::string ssid(platform::AsText(settings.Take(settings.U8())));
  const std::uint16_t channel = settings.U16();
  if (!settings.Overran()) {
    if (const auto type = ToService(kWlanTypes, mode)) wireless["WlanType"] = std::to_string(*type);
    wireless["SSIDEdit"] = ssid;
    wireless["Channel"] = std::to_string(channel);
  }
  const Bytes stateData = Setting(0, kWirelessState);
  ByteReader state(stateData);
  state.Skip(2);
  const std::string currentSsid(platform::AsText(state.Take(state.U8())));
  if (!state.Overran()) wireless["SSIDCurrent"] = currentSsid;
  const Bytes securityData = Setting(0, kSecurity);
  ByteReader security(securityData);
  const std::uint8_t algorithm = security.U8(), securityMode = security.U8();
  if (!security.Overran()) {
    if (const auto association = ToService(kAssociations, algorithm)) {
      wireless["AssociationMode"] = std::to_string(*association);
    }
    wireless["SecurityType"] = securityMode == kKeyedSecurity ? "9" : std::to_string(securityMode);
  }
}

void SetupDevice::WriteService(const std::string& group, const Values& values) {
  if (group == "NWDataInfo") {
    const Bytes before = Setting(0, kTcpIp);
    ByteReader tcpIp(before);
    std::uint16_t autoIp = tcpIp.U16();
    std::uint32_t address = tcpIp.U32(), mask = tcpIp.U32(), gateway = tcpIp.U32();
    if (tcpIp.Overran()) return;
    if (const auto mode = Number(values, "IPAddressMode")) autoIp = *mode == 1 ? kManual : kAutomatic;
    address = AddressValue(values, "IPAddress").value_or(address);
    mask = AddressValue(values, "SubnetMask").value_or(mask);
    gateway = AddressValue(values, "DefGateway").value_or(gateway);
    const Bytes after = ByteWriter().U16(autoIp).U32(address).U32(mask).U32(gateway).Take();
    settings_[Key(0, kTcpIp)] = after;
    if (const auto lan = Number(values, "LanMode")) {
      settings_[Key(0, kWireless)] = {static_cast<std::uint8_t>(*lan)};
      SetCurrentTopology(*lan == 1 ? kWirelessTopology : kWiredTopology);
    }
    if (after != before) StartReboot();
  } else if (group == "WLANDataInfo") {
    const Bytes settingsData = Setting(0, kWirelessSettings);
    ByteReader settings(settingsData);
    std::uint8_t mode = settings.U8();
    std::string ssid(platform::AsText(settings.Take(settings.U8())));
    std::uint16_t channel = settings.U16();
    if (settings.Overran()) return;
    mode = static_cast<std::uint8_t>(ToProtocol(kWlanTypes, Number(values, "WlanType")).value_or(mode));
    if (const auto found = values.find("SSIDEdit"); found != values.end()) ssid = found->second;
    channel = static_cast<std::uint16_t>(Number(values, "Channel").value_or(channel));
    settings_[Key(0, kWirelessSettings)] = ByteWriter().U8(mode).Put(Pascal(ssid)).U16(channel).Take();

    Bytes& security = settings_[Key(0, kSecurity)];
    if (security.size() >= 2) {  // The algorithm and mode; the security types that the device can join stay.
      const auto association = ToProtocol(kAssociations, Number(values, "AssociationMode"));
      security[0] = static_cast<std::uint8_t>(association.value_or(security[0]));
      if (const auto type = Number(values, "SecurityType")) {
        security[1] = *type == 9 ? kKeyedSecurity : static_cast<std::uint8_t>(*type);
      }
    }
    if (const auto key = values.find("SecurityKey"); key != values.end()) {
      settings_[Key(0, kWirelessKey)] =
          ByteWriter().U16(static_cast<std::uint16_t>(key->second.size())).Text(key->second).Take();
    }
  }
}

}  // namespace sim
