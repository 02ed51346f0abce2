// A whole cable-less setup on the program's own Wi-Fi side: the framework, the helpers, the bridge, OVSF.bundle and
// the Wi-Fi library against the simulated NetworkManager, and the simulated device in a namespace of the test's own.
// The computer's addresses on the three networks are laid on va once, the device's on vb; NetworkManager says which
// network the computer is on.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "net/base/api/file_utility.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/cableless/tests/stack_fixture.h"
#include "netsetup/framework/tests/receivers.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x02};

// The device's home network and its own access point are those the simulated device knows.
std::string Scene() {
  const sim::CablelessProfile device;
  return R"({"AutoconnectDelay": -1, "ActivationDelay": 40, "AdHocAddress": "192.0.2.1/24",
    "Devices": [{"Name": "wlan0", "Interface": "va"}],
    "AccessPoints": [
      {"Name": "home", "Ssid": ")" +
         device.homeSsid + R"(", "Frequency": 2437, "Key": ")" + device.homeKey + R"(", "Address": "198.51.100.1/24"},
      {"Name": "device", "Ssid": ")" +
         device.accessPoint.ssid + R"(", "Frequency": 2462, "Key": ")" + device.accessPoint.key +
         R"(", "Address": "203.0.113.2/24"},
      {"Name": "setup", "Ssid": "OlvexSetup-00010002", "Frequency": 2462, "Address": "192.0.2.1/24"}],
    "Profiles": [{"Name": "home", "Id": ")" +
         device.homeSsid + R"(", "Ssid": ")" + device.homeSsid + R"(", "Active": true, "KeyMgmt": "wpa-psk",
                  "Secrets": {"psk": ")" +
         device.homeKey + R"("}}]})";
}

class RealWifi : public cableless_test::WifiStack {
 protected:
  static void SetUpTestSuite() {
    WifiStack::SetUpTestSuite();
    network_->AddAddress("198.51.100.20/24");
    // The device answers from .20 of the home and access-point subnets once it has moved there.
    network_->AddAddress("203.0.113.20/24");
    ASSERT_EQ(test::Run("ip addr add 198.51.100.1/24 dev va && ip addr add 203.0.113.2/24 dev va"), 0);
  }

  void SetUp() override {
    WifiStack::SetUp();
    nm_ = std::make_unique<test::NetworkManagerMock>(Scene());
    network_->Inside([&] {
      sim::NetDevice device = cableless_test::CablelessDevice();
      device.mac = kMac;
      lan_ = std::make_unique<sim::NetDeviceHost>(std::vector<sim::NetDevice>{device});
    });
  }
};

TEST_F(RealWifi, TheDeviceJoinsTheHomeNetworkAndTheComputerIsBackOnIt) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  StartFramework(OVEFW_CONNECTIONMODE_CABLELESS);
  EXPECT_TRUE(fw_->IsCablelessSetupAvailable());
  const std::string result = Run();
  const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ASSERT_EQ(result, "result 0 code 0") << testing::PrintToString(reports_.Events());
  const std::string key = sim::CablelessProfile{}.homeKey;
  EXPECT_EQ(output.find(key), std::string::npos);
  for (const auto& entry : fs::recursive_directory_iterator(test::Home())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(contents.find(key), std::string::npos) << entry.path();
  }
  EXPECT_EQ(Stage(), sim::CablelessStage::kHome);
  EXPECT_EQ(nm_->WifiState().at("profile"), sim::CablelessProfile{}.homeSsid);
  const auto asked = nm_->Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].at("option.persist"), "volatile");
  EXPECT_EQ(asked[0].at("option.bind-activation"), "dbus-client");
  EXPECT_EQ(asked[0].at("802-11-wireless.mode"), "adhoc");
}

TEST_F(RealWifi, TheComputerStaysOnTheDevicesOwnAccessPoint) {
  // The way onto the device's access point goes through the simulated NetworkManager, which keeps real time: at ten
  // times fast each of its calls has 2.5 s, which a loaded machine may need. The first polls after it ask for the
  // device under its own address, which it no longer answers to; they wait for nothing of NetworkManager's and go
  // sixty times fast.
  platform::SetClockSpeed(10);
  StartFramework(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT);
  ASSERT_TRUE(Begin());
  ASSERT_TRUE(reports_.WaitForLine("progress 8", mark_, 30s)) << testing::PrintToString(reports_.Events());
  platform::SetClockSpeed(60);
  ASSERT_EQ(reports_.WaitForResult(mark_, 30s), "result 0 code 0") << testing::PrintToString(reports_.Events());
  EXPECT_EQ(Stage(), sim::CablelessStage::kOwnAccessPoint);
  // Joined with the settings read from the device, and kept there.
  EXPECT_EQ(nm_->WifiState().at("profile"), sim::CablelessProfile{}.accessPoint.ssid);
  const auto asked = nm_->Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].at("option.persist"), "volatile");
  EXPECT_EQ(asked[0].at("ipv4.method"), "auto");
  EXPECT_EQ(asked[1].at("option.persist"), "disk");
  EXPECT_EQ(asked[1].at("802-11-wireless-security.key-mgmt"), "wpa-psk");
  EXPECT_TRUE(nm_->Requests("ActivateConnection").empty());
}

TEST_F(RealWifi, ARefusedKeyEndsTheRunWithTheHomeNetworkUntouched) {
  nm_->SetFault("GetSecrets", "refuse");
  StartFramework(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_EQ(Run(), "result 15 code -1");
  EXPECT_EQ(Stage(), sim::CablelessStage::kWaiting);
  EXPECT_EQ(nm_->WifiState().at("profile"), sim::CablelessProfile{}.homeSsid);
  EXPECT_TRUE(nm_->Requests("AddAndActivateConnection2").empty());
}

}  // namespace
