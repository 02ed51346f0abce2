// The cable-less setup on the whole stack: the framework with the program's own Wi-Fi side (OVSF.bundle among this
// bundle's plug-ins) on the simulated NetworkManager, which moves the test's side of the veth pair between the home,
// setup and access-point subnets as the computer joins them, and the simulated device in cable-less mode on the
// other side. The clock runs fast; every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/base/api/file_utility.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/cableless/api/cocoa_bridge.h"
#include "netsetup/framework/cableless/setup_helpers.h"
#include "netsetup/framework/cableless/tests/stack_fixture.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "netsetup/framework/tests/receivers.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_manager.h"

namespace stack_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using cableless_test::CablelessDevice;
using cableless_test::kHardwareType;

// What may differ from the usual world: the home access point's extra keys, the computer's address on an ad hoc network
// it creates, further access points and faults in effect from the start.
struct World {
  std::string moreDevices;
  std::string homeExtra;
  std::string profileExtra;
  std::string adHocAddress = "192.0.2.1/24";
  std::string moreAccessPoints;
  std::string faults;
  int activationDelay = 40;
};

// The computer is at home on the network that the device knows as its home; the device's own access point and, for
// the access-point set-up, its open setup network are in range. The computer's addresses end in .254.
std::string Scene(const World& world = {}) {
  const sim::CablelessProfile device;
  return R"({"AutoconnectDelay": -1, "ActivationDelay": )" + std::to_string(world.activationDelay) +
         R"(, "AdHocAddress": ")" + world.adHocAddress + R"(",
    "Devices": [{"Name": "wlan0", "Interface": "va", "MoveAddresses": true})" +
         world.moreDevices + R"(],
    "AccessPoints": [
      {"Name": "home", "Ssid": ")" +
         device.homeSsid + R"(", "Key": ")" + device.homeKey + R"(", "Address": "198.51.100.254/24")" +
         world.homeExtra + R"(},
      {"Name": "device", "Ssid": ")" +
         device.accessPoint.ssid + R"(", "Frequency": 2462, "Key": ")" + device.accessPoint.key +
         R"(", "Address": "203.0.113.254/24"},
      {"Name": "setup", "Ssid": "OlvexSetup-)" +
         kHardwareType + R"(", "Frequency": 2462, "Address": "192.0.2.1/24"})" + world.moreAccessPoints + R"(],
    "Profiles": [{"Name": "home", "Id": ")" +
         device.homeSsid + R"(", "Ssid": ")" + device.homeSsid + R"(", "Active": true, "KeyMgmt": "wpa-psk",
                  "Secrets": {"psk": ")" +
         device.homeKey + R"("})" + world.profileExtra + R"(}],
    "Faults": [)" +
         world.faults + R"(]})";
}

// The device's MAC address as the framework spells it: 12 upper-case hexadecimal digits.
std::string MacText(const std::array<std::uint8_t, 6>& mac) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : mac) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

class Stack : public cableless_test::WifiStack {
 protected:
  static void SetUpTestSuite() {
    WifiStack::SetUpTestSuite();
    const sim::CablelessProfile profile;
    network_->AddAddress(profile.homeAddress + "/24");
    network_->AddAddress(profile.accessPointAddress + "/24");
  }

  // A fresh world: the simulated NetworkManager with this scene, these devices, and the framework started.
  void Start(_OVEFW_CONNECTIONMODE mode, std::vector<sim::NetDevice> devices = {CablelessDevice()},
             const World& world = {}, const std::string& scene = {}) {
    Stop();
    nm_ = std::make_unique<test::NetworkManagerMock>(scene.empty() ? Scene(world) : scene);
    network_->Inside([&] { lan_ = std::make_unique<sim::NetDeviceHost>(std::move(devices)); });
    StartFramework(mode);
  }

  // Whether the computer is on its home network again.
  bool Home() const { return nm_->WifiState().at("profile") == sim::CablelessProfile().homeSsid; }

  // The framework's helpers, as the program makes them, each wrapped in a `Wrapper`; `made` is the last one.
  template <typename Wrapper>
  void WrapHelpers(Wrapper*& made) {
    helpers_ = [&made](_OVEFW_CONNECTIONMODE type) -> std::unique_ptr<IEFWCablelessSetupHelperIF> {
      auto helper = std::make_unique<Wrapper>(cableless::MakeHelper(cableless::ProgramWifiSide(), type));
      made = helper.get();
      return helper;
    };
  }
};

TEST_F(Stack, AdHocTheDeviceGoesHomeAndSoDoesTheComputer) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_TRUE(fw_->IsCablelessSetupAvailable());
  // The network the computer was on at the start, as the device's setup values.
  std::map<COVString, COVString> startup;
  ASSERT_TRUE(fw_->GetStartupWLanInfo(startup));
  EXPECT_EQ(std::string(startup["OVPC.00_0094.SSID"].View()), sim::CablelessProfile().homeSsid);
  EXPECT_EQ(std::string(startup["OVPC.00_0094.STAMode"].View()), "1");
  EXPECT_FALSE(fw_->IsWLanUse5GHzFrequencyBand());
  ASSERT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_)) << " stage "
                                      << static_cast<int>(Stage());
  EXPECT_EQ(Stage(), sim::CablelessStage::kHome);
  EXPECT_EQ(reports_.ResultDevice(), MacText(sim::NetDevice().mac));
  EXPECT_TRUE(Home());
  // The setup network was asked for as one that nothing keeps and that goes with the program.
  const auto asked = nm_->Requests("AddAndActivateConnection2");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.at(0).at("option.persist"), "volatile");
  EXPECT_EQ(asked.at(0).at("option.bind-activation"), "dbus-client");
  // Neither key was written anywhere the program writes, the simulated NetworkManager's log included.
  const sim::CablelessProfile profile;
  const char* home = std::getenv("OLVEX_HOME");
  ASSERT_NE(home, nullptr);
  for (const auto& entry : fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(profile.homeKey), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(profile.accessPoint.key), std::string::npos) << entry.path();
  }
}

// What crossed the bus: each message that dbus-monitor printed, as its first line and the lines of its arguments.
struct BusMessage {
  std::string header;
  std::string body;
};

std::vector<BusMessage> BusMessages(const fs::path& log) {
  std::vector<BusMessage> messages;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != ' ') {
      messages.push_back({line, {}});
    } else if (!messages.empty()) {
      messages.back().body += line + "\n";
    }
  }
  return messages;
}

// The value of "name=" in a message's first line, "" without one.
std::string HeaderField(const std::string& header, const std::string& name) {
  const std::size_t at = header.find(" " + name + "=");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 2;
  return header.substr(from, header.find_first_of(" ;", from) - from);
}

// What each message that carries the text is: "call MEMBER", "reply to MEMBER", or its first line for anything else.
std::vector<std::string> Carriers(const std::vector<BusMessage>& messages, const std::string& text) {
  std::map<std::string, std::string> calls;  // "sender serial" -> member
  std::vector<std::string> carriers;
  for (const BusMessage& message : messages) {
    const bool call = message.header.rfind("method call ", 0) == 0;
    const bool reply = message.header.rfind("method return ", 0) == 0;
    if (call)
      calls[HeaderField(message.header, "sender") + " " + HeaderField(message.header, "serial")] =
          HeaderField(message.header, "member");
    if (message.body.find('"' + text + '"') == std::string::npos) continue;
    if (call) {
      carriers.push_back("call " + HeaderField(message.header, "member"));
    } else if (reply) {
      const auto asked =
          calls.find(HeaderField(message.header, "destination") + " " + HeaderField(message.header, "reply_serial"));
      carriers.push_back(asked != calls.end() ? "reply to " + asked->second : message.header);
    } else {
      carriers.push_back(message.header);
    }
  }
  return carriers;
}

TEST_F(Stack, NeitherKeyCrossesTheBusBeyondTheMessagesThatMustCarryIt) {
  const sim::CablelessProfile profile;
  // Outside the test's home, whose files are searched for the keys elsewhere; gone at the end.
  char folder[] = "/tmp/olvex-bus-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const struct Gone {
    const char* folder;
    ~Gone() { fs::remove_all(folder); }
  } gone{folder};
  const fs::path log = fs::path(folder) / "bus.log";
  const struct {
    _OVEFW_CONNECTIONMODE mode;
    std::vector<std::string> homeKey, accessPointKey;
  } runs[] = {
      // The home key comes from NetworkManager and goes to the device; the device's access point is never joined.
      {OVEFW_CONNECTIONMODE_CABLELESS, {"reply to GetSecrets"}, {}},
      // The home key is never asked for; the access point's key goes to NetworkManager once, to join it.
      {OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT, {}, {"call AddAndActivateConnection2"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.mode);
    Start(run.mode);
    fs::remove(log);
    {
      const test::Peer monitor({"stdbuf", "-oL", "dbus-monitor", "--address", nm_->BusAddress()}, {}, log);
      ASSERT_TRUE(test::WaitFor([&] { return fs::exists(log) && fs::file_size(log) > 0; }));
      EXPECT_EQ(RunPollingAt(30.0), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_));
    }
    const std::vector<BusMessage> messages = BusMessages(log);
    EXPECT_GT(messages.size(), 10u);
    EXPECT_EQ(Carriers(messages, profile.homeKey), run.homeKey);
    EXPECT_EQ(Carriers(messages, profile.accessPoint.key), run.accessPointKey);
  }
}

TEST_F(Stack, EachAdHocTypeReportsItsStepsInOrder) {
  const struct {
    _OVEFW_CONNECTIONMODE mode;
    bool scanOnly;
    std::vector<std::string> steps;
  } types[] = {
      {OVEFW_CONNECTIONMODE_CABLELESS, false, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {OVEFW_CONNECTIONMODE_CABLELESS_2, false, {"0", "1", "3", "4", "5", "6", "7", "8", "9"}},
      {OVEFW_CONNECTIONMODE_FURTHER_10, true, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const auto& type : types) {
    SCOPED_TRACE(type.mode);
    Start(type.mode);
    ASSERT_EQ(Run(30s, type.scanOnly), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_));
    std::vector<std::string> steps;
    for (const std::string& line : reports_.Since(mark_)) {
      if (line.rfind("progress ", 0) == 0) steps.push_back(line.substr(9));
    }
    EXPECT_EQ(steps, type.steps);
    EXPECT_EQ(Stage(), sim::CablelessStage::kHome);
    EXPECT_TRUE(Home());
  }
}

TEST_F(Stack, AHomeNetworkOnFiveGigahertzIsToldAndNotOffered) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS, {}, {.homeExtra = R"(, "Frequency": 5180)"});
  EXPECT_TRUE(fw_->IsWLanUse5GHzFrequencyBand());
  EXPECT_FALSE(fw_->IsWLanUseWPASecurityInAdhoc());
  std::map<COVString, COVString> startup;
  EXPECT_FALSE(fw_->GetStartupWLanInfo(startup));
  EXPECT_TRUE(startup.empty());
}

TEST_F(Stack, WithoutWifiTheSetupIsNotOffered) {
  const std::string noWifi = R"({"Devices": [{"Name": "eth0", "Type": "ethernet", "Interface": "eth0"}]})";
  const std::string wifiOff = R"({"WirelessEnabled": false, "Devices": [{"Name": "wlan0"}]})";
  for (const std::string& scene : {noWifi, wifiOff}) {
    SCOPED_TRACE(scene);
    Start(OVEFW_CONNECTIONMODE_CABLELESS, {}, {}, scene);
    EXPECT_FALSE(fw_->IsCablelessSetupAvailable());
  }
}

TEST_F(Stack, OnItsOwnAccessPointTheComputerStaysWithTheDeviceFoundUnderItsSecondAddress) {
  const std::string first = MacText(sim::NetDevice().mac);
  const std::string second = MacText(sim::SecondMac(sim::NetDevice().mac));
  for (const _OVEFW_CONNECTIONMODE mode :
       {OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT, OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT_2}) {
    SCOPED_TRACE(mode);
    Start(mode);
    ASSERT_EQ(RunPollingAt(30.0), "result 0 code 0")
        << testing::PrintToString(reports_.Since(mark_)) << " stage " << static_cast<int>(Stage());
    EXPECT_EQ(Stage(), sim::CablelessStage::kOwnAccessPoint);
    EXPECT_EQ(nm_->WifiState().at("access-point").find("device") != std::string::npos, true)
        << nm_->WifiState().at("access-point");
    // The device answered under its second address, by which the wizard finds it from now on.
    EXPECT_EQ(std::string(fw_->GetTargetNIFInfoMACAddress().View()), second) << first;
    const COVEFWNIFInfo* chosen = fw_->GetTargetNIFInfo();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen->GetMACAddress().View()), second);
    EXPECT_EQ(reports_.ResultDevice(), second);
  }
}

struct DeviceFault {
  const char* name;
  std::function<void(std::vector<sim::NetDevice>&)> make;
  _OVEFW_CONNECTIONMODE mode;
  const char* result;
  const char* reached = nullptr;  // a report the run must have made before it ended
  // Runs that wait out the whole reboot polling poll the device faster once the computer is home; the way onto and off
  // the setup network keeps the fixture's speed, at which each call to the simulated NetworkManager, which keeps real
  // time, has 2.5 s; none here means the fixture's speed throughout.
  double pollSpeed = 0;
  // What the run waits for by design, on the platform clock: a probe that finds no device of its type waits its 300 s.
  platform::Duration takes{};
};

TEST_F(Stack, EachDeviceFaultEndsWithItsResultAndTheComputerBackHome) {
  const auto refusing = [](std::uint8_t type, std::uint16_t function, std::uint16_t result, bool toOne = false) {
    return [=](std::vector<sim::NetDevice>& devices) {
      devices[0].setup->cableless->refusals.push_back({type, function, result, toOne});
    };
  };
  const DeviceFault faults[] = {
      {"busy", [](auto& d) { d[0].setup->cableless->probeResult = 0x3000; }, OVEFW_CONNECTIONMODE_CABLELESS,
       "result 11 code -3"},
      {"several clients", [](auto& d) { d[0].setup->cableless->probeResult = 0x7000; }, OVEFW_CONNECTIONMODE_CABLELESS,
       "result 10 code -3"},
      {"another probe result", [](auto& d) { d[0].setup->cableless->probeResult = 0x0001; },
       OVEFW_CONNECTIONMODE_CABLELESS, "result 7 code -3"},
      {"another hardware type", [](auto& d) { d[0].setup->hardwareType = 0x00010005; }, OVEFW_CONNECTIONMODE_CABLELESS,
       "result 8 code -3", nullptr, 0, 300s},
      {"a newer setup type", [](auto& d) { d[0].setup->cableless->setupType = 2; }, OVEFW_CONNECTIONMODE_CABLELESS,
       "result 20 code -3"},
      {"two devices",
       [](auto& d) {
         d.push_back(d[0]);
         d[1].mac[5] = 0x02;
       },
       OVEFW_CONNECTIONMODE_CABLELESS, "result 9 code -3"},
      // An unlock that the device's own address never answers is sent once more to all, which works: the device is
      // locked and leaves. Its silence to 00-0100 sent to one device lasts, so the reading after the move fails.
      {"unlock to one unanswered", refusing(0, 0x0100, 0, true), OVEFW_CONNECTIONMODE_CABLELESS, "result 14 code -3",
       "progress 6", 30.0},
      {"settings refused", refusing(7, 0x0010, 0xF003), OVEFW_CONNECTIONMODE_CABLELESS, "result 12 code -3"},
      {"settings unanswered", refusing(7, 0x0010, 0), OVEFW_CONNECTIONMODE_CABLELESS, "result 6 code -3"},
      {"lock unanswered, type 10", refusing(0, 0x0101, 0), OVEFW_CONNECTIONMODE_FURTHER_10, "result 6 code -3"},
      // The device leaves for a network it cannot join and never comes back.
      {"a wrong home key", [](auto& d) { d[0].setup->cableless->homeKey = "another-passphrase"; },
       OVEFW_CONNECTIONMODE_CABLELESS, "result 14 code -3", nullptr, 30.0},
  };
  for (const DeviceFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    std::vector<sim::NetDevice> devices{CablelessDevice()};
    fault.make(devices);
    Start(fault.mode, devices);
    const auto started = std::chrono::steady_clock::now();
    // Beyond what the run waits for, a run that sat out a time limit of its steps, 300 s or 30 real seconds, would pass
    // the bound.
    const auto waits = std::chrono::ceil<std::chrono::milliseconds>(platform::RealDuration(fault.takes));
    EXPECT_EQ(RunPollingAt(fault.pollSpeed > 0 ? fault.pollSpeed : kSpeed, waits + 60s), fault.result)
        << testing::PrintToString(reports_.Since(mark_)) << " stage " << static_cast<int>(Stage());
    EXPECT_LT(std::chrono::steady_clock::now() - started, waits + 30s);
    if (fault.reached != nullptr) {
      const std::vector<std::string> told = reports_.Since(mark_);
      EXPECT_NE(std::find(told.begin(), told.end(), fault.reached), told.end());
    }
    EXPECT_TRUE(Home());
  }
}

TEST_F(Stack, ADeviceCommandThatCannotBeSentEndsWithSeven) {
  // Slow enough that the address goes within the window in which further devices may answer the probe.
  platform::SetClockSpeed(5.0);
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  std::this_thread::sleep_for(400ms);
  // The computer loses its address on the setup network after the device answered: the unlock, to the device and
  // then to all, cannot go out.
  ASSERT_EQ(test::Run("ip -4 addr flush dev va"), 0);
  EXPECT_EQ(reports_.WaitForResult(mark_, 30s), "result 7 code -3") << testing::PrintToString(reports_.Since(mark_));
  const std::vector<std::string> told = reports_.Since(mark_);
  EXPECT_EQ(std::count(told.begin(), told.end(), "progress 5"), 0) << testing::PrintToString(told);
  EXPECT_EQ(Stage(), sim::CablelessStage::kWaiting);
  EXPECT_TRUE(Home());
}

// An ad hoc network of the setup network's name beside it, as another computer's setup leaves it in the air.
std::string AdHocBeside() {
  return std::string(R"(, {"Name": "other", "Ssid": "OlvexSetup-)") + kHardwareType +
         R"(", "Mode": "adhoc", "Frequency": 2462})";
}

TEST_F(Stack, TheComputersFaultsEndWithTheirResults) {
  struct Fault {
    const char* name;
    World world;
    const char* result;
    platform::Duration takes{};  // on the platform clock, at least
    _OVEFW_CONNECTIONMODE mode = OVEFW_CONNECTIONMODE_CABLELESS;
    bool scanOnly = false;
    // Each call to the simulated NetworkManager, which keeps real time, has the 25 s of a call on this clock. At twenty
    // times fast that was 1.25 s: on a loaded machine under the address checker the mock once answered a call of the
    // restore after the stalled activation later, the restore counted as failed, and the run's code became "Wi-Fi
    // lost". A run without a long wait goes five times fast, which costs it nothing; one that sits out minutes goes ten
    // times fast, 2.5 s for each call.
    double speed = 5.0;
    // What the run may take above its own time, for its calls and its work, on the clock: less than a wait too many
    // would add, 30 s for a pause between attempts and 60 s for an activation or an address wait.
    platform::Duration over = 30s;
  };
  const Fault faults[] = {
      {"a 5 GHz home network", {.homeExtra = R"(, "Frequency": 5180)"}, "result 2 code -3"},
      {"secrets refused", {.faults = R"({"Method": "GetSecrets", "Kind": "refuse"})"}, "result 15 code -1"},
      // After the 240 s that an address may take.
      {"no address on the setup network",
       {.adHocAddress = ""},
       "result 5 code -3",
       240s,
       OVEFW_CONNECTIONMODE_CABLELESS,
       false,
       10.0,
       50s},
      // A model that only scans waits 180 s.
      {"no address for a scanner",
       {.adHocAddress = ""},
       "result 5 code -3",
       180s,
       OVEFW_CONNECTIONMODE_FURTHER_10,
       true,
       10.0,
       50s},
      {"a home network whose name is not ASCII",
       {.homeExtra = R"(, "SsidHex": "c3a9746f696c65")", .profileExtra = R"(, "SsidHex": "c3a9746f696c65")"},
       "result 2 code -3"},
      {"an ad hoc home network with WPA",
       {.homeExtra = R"(, "Mode": "adhoc", "RsnFlags": 392)", .profileExtra = R"(, "Mode": "adhoc")"},
       "result 2 code -3"},
      // The check before the change finds the second interface: the change fails with flags.
      {"a second active interface",
       {.moreDevices = R"(, {"Name": "eth0", "Type": "ethernet", "Interface": "eth0", "State": 100})"},
       "result 1 code -3"},
      // Given up after the 60 s of an activation.
      {"an activation that never finishes",
       {.faults = R"({"Method": "AddAndActivateConnection2", "Kind": "stall"})"},
       "result 4 code -1",
       60s,
       OVEFW_CONNECTIONMODE_CABLELESS,
       false,
       10.0,
       50s},
      {"a change that fails",
       {.faults = R"({"Method": "AddAndActivateConnection2", "Kind": "fail", "Count": 3})"},
       "result 4 code -1"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    platform::SetClockSpeed(fault.speed);
    Start(fault.mode, {CablelessDevice()}, fault.world);
    const platform::Duration started = platform::Now();
    const auto limit =
        std::chrono::ceil<std::chrono::milliseconds>(platform::RealDuration(fault.takes + fault.over)) + 30s;
    EXPECT_EQ(Run(limit, fault.scanOnly), fault.result) << testing::PrintToString(reports_.Since(mark_));
    const platform::Duration took = platform::Now() - started;
    EXPECT_GE(took, fault.takes);
    EXPECT_LT(took, fault.takes + fault.over);
    EXPECT_TRUE(Home());
  }
}

TEST_F(Stack, NetworkManagerVanishingMidRunEndsTheRun) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  nm_->Vanish();
  const std::string result = reports_.WaitForResult(mark_, 30s);
  EXPECT_NE(result, "") << testing::PrintToString(reports_.Since(mark_));
  EXPECT_NE(result, "result 0 code 0");
}

TEST_F(Stack, NetworkManagerGoneAtTheWayBackIsASeriousErrorAfterTheLock) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS, {CablelessDevice()},
        {.faults = R"({"Method": "ActivateConnection", "Kind": "vanish"})"});
  EXPECT_EQ(Run(), "result 13 code -98") << testing::PrintToString(reports_.Since(mark_));
}

TEST_F(Stack, NetworkManagerGoneAtTheChangeIsASeriousErrorBeforeTheLock) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS, {CablelessDevice()},
        {.faults = R"({"Method": "AddAndActivateConnection2", "Kind": "vanish"})"});
  EXPECT_EQ(Run(), "result 4 code -99") << testing::PrintToString(reports_.Since(mark_));
}

TEST_F(Stack, AStopAtEveryStepEndsWithFifteenWithinTwoSecondsAndTheNextRunSucceeds) {
  struct Step {
    const char* name;
    World world;
    _OVEFW_CONNECTIONMODE mode;
    const char* after;  // the line after which the stop comes
    bool device;
    bool joining = false;  // the stop waits until the join of the setup network has been asked for
  };
  const Step steps[] = {
      {"the change", {.activationDelay = 600}, OVEFW_CONNECTIONMODE_CABLELESS, "progress 1", true},
      // NetworkManager never finishes joining the setup network: only an abort that reaches the bundle ends the wait.
      {"a change that stalls",
       {.faults = R"({"Method": "AddAndActivateConnection2", "Kind": "stall"})"},
       OVEFW_CONNECTIONMODE_CABLELESS,
       "progress 1",
       true,
       true},
      {"a change to the device's network that stalls",
       {.faults = R"({"Method": "AddAndActivateConnection2", "Kind": "stall"})"},
       OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT,
       "progress 1",
       true,
       true},
      {"the address wait", {.adHocAddress = ""}, OVEFW_CONNECTIONMODE_CABLELESS, "progress 2", true},
      {"the probe", {}, OVEFW_CONNECTIONMODE_CABLELESS, "progress 4", false},
      {"the second probe", {}, OVEFW_CONNECTIONMODE_CABLELESS_2, "progress 2", false},
      {"the retry pause", {.moreAccessPoints = AdHocBeside()}, OVEFW_CONNECTIONMODE_CABLELESS, "progress 1", true},
      {"the reboot polling", {}, OVEFW_CONNECTIONMODE_CABLELESS, "progress 8", true},
  };
  // Each step is ended once by a stop and once by the program quitting.
  for (const bool quit : {false, true})
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.name) + (quit ? ", at quit" : ""));
      std::vector<sim::NetDevice> devices;
      if (step.device) devices.push_back(CablelessDevice());
      // The reboot polling waits for a device that never comes back.
      if (std::string(step.name) == "the reboot polling") devices[0].setup->cableless->homeKey = "another-passphrase";
      Start(step.mode, devices, step.world);
      ASSERT_TRUE(Begin());
      ASSERT_TRUE(reports_.WaitForLine(step.after, mark_, 30s)) << testing::PrintToString(reports_.Since(mark_));
      if (step.joining) {
        ASSERT_TRUE(test::WaitFor([&] { return !nm_->Requests("AddAndActivateConnection2").empty(); }, 10s));
      }
      std::this_thread::sleep_for(100ms);
      StopRun(quit);
      EXPECT_TRUE(test::WaitFor([&] { return Home(); }, 2s));
    }
  // A stopped run leaves nothing behind that stops the next one.
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  fw_->StopCablelessSetup();
  EXPECT_EQ(reports_.WaitForResult(mark_, 2s), "result 15 code -1");
  EXPECT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_));
}

TEST_F(Stack, AStopOrQuitWhileJoiningTheDevicesAccessPointEndsWithFifteenAndTheComputerBackHome) {
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "stop");
    Start(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT);
    ASSERT_TRUE(Begin());
    // The setup network is joined by now; the join of the device's own network, after the lock, never finishes.
    ASSERT_TRUE(reports_.WaitForLine("progress 5", mark_, 30s)) << testing::PrintToString(reports_.Since(mark_));
    nm_->SetFault("AddAndActivateConnection2", "stall");
    ASSERT_TRUE(test::WaitFor([&] { return nm_->Requests("AddAndActivateConnection2").size() >= 2; }, 20s))
        << testing::PrintToString(reports_.Since(mark_));
    std::this_thread::sleep_for(100ms);
    // From here in real time, so that the stalled join, bounded by the 25 s of a call, would keep the computer away
    // from home for far longer than the move back takes on a busy machine.
    platform::SetClockSpeed(1.0);
    StopRun(quit);
    EXPECT_TRUE(test::WaitFor([&] { return Home(); }, 10s));
    platform::SetClockSpeed(kSpeed);
  }
}

TEST_F(Stack, AStopWhileTheHomeKeyIsAskedForEndsTheRunWithinMoments) {
  // In real time: the request for the key is bounded only by the 25 s of a call.
  platform::SetClockSpeed(1.0);
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  // An authorisation prompt that nobody answers.
  nm_->SetFault("GetSecrets", "no-reply");
  nm_->ClearRequests();
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(test::WaitFor([&] { return !nm_->Requests("GetSecrets").empty(); }, 10s))
      << testing::PrintToString(reports_.Since(mark_));
  std::this_thread::sleep_for(100ms);
  StopRun(false);
  EXPECT_TRUE(Home());
}

TEST_F(Stack, AStopOrQuitWhileTheCurrentNetworkIsReadEndsTheRunWithinMoments) {
  // In real time: each call of the read is bounded only by the 25 s of a call.
  platform::SetClockSpeed(1.0);
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "stop");
    Start(OVEFW_CONNECTIONMODE_CABLELESS);
    // NetworkManager no longer answers for the profile's settings, which the read of the current network asks for.
    nm_->SetFault("GetSettings", "no-reply");
    ASSERT_TRUE(Begin());
    ASSERT_TRUE(reports_.WaitForLine("progress 0", mark_, 10s));
    std::this_thread::sleep_for(300ms);
    StopRun(quit);
    // The read never ended by itself: the computer's network was never found usable, nor changed.
    const std::vector<std::string> told = reports_.Since(mark_);
    EXPECT_EQ(std::count(told.begin(), told.end(), "progress 1"), 0) << testing::PrintToString(told);
    EXPECT_TRUE(nm_->Requests("AddAndActivateConnection2").empty());
    EXPECT_TRUE(Home());
  }
}

// The program's own helper, passed through: a test's helper changes what it must of it.
class PassingHelper : public IEFWCablelessSetupHelperIF, public IEFWCablelessSetupHelperCallbackIF {
 public:
  explicit PassingHelper(std::unique_ptr<IEFWCablelessSetupHelperIF> real) : real_(std::move(real)) {}

  _EFWCSH_PROCESS GetCurrentWirelessLANInfo(IEFWCablelessSetupHelperCallbackIF* receiver, _EFWCSH_WLANINFO* info,
                                            bool async) override {
    receiver_ = receiver;
    return real_->GetCurrentWirelessLANInfo(this, info, async);
  }
  void AbortCreateWirelessLANConnection() override { real_->AbortCreateWirelessLANConnection(); }
  _EFWCSH_PROCESS CreateWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver,
                                              const _EFWCSH_WLANSETUPINFO* info, bool flag1, bool flag2) override {
    receiver_ = receiver;
    return real_->CreateWirelessLANConnection(this, info, flag1, flag2);
  }
  bool Initialize() override { return real_->Initialize(); }
  void Terminate() override { real_->Terminate(); }
  bool IsNICAvailable() override { return real_->IsNICAvailable(); }
  bool IsWirelessLANEnabled() override { return real_->IsWirelessLANEnabled(); }
  bool GetCablelessSetupCapability(const char* hardwareType, _EFWCSH_CAPABILITYINFO* capability) override {
    return real_->GetCablelessSetupCapability(hardwareType, capability);
  }
  _EFWCSH_PROCESS ChangeWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver, const char* hardwareType,
                                              bool* adhocExists, bool* serious, _EFWCSH_WLANINFO* info) override {
    receiver_ = receiver;
    return real_->ChangeWirelessLANConnection(this, hardwareType, adhocExists, serious, info);
  }
  _EFWCSH_PROCESS RestoreWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver, bool* serious) override {
    receiver_ = receiver;
    return real_->RestoreWirelessLANConnection(this, serious);
  }
  bool IsWirelessLANConnectionChanged() override { return real_->IsWirelessLANConnectionChanged(); }
  _EFWCSH_PROCESS GetUsableIPAddressInfo(IEFWCablelessSetupHelperCallbackIF* receiver,
                                         _EFWCSH_IPADDRESSINFO* info) override {
    receiver_ = receiver;
    return real_->GetUsableIPAddressInfo(this, info);
  }
  void AbortGetUsableIPAddressInfo() override { real_->AbortGetUsableIPAddressInfo(); }
  bool GetCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, std::int32_t option) override {
    return real_->GetCurrentIPAddressInfo(info, option);
  }

  // The real helper's completions, passed on as this helper's.
  void OnGetCurrentWirelessLANInfo(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override {
    if (auto* receiver = receiver_.load()) receiver->OnGetCurrentWirelessLANInfo(this, state);
  }
  void OnChangeWirelessLANConnection(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override {
    if (auto* receiver = receiver_.load()) receiver->OnChangeWirelessLANConnection(this, state);
  }
  void OnRestoreWirelessLANConnection(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override {
    if (auto* receiver = receiver_.load()) receiver->OnRestoreWirelessLANConnection(this, state);
  }
  void OnCreateWirelessLANConnection(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override {
    if (auto* receiver = receiver_.load()) receiver->OnCreateWirelessLANConnection(this, state);
  }
  void OnGetUsableIPAddressInfo(IEFWCablelessSetupHelperIF*, _EFWCSH_PROCESS state) override {
    if (auto* receiver = receiver_.load()) receiver->OnGetUsableIPAddressInfo(this, state);
  }

 protected:
  const std::unique_ptr<IEFWCablelessSetupHelperIF> real_;
  std::atomic<IEFWCablelessSetupHelperCallbackIF*> receiver_ = nullptr;
};

// The helper whose next read of the computer's network first has the run stopped and begins only once the stop has
// aborted the Wi-Fi side: the stop falls after the run's last look for one, before the read has begun.
class StopJustBeforeTheRead final : public PassingHelper {
 public:
  struct Window {
    std::atomic<bool> armed = false;
    std::function<void()> stop;
    std::mutex mutex;
    std::condition_variable aborted;
    int aborts = 0;
  };

  StopJustBeforeTheRead(std::unique_ptr<IEFWCablelessSetupHelperIF> real, std::shared_ptr<Window> window)
      : PassingHelper(std::move(real)), window_(std::move(window)) {}

  _EFWCSH_PROCESS GetCurrentWirelessLANInfo(IEFWCablelessSetupHelperCallbackIF* receiver, _EFWCSH_WLANINFO* info,
                                            bool async) override {
    if (window_->armed.exchange(false)) {
      std::unique_lock lock(window_->mutex);
      const int before = window_->aborts;
      lock.unlock();
      window_->stop();
      lock.lock();
      EXPECT_TRUE(window_->aborted.wait_for(lock, 5s, [&] { return window_->aborts > before; }));
    }
    return PassingHelper::GetCurrentWirelessLANInfo(receiver, info, async);
  }
  void AbortCreateWirelessLANConnection() override {
    PassingHelper::AbortCreateWirelessLANConnection();
    {
      const std::lock_guard lock(window_->mutex);
      ++window_->aborts;
    }
    window_->aborted.notify_all();
  }

 private:
  const std::shared_ptr<Window> window_;
};

// The helper whose join of the device's access point never ends by itself: only its abort ends it, as failed.
class JoinThatNeverEnds final : public PassingHelper {
 public:
  using PassingHelper::PassingHelper;
  _EFWCSH_PROCESS CreateWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver,
                                              const _EFWCSH_WLANSETUPINFO*, bool, bool) override {
    receiver_ = receiver;
    joining = true;
    return EFWCSH_PROCESS_STARTED;
  }
  void AbortCreateWirelessLANConnection() override {
    if (!joining.exchange(false)) return PassingHelper::AbortCreateWirelessLANConnection();
    aborted = platform::Now();
    if (auto* receiver = receiver_.load()) receiver->OnCreateWirelessLANConnection(this, EFWCSH_PROCESS_FAILED);
  }
  std::atomic<bool> joining = false;
  std::atomic<platform::Duration> aborted{};
};

// The helper that notes on the platform clock when the run first asks it to take the computer home: the moment the
// run's search ended, before the way home itself.
class NotesTheWayHome final : public PassingHelper {
 public:
  using PassingHelper::PassingHelper;
  _EFWCSH_PROCESS RestoreWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver, bool* serious) override {
    platform::Duration none{};
    homeward.compare_exchange_strong(none, platform::Now());
    return PassingHelper::RestoreWirelessLANConnection(receiver, serious);
  }
  std::atomic<platform::Duration> homeward{};
};

// The helper that notes on the platform clock how long the run paused between the end of each change of network and
// the start of the next one.
class NotesThePauses final : public PassingHelper {
 public:
  using PassingHelper::PassingHelper;
  _EFWCSH_PROCESS ChangeWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver, const char* hardwareType,
                                              bool* adhocExists, bool* serious, _EFWCSH_WLANINFO* info) override {
    {
      const std::lock_guard lock(mutex_);
      ++changes_;
      if (ended_ != platform::Duration{}) pauses_.push_back(platform::Now() - ended_);
      ended_ = {};
    }
    const _EFWCSH_PROCESS state =
        PassingHelper::ChangeWirelessLANConnection(receiver, hardwareType, adhocExists, serious, info);
    if (state != EFWCSH_PROCESS_STARTED) Ended();
    return state;
  }
  void OnChangeWirelessLANConnection(IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state) override {
    Ended();
    PassingHelper::OnChangeWirelessLANConnection(helper, state);
  }
  int Changes() {
    const std::lock_guard lock(mutex_);
    return changes_;
  }
  std::vector<platform::Duration> Pauses() {
    const std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  void Ended() {
    const std::lock_guard lock(mutex_);
    ended_ = platform::Now();
  }
  std::mutex mutex_;
  int changes_ = 0;
  platform::Duration ended_{};
  std::vector<platform::Duration> pauses_;
};

// An ad hoc network of the device's name beside it is tried three times, with a pause of 30 s after each of the first
// two attempts. The pauses are read on the platform clock between the helper's own calls and completions, so that
// they hold the run's waits alone and not the changes' calls to the simulated NetworkManager, which keeps real time:
// on a loaded machine those made a whole run at ten times fast take 151 s of this clock.
TEST_F(Stack, BesideAnAdHocNetworkOfItsNameTheChangeIsTriedThreeTimes) {
  NotesThePauses* helper = nullptr;
  WrapHelpers(helper);
  Start(OVEFW_CONNECTIONMODE_CABLELESS, {CablelessDevice()}, {.moreAccessPoints = AdHocBeside()});
  // The pauses' 60 s are 6 s of real time.
  EXPECT_EQ(Run(60s), "result 3 code -3") << testing::PrintToString(reports_.Since(mark_));
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->Changes(), 3);
  const std::vector<platform::Duration> pauses = helper->Pauses();
  ASSERT_EQ(pauses.size(), 2u);
  for (const platform::Duration pause : pauses) {
    EXPECT_GE(pause, 30s);
    // A real second and a half of this clock for the run's thread to wake and begin again, well below the 30 s that
    // a pause too many would add.
    EXPECT_LT(pause, 45s);
  }
  EXPECT_TRUE(Home());
  helpers_ = nullptr;
}

TEST_F(Stack, NoDeviceEndsWithEightAfterTheProbeTime) {
  // The times below are read on the platform clock when the run told of a step or asked to go home, so that they
  // hold the run's own waits and neither the test thread's late wake-ups nor the way home, whose real work (a joining
  // of the home network, which may take a busy machine a second) is many seconds of this fast clock. At the fixture's
  // speed the 20 s between the probe time and its bound are two real seconds, and a second probe's 270 s, or a whole
  // 300 s in place of the second probe's 270 s, lie beyond it.
  NotesTheWayHome* helper = nullptr;
  WrapHelpers(helper);
  // 300 s of one probe, or 30 s and then 270 s of a second one; the stop button may end either, as every step.
  for (const bool twoProbes : {false, true}) {
    SCOPED_TRACE(twoProbes ? "two probes" : "one probe");
    helper = nullptr;
    Start(twoProbes ? OVEFW_CONNECTIONMODE_CABLELESS_2 : OVEFW_CONNECTIONMODE_CABLELESS, {});
    ASSERT_TRUE(Begin());
    ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
    const platform::Duration probing = reports_.CameAt("progress 4", mark_);
    EXPECT_TRUE(fw_->GetCablelessSetupManager()->IsCanDoStop());
    if (twoProbes) {
      ASSERT_TRUE(reports_.WaitForLine("progress 2", mark_, 30s));
      const platform::Duration first = reports_.CameAt("progress 2", mark_) - probing;
      EXPECT_GE(first, 30s);
      EXPECT_LT(first, 100s);  // well before the 300 s of a probe that was not split
      EXPECT_TRUE(fw_->GetCablelessSetupManager()->IsCanDoStop());
    }
    // The probes' 300 s are 30 s of real time.
    EXPECT_EQ(reports_.WaitForResult(mark_, 90s), "result 8 code -3");
    ASSERT_NE(helper, nullptr);
    const platform::Duration homeward = helper->homeward.load();
    ASSERT_NE(homeward, platform::Duration{}) << "the run did not take the computer home";
    const platform::Duration probed = homeward - probing;
    EXPECT_GE(probed, 300s);
    EXPECT_LT(probed, 320s);
    EXPECT_FALSE(fw_->GetCablelessSetupManager()->IsCanDoStop());
    const std::vector<std::string> told = reports_.Since(mark_);
    // The stop is offered once at the start and taken back once at the end.
    EXPECT_EQ(std::count(told.begin(), told.end(), "buttons"), 2) << testing::PrintToString(told);
    EXPECT_TRUE(Home());
  }
  helpers_ = nullptr;
}

// The join of the device's own network is given 240 s; then it is called off, the run ends with 13 as a failed move,
// not as a stop, and the computer goes back to its home network.
TEST_F(Stack, AJoinOfTheDevicesAccessPointThatNeverEndsIsCalledOffAfterItsLimit) {
  JoinThatNeverEnds* join = nullptr;
  WrapHelpers(join);
  Start(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT);
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(reports_.WaitForLine("progress 6", mark_, 30s)) << testing::PrintToString(reports_.Since(mark_));
  ASSERT_NE(join, nullptr);
  ASSERT_TRUE(test::WaitFor([&] { return join->joining.load(); }, 10s));
  const platform::Duration joining = platform::Now();
  EXPECT_EQ(reports_.WaitForResult(mark_, 60s), "result 13 code -1") << testing::PrintToString(reports_.Since(mark_));
  const platform::Duration called = join->aborted.load() - joining;
  EXPECT_GE(called, 235s);  // The join began a moment before it was seen.
  EXPECT_LT(called, 300s);
  const std::vector<std::string> told = reports_.Since(mark_);
  EXPECT_EQ(std::count(told.begin(), told.end(), "progress 7"), 0) << testing::PrintToString(told);
  EXPECT_TRUE(test::WaitFor([&] { return Home(); }, 5s));
  helpers_ = nullptr;
}

// On its own access point a device that never answers after its lock is polled under both its addresses: the first
// poll and twelve more, the second address and the first in turn; the run ends with 14, and the device it names is
// under its first address again.
TEST_F(Stack, ADeviceOnItsAccessPointThatNeverAnswersEndsWithFourteenUnderItsFirstAddress) {
  const std::string first = MacText(sim::NetDevice().mac);
  for (const _OVEFW_CONNECTIONMODE mode :
       {OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT, OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT_2}) {
    SCOPED_TRACE(mode);
    platform::SetClockSpeed(kSpeed);
    std::vector<sim::NetDevice> devices{CablelessDevice()};
    // Silent to the identity query, with which every poll looks for it.
    devices[0].setup->cableless->refusals.push_back({.type = 0, .function = 0x0000, .result = 0});
    Start(mode, devices);
    ASSERT_TRUE(Begin());
    // The polls, about an hour of them, go faster: the simulated NetworkManager has nothing more to do in them.
    ASSERT_TRUE(reports_.WaitForLine("progress 8", mark_, 60s)) << testing::PrintToString(reports_.Since(mark_));
    const platform::Duration polling = platform::Now();
    platform::SetClockSpeed(400.0);
    EXPECT_EQ(reports_.WaitForResult(mark_, 60s), "result 14 code -3")
        << testing::PrintToString(reports_.Since(mark_)) << " stage " << static_cast<int>(Stage());
    // Each poll waits out its 300 s: the first and twelve more, and no further one.
    const platform::Duration polled = platform::Now() - polling;
    EXPECT_GE(polled, 12 * 300s + 150s);
    EXPECT_LT(polled, 20 * 300s);  // At this speed a real tenth of a second of each poll's own work is 40 s.
    platform::SetClockSpeed(kSpeed);
    EXPECT_EQ(Stage(), sim::CablelessStage::kOwnAccessPoint);
    EXPECT_EQ(reports_.ResultDevice(), first);
    const COVEFWNIFInfo* chosen = fw_->GetTargetNIFInfo();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen->GetMACAddress().View()), first);
  }
}

// The second of two probes may be stopped by the button that the run offers from its start: the run ends with 15 at
// once, and the button goes.
TEST_F(Stack, AStopDuringTheSecondProbeEndsTheRunWithFifteenAtOnce) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS_2, {});
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(reports_.WaitForLine("progress 2", mark_, 30s)) << testing::PrintToString(reports_.Since(mark_));
  ASSERT_TRUE(fw_->GetCablelessSetupManager()->IsCanDoStop());
  StopRun(false);
  EXPECT_FALSE(fw_->GetCablelessSetupManager()->IsCanDoStop());
  const std::vector<std::string> told = reports_.Since(mark_);
  // Offered once at the start and taken back once at the end.
  EXPECT_EQ(std::count(told.begin(), told.end(), "buttons"), 2) << testing::PrintToString(told);
  EXPECT_TRUE(test::WaitFor([&] { return Home(); }, 2s));
}

TEST_F(Stack, AStopOrQuitJustBeforeTheCurrentNetworkIsReadEndsTheRunWithinMoments) {
  // In real time: each call of the read is bounded only by the 25 s of a call.
  platform::SetClockSpeed(1.0);
  const auto window = std::make_shared<StopJustBeforeTheRead::Window>();
  helpers_ = [window](_OVEFW_CONNECTIONMODE type) -> std::unique_ptr<IEFWCablelessSetupHelperIF> {
    return std::make_unique<StopJustBeforeTheRead>(cableless::MakeHelper(cableless::ProgramWifiSide(), type), window);
  };
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "stop");
    Start(OVEFW_CONNECTIONMODE_CABLELESS);
    // NetworkManager no longer answers for the profile's settings, which the read of the current network asks for.
    nm_->SetFault("GetSettings", "no-reply");
    std::chrono::steady_clock::time_point stopped;
    std::thread quitter;
    window->stop = [&] {
      stopped = std::chrono::steady_clock::now();
      if (quit) {
        // The program quits on a thread of its own, as the run's thread cannot wait for itself.
        quitter = std::thread([&] { EXPECT_EQ(fw_->Terminate(), OVEFW_RESULT_SUCCESS); });
      } else {
        EXPECT_EQ(fw_->StopCablelessSetupAsync(), OVEFW_RESULT_SUCCESS);
      }
    };
    window->armed = true;
    ASSERT_TRUE(Begin());
    EXPECT_EQ(reports_.WaitForResult(mark_, 30s), "result 15 code -1") << testing::PrintToString(reports_.Since(mark_));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
    if (quitter.joinable()) quitter.join();
    EXPECT_FALSE(window->armed);
    const std::vector<std::string> told = reports_.Since(mark_);
    EXPECT_EQ(std::count(told.begin(), told.end(), "progress 1"), 0) << testing::PrintToString(told);
    EXPECT_TRUE(nm_->Requests("AddAndActivateConnection2").empty());
    EXPECT_TRUE(Home());
  }
  window->stop = {};
  // The stop was the stopped run's alone: the next one, NetworkManager answering again, succeeds.
  platform::SetClockSpeed(kSpeed);
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  fw_->StopCablelessSetup();
  EXPECT_EQ(reports_.WaitForResult(mark_, 2s), "result 15 code -1");
  EXPECT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_));
}

TEST_F(Stack, AStopOrQuitDuringADeviceCommandEndsItAndTheRunWithinMoments) {
  // Slow enough that the stop lands inside the command, which the device never answers: the unlock, or the lock
  // after the wireless settings, each trying for 10 s.
  platform::SetClockSpeed(2.0);
  const struct {
    const char* name;
    std::uint16_t function;
    const char* after;
    std::chrono::milliseconds wait;  // from that report into the command
    const char* never;               // the report after the command
  } commands[] = {
      // After the 8 s in which further devices may answer the probe.
      {"the unlock", 0x0100, "progress 4", 6000ms, "progress 5"},
      {"the lock", 0x0101, "progress 5", 1500ms, "progress 6"},
  };
  for (const auto& command : commands)
    for (const bool quit : {false, true}) {
      SCOPED_TRACE(std::string(command.name) + (quit ? ", at quit" : ""));
      std::vector<sim::NetDevice> devices{CablelessDevice()};
      devices[0].setup->cableless->refusals.push_back({0, command.function, 0, false});
      Start(OVEFW_CONNECTIONMODE_CABLELESS, devices);
      ASSERT_TRUE(Begin());
      ASSERT_TRUE(reports_.WaitForLine(command.after, mark_, 30s)) << testing::PrintToString(reports_.Since(mark_));
      std::this_thread::sleep_for(command.wait);
      StopRun(quit);
      const std::vector<std::string> told = reports_.Since(mark_);
      EXPECT_EQ(std::count(told.begin(), told.end(), command.never), 0) << testing::PrintToString(told);
      EXPECT_TRUE(test::WaitFor([&] { return Home(); }, 2s));
    }
}

TEST_F(Stack, AStopDuringTheFirstOfTwoProbesStartsNoSecond) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS_2, {});
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  EXPECT_TRUE(fw_->GetCablelessSetupManager()->IsCanDoStop()) << "the first probe can be stopped";
  const auto stopped = std::chrono::steady_clock::now();
  fw_->StopCablelessSetup();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
  const std::vector<std::string> told = reports_.Since(mark_);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), "result 15 code -1");
  // No step 2: the second probe never started.
  EXPECT_EQ(std::count(told.begin(), told.end(), "progress 2"), 0) << testing::PrintToString(told);
}

TEST_F(Stack, ARunRefusesTheFrameworksProbeAndEndsStoppedAtQuit) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS, {});
  ASSERT_TRUE(Begin());
  EXPECT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_BUSY);
  ASSERT_TRUE(reports_.WaitForLine("progress 4", mark_, 30s));
  // The communication manager refuses a search while the run has the device layer.
  EXPECT_NE(fw_->Probe(), OVEFW_RESULT_SUCCESS);
  // Quitting in the middle of a run ends it as a stop does.
  const std::size_t before = reports_.Events().size();
  const auto quit = std::chrono::steady_clock::now();
  ASSERT_EQ(fw_->Terminate(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(reports_.WaitForResult(before, 2s), "result 15 code -1");
  EXPECT_TRUE(reports_.WaitForLine("Terminate", before, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - quit, 2s);
  EXPECT_TRUE(test::WaitFor([&] { return Home(); }, 2s));
}

// The device layer stops a search of the framework's own when it is asked whether one runs, which a run asks first:
// the run takes the device layer over from it.
TEST_F(Stack, TheFrameworksProbeGivesWayToARun) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_EQ(fw_->Probe(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_));
  EXPECT_EQ(Stage(), sim::CablelessStage::kHome);
  EXPECT_TRUE(Home());
}

TEST_F(Stack, AnAccessPointKeyThatTheNetworkRefusesEndsWithThirteenAndTheComputerBackHome) {
  sim::CablelessProfile profile;
  profile.accessPoint.key = "not-the-setup-passphrase";
  Start(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT, {CablelessDevice(profile)});
  EXPECT_EQ(Run(), "result 13 code -1") << testing::PrintToString(reports_.Since(mark_));
  // The device is on its way to its access point; the computer was asked to join it with the key the device gave.
  EXPECT_NE(Stage(), sim::CablelessStage::kWaiting);
  const auto asked = nm_->Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].at("802-11-wireless-security.key-mgmt"), "wpa-psk");
  EXPECT_TRUE(Home());
}

TEST_F(Stack, BadAccessPointSettingsEndWithTheirResults) {
  struct Bad {
    const char* name;
    std::function<void(sim::CablelessProfile&)> make;
    const char* result;
  };
  const Bad cases[] = {
      {"no access point", [](auto& p) { p.capability = 0x1; }, "result 17 code -1"},
      {"no free place", [](auto& p) { p.accessPoint.clients = p.accessPoint.supportClients; }, "result 18 code -1"},
      {"WPA only", [](auto& p) { p.accessPoint.securityMode = 3; }, "result 19 code -1"},
      {"a key of 7 bytes", [](auto& p) { p.accessPoint.key = "1234567"; }, "result 19 code -1"},
      {"a key of 65 bytes", [](auto& p) { p.accessPoint.key = std::string(65, 'k'); }, "result 19 code -1"},
  };
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.name);
    sim::CablelessProfile profile;
    bad.make(profile);
    Start(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT, {CablelessDevice(profile)});
    EXPECT_EQ(Run(), bad.result) << testing::PrintToString(reports_.Since(mark_));
    // Nothing was sent to the device: it still waits on its setup network.
    EXPECT_EQ(Stage(), sim::CablelessStage::kWaiting);
  }
}

}  // namespace stack_test
