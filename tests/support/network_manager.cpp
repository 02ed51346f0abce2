/*
 * Starts a private D-Bus daemon with a dbusmock process on it that plays NetworkManager, and
 * steers that mock over the same bus. The constructor brings up the daemon, points
 * DBUS_SYSTEM_BUS_ADDRESS at it, then starts the mock and waits until it answers; the destructor
 * takes down the mock, then the daemon, then restores the variable. The other methods go through
 * Control and Call to the mock's control interface, except OnBus, which asks the daemon. Each call
 * opens a connection of its own, so no connection is shared, and failures surface as
 * std::runtime_error.
 */
#include "tests/support/api/network_manager.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kName = "org.freedesktop.NetworkManager";
constexpr const char* kControlPath = "/org/freedesktop";
constexpr const char* kControl = "org.freedesktop.DBus.Mock";
constexpr std::uint64_t kCallMicroseconds = 5'000'000;
constexpr auto kStartLimit = kPatience;

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageReleaser {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageReleaser>;

// Gives a connection that has been started as a bus client, so that it says Hello and gets a name;
// the daemon takes no calls from a peer that has not.
Bus Open(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) throw std::runtime_error("cannot make a bus connection");
  // Owned before the first step that may fail, so that the throw below releases it.
  Bus owned(bus);
  // The address and the client role must be set before sd_bus_start, as sd-bus refuses to change
  // them on a started connection.
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
      sd_bus_set_method_call_timeout(bus, kCallMicroseconds) < 0) {
    throw std::runtime_error("cannot reach the test's system bus at " + address);
  }
  return owned;
}

// Calls a method with the arguments that `fill` appends, and gives the reply; a refusal or silence throws.
Message Call(const std::string& address, const char* path, const char* interface, const char* member,
             const std::function<int(sd_bus_message*)>& fill = {}, std::uint64_t timeout = kCallMicroseconds) {
  const Bus bus = Open(address);
  sd_bus_message* call = nullptr;
  int result = sd_bus_message_new_method_call(bus.get(), &call, kName, path, interface, member);
  const Message owned(call);
  if (result >= 0 && fill) result = fill(call);
  if (result < 0) throw std::runtime_error(std::string("cannot build the call of ") + member);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  result = sd_bus_call(bus.get(), call, timeout, &error, &reply);
  if (result < 0) {
    // The text is copied here because error.message is released by the sd_bus_error_free that
    // follows. Without a message, the negative result serves as an errno value.
    const std::string text = std::string(member) + ": " + (error.message ? error.message : std::strerror(-result));
    sd_bus_error_free(&error);
    throw std::runtime_error(text);
  }
  // The connection closes on return, but the reply stays readable: it has arrived in full and
  // holds its own reference to the bus object.
  return Message(reply);
}

Message Control(const std::string& address, const char* member, const std::function<int(sd_bus_message*)>& fill = {}) {
  return Call(address, kControlPath, kControl, member, fill);
}

// Reads one a{ss}; false when the message has none left at this place.
bool ReadRecord(sd_bus_message* reply, NetworkManagerMock::Record& record) {
  if (sd_bus_message_enter_container(reply, 'a', "{ss}") <= 0) return false;
  const char* key = nullptr;
  const char* value = nullptr;
  while (sd_bus_message_read(reply, "{ss}", &key, &value) > 0) record[key] = value;
  // Leaving the dictionary moves the read position past it, so that the next call finds the next
  // one in the list.
  sd_bus_message_exit_container(reply);
  return true;
}

}  // namespace

NetworkManagerMock::NetworkManagerMock(const std::string& scene) {
  static std::atomic<int> count{0};
  // The process id keeps test processes apart and the counter keeps the mocks of one process
  // apart: the second mock of process 4321 gets nm-4321-2.
  folder_ = Home() / ("nm-" + std::to_string(getpid()) + "-" + std::to_string(++count));
  fs::create_directories(folder_);
  const fs::path socket = folder_ / "system_bus";
  address_ = "unix:path=" + socket.string();
  // The session configuration lets a client own any name, where the usual system one would refuse
  // NetworkManager's to an ordinary user. The given address replaces the configured one.
  bus_ = std::make_unique<Peer>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
      std::vector<std::string>{}, folder_ / "bus.log");
  // The daemon creates the socket file when it starts to listen. A throw here leaves nothing to
  // restore, as the environment is still untouched.
  if (!WaitFor([&] { return fs::exists(socket); }, kStartLimit)) {
    throw std::runtime_error("dbus-daemon did not start; its log is " + (folder_ / "bus.log").string());
  }

  // Copied before setenv, which may make getenv's pointer stale. It stays unset when the variable
  // was, and the variable is then removed again at the end instead of being set to an empty
  // string.
  if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) previousAddress_ = old;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  // A constructor that throws gets no destructor call, so the handler below has to end the mock
  // and restore the variable itself.
  try {
    // dbusmock is a package of the system's Python, not of whichever python3 comes first on the path.
    const std::string tmpl = (SourceFolder() / "sim/wifi/nm_cableless.py").string();
    mock_ = std::make_unique<Peer>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", tmpl, "-p", scene},
        std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + address_, "PYTHONDONTWRITEBYTECODE=1"}, LogFile());
    bool ended = false;
    const bool answered = WaitFor(
        [&] {
          // Looked at first, so that a mock that died while starting ends the wait at once instead
          // of using up the limit. Both outcomes return true; the flag tells them apart
          // afterwards.
          ended = mock_->Wait(0ms) != -1 || mock_->Id() <= 0;
          if (ended) return true;
          try {
            // Reading a property shows that the object is served, not merely that the process
            // runs. Until then the call throws, which counts as not yet. Each try may take one
            // second instead of the usual five.
            Call(
                address_, "/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Properties", "Get",
                [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", kName, "Version"); }, 1'000'000);
            return true;
          } catch (const std::runtime_error&) {
            return false;
          }
        },
        kStartLimit);
    if (ended || !answered) {
      throw std::runtime_error(std::string("the simulated NetworkManager ") + (ended ? "ended" : "did not answer") +
                               "; its log is " + LogFile().string());
    }
  } catch (...) {
    mock_.reset();
    if (previousAddress_)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", previousAddress_->c_str(), 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    throw;
  }
}

NetworkManagerMock::~NetworkManagerMock() {
  // The mock goes first, while the bus that it is connected to still runs.
  mock_.reset();
  bus_.reset();
  if (previousAddress_)
    setenv("DBUS_SYSTEM_BUS_ADDRESS", previousAddress_->c_str(), 1);
  else
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// Puts the question to the bus daemon, so that a mock that has left the bus gives false instead of
// an exception; only a daemon that fails to answer throws.
bool NetworkManagerMock::OnBus() const {
  const Bus bus = Open(address_);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", kName);
  sd_bus_error_free(&error);
  const Message owned(reply);
  // sd-bus stores a boolean as an int, so a C++ bool would be too small to read into.
  int owned_name = 0;
  if (result < 0 || sd_bus_message_read(reply, "b", &owned_name) < 0) {
    throw std::runtime_error("the test's system bus does not answer");
  }
  return owned_name != 0;
}

void NetworkManagerMock::AddScene(const std::string& scene) const {
  Control(address_, "AddScene", [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", scene.c_str()); });
}

void NetworkManagerMock::SetFault(const std::string& method, const std::string& kind, unsigned count) const {
  Control(address_, "SetFault", [&](sd_bus_message* m) {
    // The type string is all that tells the variadic call what to fetch, so the number must be
    // exactly 32 bits wide for "u".
    return sd_bus_message_append(m, "ssu", method.c_str(), kind.c_str(), static_cast<std::uint32_t>(count));
  });
}

void NetworkManagerMock::Vanish(std::chrono::milliseconds delay) const {
  Control(address_, "Vanish",
          [&](sd_bus_message* m) { return sd_bus_message_append(m, "u", static_cast<std::uint32_t>(delay.count())); });
}

void NetworkManagerMock::SetWirelessEnabled(bool on) const {
  Control(address_, "SetWirelessEnabled", [&](sd_bus_message* m) { return sd_bus_message_append(m, "b", on ? 1 : 0); });
}

std::vector<NetworkManagerMock::Record> NetworkManagerMock::Requests(const std::string& method) const {
  const Message reply = Control(address_, "GetRequests");
  std::vector<Record> records;
  if (sd_bus_message_enter_container(reply.get(), 'a', "a{ss}") <= 0) {
    throw std::runtime_error("GetRequests gave no list");
  }
  // ReadRecord only adds keys, so the record is cleared between rounds; otherwise a field of one
  // request would show up in the next that lacks it. An empty method name keeps every request.
  for (Record record; ReadRecord(reply.get(), record); record.clear()) {
    if (method.empty() || record["method"] == method) records.push_back(record);
  }
  return records;
}

void NetworkManagerMock::ClearRequests() const { Control(address_, "ClearRequests"); }

NetworkManagerMock::Record NetworkManagerMock::WifiState(const std::string& device) const {
  const Message reply = Control(address_, "GetWifiState",
                                [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", device.c_str()); });
  Record state;
  // An empty dictionary is accepted as a state; only a reply without one throws.
  if (!ReadRecord(reply.get(), state)) throw std::runtime_error("GetWifiState gave no dictionary");
  return state;
}

bool NetworkManagerMock::WaitForWifi(const std::string& key, const std::string& value, std::chrono::milliseconds limit,
                                     const std::string& device) const {
  // Each look asks the mock again, so the comparison is with its state at that moment.
  return WaitFor([&] { return WifiState(device)[key] == value; }, limit);
}

}  // namespace test
