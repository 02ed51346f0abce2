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
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"
#include "netsetup/framework/cableless/tests/reports.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/tests/receivers.h"
#include "netsetup/framework/tests/settings.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_manager.h"
#include "tests/support/api/network_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kHardwareType = "00010002";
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

using cableless_test::Reports;

using framework_test::Settings;

class RealWifi : public test::NetworkSuite<> {
 protected:
  static void SetUpTestSuite() {
    NetworkSuite::SetUpTestSuite();
    network_->AddAddress("198.51.100.20/24");
    // The device answers from .20 of the home and access-point subnets once it has moved there.
    network_->AddAddress("203.0.113.20/24");
    ASSERT_EQ(test::Run("ip addr add 198.51.100.1/24 dev va && ip addr add 203.0.113.2/24 dev va"), 0);
  }

  void SetUp() override {
    platform::SetClockSpeed(20);
    nm = std::make_unique<test::NetworkManagerMock>(Scene());
    network_->Inside([&] {
      sim::NetDevice device;
      device.kind = sim::NetDevice::Kind::kPrinter;
      device.mac = kMac;
      device.model = "Sim Cableless Printer";
      device.address = "192.0.2.2";
      device.setup = sim::SetupProfile{};
      device.setup->cableless = sim::CablelessProfile{};
      lan_ = std::make_unique<sim::NetDeviceHost>(std::vector<sim::NetDevice>{device});
    });
  }

  void TearDown() override {
    fw_.reset();
    OVSFBundleHelper::CleanupSharedAirPort();
    OVSFBundleHelper::CleanupSharedSimpleAPAirPortSetup();
    network_->Inside([&] { lan_.reset(); });
    nm.reset();
    platform::SetClockSpeed(1.0);
    fs::remove_all(Settings());
  }

  // The framework with the program's own Wi-Fi side, filtering the device's hardware type.
  void Start(_OVEFW_CONNECTIONMODE mode) {
    framework_test::LaySettings(OVRES_DEFINITIONS, framework_test::ReadText(SEQUENCE_DOCUMENT),
                                "<CablelessMaxSetupTypeVersion value=\"1\"/>");
    fw_ = std::make_unique<COVEFW>();
    framework_test::StartFramework(*fw_, reports_, mode);
    if (testing::Test::HasFatalFailure()) return;
    COVEFWDeviceFilterInfo filter;
    filter.SetHardwareTypeFilter(kHardwareType);
    fw_->SetDisplayDeviceFilter(filter);
  }

  std::string Run() {
    const std::size_t mark = reports_.Events().size();
    EXPECT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_SUCCESS);
    return reports_.WaitForResult(mark, 30s);
  }

  sim::CablelessStage Stage() {
    sim::CablelessStage stage{};
    lan_->WithDevice(0, [&](sim::SetupDevice& device) { stage = device.Cableless(); });
    return stage;
  }

  std::unique_ptr<test::NetworkManagerMock> nm;
  std::unique_ptr<sim::NetDeviceHost> lan_;
  Reports reports_;
  std::unique_ptr<COVEFW> fw_;
};

TEST_F(RealWifi, TheDeviceJoinsTheHomeNetworkAndTheComputerIsBackOnIt) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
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
  EXPECT_EQ(nm->WifiState().at("profile"), sim::CablelessProfile{}.homeSsid);
  const auto asked = nm->Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].at("option.persist"), "volatile");
  EXPECT_EQ(asked[0].at("option.bind-activation"), "dbus-client");
  EXPECT_EQ(asked[0].at("802-11-wireless.mode"), "adhoc");
}

TEST_F(RealWifi, TheComputerStaysOnTheDevicesOwnAccessPoint) {
  // The first polls ask for the device under its own address, which it no longer answers to.
  platform::SetClockSpeed(60);
  Start(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT);
  ASSERT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Events());
  EXPECT_EQ(Stage(), sim::CablelessStage::kOwnAccessPoint);
  // Joined with the settings read from the device, and kept there.
  EXPECT_EQ(nm->WifiState().at("profile"), sim::CablelessProfile{}.accessPoint.ssid);
  const auto asked = nm->Requests("AddAndActivateConnection2");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].at("option.persist"), "volatile");
  EXPECT_EQ(asked[0].at("ipv4.method"), "auto");
  EXPECT_EQ(asked[1].at("option.persist"), "disk");
  EXPECT_EQ(asked[1].at("802-11-wireless-security.key-mgmt"), "wpa-psk");
  EXPECT_TRUE(nm->Requests("ActivateConnection").empty());
}

TEST_F(RealWifi, ARefusedKeyEndsTheRunWithTheHomeNetworkUntouched) {
  nm->SetFault("GetSecrets", "refuse");
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_EQ(Run(), "result 15 code -1");
  EXPECT_EQ(Stage(), sim::CablelessStage::kWaiting);
  EXPECT_EQ(nm->WifiState().at("profile"), sim::CablelessProfile{}.homeSsid);
  EXPECT_TRUE(nm->Requests("AddAndActivateConnection2").empty());
}

}  // namespace
