// Discovery through the stream object, inside network namespaces of the test's own: this one, and a second joined
// to it by a veth pair, where a simulated device answers OVPC and SLP and snmpd answers SNMP. Discovery never uses
// loopback; nothing touches the machine's network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/streamkit/device/device_info.h"
#include "net/streamkit/probe/kv_probe.h"
#include "net/streamkit/probe/probe_listener.h"
#include "net/streamkit/stream/stream_api.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_suite.h"

namespace {

using namespace std::chrono_literals;
using test::WaitFor;

constexpr const char* kMac = "02004F4C5601";  // The simulated device's.

// What the client heard, and what it does when it hears it.
struct Heard {
  std::mutex lock;
  std::vector<std::pair<std::intptr_t, std::int32_t>> calls;
  std::function<void(std::intptr_t vh, std::int32_t status)> action;

  static void Callback(std::intptr_t, std::intptr_t vh, std::int32_t status, void* parameter) {
    auto* heard = static_cast<Heard*>(parameter);
    {
      const std::scoped_lock hold(heard->lock);
      heard->calls.emplace_back(vh, status);
    }
    if (heard->action) heard->action(vh, status);
  }

  std::vector<std::pair<std::intptr_t, std::int32_t>> Calls() {
    const std::scoped_lock hold(lock);
    return calls;
  }
  std::size_t Count(std::int32_t status) {
    std::size_t count = 0;
    for (const auto& call : Calls()) count += call.second == status;
    return count;
  }
};

bool IsOvpcQuery(const platform::Bytes& request) { return request.size() > 5 && request[5] == 'Q'; }
bool IsOvpcProbe(const platform::Bytes& request) { return request.size() > 5 && request[5] == 'P'; }
bool IsSlpRequest(const platform::Bytes& request) { return request.size() > 1 && request[0] == 2 && request[1] == 6; }

// A datagram that is no request of any kind, sent to the device's SLP group over IPv6 on the pair's near end.
constexpr char kReadyMark[] = "ready";
bool IsReadyMark(const platform::Bytes& request) {
  return request.size() == sizeof kReadyMark - 1 && std::equal(request.begin(), request.end(), kReadyMark);
}
void SendReadyMark() {
  const int socket = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return;
  sockaddr_in6 group{.sin6_family = AF_INET6, .sin6_port = htons(427)};
  inet_pton(AF_INET6, "ff02::140", &group.sin6_addr);
  group.sin6_scope_id = if_nametoindex("va");
  sendto(socket, kReadyMark, sizeof kReadyMark - 1, 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
  ::close(socket);
}

// What must come is waited for with the suite's patience, never with one probe round: a device that a loaded machine
// misses in one round is heard in the next, ten seconds on, and a bound of ten seconds would then fail a sound probe.
class Discovery : public test::NetworkSuite<> {
 protected:
  static void SetUpTestSuite() {
    NetworkSuite::SetUpTestSuite();
    agent_ = new test::SnmpAgent(
        "agentaddress udp:161,udp6:161\n"
        "rwcommunity tarnq 192.0.2.0/24\n"
        "rwcommunity6 tarnq fe80::/10\n"
        "override .1.3.6.1.4.1." +
            std::to_string(kvg::EnterpriseNumber()) +
            ".1.1.3.1.1.44.1 integer 8\n"
            "override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"Test Scanner\"\n",
        "1.3.6.1.2.1.25.3.2.1.3.1", "192.0.2.2", network_->Holder());
    network_->Inside([] { device_ = new sim::NetDeviceHost(); });
    // The check above proves the pair over IPv4 only. Under load the device may not hear the IPv6 group yet when the
    // first test probes, and a probe sends again only a round (10 s) later: start once it hears the group.
    ASSERT_TRUE(WaitFor([] {
      if (Requests(IsReadyMark) > 0) return true;
      SendReadyMark();
      return false;
    })) << "the device did not hear its IPv6 group";
  }

  static void TearDownTestSuite() {
    delete device_;
    delete agent_;
    NetworkSuite::TearDownTestSuite();
  }

  void SetUp() override {
    device_->SetFaults({});
    ASSERT_EQ(stream_.Initialize(nullptr), 0);
  }
  void TearDown() override { EXPECT_EQ(stream_.Terminate(), 0); }

  COVDeviceInfoCollection* Probe(Heard& heard) {
    COVDeviceInfoCollection* collection = stream_.Probe(Heard::Callback, &heard);
    EXPECT_NE(collection, nullptr);
    return collection;
  }

  static std::size_t Requests(bool (*kind)(const platform::Bytes&)) {
    std::size_t count = 0;
    for (const platform::Bytes& request : device_->Requests()) count += kind(request);
    return count;
  }

  static test::SnmpAgent* agent_;
  static sim::NetDeviceHost* device_;
  COVStreamAPI stream_;
};

test::SnmpAgent* Discovery::agent_ = nullptr;
sim::NetDeviceHost* Discovery::device_ = nullptr;

TEST_F(Discovery, TheDeviceOnTheOtherNetworkMakesOneRecordAndOneReport) {
  const std::size_t probes = Requests(IsOvpcProbe), slp = Requests(IsSlpRequest);
  Heard heard;
  COVDeviceInfoCollection* collection = Probe(heard);
  ASSERT_TRUE(WaitFor([&] { return heard.Count(0) >= 1; }));
  // The device answers the OVPC broadcast and both SLP multicasts: whichever comes first is asked, the other two
  // sightings merge into it silently.
  ASSERT_TRUE(WaitFor([&] { return Requests(IsSlpRequest) >= slp + 2; }));
  std::this_thread::sleep_for(1500ms);
  stream_.StopProbe();
  EXPECT_GE(Requests(IsOvpcProbe), probes + 1);

  const auto calls = heard.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, 0);
  const std::intptr_t vh = calls[0].first;
  EXPECT_EQ(collection->FindFirst(), vh);
  EXPECT_EQ(collection->FindNext(), kFindEnd);

  const COVDeviceInfo* device = collection->Find(vh);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(std::string(device->GetMacAddress()), kMac);
  EXPECT_EQ(std::string(device->GetIPAddress()), "192.0.2.2");
  const auto ipv6 = device->GetIPv6AddressList();
  ASSERT_EQ(ipv6.size(), 1u);
  EXPECT_EQ(std::string(ipv6.front()).rfind("fe80::b", 0), 0u) << std::string(ipv6.front());
  EXPECT_EQ(std::string(device->GetInterfaceName()), "Scanner");
  EXPECT_TRUE(device->IsOVPCSupport());
  EXPECT_TRUE(device->IsSLPSupport());
  EXPECT_TRUE(device->IsSNMPSupport());
  const COVDeviceHandle& handle = *device->GetDeviceHandle();
  EXPECT_EQ(handle.GetDefaultUseProtocol(), kProtocolOVPC | kProtocolSLP | kProtocolSNMP);
  // Without a probe-mode document the probe may cross routers.
  EXPECT_EQ(handle.GetDefaultOverRouteSetting(), 128);
}

// A device may write its MAC address over SLP in lower-case digits, where OVPC gives it in bytes: it is still one
// device, listed once, under the digits that OVPC gives.
TEST_F(Discovery, ADeviceThatWritesItsMacInLowerCaseIsListedOnce) {
  device_->SetFaults({.slpLowerCaseMac = true});
  const std::size_t slp = Requests(IsSlpRequest);
  Heard heard;
  COVDeviceInfoCollection* collection = Probe(heard);
  ASSERT_TRUE(WaitFor([&] { return heard.Count(0) >= 1; }));
  ASSERT_TRUE(WaitFor([&] { return Requests(IsSlpRequest) >= slp + 2; }));
  std::this_thread::sleep_for(1500ms);
  stream_.StopProbe();
  EXPECT_EQ(heard.Count(0), 1u);
  const std::intptr_t vh = collection->FindFirst();
  EXPECT_EQ(collection->FindNext(), kFindEnd);
  const COVDeviceInfo* device = collection->Find(vh);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(std::string(device->GetMacAddress()), kMac);
  EXPECT_TRUE(device->IsOVPCSupport());
  EXPECT_TRUE(device->IsSLPSupport());
}

// A device that sends every answer twice: the second copy of each sighting merges into the first, and the second
// identity answer, still waiting when the name is asked, is not taken for the name.
TEST_F(Discovery, ADeviceThatAnswersEverythingTwiceIsListedOnceWithItsName) {
  device_->SetFaults({.twice = true});
  Heard heard;
  COVDeviceInfoCollection* collection = Probe(heard);
  ASSERT_TRUE(WaitFor([&] { return heard.Count(0) >= 1; }));
  std::this_thread::sleep_for(1500ms);
  stream_.StopProbe();
  EXPECT_EQ(heard.Count(0), 1u);
  const std::intptr_t vh = collection->FindFirst();
  EXPECT_EQ(collection->FindNext(), kFindEnd);
  const COVDeviceInfo* device = collection->Find(vh);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(std::string(device->GetMacAddress()), kMac);
  EXPECT_EQ(std::string(device->GetInterfaceName()), "Scanner");
  EXPECT_TRUE(device->IsOVPCSupport());
}

TEST_F(Discovery, MergeNoticesTellOfEachFurtherSighting) {
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\" MergeNotification=\"TRUE\"/>"
                                 "<Protocol p=\"OVPC SLP\" ip=\"IPv4 IPv6\"/></Probe>"),
            0);
  Heard heard;
  Probe(heard);
  ASSERT_TRUE(WaitFor([&] { return heard.Calls().size() >= 3; })) << heard.Calls().size();
  std::this_thread::sleep_for(300ms);
  stream_.StopProbe();
  const auto calls = heard.Calls();
  ASSERT_EQ(calls.size(), 3u);
  // The first sighting is reported before the others merge into it, all under one handle.
  EXPECT_EQ(calls[0].second, 0);
  EXPECT_EQ(heard.Count(-3), 2u);
  for (const auto& call : calls) EXPECT_EQ(call.first, calls[0].first);
  EXPECT_EQ(stream_.GetDeviceInfoCollection()->FindNext(), kFindEnd);
}

TEST_F(Discovery, TheClientReadsADeviceWhileFurtherSightingsMergeIntoIt) {
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\" MergeNotification=\"TRUE\"/>"
                                 "<Protocol p=\"OVPC SLP\" ip=\"IPv4 IPv6\"/></Probe>"),
            0);
  Heard heard;
  COVDeviceInfoCollection* collection = Probe(heard);
  // Read as fast as it goes while the device is asked and the other two sightings merge their names, addresses and
  // protocols in.
  std::string last;
  std::size_t reads = 0;
  const auto start = std::chrono::steady_clock::now();
  while (heard.Calls().size() < 3 && std::chrono::steady_clock::now() - start < test::kPatience) {
    const std::intptr_t listed = collection->FindFirst();
    char* document = nullptr;
    if (listed < 1 || !stream_.GetDeviceCapability(listed, &document)) continue;
    last = document;
    ++reads;
    EXPECT_EQ(stream_.DeleteBuffer(listed, &document), 0);
    // A settings document starts from the device's defaults, which discovery changes meanwhile. Refused while the
    // device has not answered OVPC yet.
    const int set = stream_.SetDeviceHandleSetting(
        listed, "<DeviceHandleSetting><Route>IP</Route><UseProtocol>OVPC</UseProtocol></DeviceHandleSetting>");
    EXPECT_TRUE(set == 0 || set == -12 || set == -11) << set;
  }
  stream_.StopProbe();
  EXPECT_GT(reads, 0u);
  ASSERT_FALSE(heard.Calls().empty());
  const std::intptr_t vh = heard.Calls().front().first;
  char* document = nullptr;
  ASSERT_TRUE(stream_.GetDeviceCapability(vh, &document));
  last = document;
  EXPECT_NE(last.find("<SupportProtocol>OVPC;SNMP;SLP</SupportProtocol>"), std::string::npos) << last;
  EXPECT_EQ(heard.Calls().size(), 3u);
}

TEST_F(Discovery, TheClientReadsADeviceThatDiscoveryThenDrops) {
  // The device does not bear the name asked for: it is listed while it is asked, and dropped once its name is known.
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"NAME\">Nobody</Mode>"
                                 "<Protocol p=\"OVPC SLP\" ip=\"IPv4 IPv6\"/></Probe>"),
            0);
  std::size_t reads = 0;
  Heard heard;
  for (int round = 0; round < 5; ++round) {
    COVDeviceInfoCollection* collection = Probe(heard);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 300ms) {
      const std::intptr_t listed = collection->FindFirst();
      char* document = nullptr;
      if (listed < 1 || !stream_.GetDeviceCapability(listed, &document)) continue;
      ++reads;
      stream_.DeleteBuffer(listed, &document);
      if (stream_.GetDeviceHandleSetting(listed, &document) == 0) stream_.DeleteBuffer(listed, &document);
    }
    stream_.StopProbe();
    EXPECT_EQ(collection->FindFirst(), kFindEnd);
  }
  EXPECT_GT(reads, 0u);
  EXPECT_TRUE(heard.Calls().empty());
}

TEST_F(Discovery, ASecondNetworkOfTheHostJoinsTheProbe) {
  ASSERT_EQ(test::Run("ip addr add 198.51.100.1/24 dev va"), 0);
  struct Removed {
    ~Removed() { test::Run("ip addr del 198.51.100.1/24 dev va"); }
  } removed;
  const std::size_t probes = Requests(IsOvpcProbe);
  const std::string tags = "x-" + std::to_string(kvg::EnterpriseNumber()) + "-p-nd:ip:v4:mask|";
  const std::string subnets = "{" + tags + "192.0.2.1,255.255.255.0},{" + tags + "198.51.100.1,255.255.255.0},";
  const auto carriesSubnets = [&] {
    for (const platform::Bytes& request : device_->Requests())
      if (IsSlpRequest(request) && std::string(request.begin(), request.end()).find(subnets) != std::string::npos)
        return true;
    return false;
  };
  Heard heard;
  Probe(heard);
  // The SLP request names both networks; OVPC goes to the plain broadcast and to the device's network's own.
  EXPECT_TRUE(WaitFor(carriesSubnets));
  EXPECT_TRUE(WaitFor([&] { return Requests(IsOvpcProbe) >= probes + 2; })) << Requests(IsOvpcProbe) - probes;
  stream_.StopProbe();
  EXPECT_EQ(stream_.GetProbe()->Settings().subnets.size(), 2u);
  // Probing again finds the same two.
  Probe(heard);
  stream_.StopProbe();
  EXPECT_EQ(stream_.GetProbe()->Settings().subnets.size(), 2u);
}

TEST_F(Discovery, AProbeModeThatNamesNoProtocolSendsNothing) {
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\"/></Probe>"), 0);
  const std::size_t before = device_->Requests().size();
  Heard heard;
  Probe(heard);
  EXPECT_FALSE(stream_.GetProbe()->IsRunning());
  std::this_thread::sleep_for(500ms);
  stream_.StopProbe();
  EXPECT_EQ(device_->Requests().size(), before);
  EXPECT_TRUE(heard.Calls().empty());
}

TEST_F(Discovery, FiltersChooseTheDeviceByAddress) {
  const struct {
    const char* mode;
    bool found;
  } cases[] = {
      {"<Mode Type=\"IP\">192.0.2.2</Mode>", true},
      {"<Mode Type=\"IP\">192.0.2.3</Mode>", false},
      {"<Mode Type=\"MACADDRESS\">02004F4C5601</Mode>", true},
      {"<Mode Type=\"MACADDRESS\">02004f4c5601</Mode>", false},  // Case matters.
  };
  for (const auto& c : cases) {
    ASSERT_EQ(
        stream_.SetProbeMode(
            (std::string("<Probe>") + c.mode + "<Protocol p=\"OVPC SLP\" ip=\"IPv4 IPv6\"/>" + "</Probe>").c_str()),
        0);
    Heard heard;
    Probe(heard);
    const bool found = WaitFor([&] { return heard.Count(0) > 0; }, c.found ? test::kPatience : 1s);
    stream_.StopProbe();
    EXPECT_EQ(found, c.found) << c.mode;
  }
}

TEST_F(Discovery, StoppingFromTheCallbackDoesNotWaitForItself) {
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\" MergeNotification=\"TRUE\"/>"
                                 "<Protocol p=\"OVPC SLP\" ip=\"IPv4 IPv6\"/></Probe>"),
            0);
  Heard heard;
  std::atomic<bool> returned = false;
  heard.action = [&](std::intptr_t, std::int32_t) {
    // The further sightings wait for this first one to finish; the stop must end them rather than wait for it.
    stream_.StopProbe();
    returned = true;
  };
  Probe(heard);
  ASSERT_TRUE(WaitFor([&] { return returned.load(); })) << "the stop waited for its own thread";
  stream_.StopProbe();
  const auto calls = heard.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, 0);
}

TEST_F(Discovery, TheCallbackMayNotTerminateItsOwnStream) {
  Heard heard;
  std::atomic<bool> returned = false, inside = false;
  std::atomic<int> terminated = 1;
  heard.action = [&](std::intptr_t, std::int32_t) {
    inside = stream_.InDiscoveryCallback();
    // Would free the listener and the records this very thread runs on.
    terminated = stream_.Terminate();
    returned = true;
  };
  Probe(heard);
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
  stream_.StopProbe();
  EXPECT_TRUE(inside);
  EXPECT_EQ(terminated, -16);
  EXPECT_TRUE(stream_.IsInitialized());
  EXPECT_FALSE(stream_.InDiscoveryCallback());
  // Another stream's discovery thread is no thread of this one's.
  COVStreamAPI other;
  ASSERT_EQ(other.Initialize(nullptr), 0);
  std::atomic<int> otherTerminated = 1;
  returned = false;
  Heard again;
  again.action = [&](std::intptr_t, std::int32_t) {
    otherTerminated = other.Terminate();
    returned = true;
  };
  Probe(again);
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
  stream_.StopProbe();
  EXPECT_EQ(otherTerminated, 0);
}

TEST_F(Discovery, AProbeModeReadWhileDevicesAreAskedIsSeenWhole) {
  // Both documents accept the device; the threads that ask it read the mode while the client replaces it.
  const char* documents[] = {
      "<Probe><Mode Type=\"NAME\" MergeNotification=\"TRUE\">Scanner</Mode>"
      "<Protocol p=\"OVPC SLP\" ip=\"IPv4 IPv6\"/></Probe>",
      "<Probe><Mode Type=\"IP\" MergeNotification=\"TRUE\"/><Protocol p=\"OVPC SLP\" ip=\"IPv4 IPv6\"/></Probe>",
  };
  ASSERT_EQ(stream_.SetProbeMode(documents[0]), 0);
  Heard heard;
  Probe(heard);
  // Its three answers (OVPC, SLP over IPv4 and over IPv6) are each reported within the round that brought them. A
  // sighting dropped because the mode changed while it was checked would be heard of only in the next round, 10 s
  // later: the bound is half of that.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - start < 5s; ++i) {
    ASSERT_EQ(stream_.SetProbeMode(documents[i % 2]), 0);
    if (heard.Calls().size() >= 3) break;
    std::this_thread::sleep_for(1ms);
  }
  stream_.StopProbe();
  EXPECT_EQ(heard.Calls().size(), 3u);
  EXPECT_EQ(heard.Count(0), 1u);
}

TEST_F(Discovery, TheClientEmptiesTheCollectionWhileADeviceIsAsked) {
  // Slow answers keep the capability request running while the client takes its records away. OVPC alone: no
  // further sighting holds on to the record meanwhile.
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\"/><Protocol p=\"OVPC\" ip=\"IPv4\"/></Probe>"), 0);
  device_->SetFaults({.delay = 200ms});
  for (int round = 0; round < 3; ++round) {
    const std::size_t queries = Requests(IsOvpcQuery);
    Heard heard;
    COVDeviceInfoCollection* collection = Probe(heard);
    ASSERT_TRUE(WaitFor([&] { return Requests(IsOvpcQuery) > queries; }));
    if (round == 1) {
      const std::intptr_t vh = collection->FindFirst();
      ASSERT_GT(vh, 0);
      EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
    }
    collection->Clean();
    // The capability request goes on with its record: the identity answer is followed by the name request.
    EXPECT_TRUE(WaitFor([&] { return Requests(IsOvpcQuery) > queries + 1; }));
    stream_.StopProbe();
  }
}

TEST_F(Discovery, ADeviceTheClientLetGoIsNotReported) {
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\"/><Protocol p=\"OVPC\" ip=\"IPv4\"/></Probe>"), 0);
  device_->SetFaults({.delay = 200ms});
  const std::size_t queries = Requests(IsOvpcQuery);
  Heard heard;
  COVDeviceInfoCollection* collection = Probe(heard);
  ASSERT_TRUE(WaitFor([&] { return Requests(IsOvpcQuery) > queries; }));
  collection->Clean();
  // The request goes on to its end, but the handle it would report names nothing now.
  EXPECT_FALSE(WaitFor([&] { return !heard.Calls().empty(); }, 3s)) << heard.Calls().front().first;
  stream_.StopProbe();
  EXPECT_GE(Requests(IsOvpcQuery), queries + 2);
}

TEST_F(Discovery, StoppingEndsARunningCapabilityRequest) {
  // Every answer comes six seconds late, that to the identity request too; the stop may not wait for it. A stop that
  // waited would take all of that, so half of it is the bound: a loaded machine does not spend that much on a stop.
  // OVPC alone, so that the device is not asked over IPv6 first, where snmpd answers at once.
  constexpr auto kLateAnswer = 6s;
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\"/><Protocol p=\"OVPC\" ip=\"IPv4\"/></Probe>"), 0);
  device_->SetFaults({.delay = kLateAnswer});
  const std::size_t queries = Requests(IsOvpcQuery);
  Heard heard;
  Probe(heard);
  ASSERT_TRUE(WaitFor([&] { return Requests(IsOvpcQuery) > queries; }));
  const auto start = std::chrono::steady_clock::now();
  stream_.StopProbe();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLateAnswer / 2);
  EXPECT_TRUE(heard.Calls().empty());
  EXPECT_EQ(stream_.GetDeviceInfoCollection()->FindFirst(), kFindEnd);
}

TEST_F(Discovery, TwoHundredDevicesAreEachReportedOnce) {
  constexpr int kDevices = 200;
  std::string batch;
  for (int i = 0; i < kDevices; ++i) batch += "addr add 192.0.2." + std::to_string(10 + i) + "/24 dev vb\n";
  const std::filesystem::path file = test::Home() / "addresses";
  std::ofstream(file) << batch;
  ASSERT_EQ(test::Run("nsenter -t " + std::to_string(network_->Holder()) + " -n ip -batch " + file.string()), 0);
  // The numbered devices take the ports in place of the single one, which comes back for the tests after.
  delete device_;
  device_ = nullptr;
  std::unique_ptr<sim::NetDeviceHost> devices;
  network_->Inside(
      [&] { devices = std::make_unique<sim::NetDeviceHost>(sim::NumberedDevices(kDevices, "192.0.2.10")); });
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\"/><Protocol p=\"OVPC SLP\" ip=\"IPv4\"/></Probe>"), 0);
  Heard heard;
  COVDeviceInfoCollection* collection = Probe(heard);
  // A loaded machine may miss some of the answers of one round and hear them in the next ones.
  const bool all = WaitFor([&] { return heard.Count(0) >= kDevices; }, 2 * test::kPatience);
  std::this_thread::sleep_for(500ms);
  stream_.StopProbe();
  devices.reset();
  network_->Inside([] { device_ = new sim::NetDeviceHost(); });
  ASSERT_TRUE(all) << heard.Count(0);

  std::set<std::intptr_t> handles;
  for (const auto& call : heard.Calls()) {
    EXPECT_EQ(call.second, 0);
    handles.insert(call.first);
  }
  EXPECT_EQ(heard.Calls().size(), static_cast<std::size_t>(kDevices));
  EXPECT_EQ(handles.size(), static_cast<std::size_t>(kDevices));
  std::set<std::string> macs;
  for (std::intptr_t vh = collection->FindFirst(); vh > 0; vh = collection->FindNext())
    macs.insert(std::string(collection->Find(vh)->GetMacAddress()));
  EXPECT_EQ(macs.size(), static_cast<std::size_t>(kDevices));
}

TEST_F(Discovery, TheAddressOfAMac) {
  kvg::util::CKVProbe& probe = *stream_.GetProbe();
  std::string address;
  ASSERT_EQ(probe.GetIPAddressFromMac(kMac, address,
                                      static_cast<std::int32_t>(std::chrono::milliseconds(test::kPatience).count())),
            kvg::KVERR_SUCCESS);
  // The first answer gives it: the OVPC or SLP answer over IPv4, or SLP over IPv6 (which carries its scope).
  EXPECT_TRUE(address == "192.0.2.2" || address.rfind("[fe80::b", 0) == 0) << address;
  EXPECT_FALSE(probe.IsRunning());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(probe.GetIPAddressFromMac("0011223344AA", address, 400), kvg::KVERR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
  EXPECT_EQ(probe.GetIPAddressFromMac("", address, 400), kvg::KVERR_INVALID_PARAM);
  probe.Stop();
}

}  // namespace
