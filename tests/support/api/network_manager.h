// The simulated NetworkManager of sim/wifi, on a system bus of the test's own. sim/wifi/README.md says what the mock
// offers and what a scene holds; this class starts and ends it, and wraps its control methods. Every wait is bounded
// and every failure throws, so that a test without its NetworkManager fails instead of passing by doing nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/api/network.h"

namespace test {

class NetworkManagerMock {
 public:
  // A dictionary of texts, as the mock's record and its device state are.
  using Record = std::map<std::string, std::string>;

  // Starts dbus-daemon on a socket below the test's home and the mock on it with the scene (JSON), points
  // DBUS_SYSTEM_BUS_ADDRESS at that bus, and waits up to 10 s until NetworkManager answers there. Throws when either
  // does not start. For moving addresses, call test::EnterPrivateNetwork first.
  explicit NetworkManagerMock(const std::string& scene = "{}");
  // Ends the mock, then the bus, by their ids, and gives DBUS_SYSTEM_BUS_ADDRESS its old value back.
  ~NetworkManagerMock();
  NetworkManagerMock(const NetworkManagerMock&) = delete;
  NetworkManagerMock& operator=(const NetworkManagerMock&) = delete;

  const std::string& BusAddress() const { return address_; }
  // The mock's method calls and state changes, secrets masked.
  std::filesystem::path LogFile() const { return folder_ / "network_manager.log"; }
  // Whether NetworkManager's name is owned on the bus (false once the mock has vanished).
  bool OnBus() const;

  // The control methods of the mock; each throws when the mock refuses or does not answer within 5 s.
  void AddScene(const std::string& scene) const;
  void SetFault(const std::string& method, const std::string& kind, unsigned count = 0) const;
  void Vanish(std::chrono::milliseconds delay = {}) const;
  void SetWirelessEnabled(bool on) const;
  // The record of requests, oldest first; with a method name, only the calls of that method.
  std::vector<Record> Requests(const std::string& method = {}) const;
  void ClearRequests() const;
  Record WifiState(const std::string& device = "wlan0") const;
  // Waits up to the limit until the device's state has that value under that key ("profile", "address", ...).
  bool WaitForWifi(const std::string& key, const std::string& value, std::chrono::milliseconds limit,
                   const std::string& device = "wlan0") const;

 private:
  std::filesystem::path folder_;
  std::string address_;
  std::optional<std::string> previousAddress_;
  std::unique_ptr<Peer> bus_;
  std::unique_ptr<Peer> mock_;
};

}  // namespace test
