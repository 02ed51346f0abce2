// Asking a simulated device for its identity, inside a network namespace of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/packets/api/kvg.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/stream/stream_api.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/network.h"

namespace {

class Capability : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    ASSERT_TRUE(net::AcquirePacketLibrary());
    kvg::SetOption("RETRY", 0);
    kvg::SetOption("UDP:TIMEOUT", 300);
  }
  static void TearDownTestSuite() { net::ReleasePacketLibrary(); }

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

// A device that answers every question twice: the second answer to the identity request still waits when the name is
// asked for, and answers another command of the same function number, which is no answer to it.
TEST_F(Capability, ASecondAnswerToTheIdentityIsNotTakenForTheName) {
  sim::NetDeviceHost host;
  sim::NetFaults faults;
  faults.twice = true;
  host.SetFaults(faults);
  auto device = Loopback();
  ASSERT_TRUE(device->GetDeviceHandle()->SetCapability(0));
  EXPECT_TRUE(device->IsSupportScanner());
  EXPECT_EQ(std::string(device->GetInterfaceName()), "Sim Scanner");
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
  // A request that ran to its time-out would take four times the bound below.
  handle.SetDefaultTimeOutSetting(16000);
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

#include "net/streamkit/send/direct_request.h"

namespace {

using namespace std::string_literals;

TEST(DirectRequest, ChecksProtocolsAndFindsTheHost) {
  struct Case {
    std::int16_t protocols, versions;
    bool direct;
    int result;
  } cases[] = {
      {0, kIPv4, false, -12},
      {kProtocolSLP, kIPv4, false, -12},
      {kProtocolOVPC, kIPv4, false, 0},
      {kProtocolOVPC, kIPv6, false, -12},  // OVPC is not spoken over IPv6.
      {kProtocolOVPC, kIPv4, true, -12},   // A direct request needs SNMP.
      {kProtocolSNMP, kIPv6, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::CheckExchange("IP", c.protocols, c.versions, c.direct), c.result) << c.protocols << c.versions;
  EXPECT_EQ(net::CheckExchange("LOCAL", 0, 0, true), 0);

  COVDeviceInfo device(nullptr, "", "192.0.2.1", nullptr, COVString("IP"));
  device.SetIPv6Address(COVString("fe80::a"));
  EXPECT_EQ(net::RequestHost("IP", kIPv4 | kIPv6, device), "192.0.2.1");
  EXPECT_EQ(net::RequestHost("IP", kIPv6, device), "[fe80::a]");
  EXPECT_EQ(net::RequestHost("IP", 0, device), std::nullopt);
}

class DirectRequestPacket : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(net::AcquirePacketLibrary()); }
  static void TearDownTestSuite() { net::ReleasePacketLibrary(); }

  void Add(const char* oid, const char* type, const char* rtype, COVVariant value) {
    auto data = std::make_unique<CAccessData>();
    data->oid = COVString(oid);
    data->type = COVString(type);
    data->rtype = COVString(rtype);
    data->value = value;
    record.AddAccessData(std::move(data));
  }

  std::string Fill(int expected) {
    kvg::IKVPacket* made = nullptr;
    EXPECT_EQ(kvg::CreatePacket("SNMPv1.Default", made), kvg::KVERR_SUCCESS);
    std::unique_ptr<kvg::IKVPacket> packet(made);
    EXPECT_EQ(net::FillDirectRequest(record, *packet), expected);
    std::string bytes;
    if (expected == 0) {
      EXPECT_EQ(packet->ToBinary(bytes), kvg::KVERR_SUCCESS);
    }
    return bytes;
  }

  void SetUp() override { record.GetInternalData()->SetAccessList(new AccessList); }

  COVVirtualHandleSetting record{nullptr, 1, COVVirtualHandleSettingData()};
};

COVVariant Text(const char* text) {
  COVVariant value;
  value.Set(COVString(text));
  return value;
}

COVVariant Long(std::int32_t number) {
  COVVariant value;
  value.SetLong(number);
  return value;
}

TEST_F(DirectRequestPacket, ASetCarriesEachValueInItsType) {
  Add("1.3.6.1.4.1.32473.9.1.0", "OctetString", "SetRequest", Text("new"));
  Add("1.3.6.1.4.1.32473.9.3.0", "INTEGER", "SetRequest", Text("300"));
  Add("1.3.6.1.4.1.32473.9.4.0", "OIDSTRING", "SetRequest", Text("1.3.6.1.200"));
  const std::string bytes = Fill(0);
  EXPECT_NE(bytes.find('\xA3'), std::string::npos);
  EXPECT_NE(bytes.find("\x04\x03new"s), std::string::npos);
  EXPECT_NE(bytes.find("\x02\x02\x01\x2C"s), std::string::npos);
  EXPECT_NE(bytes.find("\x06\x05\x2B\x06\x01\x81\x48"s), std::string::npos);
}

TEST_F(DirectRequestPacket, RefusesUnknownTypesAndTextForNumbers) {
  Add("1.3.6.1.4.1.32473.9.3.0", "INTEGER", "SetRequest", Text("three"));
  Fill(-12);
  record.GetInternalData()->clearAccessList();
  Add("1.3.6.1.4.1.32473.9.3.0", "FLOAT", "GetRequest", Long(1));
  Fill(-12);
}

TEST_F(DirectRequestPacket, AGetNextAsksForTheStatusByItsAlias) {
  Add("TqGetStatus", "INTEGER", "GetNextRequest", Long(0));
  const std::string bytes = Fill(0);
  EXPECT_NE(bytes.find('\xA1'), std::string::npos);
  EXPECT_NE(bytes.find("\x2B\x06\x01\x04\x01\x81\xFD\x59\x01\x02\x02\x01\x01\x01\x04"s), std::string::npos);
}

}  // namespace
