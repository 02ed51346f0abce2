// The cable-less setup on the whole stack: the framework with the program's own Wi-Fi side (OVSF.bundle among this
// bundle's plug-ins) on the simulated NetworkManager, which moves the test's side of the veth pair between the home,
// setup and access-point subnets as the computer joins them, and the simulated device in cable-less mode on the
// other side. The clock runs fast; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/tests/receivers.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_manager.h"

namespace stack_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kHardwareType = "00010002";

class Reports : public framework_test::Recorder {
 public:
  void OnCablelessSetupProgress(_OVECS_STEP step) override { Note("progress " + std::to_string(step)); }
  void OnExecuteCablelessSetup(_OVECS_RESULT result, COVEFWNIFInfo*, _OVEASYAPP_EXIT_CODE code) override {
    Note("result " + std::to_string(result) + " code " + std::to_string(code));
  }
  std::string WaitForResult(std::size_t from, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (std::size_t seen = from;; ++seen) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms || !WaitFor(seen + 1, left)) return "";
      const std::string line = Events()[seen];
      if (line.rfind("result", 0) == 0) return line;
    }
  }
  std::vector<std::string> Since(std::size_t from) const {
    const std::vector<std::string> all = Events();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }
};

fs::path Settings() { return fs::path(COVFileUtility::GetDefaultResourcePath().View()) / "Settings"; }

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The computer is at home on the network that the device knows as its home; the device's own access point and, for
// the access-point set-up, its open setup network are in range. The computer's addresses end in .254.
std::string Scene() {
  const sim::CablelessProfile device;
  return R"({"AutoconnectDelay": -1, "ActivationDelay": 40, "AdHocAddress": "192.0.2.1/24",
    "Devices": [{"Name": "wlan0", "Interface": "va", "MoveAddresses": true}],
    "AccessPoints": [
      {"Name": "home", "Ssid": ")" +
         device.homeSsid + R"(", "Key": ")" + device.homeKey + R"(", "Address": "198.51.100.254/24"},
      {"Name": "device", "Ssid": ")" +
         device.accessPoint.ssid + R"(", "Frequency": 2462, "Key": ")" + device.accessPoint.key +
         R"(", "Address": "203.0.113.254/24"},
      {"Name": "setup", "Ssid": "OlvexSetup-)" +
         kHardwareType + R"(", "Frequency": 2462, "Address": "192.0.2.1/24"}],
    "Profiles": [{"Name": "home", "Id": ")" +
         device.homeSsid + R"(", "Ssid": ")" + device.homeSsid + R"(", "Active": true, "KeyMgmt": "wpa-psk",
                  "Secrets": {"psk": ")" +
         device.homeKey + R"("}}]})";
}

class Stack : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    network_ = new test::SecondNetwork();
    const sim::CablelessProfile profile;
    network_->AddAddress(profile.homeAddress + "/24");
    network_->AddAddress(profile.accessPointAddress + "/24");
  }
  static void TearDownTestSuite() {
    delete network_;
    network_ = nullptr;
  }

  void SetUp() override {
    platform::SetClockSpeed(20.0);
    nm_ = std::make_unique<test::NetworkManagerMock>(Scene());
    sim::NetDevice device;
    device.kind = sim::NetDevice::Kind::kPrinter;
    device.model = "Sim Cableless Printer";
    device.address = "192.0.2.2";
    device.setup = sim::SetupProfile{};
    device.setup->cableless = sim::CablelessProfile{};
    network_->Inside([&] { lan_ = std::make_unique<sim::NetDeviceHost>(std::vector<sim::NetDevice>{device}); });
  }
  void TearDown() override {
    fw_.reset();
    OVSFBundleHelper::CleanupSharedAirPort();
    OVSFBundleHelper::CleanupSharedSimpleAPAirPortSetup();
    network_->Inside([&] { lan_.reset(); });
    nm_.reset();
    platform::SetClockSpeed(1.0);
    fs::remove_all(Settings());
  }

  void Start(_OVEFW_CONNECTIONMODE mode) {
    fs::remove_all(Settings());
    const fs::path framework = Settings() / "Framework";
    fs::create_directories(Settings() / "Strings" / "00" / "Default");
    fs::create_directories(Settings() / "UI" / "00" / "Default");
    fs::create_directories(framework);
    fs::copy_file(fs::path(OVRES_DEFINITIONS) / "ovres200.dat", framework / "ovres200.dat");
    fs::copy_file(fs::path(OVRES_DEFINITIONS) / "ovres304.dat", framework / "ovres304.dat");
    std::ifstream in(SEQUENCE_DOCUMENT);
    const std::string sequence((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int file = 305; file <= 316; ++file) Write(framework / ("ovres" + std::to_string(file) + ".dat"), sequence);
    Write(framework / "ovres302.dat", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Resource xmlns=\"") +
                                          ovefw::kResourceMapNamespace + "\"/>");
    Write(framework / "ovres303.dat",
          std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Help xmlns=\"") + ovefw::kHelpMapNamespace + "\"/>");
    const std::string conf = "<OVECMConf><PropertyMap><Property name=\"Initialize.RootDir\" value=\"" +
                             framework.string() +
                             "\"/><Property name=\"Initialize.DisableLocalizeUtility\" value=\"true\"/>"
                             "<Property name=\"Initialize.USBDriverWrapper.Disable\" value=\"true\"/>"
                             "<Property name=\"Initialize.XMLDefineFileConfFile\" value=\"\"/>"
                             "</PropertyMap></OVECMConf>";
    Write(framework / "ovres300.dat",
          std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Configurations xmlns=\"") +
              ovefw::kConfigurationNamespace + "\"><CablelessMaxSetupTypeVersion value=\"1\"/><CommunicationManager>" +
              conf + "</CommunicationManager></Configurations>");
    fw_ = std::make_unique<COVEFW>();
    ASSERT_EQ(fw_->Initialize(OVEFW_APPMODE_EASY, mode, nullptr, OVEFW_PRODUCTTYPE_NONE, &reports_, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, 0, false),
              OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(reports_.WaitFor(1));
    ASSERT_EQ(reports_.Events()[0], "Initialize 0");
    fw_->End();
    COVEFWDeviceFilterInfo filter;
    filter.SetHardwareTypeFilter(kHardwareType);
    fw_->SetDisplayDeviceFilter(filter);
  }

  std::string Run() {
    mark_ = reports_.Events().size();
    EXPECT_EQ(fw_->ExecuteCablelessSetup(0, 0, false), OVEFW_RESULT_SUCCESS);
    return reports_.WaitForResult(mark_, 30s);
  }

  sim::CablelessStage Stage() {
    sim::CablelessStage stage{};
    lan_->WithDevice(0, [&](sim::SetupDevice& device) { stage = device.Cableless(); });
    return stage;
  }

  static inline test::SecondNetwork* network_ = nullptr;
  std::unique_ptr<test::NetworkManagerMock> nm_;
  std::unique_ptr<sim::NetDeviceHost> lan_;
  Reports reports_;
  std::unique_ptr<COVEFW> fw_;
  std::size_t mark_ = 0;
};

TEST_F(Stack, AdHocTheDeviceGoesHomeAndSoDoesTheComputer) {
  Start(OVEFW_CONNECTIONMODE_CABLELESS);
  ASSERT_TRUE(fw_->IsCablelessSetupAvailable());
  ASSERT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_)) << " stage "
                                      << static_cast<int>(Stage());
  EXPECT_EQ(Stage(), sim::CablelessStage::kHome);
  EXPECT_EQ(nm_->WifiState().at("profile"), sim::CablelessProfile().homeSsid);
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

TEST_F(Stack, OnItsOwnAccessPointTheComputerStaysWithTheDevice) {
  platform::SetClockSpeed(60.0);
  Start(OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT);
  ASSERT_EQ(Run(), "result 0 code 0") << testing::PrintToString(reports_.Since(mark_)) << " stage "
                                      << static_cast<int>(Stage());
  EXPECT_EQ(Stage(), sim::CablelessStage::kOwnAccessPoint);
  EXPECT_EQ(nm_->WifiState().at("access-point").find("device") != std::string::npos, true)
      << nm_->WifiState().at("access-point");
}

}  // namespace stack_test
