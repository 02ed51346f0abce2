// The simulated NetworkManager, driven over the bus the way a client will drive it, in a network namespace of the
// test's own whose veth address the mock moves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/api/network.h"
#include "tests/support/api/network_manager.h"
#include "tests/support/api/network_suite.h"

namespace {

using namespace std::chrono_literals;

// Drives the mock through a small sd-bus client and compares what the replies say with the mock's
// own state, its record of requests and the addresses on the kernel interface. A test builds the
// mock from a JSON scene first and a Client after it, because the client connects to whatever the
// system bus is at that moment. Activation calls are answered before the network is joined, so the
// outcome is waited for, either in the mock's state or in the signals. Signals are handled only
// while Pump runs, and a test that needs them subscribes before it makes the call.
constexpr const char* kName = "org.freedesktop.NetworkManager";
constexpr const char* kManager = "/org/freedesktop/NetworkManager";
constexpr const char* kDevice = "/org/freedesktop/NetworkManager/Devices/wlan0";
constexpr const char* kHomeProfile = "/org/freedesktop/NetworkManager/Settings/home";
constexpr const char* kDeviceAp = "/org/freedesktop/NetworkManager/AccessPoint/device";
constexpr const char* kDeviceIface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kActive = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kProfile = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kSettings = "org.freedesktop.NetworkManager.Settings";

// The home network is active on wlan0, which is the namespace's va; the device's access point and an open network
// are in range. `extra` goes in front of the other keys.
std::string Scene(const std::string& extra = R"("AutoconnectDelay": -1)") {
  // The extra text is followed by a comma, so it has to hold at least one whole key with its
  // value; an empty string would not give valid JSON. It also replaces the default, so a test that
  // passes its own text must repeat AutoconnectDelay if it wants the device to stay without a
  // network after a failure, which is what -1 does.
  return "{" + extra + R"(,
    "ActivationDelay": 60,
    "Devices": [{"Name": "wlan0", "Interface": "va", "MoveAddresses": true}, {"Name": "eth0", "Type": "ethernet", "State": 100}],
    "AccessPoints": [
      {"Name": "home", "Ssid": "OlvexHome", "Bssid": "02:00:5E:20:00:01", "Frequency": 2437, "Key": "home-passphrase",
       "Address": "198.51.100.1/24"},
      {"Name": "device", "Ssid": "OLVEX-SETUP-1234", "Frequency": 2462, "Key": "setup-passphrase", "Address": "203.0.113.1/24"},
      {"Name": "open", "Ssid": "OLVEX-OPEN", "Address": "203.0.113.1/24"}],
    "Profiles": [{"Name": "home", "Id": "OlvexHome", "KeyMgmt": "wpa-psk", "Secrets": {"psk": "home-passphrase"},
                  "Active": true}]})";
}

std::string Hex(const std::string& bytes) {
  // The mock reports SSIDs in this form, as they are bytes and need not be text.
  std::string text;
  char digits[3];
  // The unsigned type matters: a byte such as 0xc3 held in a signed char would be printed as
  // ffffffc3 and cut to ff by the small buffer.
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// The IPv4 addresses of a kernel interface, as "address/prefix".
std::vector<std::string> KernelAddresses(const std::string& interface) {
  std::vector<std::string> found;
  ifaddrs* list = nullptr;
  // An error gives the same empty list as an interface without an IPv4 address.
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* item = list; item; item = item->ifa_next) {
    // The list has one item for each address, so an interface can come up several times, with
    // other families among them, and an item may have no address at all.
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || interface != item->ifa_name) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr, text, sizeof text);
    const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr);
    found.push_back(std::string(text) + "/" + std::to_string(__builtin_popcount(mask)));
  }
  freeifaddrs(list);
  return found;
}

using Value = std::variant<std::string, bool, std::vector<std::string>>;
using Settings = std::map<std::string, std::map<std::string, Value>>;
using Texts = std::map<std::string, std::map<std::string, std::string>>;

// Lets a unique_ptr give back the one reference that sd-bus hands over with a new message or a
// reply.
struct MessageReleaser {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageReleaser>;

// After an error the message is null, so a test looks at the error before it reads the message.
struct Reply {
  Message message;
  std::string error;  // The error's name; empty on success.
};

// A client of the test's system bus, as the Wi-Fi side of the suite is one. SSIDs are passed as text and sent as bytes.
class Client {
 public:
  explicit Client(bool interactive = true) {
    if (sd_bus_open_system(&bus_) < 0) throw std::runtime_error("no system bus");
    // Sets the flag that later method calls carry in their header. The mock records it as
    // "interactive" and lets it decide on secrets and on activations that need the user's consent.
    sd_bus_set_allow_interactive_authorization(bus_, interactive ? 1 : 0);
  }
  ~Client() {
    // The slot goes first: it holds a reference to the bus, and its callback holds the address of
    // this object. It is null when nothing was watched, which sd-bus accepts.
    sd_bus_slot_unref(slot_);
    // Closing the connection is also an event for the mock: a connection activated with the
    // binding dbus-client ends when its client leaves the bus.
    sd_bus_flush_close_unref(bus_);
  }
  // A copy would release the same bus twice, and the signal callback would still write to the
  // first object.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Builds the call, lets fill append the arguments and waits for the answer. A message that
  // cannot be built is a mistake in the test and throws, while an error from the other side, or a
  // timeout, comes back as a name in the Reply for the test to compare.
  Reply Call(const std::string& path, const char* interface, const char* member,
             const std::function<int(sd_bus_message*)>& fill = {}, std::chrono::milliseconds limit = test::kPatience) {
    sd_bus_message* call = nullptr;
    int result = sd_bus_message_new_method_call(bus_, &call, kName, path.c_str(), interface, member);
    // Owned before the arguments are filled in, so that the exception below does not leak the
    // message.
    const Message owned(call);
    if (result >= 0 && fill) result = fill(call);
    if (result < 0) throw std::runtime_error(std::string("cannot build ") + member);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // sd-bus counts in microseconds, so a limit of 500 ms is passed as 500000.
    result = sd_bus_call(bus_, call, std::chrono::microseconds(limit).count(), &error, &reply);
    // The name is copied into the string here, because the error that holds it is freed on the
    // next line.
    Reply answer{Message(reply), result < 0 ? (error.name ? error.name : "failed") : ""};
    sd_bus_error_free(&error);
    return answer;
  }

  // The reply positioned at the property's value.
  Message Property(const std::string& path, const char* interface, const char* name, const char* type) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // sd-bus checks the value against the expected type and steps into its variant, so a property
    // of another type ends in the exception and is not misread.
    const int result = sd_bus_get_property(bus_, kName, path.c_str(), interface, name, &error, &reply, type);
    sd_bus_error_free(&error);
    if (result < 0) throw std::runtime_error(std::string("cannot read ") + name + " of " + path);
    return Message(reply);
  }
  // Serves object paths too, with the type "o": both types are read as a C string.
  std::string Text(const std::string& path, const char* interface, const char* name, const char* type = "s") {
    const Message reply = Property(path, interface, name, type);
    const char* text = nullptr;
    sd_bus_message_read_basic(reply.get(), type[0], &text);
    // The text lies inside the message, so it is copied before the reply is released at the end of
    // the function.
    return text ? text : "";
  }
  std::uint32_t Number(const std::string& path, const char* interface, const char* name) {
    const Message reply = Property(path, interface, name, "u");
    std::uint32_t value = 0;
    sd_bus_message_read(reply.get(), "u", &value);
    return value;
  }
  bool Flag(const std::string& path, const char* interface, const char* name) {
    const Message reply = Property(path, interface, name, "b");
    // sd-bus writes a boolean as an int; the address of a bool would be too small for it.
    int value = 0;
    sd_bus_message_read(reply.get(), "b", &value);
    return value != 0;
  }
  // Takes the length from the array and not from a terminator, so an SSID with a zero byte or
  // bytes that are not text comes back whole.
  std::string Bytes(const std::string& path, const char* interface, const char* name) {
    const Message reply = Property(path, interface, name, "ay");
    const void* data = nullptr;
    std::size_t size = 0;
    sd_bus_message_read_array(reply.get(), 'y', &data, &size);
    return std::string(static_cast<const char*>(data), size);
  }
  std::vector<std::string> Paths(const std::string& path, const char* interface, const char* name) {
    // The temporary message lives until the end of this statement, long enough for the paths to be
    // copied out of it.
    return ReadPaths(Property(path, interface, name, "ao").get());
  }
  static std::vector<std::string> ReadPaths(sd_bus_message* message) {
    std::vector<std::string> paths;
    const char* item = nullptr;
    // A read gives 0 at the end of the array, which ends the loop. Each path is copied, since the
    // item points into the message.
    sd_bus_message_enter_container(message, 'a', "o");
    while (sd_bus_message_read(message, "o", &item) > 0) paths.emplace_back(item);
    sd_bus_message_exit_container(message);
    return paths;
  }
  // An IPv4 configuration's AddressData as "address/prefix".
  std::vector<std::string> Addresses(const std::string& config) {
    const Message reply = Property(config, "org.freedesktop.NetworkManager.IP4Config", "AddressData", "aa{sv}");
    sd_bus_message* m = reply.get();
    std::vector<std::string> addresses;
    sd_bus_message_enter_container(m, 'a', "a{sv}");
    // Each address is a dictionary of its own. Entering gives 0 when the array has no more of
    // them.
    while (sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
      std::string address;
      std::uint32_t prefix = 0;
      const char* key = nullptr;
      while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        // The name has to be read first, as the position then stands at the variant, whose type
        // depends on that name.
        sd_bus_message_read(m, "s", &key);
        const char* text = nullptr;
        if (std::string(key) == "address" && sd_bus_message_read(m, "v", "s", &text) > 0)
          address = text;
        else if (std::string(key) == "prefix")
          sd_bus_message_read(m, "v", "u", &prefix);
        else
          sd_bus_message_skip(m, "v");
        // A container can be left only when everything in it was read, which is why entries of
        // other names are skipped and not just passed over.
        sd_bus_message_exit_container(m);
      }
      sd_bus_message_exit_container(m);
      addresses.push_back(address + "/" + std::to_string(prefix));
    }
    return addresses;
  }
  // The text entries of an a{sa{sv}}.
  static Texts ReadSettings(sd_bus_message* m) {
    Texts settings;
    const char* name = nullptr;
    // Three levels follow: the settings by name, the values of one setting by key, and the variant
    // of one value.
    sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    while (sd_bus_message_enter_container(m, 'e', "sa{sv}") > 0) {
      sd_bus_message_read(m, "s", &name);
      auto& values = settings[name];
      sd_bus_message_enter_container(m, 'a', "{sv}");
      while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        const char* contents = nullptr;
        sd_bus_message_read(m, "s", &key);
        // Looks at the type inside the variant without moving on, so that the value can be either
        // read as text or skipped.
        sd_bus_message_peek_type(m, nullptr, &contents);
        const char* text = nullptr;
        if (contents && std::string(contents) == "s") {
          sd_bus_message_read(m, "v", "s", &text);
          values[key] = text;
        } else {
          sd_bus_message_skip(m, "v");
          // A value that is not text leaves its signature in its place, such as (ay) for an SSID,
          // so a test can still see that the key was there.
          values[key] = "(" + std::string(contents ? contents : "") + ")";
        }
        sd_bus_message_exit_container(m);
      }
      // Leaves the values of this setting and then its entry, so that the loop stands at the next
      // setting.
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
    }
    return settings;
  }

  // Collects the state changes of active connections from now on.
  void WatchActiveStates() {
    // It captures nothing, as sd-bus takes a plain function pointer; the client comes in as the
    // user data instead.
    const auto onSignal = [](sd_bus_message* message, void* self, sd_bus_error*) {
      std::uint32_t state = 0;
      std::uint32_t reason = 0;
      if (sd_bus_message_read(message, "uu", &state, &reason) > 0) {
        // The signal's body holds just the two numbers. Which connection they belong to is told by
        // the path that the signal was sent from.
        static_cast<Client*>(self)->states_.push_back({sd_bus_message_get_path(message), state, reason});
      }
      // Zero leaves the message to other handlers as well.
      return 0;
    };
    // No path is given, because the connection to be watched is created by a later call and its
    // path is not known yet. The client has room for one such registration, so this is called
    // once.
    sd_bus_match_signal(bus_, &slot_, kName, nullptr, kActive, "StateChanged", onSignal, this);
  }
  struct StateChange {
    std::string path;
    std::uint32_t state;
    std::uint32_t reason;
  };
  // Handles what came in until the condition holds or the limit passes.
  bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // Each call handles at most one message; the empty loop goes on until none is left.
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
      // Waits for 20 ms at most and not for the whole limit, so that the time and the condition
      // are looked at again even when no signal comes.
      if (!done()) sd_bus_wait(bus_, 20'000);
    }
    return true;
  }
  // Keeps the order of arrival, so the front is the first change of that connection and the back
  // is its last.
  std::vector<StateChange> StatesOf(const std::string& path) const {
    std::vector<StateChange> found;
    for (const StateChange& change : states_)
      if (change.path == path) found.push_back(change);
    return found;
  }
  // Tells whether the state was ever seen, not whether it still holds: a connection that was up
  // and has ended has reached both 2 and 4.
  bool Reached(const std::string& path, std::uint32_t state) {
    for (const StateChange& change : StatesOf(path))
      if (change.state == state) return true;
    return false;
  }

  // AddAndActivateConnection2; gives the reply (profile, active connection) or the error.
  Reply AddAndActivate(const Settings& settings, const std::string& specific,
                       const std::map<std::string, std::string>& options) {
    // The arguments have to go in the order of the method's signature: settings, device, specific
    // object, options. The device is the simulated wlan0 in every call.
    return Call(kManager, kName, "AddAndActivateConnection2", [&](sd_bus_message* m) {
      int failed = AppendSettings(m, settings);
      failed |= sd_bus_message_append(m, "oo", kDevice, specific.c_str());
      return failed | AppendOptions(m, options);
    });
  }

 private:
  // Negative when any append failed: each append gives 0 or more on success.
  static int AppendSettings(sd_bus_message* m, const Settings& settings) {
    // The results are joined by a bitwise or, which keeps the sign bit: -22 and 0 give -22, so one
    // check at the end finds an error from anywhere in the message.
    int failed = sd_bus_message_open_container(m, 'a', "{sa{sv}}");
    for (const auto& [name, values] : settings) {
      failed |= sd_bus_message_open_container(m, 'e', "sa{sv}");
      failed |= sd_bus_message_append(m, "s", name.c_str());
      failed |= sd_bus_message_open_container(m, 'a', "{sv}");
      for (const auto& [key, value] : values) {
        failed |= sd_bus_message_open_container(m, 'e', "sv");
        failed |= sd_bus_message_append(m, "s", key.c_str());
        if (const auto* text = std::get_if<std::string>(&value)) {
          // The SSID is an array of bytes on the bus. Sent as a string it would have the wrong
          // type, and bytes that are not UTF-8 could not be sent at all.
          if (key == "ssid") {
            failed |= sd_bus_message_open_container(m, 'v', "ay");
            failed |= sd_bus_message_append_array(m, 'y', text->data(), text->size());
            failed |= sd_bus_message_close_container(m);
          } else {
            failed |= sd_bus_message_append(m, "v", "s", text->c_str());
          }
        } else if (const auto* flag = std::get_if<bool>(&value)) {
          // Passed as an int, the type that sd-bus takes from its variable arguments for a
          // boolean.
          failed |= sd_bus_message_append(m, "v", "b", *flag ? 1 : 0);
        } else {
          // What is neither text nor a flag is a list of strings, the last type that Value can
          // hold. The variant and the array inside it are opened and closed one by one.
          failed |= sd_bus_message_open_container(m, 'v', "as");
          failed |= sd_bus_message_open_container(m, 'a', "s");
          for (const std::string& item : std::get<std::vector<std::string>>(value))
            failed |= sd_bus_message_append(m, "s", item.c_str());
          failed |= sd_bus_message_close_container(m);
          failed |= sd_bus_message_close_container(m);
        }
        failed |= sd_bus_message_close_container(m);
      }
      failed |= sd_bus_message_close_container(m);
      failed |= sd_bus_message_close_container(m);
    }
    return failed | sd_bus_message_close_container(m);
  }
  static int AppendOptions(sd_bus_message* m, const std::map<std::string, std::string>& options) {
    int failed = sd_bus_message_open_container(m, 'a', "{sv}");
    // Options are sent as text whatever they say, so a value that the mock should refuse can be
    // passed as well.
    for (const auto& [key, value] : options)
      failed |= sd_bus_message_append(m, "{sv}", key.c_str(), "s", value.c_str());
    return failed | sd_bus_message_close_container(m);
  }

  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  // Added to while Pump runs and never cleared, so the tests pick out the changes by the path of a
  // connection.
  std::vector<StateChange> states_;
};

// The settings with which the setup joins a network: volatile, bound to its client, never autoconnecting.
Settings SetupSettings(const std::string& ssid, const std::string& mode, const std::string& key,
                       const std::string& ipv4 = "auto") {
  // The name is made a std::string on purpose of its type: a bare literal is a pointer, which the
  // older rules for variants turn into a bool. The strings given as parameters have the right type
  // already.
  Settings settings{{"connection",
                     {{"id", std::string("OlvexSetup")},
                      {"autoconnect", false},
                      {"permissions", std::vector<std::string>{"user:tester:"}}}},
                    {"802-11-wireless", {{"ssid", ssid}, {"mode", mode}}},
                    {"ipv4", {{"method", ipv4}}}};
  // Without a key the whole section is absent, which is how an open network is asked for.
  if (!key.empty()) settings["802-11-wireless-security"] = {{"key-mgmt", std::string("wpa-psk")}, {"psk", key}};
  return settings;
}

// The profile is not saved and goes when its connection ends, and the connection ends when the
// client that asked for it leaves the bus.
const std::map<std::string, std::string> kBound{{"persist", "volatile"}, {"bind-activation", "dbus-client"}};

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  // The stream iterators take over each byte, white space and line ends too. A file that cannot be
  // opened gives an empty text.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything a message holds, as busctl would print it.
std::string Dump(sd_bus_message* message) {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  // Goes back to the start, as the message may have been read in part before.
  sd_bus_message_rewind(message, 1);
  sd_bus_message_dump(message, out, 0);
  // The stream sets the text and its size for good only when it is flushed or closed, so this has
  // to come before the string is made.
  std::fclose(out);
  std::string dumped(text, size);
  // The buffer was allocated by the stream with malloc and belongs to the caller.
  std::free(text);
  return dumped;
}

// The mock's own log shows no error of its own.
void ExpectNoMockErrors(const test::NetworkManagerMock& nm) {
  // The search is for three fixed phrases, so a change of their wording in the mock has to be made
  // here too. A match prints the whole log.
  const std::string log = ReadFile(nm.LogFile());
  EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
  EXPECT_EQ(log.find("timer failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("address change failed"), std::string::npos) << log;
}

// Gives the tests one way to say that a join is complete, down to the kernel's own view of the
// interface.
class NetworkManagerMockTest : public test::NetworkSuite<> {
 protected:
  // Waits for the device to be on the profile with that address, and for the kernel to agree.
  static void ExpectOn(const test::NetworkManagerMock& nm, const std::string& profile, const std::string& address) {
    // The profile and the address are waited for, each with its own limit, and a failure prints
    // what the mock reported in its place.
    EXPECT_TRUE(nm.WaitForWifi("profile", profile, test::kPatience)) << nm.WifiState()["profile"];
    EXPECT_TRUE(nm.WaitForWifi("address", address, test::kPatience)) << nm.WifiState()["address"];
    // Read once and without a wait. The list must hold this address alone, so an address left over
    // from the network before is a failure as well.
    EXPECT_EQ(KernelAddresses("va"), std::vector<std::string>{address});
  }
};

TEST_F(NetworkManagerMockTest, OffersTheHomeNetworkAsTheSceneDescribesIt) {
  test::NetworkManagerMock nm(Scene());
  Client client;
  const Reply devices = client.Call(kManager, kName, "GetDevices");
  ASSERT_EQ(devices.error, "");
  // The devices are listed in the order of the scene.
  EXPECT_EQ(Client::ReadPaths(devices.message.get()),
            (std::vector<std::string>{kDevice, "/org/freedesktop/NetworkManager/Devices/eth0"}));
  // The scene gives wlan0 no Type, which makes it a Wi-Fi device, 2; eth0 is marked as ethernet
  // and reads 1 further down.
  EXPECT_EQ(client.Number(kDevice, kDeviceIface, "DeviceType"), 2u);
  EXPECT_EQ(client.Text(kDevice, kDeviceIface, "Interface"), "va");
  // Asked with the name of the kernel interface, va, the mock gives the path that is made from the
  // device's own name, wlan0.
  const Reply byInterface = client.Call(kManager, kName, "GetDeviceByIpIface",
                                        [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "va"); });
  const char* found = nullptr;
  ASSERT_GT(sd_bus_message_read(byInterface.message.get(), "o", &found), 0) << byInterface.error;
  EXPECT_STREQ(found, kDevice);
  EXPECT_EQ(client.Number(kDevice, kDeviceIface, "State"), 100u);
  EXPECT_EQ(client.Number("/org/freedesktop/NetworkManager/Devices/eth0", kDeviceIface, "DeviceType"), 1u);
  EXPECT_EQ(client.Number("/org/freedesktop/NetworkManager/Devices/eth0", kDeviceIface, "State"), 100u);
  EXPECT_TRUE(client.Flag(kManager, kName, "WirelessEnabled"));

  const std::string ap = client.Text(kDevice, kWireless, "ActiveAccessPoint", "o");
  EXPECT_EQ(ap, "/org/freedesktop/NetworkManager/AccessPoint/home");
  EXPECT_EQ(client.Bytes(ap, kAccessPoint, "Ssid"), "OlvexHome");
  EXPECT_EQ(client.Text(ap, kAccessPoint, "HwAddress"), "02:00:5E:20:00:01");
  EXPECT_EQ(client.Number(ap, kAccessPoint, "Mode"), 2u);
  EXPECT_EQ(client.Number(ap, kAccessPoint, "Frequency"), 2437u);
  // The flag is set for a network with a key and is 0 for the open one below.
  EXPECT_EQ(client.Number(ap, kAccessPoint, "Flags"), 1u);
  EXPECT_EQ(client.Number(ap, kAccessPoint, "WpaFlags"), 0u);
  // The sum of pairwise CCMP, 0x8, group CCMP, 0x80, and the pre-shared key, 0x100. With WpaFlags
  // at 0 the network takes RSN only.
  EXPECT_EQ(client.Number(ap, kAccessPoint, "RsnFlags"), 0x188u);
  EXPECT_EQ(client.Number("/org/freedesktop/NetworkManager/AccessPoint/open", kAccessPoint, "Flags"), 0u);

  EXPECT_EQ(client.Addresses(client.Text(kDevice, kDeviceIface, "Ip4Config", "o")),
            std::vector<std::string>{"198.51.100.1/24"});
  // The address in the bus property is also really on the interface.
  EXPECT_EQ(KernelAddresses("va"), std::vector<std::string>{"198.51.100.1/24"});

  // The profile behind the active connection, with its key management and without its key.
  const std::string active = client.Text(kDevice, kDeviceIface, "ActiveConnection", "o");
  EXPECT_EQ(client.Number(active, kActive, "State"), 2u);
  EXPECT_EQ(client.Text(active, kActive, "Connection", "o"), kHomeProfile);
  const Reply settings = client.Call(kHomeProfile, kProfile, "GetSettings");
  ASSERT_EQ(settings.error, "");
  const Texts texts = Client::ReadSettings(settings.message.get());
  EXPECT_EQ(texts.at("802-11-wireless-security").at("key-mgmt"), "wpa-psk");
  // The key is left out of GetSettings; a client has to ask for it with GetSecrets.
  EXPECT_EQ(texts.at("802-11-wireless-security").count("psk"), 0u);
  EXPECT_EQ(texts.at("connection").at("id"), "OlvexHome");
}

// A scene that the mock cannot take ends it, and the fixture says so at once instead of waiting out its limit.
TEST_F(NetworkManagerMockTest, RefusesABrokenSceneAtOnce) {
  const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // Copied, because the pointer from getenv may no longer be good once the variable has been set
  // again.
  const std::string old = before ? before : "(none)";
  // The first is no JSON, the second has a device type that is not known, and the third lacks the
  // Address. That one is the missing part, since the open network of the usual scene does without
  // Bssid, Frequency and Key.
  for (const char* scene : {"{not json", R"({"Devices": [{"Name": "wlan0", "Type": "modem"}]})",
                            R"({"AccessPoints": [{"Name": "home", "Ssid": "OlvexHome"}]})"}) {
    SCOPED_TRACE(scene);
    const auto start = std::chrono::steady_clock::now();
    // The braces are needed: with parentheses the statement would declare a new variable called
    // scene and not build a mock from this one.
    EXPECT_THROW(test::NetworkManagerMock{scene}, std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  const char* after = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_EQ(after ? after : "(none)", old);  // Given back as it was.
}

TEST_F(NetworkManagerMockTest, WithoutWifiOrWithWifiOffNothingJoins) {
  {
    // An empty scene is valid and has no devices. The block ends this mock and its bus before the
    // next one starts.
    test::NetworkManagerMock nm("{}");
    Client client;
    const Reply devices = client.Call(kManager, kName, "GetDevices");
    EXPECT_TRUE(Client::ReadPaths(devices.message.get()).empty());
  }
  // The delay is set so that the device would soon join its home network; with Wi-Fi off it must
  // not.
  test::NetworkManagerMock nm(Scene(R"("WirelessEnabled": false, "AutoconnectDelay": 50)"));
  Client client;
  EXPECT_FALSE(client.Flag(kManager, kName, "WirelessEnabled"));
  // The state of a Wi-Fi device that is switched off. One that is on but has no network reads 30
  // in the tests below.
  EXPECT_EQ(client.Number(kDevice, kDeviceIface, "State"), 20u);
  EXPECT_EQ(nm.WifiState()["profile"], "");
  const Reply refused = client.Call(kManager, kName, "ActivateConnection", [](sd_bus_message* m) {
    return sd_bus_message_append(m, "ooo", kHomeProfile, kDevice, "/");
  });
  EXPECT_EQ(refused.error, "org.freedesktop.NetworkManager.ConnectionNotAvailable");

  // Switched on, the device finds its home network by itself.
  nm.SetWirelessEnabled(true);
  // Nothing was activated by a call here, so the profile and its address can only come from the
  // mock's autoconnect.
  ExpectOn(nm, "OlvexHome", "198.51.100.1/24");
  nm.SetWirelessEnabled(false);
  EXPECT_TRUE(nm.WaitForWifi("state", "20", test::kPatience));
  // Switching off takes the address from the interface too, not just the profile from the device.
  EXPECT_TRUE(KernelAddresses("va").empty());
  ExpectNoMockErrors(nm);
}

TEST_F(NetworkManagerMockTest, HandsSecretsOnlyToInteractiveCallersAndCanRefuse) {
  test::NetworkManagerMock nm(Scene());
  Client interactive(true);
  Client quiet(false);
  // Both clients send the same request, so the flag in the header is all that differs between
  // their answers.
  const auto ask = [](Client& client) {
    return client.Call(kHomeProfile, kProfile, "GetSecrets",
                       [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "802-11-wireless-security"); });
  };
  const Reply given = ask(interactive);
  ASSERT_EQ(given.error, "");
  EXPECT_EQ(Client::ReadSettings(given.message.get()).at("802-11-wireless-security").at("psk"), "home-passphrase");
  EXPECT_EQ(ask(quiet).error, "org.freedesktop.NetworkManager.Settings.PermissionDenied");

  // The last argument is the number of calls that the fault is good for; after that the mock
  // answers as usual.
  nm.SetFault("GetSecrets", "refuse", 1);
  EXPECT_EQ(ask(interactive).error, "org.freedesktop.NetworkManager.Settings.PermissionDenied");
  EXPECT_EQ(ask(interactive).error, "");  // The fault was for one call.

  const auto asked = nm.Requests("GetSecrets");
  // Four calls were made, two before the fault and two after it was set, and the refused ones are
  // recorded too. The size is asserted since the loop below takes both lists by the same index.
  ASSERT_EQ(asked.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"true", "ok"},
      {"false", "org.freedesktop.NetworkManager.Settings.PermissionDenied"},
      {"true", "org.freedesktop.NetworkManager.Settings.PermissionDenied"},
      {"true", "ok"}};
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].at("interactive"), expected[i].first) << i;
    EXPECT_EQ(asked[i].at("result"), expected[i].second) << i;
    EXPECT_EQ(asked[i].at("setting"), "802-11-wireless-security");
    EXPECT_EQ(asked[i].at("connection"), kHomeProfile);
  }
}

// GetPermissions answers as the scene says, and activations are let through as polkit would: "auth" only for a caller
// that lets it ask the user.
TEST_F(NetworkManagerMockTest, AnswersPermissionsAndKeepsToThem) {
  // One row is an answer of the scene and what it means for a caller without and with the
  // interactive flag.
  struct Case {
    const char* answer;
    bool quietMayActivate;
    bool interactiveMayActivate;
  };
  for (const Case& row : {Case{"yes", true, true}, Case{"auth", false, true}, Case{"no", false, false}}) {
    SCOPED_TRACE(row.answer);
    // This text takes the place of the default one, so the delay of -1 is given again.
    test::NetworkManagerMock nm(
        Scene(std::string(R"("Permissions": {"org.freedesktop.NetworkManager.network-control": ")") + row.answer +
              R"("}, "AutoconnectDelay": -1)"));
    Client client;
    const Reply reply = client.Call(kManager, kName, "GetPermissions");
    ASSERT_EQ(reply.error, "");
    std::map<std::string, std::string> permissions;
    const char* key = nullptr;
    const char* value = nullptr;
    sd_bus_message_enter_container(reply.message.get(), 'a', "{ss}");
    while (sd_bus_message_read(reply.message.get(), "{ss}", &key, &value) > 0) permissions[key] = value;
    EXPECT_EQ(permissions["org.freedesktop.NetworkManager.network-control"], row.answer);
    // A permission that the scene does not mention is granted.
    EXPECT_EQ(permissions["org.freedesktop.NetworkManager.enable-disable-wifi"], "yes");

    for (const bool interactive : {false, true}) {
      Client caller(interactive);
      const Reply activated = caller.AddAndActivate(
          SetupSettings("OLVEX-SETUP-1234", "infrastructure", "setup-passphrase"), "/", {{"persist", "volatile"}});
      // For "auth" the quiet caller is refused and the interactive one let through; the other two
      // answers treat both alike.
      const bool allowed = interactive ? row.interactiveMayActivate : row.quietMayActivate;
      EXPECT_EQ(activated.error, allowed ? "" : "org.freedesktop.NetworkManager.PermissionDenied") << interactive;
    }
  }
}

// The ad hoc path: the computer makes the setup network with link-local addressing, then takes its home profile back.
TEST_F(NetworkManagerMockTest, MakesAVolatileAdHocNetworkAndRecordsHowItWasAsked) {
  test::NetworkManagerMock nm(Scene());
  Client client;
  // Before the call, so that the first change of the new connection is not missed.
  client.WatchActiveStates();
  const Reply reply =
      client.AddAndActivate(SetupSettings("OLVEX-ADHOC", "adhoc", "adhoc-passphrase", "link-local"), "/", kBound);
  ASSERT_EQ(reply.error, "");
  const char* profile = nullptr;
  const char* active = nullptr;
  ASSERT_GT(sd_bus_message_read(reply.message.get(), "oo", &profile, &active), 0);
  // The two paths point into the reply, so copies are kept for the rest of the test.
  const std::string setupProfile = profile;
  const std::string setupActive = active;

  ASSERT_TRUE(client.Pump([&] { return client.Reached(setupActive, 2); }, test::kPatience));
  // The first change seen is 1, before the 2 that was waited for: the connection goes through its
  // activation and is not up at once.
  EXPECT_EQ(client.StatesOf(setupActive).front().state, 1u);
  // This address belongs to none of the scene's access points, as the computer makes this network
  // itself.
  ExpectOn(nm, "OlvexSetup", "192.0.2.1/24");
  const std::string ap = client.Text(kDevice, kWireless, "ActiveAccessPoint", "o");
  // Ad hoc reads 1, where the home network's access point has 2.
  EXPECT_EQ(client.Number(ap, kAccessPoint, "Mode"), 1u);
  EXPECT_EQ(client.Bytes(ap, kAccessPoint, "Ssid"), "OLVEX-ADHOC");
  EXPECT_EQ(nm.WifiState()["ssid"], Hex("OLVEX-ADHOC"));
  EXPECT_EQ(client.Number(setupProfile, kProfile, "Flags"), 0x9u);
  EXPECT_TRUE(client.Flag(setupProfile, kProfile, "Unsaved"));
  // The home connection made way for it.
  EXPECT_TRUE(client.Reached("/org/freedesktop/NetworkManager/ActiveConnection/1", 4));

  const auto asked = nm.Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 1u);
  // The record names each value by its setting and key. The password appears as a fixed text, so
  // the record shows that one was sent but not which.
  const std::map<std::string, std::string> expected{{"option.persist", "volatile"},
                                                    {"option.bind-activation", "dbus-client"},
                                                    {"connection.autoconnect", "false"},
                                                    {"connection.permissions", "user:tester:"},
                                                    {"802-11-wireless.mode", "adhoc"},
                                                    {"802-11-wireless.ssid", Hex("OLVEX-ADHOC")},
                                                    {"ipv4.method", "link-local"},
                                                    {"802-11-wireless-security.key-mgmt", "wpa-psk"},
                                                    {"802-11-wireless-security.psk", "(secret)"},
                                                    {"device", kDevice},
                                                    {"specific-object", "/"},
                                                    {"connection", setupProfile},
                                                    {"active", setupActive},
                                                    {"result", "ok"},
                                                    {"interactive", "true"}};
  // Compares only the entries listed above, so the record may hold more. A missing one shows as
  // (none) and does not end the test with an exception.
  for (const auto& [key, value] : expected) EXPECT_EQ(asked[0].count(key) ? asked[0].at(key) : "(none)", value) << key;

  // The key went nowhere but into the request that carried it.
  EXPECT_EQ(ReadFile(nm.LogFile()).find("adhoc-passphrase"), std::string::npos);
  const Reply calls = client.Call(kManager, "org.freedesktop.DBus.Mock", "GetCalls");
  ASSERT_EQ(calls.error, "");
  const std::string dumped = Dump(calls.message.get());
  // First makes sure that the dump holds the call at all; without that, the search for the key
  // below would also pass on an empty dump.
  EXPECT_NE(dumped.find("AddAndActivateConnection2"), std::string::npos);
  EXPECT_EQ(dumped.find("adhoc-passphrase"), std::string::npos);

  // Back home: the volatile profile goes with its connection.
  const Reply home = client.Call(kManager, kName, "ActivateConnection", [](sd_bus_message* m) {
    return sd_bus_message_append(m, "ooo", kHomeProfile, kDevice, "/");
  });
  ASSERT_EQ(home.error, "");
  ExpectOn(nm, "OlvexHome", "198.51.100.1/24");
  const Reply profiles = client.Call("/org/freedesktop/NetworkManager/Settings", kSettings, "ListConnections");
  // The home profile alone is left, so the one that was added for the setup has been removed.
  EXPECT_EQ(Client::ReadPaths(profiles.message.get()), std::vector<std::string>{kHomeProfile});
  EXPECT_EQ(nm.Requests("ActivateConnection").at(0).at("connection"), kHomeProfile);
  ExpectNoMockErrors(nm);
}

TEST_F(NetworkManagerMockTest, JoinsANetworkOnlyWithItsKey) {
  struct Case {
    const char* ssid;
    const char* key;
    bool joins;
  };
  // In order: the right key, a key with one wrong letter, no key where one is needed, an open
  // network, a key for an open network, and an SSID that no access point has.
  for (const Case& row :
       {Case{"OLVEX-SETUP-1234", "setup-passphrase", true}, Case{"OLVEX-SETUP-1234", "setup-passphrasf", false},
        Case{"OLVEX-SETUP-1234", "", false}, Case{"OLVEX-OPEN", "", true}, Case{"OLVEX-OPEN", "any-passphrase", false},
        Case{"OLVEX-ELSEWHERE", "", false}}) {
    SCOPED_TRACE(std::string(row.ssid) + " with \"" + row.key + "\"");
    test::NetworkManagerMock nm(Scene());
    Client client;
    client.WatchActiveStates();
    const Reply reply = client.AddAndActivate(SetupSettings(row.ssid, "infrastructure", row.key), "/", kBound);
    // The call succeeds in each row, even with a wrong key. Whether the network was joined is told
    // only by the signals that follow.
    ASSERT_EQ(reply.error, "");
    const char* profile = nullptr;
    const char* active = nullptr;
    sd_bus_message_read(reply.message.get(), "oo", &profile, &active);
    const std::string path = active;
    // Waits for either end, so a join that fails is seen at once and not only when the limit has
    // passed.
    ASSERT_TRUE(client.Pump([&] { return client.Reached(path, 2) || client.Reached(path, 4); }, test::kPatience));
    if (row.joins) {
      ExpectOn(nm, "OlvexSetup", "203.0.113.1/24");
      continue;
    }
    const std::uint32_t reason = client.StatesOf(path).back().reason;
    // A network out of range ends with 3, and a key that does not fit the network, missing or too
    // much, with 9.
    EXPECT_EQ(reason, std::string(row.ssid) == "OLVEX-ELSEWHERE" ? 3u : 9u);
    // The device stays without a network, because the usual scene has autoconnect turned off.
    EXPECT_EQ(nm.WifiState()["state"], "30");
    EXPECT_EQ(nm.WifiState()["profile"], "");
    EXPECT_TRUE(KernelAddresses("va").empty());
    ExpectNoMockErrors(nm);
  }
}

// The device opens its access point later, with an SSID that is not text, on 5 GHz; the client names it.
TEST_F(NetworkManagerMockTest, JoinsAnAccessPointThatAppearsLaterWhenNamedAsSpecificObject) {
  test::NetworkManagerMock nm(Scene());
  // Added while the mock is running. The SSID is given in hex because its last two bytes, c3 and
  // a9, are outside ASCII.
  nm.AddScene(R"({"AccessPoints": [{"Name": "late", "SsidHex": "4f4c5645582dc3a9", "Frequency": 5180,
                                    "Key": "late-passphrase", "Address": "203.0.113.1/24"}]})");
  const std::string late = "/org/freedesktop/NetworkManager/AccessPoint/late";
  Client client;
  const Reply listed = client.Call(kDevice, kWireless, "GetAllAccessPoints");
  ASSERT_EQ(listed.error, "");
  EXPECT_EQ(Client::ReadPaths(listed.message.get()).back(), late);
  EXPECT_EQ(client.Bytes(late, kAccessPoint, "Ssid"), "OLVEX-\xc3\xa9");
  EXPECT_EQ(client.Number(late, kAccessPoint, "Frequency"), 5180u);

  Settings settings = SetupSettings("", "infrastructure", "late-passphrase");
  // With the SSID gone from the settings, the path of the access point is all that tells the mock
  // which network is meant.
  settings["802-11-wireless"].erase("ssid");
  const Reply reply = client.AddAndActivate(settings, late, kBound);
  ASSERT_EQ(reply.error, "");
  ExpectOn(nm, "OlvexSetup", "203.0.113.1/24");
  EXPECT_EQ(nm.WifiState()["access-point"], late);
  EXPECT_EQ(nm.WifiState()["ssid"], "4f4c5645582dc3a9");
  // Without a name all requests are listed, and this activation is the first that the test has
  // made.
  EXPECT_EQ(nm.Requests().at(0).at("specific-object"), late);
  EXPECT_EQ(nm.Requests().at(0).count("802-11-wireless.ssid"), 0u);  // Not asked for: taken from the access point.

  // Another device's access point and an unknown option are refused.
  EXPECT_EQ(client.AddAndActivate(settings, "/org/freedesktop/NetworkManager/AccessPoint/none", kBound).error,
            "org.freedesktop.NetworkManager.InvalidArguments");
  EXPECT_EQ(client.AddAndActivate(settings, late, {{"persist", "forever"}}).error,
            "org.freedesktop.NetworkManager.InvalidArguments");
  ExpectNoMockErrors(nm);
}

// NetworkManager's own policy: a device left without a network takes its home profile back, unless the user had that
// profile deactivated.
TEST_F(NetworkManagerMockTest, AutoconnectsAfterAFailureButNotAfterARequest) {
  test::NetworkManagerMock nm(Scene(R"("AutoconnectDelay": 100)"));
  Client client;
  // The wrong key does not show in the reply; the join fails later, and that failure is what sets
  // off the autoconnect.
  ASSERT_EQ(client.AddAndActivate(SetupSettings("OLVEX-SETUP-1234", "infrastructure", "wrong"), "/", kBound).error, "");
  ExpectOn(nm, "OlvexHome", "198.51.100.1/24");  // Only once the setup network has failed.

  // Taken from the mock's state, since the device came back by itself and no reply gave the path
  // of this connection.
  const std::string home = nm.WifiState()["active"];
  ASSERT_EQ(client
                .Call(kManager, kName, "DeactivateConnection",
                      [&](sd_bus_message* m) { return sd_bus_message_append(m, "o", home.c_str()); })
                .error,
            "");
  EXPECT_TRUE(nm.WaitForWifi("state", "30", test::kPatience));
  // Four times the scene's AutoconnectDelay of 100, so a device that was going to come back by
  // itself would have done so by now.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(nm.WifiState()["profile"], "");
  EXPECT_TRUE(KernelAddresses("va").empty());

  // Deleting the profile that is in use ends its connection too.
  ASSERT_EQ(client
                .Call(kManager, kName, "ActivateConnection",
                      [](sd_bus_message* m) { return sd_bus_message_append(m, "ooo", kHomeProfile, kDevice, "/"); })
                .error,
            "");
  ExpectOn(nm, "OlvexHome", "198.51.100.1/24");
  ASSERT_EQ(client.Call(kHomeProfile, kProfile, "Delete").error, "");
  // The device has no profile any more although autoconnect is on, as the only profile it could
  // take was deleted.
  EXPECT_TRUE(nm.WaitForWifi("profile", "", test::kPatience));
  const Reply profiles = client.Call("/org/freedesktop/NetworkManager/Settings", kSettings, "ListConnections");
  EXPECT_TRUE(Client::ReadPaths(profiles.message.get()).empty());
  EXPECT_EQ(nm.Requests("Delete").at(0).at("connection"), kHomeProfile);
  ExpectNoMockErrors(nm);
}

TEST_F(NetworkManagerMockTest, EndsABoundConnectionWhenItsClientLeavesAndGoesHome) {
  // The same steps run with and without the binding, so the difference at the end comes from the
  // binding alone.
  for (const char* binding : {"dbus-client", "none"}) {
    SCOPED_TRACE(binding);
    test::NetworkManagerMock nm(Scene(R"("AutoconnectDelay": 100)"));
    {
      // The end of this block is the event under test: the destructor closes the client's
      // connection to the bus.
      Client setup;
      const Reply reply = setup.AddAndActivate(SetupSettings("OLVEX-SETUP-1234", "infrastructure", "setup-passphrase"),
                                               "/", {{"persist", "volatile"}, {"bind-activation", binding}});
      ASSERT_EQ(reply.error, "");
      // The join has to be complete before the client leaves, or the test would be about an
      // activation that was broken off.
      ExpectOn(nm, "OlvexSetup", "203.0.113.1/24");
    }
    if (std::string(binding) == "dbus-client") {
      ExpectOn(nm, "OlvexHome", "198.51.100.1/24");
      // A new client is needed to look at the profiles, since the first one has left the bus.
      Client client;
      const Reply profiles = client.Call("/org/freedesktop/NetworkManager/Settings", kSettings, "ListConnections");
      EXPECT_EQ(Client::ReadPaths(profiles.message.get()), std::vector<std::string>{kHomeProfile});
    } else {
      // The same wait of several autoconnect delays: if leaving had ended the connection, the
      // device would be back on its home profile.
      std::this_thread::sleep_for(400ms);
      EXPECT_EQ(nm.WifiState()["profile"], "OlvexSetup");
    }
    ExpectNoMockErrors(nm);
  }
}

TEST_F(NetworkManagerMockTest, ActivationFaults) {
  struct Case {
    const char* kind;
    const char* error;     // Of the call; empty when it is answered.
    const char* recorded;  // The record's result.
  };
  for (const Case& row : {Case{"stall", "", "ok"}, Case{"fail", "", "ok"},
                          Case{"refuse", "org.freedesktop.NetworkManager.PermissionDenied",
                               "org.freedesktop.NetworkManager.PermissionDenied"},
                          Case{"no-reply", "org.freedesktop.DBus.Error.Timeout", "no-reply"}}) {
    SCOPED_TRACE(row.kind);
    test::NetworkManagerMock nm(Scene());
    // Set for one call only, so the second activation at the end of each row shows that the mock
    // works again.
    nm.SetFault("ActivateConnection", row.kind, 1);
    Client client;
    client.WatchActiveStates();
    // Only the call that is never answered waits out its short limit; an answered one may take long on a loaded
    // machine.
    const auto activate = [&](std::chrono::milliseconds limit) {
      return client.Call(
          kManager, kName, "ActivateConnection",
          [](sd_bus_message* m) { return sd_bus_message_append(m, "ooo", kHomeProfile, kDevice, "/"); }, limit);
    };
    // The timeout is raised on the client's side when this limit ends, so the row without a reply
    // takes half a second.
    const Reply reply = activate(std::string(row.kind) == "no-reply" ? 500ms : test::kPatience);
    EXPECT_EQ(reply.error, row.error);
    // The record has an entry for each kind, even when the caller never got an answer.
    EXPECT_EQ(nm.Requests("ActivateConnection").at(0).at("result"), row.recorded);
    if (std::string(row.kind) == "stall") {
      // Well past the scene's ActivationDelay of 60, after which a normal activation would be up.
      // The stalled one still reads 1, with its device at 50.
      std::this_thread::sleep_for(500ms);
      EXPECT_EQ(nm.WifiState()["active-state"], "1");
      EXPECT_EQ(nm.WifiState()["state"], "50");
    } else if (std::string(row.kind) == "fail") {
      const char* path = nullptr;
      sd_bus_message_read(reply.message.get(), "o", &path);
      const std::string active = path;
      // The call was answered with a path as usual, and the failure comes as a signal of that
      // connection.
      ASSERT_TRUE(client.Pump([&] { return client.Reached(active, 4); }, test::kPatience));
      EXPECT_EQ(client.StatesOf(active).back().reason, 6u);
      EXPECT_EQ(nm.WifiState()["profile"], "");
    } else {
      EXPECT_EQ(nm.WifiState()["profile"], "OlvexHome");  // Nothing changed.
    }
    // The fault was for one call.
    EXPECT_EQ(activate(test::kPatience).error, "");
    // After a stall this also shows that a new activation takes the place of the one that hangs.
    ExpectOn(nm, "OlvexHome", "198.51.100.1/24");
    ExpectNoMockErrors(nm);
  }
}

TEST_F(NetworkManagerMockTest, VanishesFromTheBus) {
  {
    test::NetworkManagerMock nm(Scene());
    // Given without a count, unlike the other faults here: the first call already takes the mock
    // off the bus.
    nm.SetFault("AddAndActivateConnection2", "vanish");
    Client client;
    const Reply reply =
        client.AddAndActivate(SetupSettings("OLVEX-SETUP-1234", "infrastructure", "setup-passphrase"), "/", kBound);
    // Only that there is an error matters, not its name, as the service goes away while the call
    // is waiting.
    EXPECT_NE(reply.error, "");
    // Waited for, since the client can see its error before the name is gone from the bus.
    EXPECT_TRUE(test::WaitFor([&] { return !nm.OnBus(); }));
  }
  test::NetworkManagerMock nm(Scene());
  // Long enough for a fresh connection to the bus to ask for the name on a loaded machine.
  nm.Vanish(3s);
  // The name is still there right after the call, so Vanish only starts the delay and does not
  // wait for its end.
  EXPECT_TRUE(nm.OnBus());
  EXPECT_TRUE(test::WaitFor([&] { return !nm.OnBus(); }));
  // The state can no longer be asked for, which is an exception and not an empty state that a test
  // could take for a device without a network.
  EXPECT_THROW(nm.WifiState(), std::runtime_error);
}

}  // namespace
