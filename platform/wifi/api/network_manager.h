// The computer's Wi-Fi, through NetworkManager on the system bus. Every call is bounded (kCallLimit) on the platform
// clock, and every wait for a connection too (kActivationLimit); a wait also ends soon after its cancel flag is set.
// One client is one bus connection: what it joins with `bindToClient` ends when the client goes, even by a crash.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"

namespace platform::wifi {

inline constexpr Duration kCallLimit = std::chrono::seconds(25);
inline constexpr Duration kActivationLimit = std::chrono::seconds(60);

enum class Failure {
  kNone,
  kRefused,   // NetworkManager or polkit said no.
  kGone,      // NetworkManager is not on the bus (any more), or the bus is gone.
  kTimedOut,  // No answer within the limit.
  kCanceled,  // The cancel flag was set.
  kFailed,    // The connection could not be made, or ended.
  kNotFound,  // No such device, profile or value.
};

const char* FailureName(Failure failure);

template <class T>
struct [[nodiscard]] Outcome {
  T value{};
  Failure failure = Failure::kNone;

  explicit operator bool() const { return failure == Failure::kNone; }
  T& operator*() & { return value; }
  const T& operator*() const& { return value; }
  T* operator->() { return &value; }
  const T* operator->() const { return &value; }
};

struct Nothing {};

struct WifiInterface {
  std::string path;  // The device's object.
  std::string name;  // "wlan0"
  std::uint32_t state = 0;
};

// NetworkManager's flags of an access point.
inline constexpr std::uint32_t kPrivacy = 0x1;
inline constexpr std::uint32_t kKeyMgmtPsk = 0x100;
inline constexpr std::uint32_t kKeyMgmt8021x = 0x200;
inline constexpr std::uint32_t kPairTkip = 0x4;
inline constexpr std::uint32_t kPairCcmp = 0x8;

struct AccessPoint {
  std::string path;
  Bytes ssid;
  std::string bssid;
  bool adHoc = false;
  std::uint32_t frequency = 0;  // MHz
  std::uint32_t flags = 0, wpaFlags = 0, rsnFlags = 0;
};

// The Wi-Fi connection that is up, with what its profile says of its security.
struct CurrentNetwork {
  std::string device;
  std::string active;   // The active connection.
  std::string profile;  // Its remembered profile.
  std::string profileId;
  AccessPoint accessPoint;
  bool hasSecurity = false;      // The profile has a security section.
  std::string keyMgmt;           // "none" (WEP), "wpa-psk", "sae", "wpa-eap", "ieee8021x", ...
  std::uint32_t wepKeyType = 0;  // 1 key, 2 passphrase, 0 not said.
  std::uint32_t wepTxKeyIndex = 0;
};

struct Ipv4Address {
  std::string address;  // "192.0.2.1"
  std::uint32_t prefix = 0;
  std::string Mask() const;  // "255.255.255.0"
};

// Overwrites a secret before its memory goes.
void Wipe(std::string& secret);

// What a connection of our own asks NetworkManager for.
struct JoinRequest {
  std::string id;
  Bytes ssid;
  bool adHoc = false;
  std::uint32_t channel = 0;        // 2.4 GHz channel; 0 for any.
  std::string accessPoint = "/";    // The specific access point, or "/".
  std::string keyMgmt;              // Empty for an open network.
  std::string psk;                  // Secret.
  std::string ipv4Method = "auto";  // "auto", "link-local".
  // A setup network is volatile, bound to this client, never joined by itself, and only this user's; a kept one is an
  // ordinary profile that NetworkManager stores and joins again.
  bool keep = false;
};

class Client {
 public:
  // Opens the system bus. Fails only without a bus; NetworkManager need not be there yet.
  static Outcome<std::unique_ptr<Client>> Connect();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The reads give kCanceled soon after their cancel flag is set.
  Outcome<std::vector<WifiInterface>> WifiInterfaces(const std::atomic<bool>* cancel = nullptr);
  // WirelessEnabled and the radio switch both.
  Outcome<bool> WirelessEnabled(const std::atomic<bool>* cancel = nullptr);
  // Interfaces of any kind that are connected, loopback aside.
  Outcome<int> ActiveInterfaces(const std::atomic<bool>* cancel = nullptr);
  // kNotFound when no Wi-Fi connection is up.
  Outcome<CurrentNetwork> Current(const std::atomic<bool>* cancel = nullptr);
  Outcome<std::vector<AccessPoint>> AccessPoints(const std::string& device, const std::atomic<bool>* cancel = nullptr);
  // The profile's Wi-Fi key (psk, the WEP key in use, or the 802.1x password), asked with interactive authorisation
  // allowed, so polkit may ask the user. The WEP key in use is the one of the profile's key index (`wep-tx-keyidx`
  // of its settings, which the secrets do not carry). kRefused when that is denied, kNotFound when the profile keeps
  // no key, kCanceled when the cancel flag was set while the answer was awaited.
  Outcome<std::string> Key(const std::string& profile, const std::atomic<bool>* cancel = nullptr,
                           std::uint32_t wepKeyIndex = 0);
  // GetPermissions: "org.freedesktop.NetworkManager.network-control" -> "yes", "auth" or "no".
  Outcome<std::map<std::string, std::string>> Permissions();

  // Asks for a connection and gives its active connection once it is up. A failed activation has ended.
  Outcome<std::string> Join(const std::string& device, const JoinRequest& request, const std::atomic<bool>& cancel);
  // Brings a remembered profile up again on the device, and waits for it.
  Outcome<std::string> Activate(const std::string& profile, const std::string& device, const std::atomic<bool>& cancel);
  Outcome<Nothing> Deactivate(const std::string& active);
  // The device's first IPv4 address; kNotFound while it has none.
  Outcome<Ipv4Address> Address(const std::string& device);
  // The device's connection now, "" for none.
  Outcome<std::string> ActiveConnection(const std::string& device);

 private:
  struct Bus;
  explicit Client(std::unique_ptr<Bus> bus);
  Outcome<Nothing> WaitActivated(const std::string& active, const std::atomic<bool>& cancel);

  std::unique_ptr<Bus> bus_;
};

}  // namespace platform::wifi
