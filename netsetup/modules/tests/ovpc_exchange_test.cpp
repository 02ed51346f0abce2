// Packet lists of the shipped definitions run through the execute-function and protocol modules against a device
// that a stand-in socket module plays (the test's own, in place of the socket module).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/api/ovpc_module.h"
#include "netsetup/modules/api/ovpc_packet.h"
#include "netsetup/modules/tests/definitions_folder.h"
#include "platform/core/api/folders.h"

namespace ovpc_exchange_test {

using Bytes = std::vector<std::uint8_t>;
constexpr net::Module kPeer{"Test", "Peer"};

// The device: answers each request with any number of datagrams.
struct Device {
  std::function<std::vector<Bytes>(const Bytes&)> answer;
  std::vector<Bytes> requests;
  std::vector<int> statuses;
  std::mutex lock;  // The probe's threads write at once.
  std::function<bool(const std::string&)> silent = [](const std::string&) { return false; };
};
Device* device = nullptr;

class PeerStream : public IOVStream {
 public:
  COVString GetClassName() const override { return "PeerStream"; }
  const char* GetStreamType() const override { return "Socket"; }
  void Open(_OV_OPEN_MODES) override { open_ = true; }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override {
    if (queue_.empty()) net::Throw<EOVTimeoutException>(kPeer);
    const Bytes datagram = queue_.front();
    queue_.pop_front();
    const auto n = std::min<std::int32_t>(size, static_cast<std::int32_t>(datagram.size()));
    std::copy_n(datagram.begin(), n, buffer);
    return n;
  }
  void Write(const std::uint8_t* data, std::int32_t size) override {
    const Bytes request(data, data + size);
    std::lock_guard lock(device->lock);
    device->requests.push_back(request);
    if (device->silent(name)) return;
    for (const Bytes& reply : device->answer(request)) queue_.push_back(reply);
  }
  std::string name;
  void Flush() override {}
  void Seek(std::int32_t) override {}
  std::int32_t GetDataLength() override { return 0; }
  void Clear() override {}

 private:
  bool open_ = false;
  std::deque<Bytes> queue_;
};

class Peer : public IOVModInstanceIF {
 public:
  void CreateInstance(COVModuleInstance* instance, COVModuleParamCollection* params) override {
    stream_.name = static_cast<const char*>(instance->GetName());
    IOVModInstanceIF::CreateInstance(instance, params);
  }
  void DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) override {}
  IOVStream* GetSendStream() override { return &stream_; }
  IOVStream* GetRecvStream() override { return &stream_; }
  void CallMethod(COVModuleInstance*, COVModuleParamCollection*) override {}
  void Stop(COVModuleInstance*, COVModuleParamCollection*) override {}
  void SetLastPacketStatus(OVCM_PACKET_STATUS status) override {
    std::lock_guard lock(device->lock);
    device->statuses.push_back(status);
  }

 private:
  PeerStream stream_;
};

class PeerModule : public COVModule {
 protected:
  IOVModInstanceIF* onNew() override { return new Peer; }
  void onDelete(IOVModInstanceIF* worker) override { delete worker; }
};

// A reply to a request: its header with the type letter raised, a result, a device number, and data.
Bytes Reply(const Bytes& request, std::uint16_t result, const Bytes& data, std::uint8_t number = 0) {
  Bytes reply(request.begin(), request.begin() + 14);
  reply[5] = static_cast<std::uint8_t>(reply[5] + 0x20);
  reply[7] = number;
  reply[10] = static_cast<std::uint8_t>(result >> 8);
  reply[11] = static_cast<std::uint8_t>(result);
  reply[12] = static_cast<std::uint8_t>(data.size() >> 8);
  reply[13] = static_cast<std::uint8_t>(data.size());
  reply.insert(reply.end(), data.begin(), data.end());
  return reply;
}

std::uint16_t Function(const Bytes& request) { return static_cast<std::uint16_t>(request[8] << 8 | request[9]); }

class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    device = &device_;
    // The shipped definitions, their sockets served by the stand-in.
    const std::filesystem::path folder = module_tests::FreshFolder("peer-definitions");
    module_tests::CopyDefinitions(folder, [this](const std::filesystem::path& name, std::string& body) {
      for (std::size_t at; (at = body.find("module=\"OVMDSock\"")) != std::string::npos;) {
        body.replace(at, 17, "module=\"TestPeer\"");
      }
      Edit(name, body);
    });
    api_.AddModuleStaticLibrary("TestPeer", new PeerModule);
    module_tests::Start(api_, paths_, config_, folder);
    target_ = api_.CreateTarget();
    Set("IPAddress", "192.0.2.7");
  }
  void TearDown() override {
    target_->Destroy(false);
    api_.Terminate();
    device = nullptr;
  }
  // A test's own change to the shipped definitions.
  virtual void Edit(const std::filesystem::path& /*name*/, std::string& /*body*/) {}
  void Set(const char* path, const char* text) { target_->GetRootProperty()->PathToProperty(path, true)->Set(text); }
  COVProperty* At(const char* path) { return target_->GetRootProperty()->PathToProperty(path, false); }
  std::string Text(const char* path) {
    COVProperty* p = At(path);
    return p ? std::string(p->ToString().View()) : "<none>";
  }
  // The name of what the function ended with, "" for success.
  std::string Run(const char* function, const char* list, std::int32_t* result = nullptr) {
    try {
      target_->ExecFunction(function, list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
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

  Device device_;
  COVLocalizeUtility paths_;
  COVCMApiConfig config_;
  COVCMApi api_;
  COVTarget* target_ = nullptr;
};

TEST_F(Exchange, AListStoresWhatTheDeviceAnswersAndPassesOverWhatItDoesNotSupport) {
  device_.answer = [](const Bytes& request) -> std::vector<Bytes> {
    switch (Function(request)) {
      case 0x0010:  // A stray datagram first: another function's reply.
        return {Reply(Bytes{'O', 'L', 'V', 'E', 'X', 'Q', 0, 0, 0, 0x11, 0, 0, 0, 0}, 0, {}),
                Reply(request, 0, {0x80, 0x00, 192, 0, 2, 9, 255, 255, 255, 0, 192, 0, 2, 1})};
      case 0x0008: return {Reply(request, 0, {0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1})};
      case 0x0020: return {Reply(request, 0, {3, 'o', 'n', 'e', 2, 'u', 'p'})};
      default: return {Reply(request, 0xFF01, {})};
    }
  };
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "GetListInfo_Unicast"), "");
  EXPECT_EQ(At("OVPC.00_0010.NICAutoIP")->ToUShort(0), 0x8000);
  EXPECT_EQ(Text("OVPC.00_0010.IPAddress"), "192.0.2.9");
  EXPECT_EQ(Text("OVPC.00_0010.Gateway"), "192.0.2.1");
  EXPECT_EQ(At("OVPC.00_0008.SupportTopology")->ToUInt32(0), 6u);
  EXPECT_EQ(At("OVPC.00_0008.SupportTopologyType2")->ToUInt32(0), 0x100u);
  EXPECT_EQ(At("OVPC.00_0008.SupportTopologyType3")->ToUInt32(0), 1u);
  EXPECT_EQ(Text("OVPC.00_0020.DeviceName"), "one");
  EXPECT_EQ(Text("OVPC.00_0020.Location"), "up");
  EXPECT_EQ(At("OVPC.00_0017.Status")->ToUShort(0), 0xFF01);
  EXPECT_EQ(device_.requests.size(), 8u);
  ASSERT_GE(device_.statuses.size(), 2u);
  EXPECT_EQ(device_.statuses[0], 1);  // The stray one.
  EXPECT_EQ(device_.statuses[1], 0);
  // The printer part is asked with its own device number.
  EXPECT_EQ(device_.requests[5][6], 0x02);
  EXPECT_EQ(device_.requests[5][7], 0x01);
}

TEST_F(Exchange, AWrongPasswordIsRefusedUnderTheUnlocksName) {
  device_.answer = [](const Bytes& request) -> std::vector<Bytes> { return {Reply(request, 0x1000, {})}; };
  target_->SetPassword("wrong");
  target_->GetRootProperty()->PathToProperty("OVPC.LockMode", true)->Set(std::uint8_t{0xF0});
  target_->GetRootProperty()->PathToProperty("OVPC.LockTimeout", true)->Set(std::uint16_t{24});
  std::int32_t result = 0;
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "Unlock_Unicast", &result), "EOVErrorResultException OVPC(00-0100 I)");
  EXPECT_EQ(result, 0x1000);
  ASSERT_EQ(device_.requests.size(), 1u);
  const Bytes& unlock = device_.requests[0];
  EXPECT_EQ(unlock[5], 'I');
  EXPECT_EQ(Bytes(unlock.begin() + 14, unlock.begin() + 17), (Bytes{0xF0, 0x00, 24}));
  EXPECT_EQ(Bytes(unlock.begin() + 17, unlock.end()), (Bytes{0, 5, 'w', 'r', 'o', 'n', 'g'}));
}

TEST_F(Exchange, SettingsGoOutOnlyWhenChangedAndTimeOutsEndTheList) {
  device_.answer = [](const Bytes&) -> std::vector<Bytes> { return {}; };
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "SetDetail_Unicast"), "");
  EXPECT_TRUE(device_.requests.empty());  // Nothing changed.
  Set("OVPC.00_0020.DeviceName", "two");
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "SetDetail_Unicast"), "EOVTimeoutException");
  ASSERT_EQ(device_.requests.size(), 2u);  // Two tries of 00-0020 S, then the list ends.
  EXPECT_EQ(Function(device_.requests[0]), 0x0020);
  EXPECT_EQ(device_.requests[0][5], 'S');
}

TEST_F(Exchange, ABroadcastReplyCountsOnlyFromTheDevicesMACAddressAndModeTwoProtectsBothWays) {
  Set("MACAddress", "001B2C3D4E5F");
  target_->GetRootProperty()->PathToProperty("OVPC.DeviceNumber", true)->Set(std::uint8_t{0x80});
  COVPCKeys keys;
  keys.SetDeviceNumber(0x80);
  device_.answer = [&keys](const Bytes& request) -> std::vector<Bytes> {
    const Bytes other{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x60, 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 192, 0, 2, 8, 0};
    const Bytes mine{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 'G', 1, 1, 0, 0, 0, 0, 0, 1, 192, 0, 2, 7, 2, 'm', 'e'};
    std::vector<Bytes> out;
    for (const Bytes& data : {other, mine}) {
      COVPCPacket packet;
      const Bytes reply = Reply(request, 0, data, 0x80);
      packet.Write(reply.data(), static_cast<std::int32_t>(reply.size()));
      packet.Encrypts(&keys, nullptr);
      out.emplace_back(packet.Data().begin(), packet.Data().end());
    }
    return out;
  };
  EXPECT_EQ(Run("SingleSocketFunction_Broadcast", "RebootPolling_Broadcast"), "");
  EXPECT_EQ(Text("OVPC.00_0000.ModelName"), "me");
  EXPECT_EQ(Text("OVPC.00_0000.IPAddress"), "192.0.2.7");
  EXPECT_EQ(At("OVPC.DeviceNumber")->ToByte(0), 0x80);
  ASSERT_EQ(device_.statuses.size(), 2u);
  EXPECT_EQ(device_.statuses[0], 2);  // Another device's MAC address.
  EXPECT_EQ(device_.statuses[1], 0);
}

// Three devices hear every request sent to all. Each answer carries its sender's MAC address first, so that only
// the device meant is read, a refusal of the password too.
TEST_F(Exchange, AnswersToAllAreReadOnlyFromTheDeviceMeant) {
  Set("MACAddress", "001B2C3D4E5F");
  const Bytes others[] = {{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x60}, {0, 0x1B, 0x2C, 0x3D, 0x4E, 0x61}};
  const Bytes mine{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  const auto with = [](const Bytes& mac, const Bytes& data) {
    Bytes all = mac;
    all.insert(all.end(), data.begin(), data.end());
    return all;
  };
  device_.answer = [&](const Bytes& request) -> std::vector<Bytes> {
    std::vector<Bytes> out;
    switch (Function(request)) {
      case 0x0010:  // The others first, each with settings of its own.
        for (const Bytes& mac : others)
          out.push_back(Reply(request, 0xE000, with(mac, {0, 20, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})));
        out.push_back(Reply(request, 0xE000, with(mine, {0x80, 0, 192, 0, 2, 7, 255, 255, 255, 0, 192, 0, 2, 1})));
        break;
      case 0x0020:
        out.push_back(Reply(request, 0xE000, with(others[0], {5, 'o', 't', 'h', 'e', 'r', 0})));
        out.push_back(Reply(request, 0xE000, with(mine, {2, 'm', 'e', 0})));
        break;
      case 0x0100:  // Another device refuses the password; this one takes it.
        out.push_back(Reply(request, 0x1000, others[1]));
        out.push_back(Reply(request, 0xE000, mine));
        break;
      default:
        for (const Bytes& mac : others) out.push_back(Reply(request, 0xE000, with(mac, Bytes(18, 0x33))));
        out.push_back(Reply(request, 0xE000, with(mine, {0, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    }
    return out;
  };
  EXPECT_EQ(Run("SingleSocketFunction_Broadcast", "GetListInfo_Broadcast"), "");
  EXPECT_EQ(At("OVPC.00_0010.NICAutoIP")->ToUShort(0), 0x8000);
  EXPECT_EQ(Text("OVPC.00_0010.IPAddress"), "192.0.2.7");
  EXPECT_EQ(Text("OVPC.00_0020.DeviceName"), "me");
  EXPECT_EQ(At("OVPC.00_0008.SupportTopology")->ToUInt32(0), 7u);
  EXPECT_EQ(Text("MACAddress"), "001B2C3D4E5F");
  {
    std::lock_guard lock(device_.lock);
    ASSERT_GE(device_.statuses.size(), 3u);
    EXPECT_EQ(device_.statuses[0], 2);  // Another device's.
    EXPECT_EQ(device_.statuses[1], 2);
    EXPECT_EQ(device_.statuses[2], 0);
  }

  target_->SetPassword("right");
  target_->GetRootProperty()->PathToProperty("OVPC.LockMode", true)->Set(std::uint8_t{0xF0});
  EXPECT_EQ(Run("SingleSocketFunction_Broadcast", "Unlock_Broadcast"), "");
}

// The data of a request as the device reads it: unprotected as the keys say.
Bytes DataOf(const Bytes& request, const COVPCKeys& keys) {
  COVPCPacket packet;
  packet.Write(request.data(), static_cast<std::int32_t>(request.size()));
  packet.Dencrypts(&keys, nullptr);
  const std::int32_t length = packet.ReadDataLength();
  return Bytes(packet.GetBuffer(14, length), packet.GetBuffer(14, length) + length);
}

// A network as a device lists it: name, option, text to show, channel, security type, signal.
Bytes Network(const std::string& name, std::uint8_t channel, std::uint8_t security, std::uint8_t signal) {
  Bytes out{static_cast<std::uint8_t>(name.size())};
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(name.size() + 1));
  out.insert(out.end(), name.begin(), name.end());
  out.push_back('*');
  out.insert(out.end(), {channel, security, signal});
  return out;
}

// A list of networks: its packet id, a finished scan, the count, then the networks.
Bytes NetworkList(const std::vector<Bytes>& networks) {
  Bytes out{7, 1, static_cast<std::uint8_t>(networks.size())};
  for (const Bytes& network : networks) out.insert(out.end(), network.begin(), network.end());
  return out;
}

// The wireless side: nine access points over the two lists, each network with all six fields, one ad-hoc network,
// and the security words after the settings of 00-0064.
TEST_F(Exchange, TheWirelessListsAndSecurityWordsAreReadFieldByField) {
  std::vector<Bytes> first;
  for (std::uint8_t n = 0; n < 7; ++n) first.push_back(Network("ap" + std::to_string(n), n + 1, n, 3));
  device_.answer = [&](const Bytes& request) -> std::vector<Bytes> {
    switch (Function(request)) {
      case 0x0056: return {Reply(request, 0, NetworkList(first))};
      case 0x0057: return {Reply(request, 0, NetworkList({Network("ap7", 11, 7, 1), Network("OlvexNet", 6, 6, 2)}))};
      case 0x0058: return {Reply(request, 0, NetworkList({Network("peer", 1, 1, 0)}))};
      case 0x0059: return {Reply(request, 0, NetworkList({}))};
      default: return {Reply(request, 0xFF01, {})};
    }
  };
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "GetWirelessLANInfo_Unicast"), "");
  EXPECT_EQ(At("OVPC.00_0056.ESSIDCount")->ToUInt32(0), 7u);
  EXPECT_EQ(At("OVPC.00_0057.ESSIDCount")->ToUInt32(0), 2u);
  EXPECT_EQ(At("OVPC.00_0056.SignalLevelType")->ToUInt32(0), 1u);
  EXPECT_EQ(Text("OVPC.00_0056.ESSID.6.ESSIDName"), "ap6");
  EXPECT_EQ(At("OVPC.00_0056.ESSID.6.SecurityType")->ToUInt32(0), 6u);
  EXPECT_EQ(At("OVPC.00_0056.ESSID.6.ChannelNum")->ToUInt32(0), 7u);
  EXPECT_EQ(Text("OVPC.00_0057.ESSID.1.ESSIDName"), "OlvexNet");
  EXPECT_EQ(Text("OVPC.00_0057.ESSID.1.DisplayString"), "OlvexNet*");
  EXPECT_EQ(At("OVPC.00_0057.ESSID.1.ESSIDOption")->ToUInt32(9), 0u);
  EXPECT_EQ(At("OVPC.00_0057.ESSID.1.ChannelNum")->ToUInt32(0), 6u);
  EXPECT_EQ(At("OVPC.00_0057.ESSID.1.SecurityType")->ToUInt32(0), 6u);
  EXPECT_EQ(At("OVPC.00_0057.ESSID.1.SignalLevel")->ToUInt32(0), 2u);
  EXPECT_EQ(Text("OVPC.00_0058.IBSSID.0.IBSSIDName"), "peer");
  EXPECT_EQ(Text("OVPC.00_0058.IBSSID.0.DisplayString"), "peer*");
  EXPECT_EQ(At("OVPC.00_0058.IBSSID.0.SecurityType")->ToUInt32(9), 1u);
  EXPECT_EQ(At("OVPC.00_0059.IBSSIDCount")->ToUInt32(9), 0u);

  device_.answer = [](const Bytes& request) -> std::vector<Bytes> {
    switch (Function(request)) {
      case 0x0064: return {Reply(request, 0, {4, 254, 0, 0, 0x40, 0x1F, 0, 0, 0, 3})};
      case 0x0010: return {Reply(request, 0, {0, 20, 192, 0, 2, 9, 255, 255, 255, 0, 192, 0, 2, 1})};
      case 0x0008: return {Reply(request, 0, {0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1})};
      case 0x0020: return {Reply(request, 0, {0, 0})};
      default: return {Reply(request, 0xFF01, {})};
    }
  };
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "GetDetail_Unicast"), "");
  EXPECT_EQ(At("OVPC.00_0064.AuthenticationAlgorithm")->ToUInt32(0), 4u);
  EXPECT_EQ(At("OVPC.00_0064.SecurityMode")->ToUInt32(0), 254u);
  EXPECT_EQ(At("OVPC.00_0064.SupportSecurity")->ToUInt32(0), 0x401Fu);
  EXPECT_EQ(At("OVPC.00_0064.AdhocSupportSecurity")->ToUInt32(0), 0x3u);
  EXPECT_EQ(At("OVPC.00_0008.CurrentTopology")->ToUInt32(0), 4u);
}

// A device says in 00-0100 whether it can be asked to scan for networks again; an older one ends its answer before
// those fields, and the program then never asks. The scan's start and the lists' state come back field by field.
TEST_F(Exchange, TheScanForNetworksIsOfferedStartedAndReported) {
  Bytes support{0, 1, 1, 0, 0x03, 0x02, 0x00};  // Hashed passwords, storage; scans, access points only.
  device_.answer = [&](const Bytes& request) -> std::vector<Bytes> {
    switch (Function(request)) {
      case 0x0005: return {Reply(request, 0, {0, 1, 0, 2, 0, 3, 1, 0x01, 0xF4, 1})};
      case 0x0100: return {Reply(request, 0, support)};
      case 0x005A: return {Reply(request, 0, {1})};  // A scan already runs.
      case 0x0056: return {Reply(request, 0, {7, 0xFF, 1, 3, 'o', 'l', 'd', 0, 3, 'o', 'l', 'd', 1, 1, 3})};
      default: return {Reply(request, 0xFF01, {})};
    }
  };
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "GetSupportInformation_Unicast"), "");
  EXPECT_EQ(At("OVPC.00_0100.SupportPasswordAuthType")->ToUShort(9), 1);
  EXPECT_EQ(At("OVPC.00_0100.SupportStrageDeviceFunction")->ToByte(9), 1);
  EXPECT_EQ(At("OVPC.00_0100.SupportWLanSettings")->ToUShort(9), 0x0003);
  EXPECT_EQ(At("OVPC.00_0100.SupportESSIDList")->ToByte(9), 2);
  EXPECT_EQ(At("OVPC.00_0100.SupportIBSSIDList")->ToByte(9), 0);
  EXPECT_EQ(At("OVPC.00_0005.SupportSSIDTriggerScan")->ToByte(9), 1);

  // The refresh goes out although nothing marked it changed, with the one byte that asks for a scan.
  device_.requests.clear();
  Set("OVPC.00_005A.SSIDListRefresh", "1");
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "RefreshSSIDList_Unicast"), "");
  ASSERT_EQ(device_.requests.size(), 1u);
  EXPECT_EQ(device_.requests[0][5], 'S');
  EXPECT_EQ(Bytes(device_.requests[0].begin() + 12, device_.requests[0].end()), (Bytes{0, 1, 1}));
  EXPECT_EQ(At("OVPC.00_005A.SSIDListRefreshReply")->ToByte(9), 1);
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "GetWirelessLANInfo_Unicast"), "");
  EXPECT_EQ(At("OVPC.00_0056.SignalLevelType")->ToByte(0), 0xFF);  // Still scanning: the old list.
  EXPECT_EQ(Text("OVPC.00_0056.ESSID.0.ESSIDName"), "old");

  support = {0, 0, 0};  // An older device: its short answer still counts.
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "GetSupportInformation_Unicast"), "");
  EXPECT_EQ(At("OVPC.00_0100.SupportPasswordAuthType")->ToUShort(9), 0);
  EXPECT_EQ(At("OVPC.00_0100.Status")->ToUShort(9), 0);
}

// The passphrase has a function of its own, after the key; it goes out only when changed, and always protected when
// the device protects at all, where the network's name is not.
TEST_F(Exchange, ThePassphraseGoesOutProtectedAfterTheKey) {
  Set("MACAddress", "001B2C3D4E5F");
  target_->GetRootProperty()->PathToProperty("OVPC.EncryptionType", true)->Set(std::uint8_t{1});
  device_.answer = [](const Bytes& request) -> std::vector<Bytes> { return {Reply(request, 0, {})}; };
  const std::string passphrase = "olvex-secret-42";
  COVProperty* secret = target_->GetRootProperty()->PathToProperty("OVPC.00_006C.SecurityPassword", true);
  secret->Set(reinterpret_cast<const std::uint8_t*>(passphrase.data()), static_cast<std::int32_t>(passphrase.size()));
  secret->SetModify(true);
  COVProperty* key = target_->GetRootProperty()->PathToProperty("OVPC.00_0065.Password", true);
  key->Set(reinterpret_cast<const std::uint8_t*>("k"), 1);
  key->SetModify(true);
  Set("OVPC.00_0094.SSID", "OlvexNet");
  EXPECT_EQ(Run("SingleSocketFunction_Unicast", "SetDetail_Unicast"), "");
  std::vector<Bytes> sent;
  {
    std::lock_guard lock(device_.lock);
    sent = device_.requests;
  }
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(Function(sent[0]), 0x0065);
  EXPECT_EQ(Function(sent[1]), 0x006C);
  EXPECT_EQ(Function(sent[2]), 0x0094);
  EXPECT_EQ(sent[1][5], 'S');
  COVPCKeys plain;
  COVPCKeys keys;
  keys.SetEncryptionType(1);
  keys.SetEncryptionMode(1);  // what a device that protects everything reads with: the same transform
  keys.SetMACAddress(COVMACAddress(Bytes{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}.data()));
  Bytes expected{0, static_cast<std::uint8_t>(passphrase.size())};
  expected.insert(expected.end(), passphrase.begin(), passphrase.end());
  EXPECT_NE(DataOf(sent[1], plain), expected) << "the passphrase went out in the clear";
  EXPECT_EQ(DataOf(sent[1], keys), expected);
  const Bytes name = DataOf(sent[2], plain);
  EXPECT_EQ(Bytes(name.begin() + 1, name.begin() + 10), (Bytes{8, 'O', 'l', 'v', 'e', 'x', 'N', 'e', 't'}));
}

// A request sent to all is laid out as the same request to one device: the fields of its layout alone. Every device
// hears it, and the answer of the one meant is told apart by the MAC address at the front of its E000 layout.
class RequestsToAll : public Exchange {
 protected:
  void SetUp() override {
    Exchange::SetUp();
    Set("MACAddress", "001B2C3D4E5F");
    Set("LDBCAddress", "192.0.2.255");
    device_.answer = [](const Bytes& request) -> std::vector<Bytes> {
      if (Function(request) == 0x0000) return {Reply(request, 0, Bytes{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 'G'})};
      Bytes data = kMine;
      data.resize(40, 0);
      return {Reply(request, 0xE000, data)};
    };
  }
  void Edit(const std::filesystem::path& name, std::string& body) override {
    // A layout that places a field at an offset: its CurrentTopology at 2 (the first one is the setting's).
    if (name != "OVPC.xml") return;
    const std::size_t at = body.find("name=\"CurrentTopology\" type=\"ULong\"");
    ASSERT_NE(at, std::string::npos);
    body.insert(at, "offset=\"2\" ");
  }
  // The requests that a list sent, and clears them.
  std::vector<Bytes> Sent() {
    std::lock_guard lock(device_.lock);
    return std::exchange(device_.requests, {});
  }

  static inline const Bytes kMine{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  COVPCKeys plain_;
};

TEST_F(RequestsToAll, AreLaidOutAsTheSameRequestToOneDevice) {
  for (const char* function :
       {"SingleSocketFunction_Broadcast", "SingleSocketFunction_LocalNetworkDBC", "SingleSocketFunction_Unicast"}) {
    SCOPED_TRACE(function);
    const bool unicast = std::string(function).ends_with("_Unicast");
    // Queries carry no data of their own.
    EXPECT_EQ(Run(function, unicast ? "GetListInfo_Unicast" : "GetListInfo_Broadcast"), "");
    std::vector<Bytes> queries = Sent();
    ASSERT_EQ(queries.size(), 8u);
    for (const Bytes& query : queries) {
      EXPECT_EQ(query[5], 'Q');
      EXPECT_EQ(query.size(), 14u);
      EXPECT_EQ(query[13], 0);
    }

    // A setting: the layout's fields from the first data byte, an offset counting from there.
    target_->ResetModify();
    Set("OVPC.00_0020.DeviceName", "two");
    target_->GetRootProperty()->PathToProperty("OVPC.00_0008.CurrentTopology", true)->Set(std::uint32_t{5});
    const char* setDetail = unicast ? "SetDetail_Unicast" : "SetDetail_Broadcast";
    EXPECT_EQ(Run(function, setDetail), "");
    const std::vector<Bytes> settings = Sent();
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(Function(settings[0]), 0x0008);
    EXPECT_EQ(DataOf(settings[0], plain_), (Bytes{0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(Function(settings[1]), 0x0020);
    EXPECT_EQ(DataOf(settings[1], plain_), (Bytes{3, 't', 'w', 'o', 0}));
    EXPECT_EQ(settings[1][13], 5);
    target_->ResetModify();
    EXPECT_EQ(Run(function, setDetail), "");
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(RequestsToAll, DiscoveryStaysAsItIsForEveryDevice) {
  EXPECT_EQ(Run("SingleSocketFunction_Broadcast", "RebootPolling_Broadcast"), "");
  const std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Bytes{'O', 'L', 'V', 'E', 'X', 'P', 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Every device that hears a request to all answers it: only the answer that carries the record's MAC address is read,
// whichever comes first, and without it the function finds none.
TEST_F(RequestsToAll, OnlyTheAnswerOfTheDeviceMeantIsRead) {
  const Bytes other{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x60};
  auto answer = [](const Bytes& mac, std::uint8_t last) {
    Bytes data = mac;
    data.insert(data.end(), {0x80, 0x00, 192, 0, 2, last, 255, 255, 255, 0, 192, 0, 2, 1});
    return data;
  };
  Set("OVPC.00_0010.IPAddress", "192.0.2.250");
  device_.answer = [&](const Bytes& request) -> std::vector<Bytes> {
    if (Function(request) != 0x0010) return {Reply(request, 0xE000, kMine)};
    return {Reply(request, 0xE000, answer(other, 66)), Reply(request, 0xF001, {}),
            Reply(request, 0xE000, answer(kMine, 9))};
  };
  EXPECT_EQ(Run("SingleSocketFunction_Broadcast", "GetListInfo_Broadcast"), "");
  EXPECT_EQ(Text("OVPC.00_0010.IPAddress"), "192.0.2.9");
  ASSERT_GE(device_.statuses.size(), 3u);
  EXPECT_EQ(device_.statuses[0], 2);
  EXPECT_EQ(device_.statuses[1], 2);
  EXPECT_EQ(device_.statuses[2], 0);

  device_.answer = [&](const Bytes& request) -> std::vector<Bytes> {
    return {Reply(request, 0xE000, answer(other, 66))};
  };
  EXPECT_EQ(Run("SingleSocketFunction_Broadcast", "GetListInfo_Broadcast"), "EOVTimeoutException");
  EXPECT_EQ(Text("OVPC.00_0010.IPAddress"), "192.0.2.9");
}

class ProbeListener : public IOVFunctionListener {
 public:
  void OnProbe(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo* info) override {
    ++probes;
    if (info && !info->IsMarge()) ++fresh;
  }
  void OnException(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) override { ++exceptions; }
  std::atomic<int> probes = 0;
  std::atomic<int> fresh = 0;
  std::atomic<int> exceptions = 0;
};

// Probes until that many answers have been heard, or ten seconds have passed, and ends the probe.
void ProbeUntil(COVCMApi& api, ProbeListener& listener, COVTargetList* list, int answers) {
  COVModuleInstance* running = api.Probe(&listener, list, "Probe", "Probe", nullptr);
  ASSERT_NE(running, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (listener.probes < answers && std::chrono::steady_clock::now() < until) api.DispatchCallback(10);
  running->Stop();
  running->Destroy();
  while (api.DispatchCallback(0)) {
  }
}

TEST_F(Exchange, AProbeMergesTheAnswersOfEachDeviceFromEverySubInstanceIntoOneTarget) {
  device_.answer = [](const Bytes& request) -> std::vector<Bytes> {
    std::vector<Bytes> out;
    for (std::uint8_t last : {0x01, 0x02}) {
      out.push_back(
          Reply(request, 0, {0, 0x1B, 0x2C, 0x3D, 0x4E, last, 'G', 0, 0, 0, 0, 0, 0, 0, 1, 192, 0, 2, last, 1, 'x'}));
    }
    return out;
  };
  api_.GetMargeConditionList()->Add()->SetPropertyPath("MACAddress");
  COVTargetList* list = api_.CreateTargetList();
  ProbeListener listener;
  ProbeUntil(api_, listener, list, 10);
  EXPECT_EQ(listener.probes, 10);  // Five sub-instances, two devices each.
  EXPECT_EQ(listener.fresh, 2);
  EXPECT_EQ(list->GetCount(), 2);
  {
    std::lock_guard lock(device_.lock);
    ASSERT_FALSE(device_.requests.empty());
    EXPECT_EQ(device_.requests[0][5], 'P');
  }
  list->Destroy();
}

// A reply that ends inside a field, or whose datagram holds fewer data bytes than its header counts, was cut: it is no
// answer, nothing of it is kept, and the wait passes over it (status 2). Alone it leaves the request to fail by its
// time-out; a whole answer behind it is read.
TEST_F(Exchange, AReplyCutShortFailsItsRequestAndNothingOfItIsKept) {
  const Bytes whole{0x80, 0x00, 192, 0, 2, 9, 255, 255, 255, 0, 192, 0, 2, 1};
  const struct {
    const char* name;
    std::uint16_t function;
    Bytes data;         // What the datagram holds after its header.
    std::size_t count;  // What its header counts.
    Bytes then;         // The whole answer.
  } cases[] = {
      {"ends inside the address", 0x0010, {0x80, 0x00, 192, 0}, 4, whole},
      {"ends inside the name, of nine letters with two there", 0x0020, {9, 'o', 'n'}, 3, {2, 'o', 'k'}},
      {"counts more than it holds", 0x0010, Bytes(whole.begin(), whole.end() - 3), whole.size(), whole},
  };
  for (const auto& c : cases) {
    for (const bool followed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (followed ? ", then a whole answer" : ", alone"));
      Set("OVPC.00_0010.IPAddress", "192.0.2.250");
      Set("OVPC.00_0010.NICAutoIP", "20");
      Set("OVPC.00_0020.DeviceName", "old");
      device_.statuses.clear();
      device_.answer = [&](const Bytes& request) -> std::vector<Bytes> {
        const std::uint16_t function = Function(request);
        if (function == c.function) {
          Bytes cut = Reply(request, 0, c.data);
          cut[13] = static_cast<std::uint8_t>(c.count);
          if (!followed) return {cut};
          return {cut, Reply(request, 0, c.then)};
        }
        if (function == 0x0010) return {Reply(request, 0, whole)};
        return {Reply(request, 0, {})};
      };
      EXPECT_EQ(Run("SingleSocketFunction_Unicast", "GetListInfo_Unicast"), followed ? "" : "EOVTimeoutException");
      EXPECT_EQ(Text("OVPC.00_0020.DeviceName"), followed && c.function == 0x0020 ? "ok" : "old");
      if (c.function == 0x0010) {
        EXPECT_EQ(Text("OVPC.00_0010.IPAddress"), followed ? "192.0.2.9" : "192.0.2.250");
        // The field before the cut is not taken either.
        if (!followed) {
          EXPECT_EQ(Text("OVPC.00_0010.NICAutoIP"), "20");
        }
      }
      ASSERT_FALSE(device_.statuses.empty());
      EXPECT_NE(std::find(device_.statuses.begin(), device_.statuses.end(), 2), device_.statuses.end());
    }
  }

  // A probe hears the device once, from its whole answer: the cut one adds no record and no failure.
  device_.answer = [](const Bytes& request) -> std::vector<Bytes> {
    const Bytes found{0, 0x1B, 0x2C, 0x3D, 0x4E, 0x02, 'G', 0, 0, 0, 0, 0, 0, 0, 1, 192, 0, 2, 2, 1, 'x'};
    return {Reply(request, 0, Bytes(found.begin(), found.begin() + 16)), Reply(request, 0, found)};
  };
  api_.GetMargeConditionList()->Add()->SetPropertyPath("MACAddress");
  COVTargetList* list = api_.CreateTargetList();
  ProbeListener listener;
  ProbeUntil(api_, listener, list, 5);
  EXPECT_EQ(listener.probes, 5);  // Five sub-instances, the whole answer each.
  EXPECT_EQ(listener.exceptions, 0);
  EXPECT_EQ(list->GetCount(), 1);
  list->Destroy();
}

class RebootPolling : public Exchange {
 protected:
  void SetUp() override {
    Exchange::SetUp();
    Set("MACAddress", "001B2C3D4E01");
    device_.answer = [](const Bytes& request) -> std::vector<Bytes> {
      return {Reply(request, 0, {0, 0x1B, 0x2C, 0x3D, 0x4E, 0x01, 'G', 0, 0, 0, 0, 0, 0, 0, 1, 192, 0, 2, 7, 0})};
    };
  }
  // The sub-instance that reached the device, or what the poll ended with.
  std::string Poll() {
    COVModuleParamCollection params;
    params.GetParam("waitInstanceTimeout", true)->Set(std::int32_t{200});
    params.GetParam("maxTimeout", true)->Set(std::int32_t{1500});
    try {
      api_.getModuleController()->ExecFunction(target_, "RebootPolling", "RebootPolling", nullptr, nullptr, nullptr,
                                               &params, nullptr, nullptr);
    } catch (EOVException* error) {
      const std::string what(static_cast<const char*>(error->GetClassName()));
      error->Destroy();
      return what;
    }
    return std::string(params.GetReturn().ToString().View());
  }
};

TEST_F(RebootPolling, TheUnicastWayWinsWhenItAnswersAndTheOthersWhenItIsSilent) {
  EXPECT_EQ(Poll(), "RebootPolling.OVPC");
  device_.silent = [](const std::string& name) { return name == "RebootPolling.OVPC.UDP"; };
  const std::string other = Poll();  // One of the ways that waited for the silent one.
  EXPECT_TRUE(other.starts_with("RebootPolling.OVPC_")) << other;
  device_.silent = [](const std::string&) { return true; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Poll(), "EOVTimeoutException");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
}

}  // namespace ovpc_exchange_test
