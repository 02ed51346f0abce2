// The socket module's other ways to a device, against simulated devices in a second namespace behind a veth pair:
// OVPC over TCP, to a multicast group, to the directed broadcast of every local subnet, and a reboot poll that
// reports through its listener. The shipped definitions, with a few instances of the test's own added.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/subnet_info.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/tests/definitions_folder.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_suite.h"

namespace sock_paths_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kGroup = "239.255.32.89";

// One OVPC instance over one socket of the given constants, run as a function of its own.
std::string Function(const char* name, bool unicast, const std::string& ovpc, const std::string& socket) {
  return std::string("<Instance name=\"") + name + R"(" module="OVMDExecFunc" method="ExecFunction">
    <Instance name="OVPC" module="OVMDOVPC" method="Request">
      <Const name="unicast" value=")" +
         (unicast ? "true" : "false") + "\"/>" + ovpc + R"(
      <Instance name="Way" module="OVMDSock">
        <Const name="toPort" value="%ovpcPort%"/>
        <Const name="fromAddressPath" value="IPAddress"/>)" +
         socket + R"(
      </Instance>
    </Instance>
  </Instance>)";
}

class Listener : public IOVFunctionListener {
 public:
  void OnDone(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) override { ++done; }
  void OnStop(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) override { ++stopped; }
  void OnException(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) override { ++exceptions; }
  std::atomic<int> done = 0;
  std::atomic<int> stopped = 0;
  std::atomic<int> exceptions = 0;
};

class SockPaths : public test::NetworkSuite<> {
 protected:
  static void SetUpTestSuite() {
    NetworkSuite::SetUpTestSuite();
    for (const char* address : {"192.0.2.3/24", "192.0.2.4/24"}) network_->AddAddress(address);
  }
  void SetUp() override {
    platform::SetClockSpeed(10.0);
    // The shipped definitions, and the test's ways beside them.
    const fs::path folder = module_tests::FreshFolder("sock-paths");
    module_tests::CopyDefinitions(folder, [](const fs::path& name, std::string& body) {
      if (name != "ModuleMapping.xml") return;
      const std::string ways =
          Function("Tcp", true, "", R"(<Const name="protocol" value="tcp"/><Const name="castType" value="unicast"/>
        <Const name="socketMode" value="single"/><Const name="toAddressPath" value="IPAddress"/>)") +
          Function("Group", false, "",
                   std::string(R"(<Const name="castType" value="multicast"/><Const name="socketMode" value="single"/>
        <Const name="bindAddress" value="192.0.2.1"/><Const name="toAddress" value=")") +
                       kGroup + "\"/>") +
          Function("Subnets", false, R"(<Const name="useSubnet" value="true"/>)",
                   R"(<Const name="castType" value="broadcast"/><Const name="socketMode" value="single"/>
        <Const name="toAddress" value="255.255.255.255"/>)");
      body.insert(body.rfind("</ModuleMapping>"), ways + "\n");
    });
    module_tests::Start(api_, paths_, config_, folder);
    api_.SetConst("timeout", "1000", "OVMDOVPC", nullptr);
  }
  void TearDown() override {
    for (COVTarget* target : targets_) target->Destroy(false);
    api_.Terminate();
    network_->Inside([&] { host_.reset(); });
    platform::SetClockSpeed(1.0);
  }

  // Three devices on the second network, with consecutive MAC addresses ending 01 to 03.
  void Plug(const sim::NetHostOptions& options, sim::SetupProfile profile = {}) {
    std::vector<sim::NetDevice> devices(3);
    const char* addresses[] = {"192.0.2.2", "192.0.2.3", "192.0.2.4"};
    for (int i = 0; i < 3; ++i) {
      devices[i] = {.kind = sim::NetDevice::Kind::kPrinter,
                    .mac = {0x02, 0x00, 0x4F, 0x4C, 0x58, static_cast<std::uint8_t>(i + 1)},
                    .address = addresses[i],
                    .model = "Sim Printer " + std::to_string(i + 1)};
      devices[i].setup = profile;
    }
    network_->Inside([&] { host_ = std::make_unique<sim::NetDeviceHost>(devices, options); });
  }
  COVTarget* Device(const char* address, const char* mac = nullptr) {
    COVTarget* target = api_.CreateTarget();
    targets_.push_back(target);
    target->GetRootProperty()->PathToProperty("IPAddress", true)->Set(address);
    if (mac) target->GetRootProperty()->PathToProperty("MACAddress", true)->Set(mac);
    return target;
  }
  static std::string Run(COVTarget* target, const char* function, const char* list) {
    try {
      target->ExecFunction(function, list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    } catch (EOVException* error) {
      const std::string what(static_cast<const char*>(error->GetClassName()));
      error->Destroy();
      return what;
    }
    return "";
  }
  static std::string Text(COVTarget* target, const char* path) {
    COVProperty* p = target->GetRootProperty()->PathToProperty(path, false);
    return p ? std::string(p->ToString().View()) : "<none>";
  }
  // The discovery requests that the devices' host has received.
  int Discoveries() const {
    int count = 0;
    for (const auto& request : host_->Requests()) count += request.size() >= 14 && request[5] == 'P';
    return count;
  }

  std::unique_ptr<sim::NetDeviceHost> host_;
  COVLocalizeUtility paths_;
  COVCMApiConfig config_;
  COVCMApi api_;
  std::vector<COVTarget*> targets_;
};

TEST_F(SockPaths, OverTcpTheDeviceConnectedToAnswers) {
  Plug({.ovpcTcp = true});
  COVTarget* device = Device("192.0.2.3");
  ASSERT_EQ(Run(device, "Tcp", "CheckUnicast_Unicast"), "");
  EXPECT_EQ(Text(device, "MACAddress"), "02004F4C5802");
  EXPECT_EQ(Text(device, "OVPC.00_0000.ModelName"), "Sim Printer 2");
  ASSERT_EQ(Run(device, "Tcp", "GetListInfo_Unicast"), "");
  EXPECT_EQ(Text(device, "OVPC.00_0010.IPAddress"), "192.0.2.3");
  // Nobody listens on this side of the pair: the connection is refused, and the socket cannot be had.
  EXPECT_EQ(Run(Device("192.0.2.1"), "Tcp", "CheckUnicast_Unicast"), "EOVOpenException");
}

// A device whose port listens and never accepts, its one place in the queue taken: the system drops the first packet
// of the connection and retries it for two minutes. The connect ends within a read's time.
TEST_F(SockPaths, OverTcpAConnectionThatIsNeverAcceptedEndsInTime) {
  int listener = -1, queued = -1;
  network_->Inside([&] {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(3289), .sin_addr = {}};
    inet_pton(AF_INET, "192.0.2.3", &address.sin_addr);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    ASSERT_EQ(bind(listener, at, sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(connect(queued, at, sizeof address), 0);
  });
  const auto began = std::chrono::steady_clock::now();
  // As after the system's own time-out, the socket cannot be had.
  EXPECT_EQ(Run(Device("192.0.2.3"), "Tcp", "CheckUnicast_Unicast"), "EOVOpenException");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);  // a read's 3 s run ten times fast
  close(queued);
  close(listener);
}

TEST_F(SockPaths, AGroupAndEverySubnetReachAllDevicesAndOnlyTheOneAskedIsRead) {
  Plug({.ovpcGroups = {kGroup}});
  const struct {
    const char* function;
    const char* mac;
    const char* model;
    const char* address;
  } cases[] = {{"Group", "02004F4C5803", "Sim Printer 3", "192.0.2.4"},
               {"Subnets", "02004F4C5801", "Sim Printer 1", "192.0.2.2"}};
  // The host's one subnet, as the framework lists it.
  COVSubnetInfo* subnet = api_.GetSubnetInfoList()->Add();
  subnet->SetIPAddressString("192.0.2.1");
  subnet->SetSubnetMaskString("255.255.255.0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    const int before = Discoveries();
    COVTarget* device = Device("", c.mac);
    ASSERT_EQ(Run(device, c.function, "CheckUnicast_Broadcast"), "");
    EXPECT_EQ(Text(device, "OVPC.00_0000.ModelName"), c.model);
    EXPECT_EQ(Text(device, "OVPC.00_0000.IPAddress"), c.address);
    EXPECT_EQ(Text(device, "IPAddress"), c.address);  // The sender, as the socket publishes it.
    EXPECT_EQ(Discoveries(), before + 1);             // One request, heard by the three.
  }
}

// Every device hears a search sent to all and answers it; the answers of the devices not asked for are passed over,
// and none of them takes the place of the address that the record holds for its own device.
TEST_F(SockPaths, AnswersOfOtherDevicesLeaveTheRecordsAddressAlone) {
  Plug({});
  COVTarget* device = Device("192.0.2.9", "02004F4C5809");  // Away: the three others answer.
  EXPECT_EQ(Run(device, "SingleSocketFunction_Broadcast", "CheckUnicast_Broadcast"), "EOVTimeoutException");
  EXPECT_GT(Discoveries(), 0);
  EXPECT_EQ(Text(device, "IPAddress"), "192.0.2.9");
  EXPECT_EQ(Text(device, "OVPC.00_0000.ModelName"), "<none>");

  // Asked for the second, the first and third answer as well; the record ends with the second's address.
  COVTarget* second = Device("192.0.2.250", "02004F4C5802");
  ASSERT_EQ(Run(second, "SingleSocketFunction_Broadcast", "CheckUnicast_Broadcast"), "");
  EXPECT_EQ(Text(second, "IPAddress"), "192.0.2.3");
  EXPECT_EQ(Text(second, "OVPC.00_0000.ModelName"), "Sim Printer 2");
}

// With a listener the poll reports every way that reached the device, once it is back, and its stop once.
TEST_F(SockPaths, AReportingRebootPollHearsTheDeviceWhenItIsBack) {
  Plug({}, sim::SetupProfile{.rebootTime = 3s, .announceReturn = true});
  COVTarget* device = Device("192.0.2.2", "02004F4C5801");
  // A factory reset in a session, then a Lock that ends it: the device restarts.
  COVProperty* mode = device->GetRootProperty()->PathToProperty("OVPC.LockMode", true);
  device->GetRootProperty()->PathToProperty("OVPC.LockTimeout", true)->Set(std::uint16_t{60});
  for (const std::uint8_t step : {0xF0, 0xFE, 0x00}) {
    mode->Set(step);
    ASSERT_EQ(Run(device, "SingleSocketFunction_Unicast", step == 0xF0 ? "Unlock_Unicast" : "Lock_Unicast"), "");
  }
  bool rebooting = false;
  host_->WithDevice(0, [&](sim::SetupDevice& d) { rebooting = d.Rebooting(); });
  ASSERT_TRUE(rebooting);

  Listener listener;
  COVModuleInstance* running = api_.getModuleController()->ExecFunction(
      device, "RebootPolling", "RebootPolling", &listener, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  bool backWhenHeard = false;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (listener.done == 0 && std::chrono::steady_clock::now() < until) {
    api_.DispatchCallback(10);
    if (listener.done > 0) host_->WithDevice(0, [&](sim::SetupDevice& d) { backWhenHeard = !d.Rebooting(); });
  }
  EXPECT_GE(listener.done, 1);
  EXPECT_TRUE(backWhenHeard);
  running->Stop();
  while (api_.DispatchCallback(0)) {
  }
  EXPECT_EQ(listener.stopped, 1);
  running->Destroy();
}

}  // namespace sock_paths_test
