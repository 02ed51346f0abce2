// The configurable side of a simulated network device: the settings that the setup protocol reads and writes, its
// lock and password, the two data protections, a reboot onto new settings and power saving.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "netsetup/definitions/api/ovpc_tables.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/config_service.h"

namespace sim {

// The tables from which the two data protections are made: the program's setting, read when the device is made.
netsetup::OVPCProtectionTables DeviceProtectionTables();

// What the radio of a configurable device does.
enum class WirelessSide : std::uint8_t {
  kWiredOnly,    // No wireless topology; the list of access points still names the two networks of kTwoNetworks.
  kTwoNetworks,  // A wireless device that sees two access points, "OlvexNet" and "Guest", and no ad-hoc network.
  kFullLists,    // A wireless device in a crowded place: more access points and ad-hoc networks than its lists hold.
};

// One network that a device's scan found, with the fields of the lists that report it.
struct SeenNetwork {
  std::string name;
  std::uint8_t option = 0;
  std::string display;  // What a program shows for the name.
  std::uint8_t channel = 0;
  std::uint8_t security = 0;  // The device's numbering: 0 open with a setting of its own, 1 none, 2 to 10 keyed kinds.
  std::uint8_t signal = 0;
  bool operator==(const SeenNetwork&) const = default;
};

// What a device with this radio finds: its access points, or its ad-hoc networks, in the order that it lists them.
// Only the first seven go into the first list of their kind and the next seven into the second; the rest are seen
// but not reported.
std::vector<SeenNetwork> SeenNetworks(WirelessSide side, bool adHoc);

// A network that the device can be sent to, and the address that it takes there.
struct CablelessAccessPoint {
  std::string ssid = "OLVEX-SETUP-1234";
  std::uint32_t securityMode = 4;  // 0 open, 3 WPA personal, 4 WPA2 personal with AES.
  std::string key = "setup-passphrase";
  std::uint32_t supportClients = 4;
  std::uint32_t clients = 0;
};

// A function of the device that a test makes fail: answered with `result` and no data (no answer at all for 0),
// changing nothing; with `toOneOnly`, only when the request is meant for this device alone.
struct CablelessRefusal {
  std::uint8_t type = 7;
  std::uint16_t function = 0;
  std::uint16_t result = 0;
  bool toOneOnly = false;
};

// A device in cable-less setup mode: it waits on the setup network for the home network's name and key, and leaves
// for that network once it is locked with them.
struct CablelessProfile {
  std::uint16_t probeResult = 0;  // Every probe reply's result: 0 ready, or a refusal the test chooses.
  std::uint16_t setupType = 1;
  std::uint16_t capability = 0x3;  // 0x1 the shared storage setting, 0x2 an access point of its own.
  // The home network as the test's access point has it: only these bytes let the device join.
  std::string homeSsid = "OlvexHome";
  std::string homeKey = "home-passphrase";
  std::string homeAddress = "198.51.100.20";
  CablelessAccessPoint accessPoint;
  std::string accessPointAddress = "203.0.113.20";
  // From the Lock until the device answers on its new network, on the platform clock.
  platform::Duration joinTime = std::chrono::seconds(10);
  std::vector<CablelessRefusal> refusals;
};

// Where a device in cable-less mode is.
enum class CablelessStage : std::uint8_t {
  kWaiting,         // On the setup network.
  kMoving,          // Locked with a network to join; silent until it is there.
  kHome,            // On the home network, under its own MAC address.
  kOwnAccessPoint,  // On its own access point, under its second MAC address.
  kLost,            // Sent to a network that it cannot join: silent for good.
};

// The second MAC address, under which a device serves its own access point: bit 0x02 of the first byte set, and 0x80
// added to the fifth.
std::array<std::uint8_t, 6> SecondMac(std::array<std::uint8_t, 6> mac);

// The factory state of a configurable device. A reset brings it back.
struct SetupProfile {
  std::string password;  // The administrator's; empty for none.
  // How the device takes the password: 0 as it is, 1 in Base64, 2 as MD5 in hexadecimal, 0xFFFF not at all (any
  // password passes).
  std::uint16_t cipherType = 0;
  // Whether it asks for the MD5 of the password and its MAC address instead, whenever a password is given.
  bool passwordHash = false;
  // Sent in the header of the identity reply. Requests that carry a number of 0x80 to 0xFE in their header, and their
  // replies, are protected with the stream cipher; otherwise the word protection applies when both the encryption
  // type and mode are 1 (and to the few functions that always protect, when the type is not 0).
  std::uint8_t deviceNumber = 0x01;
  std::uint8_t encryptionType = 0;
  std::uint8_t encryptionMode = 0;
  std::uint8_t protocolVersion = 0x20;
  std::uint32_t hardwareType = 0x00010002;
  std::uint16_t autoIp = 0x8000;  // 20 automatic, 0x8000 manual.
  std::string subnetMask = "255.255.255.0";
  std::string gateway = "0.0.0.0";
  std::string deviceName = "OLVEX-SIM";
  std::string location;
  // The topologies of 00-0008 that the device supports; unset, 3 for a wired device and 5 for a wireless one.
  std::optional<std::uint32_t> supportTopology;
  std::uint32_t currentTopology = 1;
  // Not kWiredOnly: the device also reports the wireless topology's kinds (00-0008), the security types that it can
  // join (00-0064) and the networks that it sees (00-0056 to 00-0059).
  WirelessSide wireless = WirelessSide::kWiredOnly;
  // How long a scan for networks (00-005A) runs on a wireless device, on the platform clock; with `scanNeverEnds`,
  // a scan that is started never finishes, as on a radio that has hung.
  platform::Duration scanTime = std::chrono::seconds(3);
  bool scanNeverEnds = false;
  // From the Lock that ends a session with changes until the device answers again, on its new address.
  platform::Duration rebootTime = std::chrono::seconds(20);
  bool powerSaving = false;  // Whether the device can sleep.
  std::uint16_t wakeupMs = 2000;
  // When back from a restart, the device answers the last discovery request that each peer sent it meanwhile.
  bool announceReturn = false;
  // In cable-less setup mode: the device also answers device type 07.
  std::optional<CablelessProfile> cableless;
};

// Results that the device answers with.
enum SetupResult : std::uint16_t {
  kSetupOk = 0,
  kSetupOkToAll = 0xE000,  // A success, in an answer to a request sent to all.
  kSetupWrongPassword = 0x1000,
  kSetupLocked = 0xF001,  // A setting written outside an unlocked session.
  kSetupBadData = 0xF002,
  kSetupBusy = 0xF003,  // Busy with something else: try again later.
  kSetupUnsupported = 0xFF00,
};

// One configurable device. Not thread-safe: its host serialises the calls.
class SetupDevice {
 public:
  SetupDevice(std::array<std::uint8_t, 6> mac, std::string address, std::string model, bool printer,
              SetupProfile profile);

  // The answer to one datagram, or nothing: not the protocol, a function the device does not answer now, or the
  // device rebooting or asleep. `toAll` tells a request sent to a broadcast or group address: it is laid out as one
  // to this device alone, every device hears it and acts on it. The answer, for any function but the identity
  // (00-0000), names the device by its MAC address before its data and says a success as kSetupOkToAll; a refusal
  // with data (a wrong password) carries the MAC address too. Errors go as they would to one device.
  std::optional<platform::Bytes> Answer(platform::ByteSpan request, bool toAll = false);

  // The address that the device answers from; during a reboot or a move the one it will come back on.
  std::string Address() const;
  // The MAC address that it uses now: its own, or on its own access point its second one.
  std::array<std::uint8_t, 6> Mac() const { return mac_; }
  // Whether it hears a peer of that IPv4 address: a device in cable-less mode hears only its own subnet.
  bool Hears(const std::string& peer) const;
  // Where a device in cable-less mode is; kWaiting for one that is not in that mode.
  CablelessStage Cableless() const;
  bool Rebooting() const;
  // When the restart under way ends, on the platform clock.
  platform::Duration RebootEnd() const { return rebootUntil_.value_or(platform::Duration::zero()); }
  bool AnnouncesReturn() const { return profile_.announceReturn; }
  bool Asleep() const;
  void SetAsleep(bool asleep);
  bool Unlocked() const;
  // Whether a scan for networks that 00-005A started is still running.
  bool Scanning() const;
  int Reboots() const { return reboots_; }
  // Busy, the device refuses every request but discovery with kSetupBusy.
  void SetBusy(bool busy) { busy_ = busy; }
  // The group count that the lists of access points and ad-hoc networks claim (see NetFaults::groupCount).
  void SetGroupCount(std::optional<std::uint32_t> count) { groupCount_ = count; }

  // The data that a query of the function gives now (device type 0 for the network interface; while a scan runs,
  // the lists from before it), or for a function
  // that is written but never read back (the wireless key 00-0065, the passphrase 00-006C) the data of the last
  // setting applied, as it was sent; empty when there is none.
  platform::Bytes Setting(std::uint8_t type, std::uint16_t function) const;
  // Replaces what a query of the function gives from now on, for a reply that a test lays out itself (a list of
  // networks set during a scan: what the scan finds).
  void SetSetting(std::uint8_t type, std::uint16_t function, platform::Bytes data);
  // Whether a Unlock with this password passes now.
  bool PasswordMatches(const std::string& password) const;

  // The configuration service's view of the device: its values put over the groups given, and the values of one
  // group of a SetData taken at once (a changed address restarts the device, as the Lock of a session would).
  void ReadService(ServiceGroups& groups) const;
  void WriteService(const std::string& group, const std::map<std::string, std::string>& values);
  // The administrator password in clear, unless the device knows only its digest.
  std::optional<std::string> ClearPassword() const;

  // The forms in which the password travels.
  std::string EncodedPassword(const std::string& password) const;

 private:
  void Tick();
  void FactoryReset();
  void StartReboot();
  void SetCurrentTopology(std::uint32_t topology);
  void StoreSeenNetworks();
  std::optional<platform::Bytes> Current(std::uint32_t key) const;
  platform::Bytes StartScan(platform::ByteSpan data, std::uint16_t& result);
  std::optional<platform::Bytes> Handle(char letter, std::uint8_t type, std::uint16_t function, platform::ByteSpan data,
                                        std::uint16_t& result);
  std::optional<platform::Bytes> HandleCableless(char letter, std::uint16_t function, platform::ByteSpan data,
                                                 std::uint16_t& result);
  platform::Bytes IdentityReply(const CablelessProfile* mode) const;
  const CablelessRefusal* Refusal(std::uint8_t type, std::uint16_t function, bool toAll) const;
  bool Away() const;
  void StartMove();
  bool CheckPassword(platform::ByteSpan sent) const;
  void AdoptPassword(platform::ByteSpan sent);
  int Protection(std::uint8_t number, std::uint8_t type, std::uint16_t function, std::size_t length) const;
  void Protect(int mode, platform::Bytes& data, bool protect) const;

  const std::array<std::uint8_t, 6> ownMac_;
  std::array<std::uint8_t, 6> mac_;
  const std::string model_;
  const bool printer_;
  const SetupProfile profile_;
  const std::string factoryAddress_;
  const netsetup::OVPCProtectionTables tables_ = DeviceProtectionTables();

  std::string address_;
  std::map<std::uint32_t, platform::Bytes> settings_;
  std::string password_;               // Known in clear, or
  std::optional<std::string> digest_;  // only as the digest that a change sent.
  std::uint8_t encryptionMode_ = 0;

  struct Session {
    platform::Duration until{};
    std::map<std::uint32_t, platform::Bytes> pending;
    bool changed = false;
  };
  std::optional<Session> session_;
  std::optional<platform::Duration> rebootUntil_;
  struct Scan {
    platform::Duration until{};                       // kForever for a scan that never ends.
    std::map<std::uint32_t, platform::Bytes> before;  // The lists until then.
  };
  std::optional<Scan> scan_;
  std::optional<platform::Duration> awakeAt_;
  bool asleep_ = false;
  int reboots_ = 0;
  bool rebootDue_ = false;
  bool moveDue_ = false;
  struct Move {
    CablelessStage to;
    platform::Duration at;
  };
  std::optional<Move> move_;
  bool busy_ = false;
  std::optional<std::uint32_t> groupCount_;
};

}  // namespace sim
