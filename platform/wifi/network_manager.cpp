#include "platform/wifi/api/network_manager.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <thread>

#include "platform/wifi/bus.h"

namespace platform::wifi {
namespace {

constexpr const char* kManager = "org.freedesktop.NetworkManager";
constexpr const char* kDevice = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kActive = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kProfile = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kIp4Config = "org.freedesktop.NetworkManager.IP4Config";

constexpr std::uint32_t kDeviceTypeWifi = 2;
constexpr std::uint32_t kDeviceTypeLoopback = 32;
constexpr std::uint32_t kDeviceActivated = 100;
constexpr std::uint32_t kApModeAdHoc = 1;
constexpr std::uint32_t kActiveActivating = 1;
constexpr std::uint32_t kActiveActivated = 2;

// How often a wait for a connection looks at it.
constexpr std::chrono::milliseconds kActivationPoll(50);

template <class T>
Outcome<T> Fail(Failure failure) {
  return {.failure = failure};
}

Outcome<std::string> PathProperty(BusConnection& bus, const std::string& path, const char* interface, const char* name,
                                  const std::atomic<bool>* cancel = nullptr) {
  auto reply = bus.Property(path, interface, name, cancel);
  if (!reply) return Fail<std::string>(reply.failure);
  std::string value;
  if (!ReadVariant(reply->get(), "o", value)) return Fail<std::string>(Failure::kFailed);
  return {.value = std::move(value)};
}

Outcome<std::string> TextProperty(BusConnection& bus, const std::string& path, const char* interface, const char* name,
                                  const std::atomic<bool>* cancel = nullptr) {
  auto reply = bus.Property(path, interface, name, cancel);
  if (!reply) return Fail<std::string>(reply.failure);
  std::string value;
  if (!ReadVariant(reply->get(), "s", value)) return Fail<std::string>(Failure::kFailed);
  return {.value = std::move(value)};
}

Outcome<std::uint32_t> NumberProperty(BusConnection& bus, const std::string& path, const char* interface,
                                      const char* name, const std::atomic<bool>* cancel = nullptr) {
  auto reply = bus.Property(path, interface, name, cancel);
  if (!reply) return Fail<std::uint32_t>(reply.failure);
  std::uint32_t value = 0;
  if (!ReadVariant(reply->get(), value)) return Fail<std::uint32_t>(Failure::kFailed);
  return {.value = value};
}

Outcome<bool> FlagProperty(BusConnection& bus, const std::string& path, const char* interface, const char* name,
                           const std::atomic<bool>* cancel = nullptr) {
  auto reply = bus.Property(path, interface, name, cancel);
  if (!reply) return Fail<bool>(reply.failure);
  bool value = false;
  if (!ReadVariant(reply->get(), value)) return Fail<bool>(Failure::kFailed);
  return {.value = value};
}

Outcome<std::vector<std::string>> PathsProperty(BusConnection& bus, const std::string& path, const char* interface,
                                                const char* name, const std::atomic<bool>* cancel = nullptr) {
  auto reply = bus.Property(path, interface, name, cancel);
  if (!reply) return Fail<std::vector<std::string>>(reply.failure);
  std::vector<std::string> value;
  if (!ReadVariantPaths(reply->get(), value)) return Fail<std::vector<std::string>>(Failure::kFailed);
  return {.value = std::move(value)};
}

Outcome<std::vector<std::string>> Devices(BusConnection& bus, const std::atomic<bool>* cancel) {
  auto reply = bus.Call(kManagerPath, kManager, "GetDevices", {}, false, cancel);
  if (!reply) return Fail<std::vector<std::string>>(reply.failure);
  char** paths = nullptr;
  if (sd_bus_message_read_strv(reply->get(), &paths) < 0) return Fail<std::vector<std::string>>(Failure::kFailed);
  std::vector<std::string> devices;
  for (char** each = paths; each && *each; ++each) {
    devices.emplace_back(*each);
    free(*each);
  }
  free(paths);
  return {.value = std::move(devices)};
}

std::string UserName() {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(getuid());
}

}  // namespace

const char* FailureName(Failure failure) {
  switch (failure) {
    case Failure::kNone: return "none";
    case Failure::kRefused: return "refused";
    case Failure::kGone: return "gone";
    case Failure::kTimedOut: return "timed out";
    case Failure::kCanceled: return "canceled";
    case Failure::kFailed: return "failed";
    case Failure::kNotFound: return "not found";
  }
  return "unknown";
}

std::string Ipv4Address::Mask() const {
  const std::uint32_t bits = prefix == 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1);
  return std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFF) + "." +
         std::to_string((bits >> 8) & 0xFF) + "." + std::to_string(bits & 0xFF);
}

void Wipe(std::string& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

struct Client::Bus {
  std::unique_ptr<BusConnection> connection;
};

Outcome<std::unique_ptr<Client>> Client::Connect() {
  auto bus = BusConnection::Open();
  if (!bus) return Fail<std::unique_ptr<Client>>(Failure::kGone);
  auto owned = std::make_unique<Bus>();
  owned->connection = std::move(bus);
  return {.value = std::unique_ptr<Client>(new Client(std::move(owned)))};
}

Client::Client(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
Client::~Client() = default;

Outcome<std::vector<WifiInterface>> Client::WifiInterfaces(const std::atomic<bool>* cancel) {
  auto devices = Devices(*bus_->connection, cancel);
  if (!devices) return Fail<std::vector<WifiInterface>>(devices.failure);
  std::vector<WifiInterface> interfaces;
  for (const auto& device : *devices) {
    auto type = NumberProperty(*bus_->connection, device, kDevice, "DeviceType", cancel);
    if (!type) return Fail<std::vector<WifiInterface>>(type.failure);
    if (*type != kDeviceTypeWifi) continue;
    auto name = TextProperty(*bus_->connection, device, kDevice, "Interface", cancel);
    auto state = NumberProperty(*bus_->connection, device, kDevice, "State", cancel);
    if (!name || !state) return Fail<std::vector<WifiInterface>>(name ? state.failure : name.failure);
    interfaces.push_back({.path = device, .name = *name, .state = *state});
  }
  return {.value = std::move(interfaces)};
}

Outcome<bool> Client::WirelessEnabled(const std::atomic<bool>* cancel) {
  auto on = FlagProperty(*bus_->connection, kManagerPath, kManager, "WirelessEnabled", cancel);
  if (!on || !*on) return on;
  return FlagProperty(*bus_->connection, kManagerPath, kManager, "WirelessHardwareEnabled", cancel);
}

Outcome<int> Client::ActiveInterfaces(const std::atomic<bool>* cancel) {
  auto devices = Devices(*bus_->connection, cancel);
  if (!devices) return Fail<int>(devices.failure);
  int active = 0;
  for (const auto& device : *devices) {
    auto type = NumberProperty(*bus_->connection, device, kDevice, "DeviceType", cancel);
    auto state = NumberProperty(*bus_->connection, device, kDevice, "State", cancel);
    auto name = TextProperty(*bus_->connection, device, kDevice, "Interface", cancel);
    if (!type || !state || !name) return Fail<int>(!type ? type.failure : !state ? state.failure : name.failure);
    if (*type != kDeviceTypeLoopback && *name != "lo" && *state == kDeviceActivated) ++active;
  }
  return {.value = active};
}

namespace {

Outcome<AccessPoint> ReadAccessPoint(BusConnection& bus, const std::string& path, const std::atomic<bool>* cancel) {
  AccessPoint point{.path = path};
  auto ssid = bus.Property(path, kAccessPoint, "Ssid", cancel);
  if (!ssid) return Fail<AccessPoint>(ssid.failure);
  if (!ReadVariantBytes(ssid->get(), point.ssid)) return Fail<AccessPoint>(Failure::kFailed);
  auto bssid = TextProperty(bus, path, kAccessPoint, "HwAddress", cancel);
  auto mode = NumberProperty(bus, path, kAccessPoint, "Mode", cancel);
  auto frequency = NumberProperty(bus, path, kAccessPoint, "Frequency", cancel);
  auto flags = NumberProperty(bus, path, kAccessPoint, "Flags", cancel);
  auto wpa = NumberProperty(bus, path, kAccessPoint, "WpaFlags", cancel);
  auto rsn = NumberProperty(bus, path, kAccessPoint, "RsnFlags", cancel);
  for (Failure failure : {bssid.failure, mode.failure, frequency.failure, flags.failure, wpa.failure, rsn.failure}) {
    if (failure != Failure::kNone) return Fail<AccessPoint>(failure);
  }
  point.bssid = *bssid;
  point.adHoc = *mode == kApModeAdHoc;
  point.frequency = *frequency;
  point.flags = *flags;
  point.wpaFlags = *wpa;
  point.rsnFlags = *rsn;
  return {.value = std::move(point)};
}

}  // namespace

Outcome<CurrentNetwork> Client::Current(const std::atomic<bool>* cancel) {
  auto interfaces = WifiInterfaces(cancel);
  if (!interfaces) return Fail<CurrentNetwork>(interfaces.failure);
  for (const auto& wifi : *interfaces) {
    auto active = PathProperty(*bus_->connection, wifi.path, kDevice, "ActiveConnection", cancel);
    if (!active) return Fail<CurrentNetwork>(active.failure);
    if (*active == "/" || active->empty()) continue;
    auto state = NumberProperty(*bus_->connection, *active, kActive, "State", cancel);
    if (state.failure == Failure::kCanceled) return Fail<CurrentNetwork>(state.failure);
    if (!state) continue;  // Gone meanwhile.
    if (*state != kActiveActivated) continue;
    CurrentNetwork network{.device = wifi.path, .active = *active};
    auto profile = PathProperty(*bus_->connection, *active, kActive, "Connection", cancel);
    auto point = PathProperty(*bus_->connection, wifi.path, kWireless, "ActiveAccessPoint", cancel);
    if (!profile || !point) return Fail<CurrentNetwork>(profile ? point.failure : profile.failure);
    network.profile = *profile;
    if (*point != "/" && !point->empty()) {
      auto read = ReadAccessPoint(*bus_->connection, *point, cancel);
      if (!read) return Fail<CurrentNetwork>(read.failure);
      network.accessPoint = std::move(*read);
    }
    auto settings = bus_->connection->Call(network.profile, kProfile, "GetSettings", {}, false, cancel);
    if (!settings) return Fail<CurrentNetwork>(settings.failure);
    Settings read;
    if (!ReadSettings(settings->get(), read)) return Fail<CurrentNetwork>(Failure::kFailed);
    if (const auto* id = Find<std::string>(read, "connection", "id")) network.profileId = *id;
    // Without the access point (it may have gone out of sight) the profile tells the name and the mode.
    if (network.accessPoint.path.empty()) {
      if (const auto* ssid = Find<Bytes>(read, "802-11-wireless", "ssid")) network.accessPoint.ssid = *ssid;
      if (const auto* mode = Find<std::string>(read, "802-11-wireless", "mode"))
        network.accessPoint.adHoc = *mode == "adhoc";
    }
    if (read.contains("802-11-wireless-security")) {
      network.hasSecurity = true;
      if (const auto* mgmt = Find<std::string>(read, "802-11-wireless-security", "key-mgmt")) network.keyMgmt = *mgmt;
      if (const auto* type = Find<std::uint32_t>(read, "802-11-wireless-security", "wep-key-type"))
        network.wepKeyType = *type;
      if (const auto* index = Find<std::uint32_t>(read, "802-11-wireless-security", "wep-tx-keyidx"))
        network.wepTxKeyIndex = *index;
    }
    return {.value = std::move(network)};
  }
  return Fail<CurrentNetwork>(Failure::kNotFound);
}

Outcome<std::vector<AccessPoint>> Client::AccessPoints(const std::string& device, const std::atomic<bool>* cancel) {
  auto paths = PathsProperty(*bus_->connection, device, kWireless, "AccessPoints", cancel);
  if (!paths) return Fail<std::vector<AccessPoint>>(paths.failure);
  std::vector<AccessPoint> points;
  for (const auto& path : *paths) {
    auto point = ReadAccessPoint(*bus_->connection, path, cancel);
    if (point)
      points.push_back(std::move(*point));
    else if (point.failure != Failure::kNotFound)
      return Fail<std::vector<AccessPoint>>(point.failure);
  }
  return {.value = std::move(points)};
}

Outcome<std::string> Client::Key(const std::string& profile, const std::atomic<bool>* cancel,
                                 std::uint32_t wepKeyIndex) {
  for (const char* setting : {"802-11-wireless-security", "802-1x"}) {
    auto reply = bus_->connection->Call(
        profile, kProfile, "GetSecrets",
        [&](sd_bus_message* message) { return sd_bus_message_append(message, "s", setting); }, true, cancel,
        Secrets::kCarried);
    if (!reply) return Fail<std::string>(reply.failure);
    Settings secrets;
    const bool read = ReadSettings(reply->get(), secrets);
    std::string key;
    if (read) {
      if (const auto* psk = Find<std::string>(secrets, setting, "psk")) {
        key = *psk;
      } else if (const auto* password = Find<std::string>(secrets, setting, "password")) {
        key = *password;
      } else {
        std::uint32_t index = wepKeyIndex;
        if (const auto* tx = Find<std::uint32_t>(secrets, setting, "wep-tx-keyidx")) index = *tx;
        if (const auto* wep = Find<std::string>(secrets, setting, "wep-key" + std::to_string(index & 3))) key = *wep;
      }
    }
    WipeSettings(secrets);
    if (!read) return Fail<std::string>(Failure::kFailed);
    if (!key.empty()) return {.value = std::move(key)};
  }
  return Fail<std::string>(Failure::kNotFound);
}

Outcome<std::map<std::string, std::string>> Client::Permissions() {
  auto reply = bus_->connection->Call(kManagerPath, kManager, "GetPermissions");
  if (!reply) return Fail<std::map<std::string, std::string>>(reply.failure);
  std::map<std::string, std::string> permissions;
  sd_bus_message* message = reply->get();
  if (sd_bus_message_enter_container(message, 'a', "{ss}") < 0)
    return Fail<std::map<std::string, std::string>>(Failure::kFailed);
  const char* name = nullptr;
  const char* answer = nullptr;
  int read = 0;
  while ((read = sd_bus_message_read(message, "{ss}", &name, &answer)) > 0) permissions[name] = answer;
  if (read < 0) return Fail<std::map<std::string, std::string>>(Failure::kFailed);
  return {.value = std::move(permissions)};
}

Outcome<std::string> Client::Join(const std::string& device, const JoinRequest& request,
                                  const std::atomic<bool>& cancel) {
  Settings settings;
  Setting& connection = settings["connection"];
  connection["id"] = request.id;
  connection["type"] = std::string("802-11-wireless");
  connection["autoconnect"] = request.keep;
  if (!request.keep) connection["permissions"] = std::vector<std::string>{"user:" + UserName() + ":"};
  Setting& wireless = settings["802-11-wireless"];
  wireless["ssid"] = request.ssid;
  wireless["mode"] = std::string(request.adHoc ? "adhoc" : "infrastructure");
  if (request.channel != 0) {
    wireless["band"] = std::string("bg");
    wireless["channel"] = request.channel;
  }
  if (!request.keyMgmt.empty()) {
    Setting& security = settings["802-11-wireless-security"];
    security["key-mgmt"] = request.keyMgmt;
    if (!request.psk.empty()) security["psk"] = request.psk;
  }
  settings["ipv4"]["method"] = request.ipv4Method;
  settings["ipv6"]["method"] = std::string("ignore");
  Setting options;
  options["persist"] = std::string(request.keep ? "disk" : "volatile");
  options["bind-activation"] = std::string(request.keep ? "none" : "dbus-client");

  auto reply = bus_->connection->Call(
      kManagerPath, kManager, "AddAndActivateConnection2",
      [&](sd_bus_message* message) {
        int result = AppendSettings(message, settings);
        if (result >= 0) result = sd_bus_message_append(message, "oo", device.c_str(), request.accessPoint.c_str());
        return result < 0 ? result : AppendOptions(message, options);
      },
      false, &cancel, request.psk.empty() ? Secrets::kNone : Secrets::kCarried);
  WipeSettings(settings);
  if (!reply) return Fail<std::string>(reply.failure);
  const char* profile = nullptr;
  const char* active = nullptr;
  if (sd_bus_message_read(reply->get(), "oo", &profile, &active) < 0 || !active)
    return Fail<std::string>(Failure::kFailed);
  const std::string path = active;
  const std::string made = profile ? profile : "";
  auto waited = WaitActivated(path, cancel);
  if (!waited) {
    // A profile meant to be kept must not stay behind with what did not work.
    if (request.keep && !made.empty()) (void)bus_->connection->Call(made, kProfile, "Delete");
    return Fail<std::string>(waited.failure);
  }
  return {.value = path};
}

Outcome<std::string> Client::Activate(const std::string& profile, const std::string& device,
                                      const std::atomic<bool>& cancel) {
  auto reply = bus_->connection->Call(
      kManagerPath, kManager, "ActivateConnection",
      [&](sd_bus_message* message) {
        return sd_bus_message_append(message, "ooo", profile.c_str(), device.c_str(), "/");
      },
      false, &cancel);
  if (!reply) return Fail<std::string>(reply.failure);
  const char* active = nullptr;
  if (sd_bus_message_read(reply->get(), "o", &active) < 0 || !active) return Fail<std::string>(Failure::kFailed);
  const std::string path = active;
  auto waited = WaitActivated(path, cancel);
  if (!waited) return Fail<std::string>(waited.failure);
  return {.value = path};
}

Outcome<Nothing> Client::WaitActivated(const std::string& active, const std::atomic<bool>& cancel) {
  const Deadline deadline(kActivationLimit);
  for (;;) {
    auto state = NumberProperty(*bus_->connection, active, kActive, "State", &cancel);
    // An active connection that failed goes from the bus.
    if (!state) return Fail<Nothing>(state.failure == Failure::kNotFound ? Failure::kFailed : state.failure);
    if (*state == kActiveActivated) return {};
    if (*state != kActiveActivating) return Fail<Nothing>(Failure::kFailed);
    if (cancel.load()) return Fail<Nothing>(Failure::kCanceled);
    if (deadline.Passed()) return Fail<Nothing>(Failure::kTimedOut);
    SleepFor(std::min<Duration>(deadline.Remaining(), kActivationPoll));
  }
}

Outcome<Nothing> Client::Deactivate(const std::string& active) {
  auto reply = bus_->connection->Call(kManagerPath, kManager, "DeactivateConnection", [&](sd_bus_message* message) {
    return sd_bus_message_append(message, "o", active.c_str());
  });
  if (!reply) return Fail<Nothing>(reply.failure);
  return {};
}

Outcome<Ipv4Address> Client::Address(const std::string& device) {
  auto config = PathProperty(*bus_->connection, device, kDevice, "Ip4Config");
  if (!config) return Fail<Ipv4Address>(config.failure);
  if (*config == "/" || config->empty()) return Fail<Ipv4Address>(Failure::kNotFound);
  auto reply = bus_->connection->Property(*config, kIp4Config, "AddressData");
  if (!reply) return Fail<Ipv4Address>(reply.failure);
  sd_bus_message* message = reply->get();
  if (sd_bus_message_enter_container(message, 'v', "aa{sv}") < 0 ||
      sd_bus_message_enter_container(message, 'a', "a{sv}") < 0)
    return Fail<Ipv4Address>(Failure::kFailed);
  Setting first;
  char type = 0;
  if (sd_bus_message_peek_type(message, &type, nullptr) <= 0) return Fail<Ipv4Address>(Failure::kNotFound);
  if (!ReadDictionary(message, first)) return Fail<Ipv4Address>(Failure::kFailed);
  const auto address = first.find("address");
  const auto prefix = first.find("prefix");
  if (address == first.end() || prefix == first.end() || !std::holds_alternative<std::string>(address->second) ||
      !std::holds_alternative<std::uint32_t>(prefix->second))
    return Fail<Ipv4Address>(Failure::kNotFound);
  return {
      .value = {.address = std::get<std::string>(address->second), .prefix = std::get<std::uint32_t>(prefix->second)}};
}

Outcome<std::string> Client::ActiveConnection(const std::string& device) {
  auto active = PathProperty(*bus_->connection, device, kDevice, "ActiveConnection");
  if (active && *active == "/") active.value.clear();
  return active;
}

}  // namespace platform::wifi
