// Asking a simulated device for its identity, inside a network namespace of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/packets/api/kvg.h"
#include "net/streamkit/device/device_info.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/network.h"

namespace {

class Capability : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    kvg::SupportOVPC();
    kvg::SupportOlvexSLP();
    kvg::SupportSNMPv1();
    kvg::SupportUDP();
    ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "", 0), kvg::KVERR_SUCCESS);
    kvg::SetOption("RETRY", 0);
    kvg::SetOption("UDP:TIMEOUT", 300);
  }
  static void TearDownTestSuite() { kvg::Terminate(); }

  static std::unique_ptr<COVDeviceInfo> Loopback() {
    auto device = std::make_unique<COVDeviceInfo>(nullptr, "", "127.0.0.1", nullptr, COVString("IP"));
    device->GetDeviceHandle()->SetDefaultTimeOutSetting(300);
    return device;
  }
};

TEST_F(Capability, LearnsTheIdentityOfAnOvpcScanner) {
  sim::NetDeviceHost host;
  auto device = Loopback();
  ASSERT_TRUE(device->GetDeviceHandle()->SetCapability(0));
  EXPECT_TRUE(device->IsOVPCSupport());
  EXPECT_EQ(device->GetIdentityResult(), kIdentitySuccess);
  EXPECT_TRUE(device->IsSupportScanner());
  EXPECT_FALSE(device->IsSupportPrinter());
  EXPECT_EQ(std::string(device->GetMacAddress()), "02004F4C5601");
  EXPECT_EQ(std::string(device->GetInterfaceName()), "Sim Scanner");
  EXPECT_EQ(device->GetDeviceHandle()->GetDefaultUseProtocol(), kProtocolOVPC);
  // No SNMP agent answers here: the device is not reached by unicast SNMP.
  EXPECT_FALSE(device->IsSNMPSupport());
  EXPECT_FALSE(device->IsIPv4Unicast());
  EXPECT_FALSE(device->GetDeviceHandle()->GetLockStatus());
}

TEST_F(Capability, TheCollectionAsksANamedDeviceBeforeItGetsAHandle) {
  sim::NetDeviceHost host;
  COVDeviceInfoCollection collection;
  auto device = Loopback();
  COVDeviceInfo* listed = device.get();
  ASSERT_EQ(collection.Add(device), 0);
  EXPECT_TRUE(listed->IsOVPCSupport());
  const auto vh = collection.MakeNewVirtualHandle(listed, false);
  EXPECT_EQ(listed->GetDeviceHandle()->GetUseProtocol(vh), kProtocolOVPC);
  std::unique_ptr<COVDeviceInfo> none;
  EXPECT_EQ(collection.Add(none), -1);
}

TEST_F(Capability, ASilentDeviceLeavesTheRecordAsItWas) {
  auto device = Loopback();
  EXPECT_TRUE(device->GetDeviceHandle()->SetCapability(0));
  EXPECT_FALSE(device->IsOVPCSupport());
  EXPECT_EQ(device->GetIdentityResult(), 0xFFFF);
  EXPECT_EQ(std::string(device->GetMacAddress()), "");
}

TEST_F(Capability, AStopFromAnotherThreadEndsTheRequestWithFalse) {
  sim::NetDeviceHost host;
  sim::NetFaults faults;
  faults.silent = true;
  host.SetFaults(faults);
  auto device = Loopback();
  COVDeviceHandle& handle = *device->GetDeviceHandle();
  handle.SetDefaultTimeOutSetting(5000);
  std::thread stopper([&handle] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    handle.StopExecCapability();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(handle.SetCapability(0));
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  // The stop is forgotten once the request ended.
  handle.SetDefaultTimeOutSetting(100);
  EXPECT_TRUE(handle.SetCapability(0));
}

}  // namespace
