// The modules against the simulated configurable devices, in a private network on loopback: plain, protected in
// mode 2 and in mode 0, with a password.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/network.h"

namespace sim_device_test {

using namespace std::chrono_literals;

class SimDevices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }
  void SetUp() override {
    std::vector<sim::NetDevice> devices = sim::NumberedDevices(3, "127.0.0.5");
    devices[0].setup = sim::SetupProfile{.password = "secret"};
    devices[1].setup = sim::SetupProfile{.deviceNumber = 0x80, .deviceName = "TWO"};
    devices[2].setup = sim::SetupProfile{.encryptionType = 1, .encryptionMode = 1, .deviceName = "THREE"};
    host_ = std::make_unique<sim::NetDeviceHost>(devices);
    config_.SetDefineFilePath(OVRES_PACKAGE);
    api_.Initialize(&config_, nullptr);
    api_.SetConst("timeout", "500", "OVMDOVPC", nullptr);
  }
  void TearDown() override {
    for (COVTarget* target : targets_) target->Destroy(false);
    api_.Terminate();
    host_.reset();
  }
  COVTarget* Device(const char* address) {
    COVTarget* target = api_.CreateTarget();
    targets_.push_back(target);
    target->GetRootProperty()->PathToProperty("IPAddress", true)->Set(address);
    return target;
  }
  static std::string Run(COVTarget* target, const char* list, std::int32_t* result = nullptr) {
    try {
      target->ExecFunction("SingleSocketFunction_Unicast", list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    } catch (EOVException* error) {
      std::string what(static_cast<const char*>(error->GetClassName()));
      if (auto* refused = dynamic_cast<EOVErrorResultException*>(error)) {
        what += std::string(" ") + static_cast<const char*>(refused->GetProtocolName());
        if (result) *result = refused->GetResultCode();
      }
      error->Destroy();
      return what;
    }
    return "";
  }
  static std::string Text(COVTarget* target, const char* path) {
    COVProperty* p = target->GetRootProperty()->PathToProperty(path, false);
    return p ? std::string(p->ToString().View()) : "<none>";
  }

  std::unique_ptr<sim::NetDeviceHost> host_;
  COVCMApiConfig config_;
  COVCMApi api_;
  std::vector<COVTarget*> targets_;
};

TEST_F(SimDevices, TheDevicesAnswerInEveryProtection) {
  const struct {
    const char* address;
    const char* name;
    const char* mac;
  } cases[] = {{"127.0.0.5", "OLVEX-SIM", "02004F4C0000"},
               {"127.0.0.6", "TWO", "02004F4C0001"},
               {"127.0.0.7", "THREE", "02004F4C0002"}};
  for (const auto& c : cases) {
    COVTarget* device = Device(c.address);
    ASSERT_EQ(Run(device, "CheckUnicast_Unicast"), "") << c.address;
    EXPECT_EQ(Text(device, "MACAddress"), c.mac);
    ASSERT_EQ(Run(device, "GetListInfo_Unicast"), "") << c.address;
    EXPECT_EQ(Text(device, "OVPC.00_0020.DeviceName"), c.name);
    EXPECT_EQ(Text(device, "OVPC.00_0010.SubnetMask"), "255.255.255.0");
    EXPECT_EQ(Text(device, "OVPC.00_0010.IPAddress"), c.address);
  }
  EXPECT_EQ(Text(targets_[1], "OVPC.DeviceNumber"), "128");
}

TEST_F(SimDevices, UnlockTakesOnlyTheRightPassword) {
  COVTarget* device = Device("127.0.0.5");
  ASSERT_EQ(Run(device, "CheckUnicast_Unicast"), "");
  ASSERT_EQ(Run(device, "CheckPassword_Unicast"), "");
  device->GetRootProperty()->PathToProperty("OVPC.LockMode", true)->Set(std::uint8_t{0xF0});
  device->GetRootProperty()->PathToProperty("OVPC.LockTimeout", true)->Set(std::uint16_t{24});
  device->SetPassword("wrong");
  std::int32_t result = 0;
  EXPECT_EQ(Run(device, "Unlock_Unicast", &result), "EOVErrorResultException OVPC(00-0100 I)");
  EXPECT_EQ(result, 0x1000);
  device->SetPassword("secret");
  EXPECT_EQ(Run(device, "Unlock_Unicast"), "");
  bool unlocked = false;
  host_->WithDevice(0, [&](sim::SetupDevice& simulated) { unlocked = simulated.Unlocked(); });
  EXPECT_TRUE(unlocked);
  device->GetRootProperty()->PathToProperty("OVPC.LockMode", true)->Set(std::uint8_t{0});
  EXPECT_EQ(Run(device, "Lock_Unicast"), "");
  host_->WithDevice(0, [&](sim::SetupDevice& simulated) { unlocked = simulated.Unlocked(); });
  EXPECT_FALSE(unlocked);
}

TEST_F(SimDevices, TheMultiSocketFormAsksFromEveryHostAddressAndKeepsTheAnsweredOne) {
  // Two host addresses besides the loopback one, which a socket per address passes over.
  ASSERT_EQ(test::Run("ip addr add 10.1.1.1/8 dev lo && ip addr add 10.2.2.2/8 dev lo"), 0);
  COVTarget* device = Device("127.0.0.6");
  try {
    device->ExecFunction("MultiSocketFunction_Unicast", "CheckUnicast_Unicast", nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
  } catch (EOVException* error) {
    ADD_FAILURE() << static_cast<const char*>(error->GetClassName());
    error->Destroy();
  }
  EXPECT_EQ(Text(device, "MACAddress"), "02004F4C0001");
  EXPECT_EQ(Text(device, "OVPC.DeviceNumber"), "128");
  // Both host addresses asked. The function ends at the first answer, while the simulated host may still be taking in
  // the other request on its own thread, so its record is waited for (a fault would leave it at one for good).
  const auto identities = [this] {
    int identity = 0;
    for (const auto& request : host_->Requests()) {
      if (request.size() >= 14 && request[5] == 'P') ++identity;
    }
    return identity;
  };
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (identities() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(identities(), 2);
}

}  // namespace sim_device_test
