// Searches of the local network through the manager, as the set-up framework starts them, and the commands on the
// records that they report, against simulated configurable devices in a second namespace behind a veth pair.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/tests/reported_lines.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_suite.h"
#include "tests/support/api/waiting.h"

namespace lan_search_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;

std::string Text(const COVString& text) { return std::string(text.View()); }

// The three devices: one that protects its words and has a password, one that protects in the stream mode, and a
// plain one.
constexpr const char* kWords = "02004F4C5701";
constexpr const char* kStream = "02004F4C5702";
constexpr const char* kPlain = "02004F4C5703";
constexpr char kPassword[] = "desk-7";

// What reaches the framework, one line per result.
class Host : public IOVECMCallbackIF, public test::ReportedLines {
 public:
  void OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE, bool unicast, bool) override {
    Add("Probe " + Text(record->GetMACAddress()) + (unicast ? " unicast" : ""));
  }
  void OnGetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result) override { Add("GetDetail", result); }
  void OnCheckPassword(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result) override {
    Add("CheckPassword", result);
  }
  void OnSetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result) override { Add("SetDetail", result); }
  void OnFactReset(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result) override { Add("FactReset", result); }
  void OnGetWirelessLANInfo(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result) override {
    Add("GetWirelessLANInfo", result);
  }
  void OnProbeFailed(_OVECM_CONNECT_TYPE, _OVECM_RESULT result) override { Add("ProbeFailed", result); }
  void OnRebootPolling(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result, bool unicast) override {
    Add("RebootPolling " + std::to_string(result) + (unicast ? " unicast" : ""));
  }

 private:
  using ReportedLines::Add;
  void Add(const std::string& name, _OVECM_RESULT result) { Add(name + " " + std::to_string(result)); }
};

platform::Bytes TcpIp(std::uint16_t autoIp, const char* address, const char* mask, const char* gateway) {
  return platform::ByteWriter()
      .U16(autoIp)
      .U32(ntohl(inet_addr(address)))
      .U32(ntohl(inet_addr(mask)))
      .U32(ntohl(inet_addr(gateway)))
      .Take();
}

// The platform clock, and with it every time-out and the devices' reboots, runs this much faster than real time.
constexpr double kFast = 10.0;

class LanSearch : public test::NetworkSuite<> {
 protected:
  static void SetUpTestSuite() {
    NetworkSuite::SetUpTestSuite();
    // The devices' own addresses, and the one that the set-up moves the first device to.
    for (const char* address : {"192.0.2.3/24", "192.0.2.4/24", "192.0.2.9/24"}) network_->AddAddress(address);
  }
  void SetUp() override {
    platform::SetClockSpeed(kFast);
    // The framework's own start: its root with "/Framework", no localisation, power-saving recovery on.
    const fs::path root = test::Home() / "Framework";
    fs::create_directories(root);
    fs::copy_file(OVRES_PACKAGE, root / "ovres200.dat", fs::copy_options::overwrite_existing);
    const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                                 {"Initialize.DisableLocalizeUtility", "true"},
                                 {"Option.RecoveryFromPowerSavingMode.Enable", "true"},
                                 {"Initialize.XMLDefineFileConfFile", ""},
                                 {"Initialize.DummyProbe.RootDir", COVString((root / "none").c_str())}};
    ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
    std::vector<sim::NetDevice> devices(3);
    const char* addresses[] = {"192.0.2.2", "192.0.2.3", "192.0.2.4"};
    for (int i = 0; i < 3; ++i) {
      devices[i] = {.kind = sim::NetDevice::Kind::kPrinter,
                    .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, static_cast<std::uint8_t>(i + 1)},
                    .address = addresses[i]};
    }
    devices[0].setup = sim::SetupProfile{.password = kPassword, .encryptionType = 1, .encryptionMode = 1};
    devices[1].setup = sim::SetupProfile{.deviceNumber = 0x80, .deviceName = "STREAM"};
    devices[2].setup = sim::SetupProfile{.deviceName = "PLAIN"};
    Plug(devices);
  }
  void Plug(const std::vector<sim::NetDevice>& devices) {
    network_->Inside([&] {
      lan_.reset();
      lan_ = std::make_unique<sim::NetDeviceHost>(devices);
    });
  }
  void TearDown() override {
    manager.Terminate();
    network_->Inside([&] { lan_.reset(); });
    platform::SetClockSpeed(1.0);
  }

  // Searches the network as the framework does, with the local interfaces' directed broadcasts; the reports sorted.
  std::vector<std::string> Search(std::size_t expected, std::chrono::milliseconds limit = 20s) {
    const OVECMOptionMap search{{"Option.Probe.EnableLocalDBCInfo", "true"}};
    EXPECT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, &search), OVECM_RESULT_SUCCESS);
    std::vector<std::string> reports;
    while (reports.size() < expected) {
      std::string line = host.Next(limit);
      if (line.empty()) break;
      reports.push_back(std::move(line));
    }
    std::ranges::sort(reports);
    return reports;
  }

  // The device that answers broadcasts only, as a search reports it: one that unicast does not reach, whose details are
  // read by broadcast. Null when the search did not report it.
  COVECMNIFInfo* ReadBroadcastOnlyDevice() {
    COVECMNIFInfo* record = manager.GetNIFInfo(kStream);
    EXPECT_NE(record, nullptr);
    if (!record) return nullptr;
    EXPECT_FALSE(record->IsUnicast(OVECM_CONNECT_TYPE_OVPC));
    EXPECT_TRUE(record->IsLimitedBroadcastEnable());
    EXPECT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "GetDetail 0");
    EXPECT_EQ(Text(record->GetPropertyString("OVPC.00_0020.DeviceName")), "STREAM");
    EXPECT_EQ(Text(record->GetPropertyString("OVPC.00_0010.IPAddress")), "192.0.2.3");
    return record;
  }

  platform::Bytes Setting(std::size_t device, std::uint16_t function) {
    platform::Bytes data;
    lan_->WithDevice(device, [&](sim::SetupDevice& d) { data = d.Setting(0, function); });
    return data;
  }

  std::unique_ptr<sim::NetDeviceHost> lan_;
  Host host;
  COVECM manager;
};

TEST_F(LanSearch, EachDeviceIsReportedOnceAndItsSettingsAreReadCheckedAndWritten) {
  EXPECT_THAT(Search(3),
              ElementsAre(std::string("Probe ") + kWords + " unicast", std::string("Probe ") + kStream + " unicast",
                          std::string("Probe ") + kPlain + " unicast"));
  // The repeated requests and every interface's answers are merged: no device comes twice.
  EXPECT_EQ(host.Next(1500ms), "");
  EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 3);

  // The device that protects its words, then the one of the stream protection.
  COVECMNIFInfo* words = manager.GetNIFInfo(kWords);
  COVECMNIFInfo* stream = manager.GetNIFInfo(kStream);
  ASSERT_NE(words, nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(Text(stream->GetPropertyString("OVPC.00_0020.DeviceName")), "STREAM");
  for (COVECMNIFInfo* record : {words, stream}) {
    ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "GetDetail 0");
  }
  EXPECT_EQ(Text(words->GetPropertyString("OVPC.00_0010.IPAddress")), "192.0.2.2");
  EXPECT_EQ(Text(stream->GetPropertyString("OVPC.00_0010.IPAddress")), "192.0.2.3");

  ASSERT_EQ(words->CheckPassword(OVECM_CONNECT_TYPE_OVPC, "wrong", nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "CheckPassword 7");
  ASSERT_EQ(words->CheckPassword(OVECM_CONNECT_TYPE_OVPC, kPassword, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "CheckPassword 0");

  // A new address: the device holds exactly that after its session, and the rest of its settings as they were.
  const platform::Bytes name = Setting(0, 0x0020);
  ASSERT_TRUE(words->SetPropertyString("OVPC.00_0010.IPAddress", "192.0.2.9"));
  ASSERT_EQ(words->SetDetail(OVECM_CONNECT_TYPE_OVPC, kPassword, kPassword, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "SetDetail 0");
  EXPECT_EQ(Setting(0, 0x0010), TcpIp(0x8000, "192.0.2.9", "255.255.255.0", "0.0.0.0"));
  EXPECT_EQ(Setting(0, 0x0020), name);
  bool rebooting = false;
  lan_->WithDevice(0, [&](sim::SetupDevice& d) { rebooting = d.Rebooting() || d.Reboots() > 0; });
  EXPECT_TRUE(rebooting);

  // The device comes back on its new address, and is reached there directly.
  const OVECMOptionMap quick{{"Option.RebootPolling.FirstWait", "0"}};
  ASSERT_EQ(words->RebootPolling(OVECM_CONNECT_TYPE_OVPC, &quick), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(60s), "RebootPolling 0 unicast");
  EXPECT_EQ(Text(words->GetPropertyString("OVPC.00_0010.IPAddress")), "192.0.2.9");
  manager.StopProbe();
}

// A device whose answer gives no station's MAC address (all zeros, broadcast, multicast) cannot be set up: the scanner
// settings would refuse it once it had taken its new address. The search does not offer it, and the devices beside it
// are offered as ever.
TEST_F(LanSearch, ADeviceWhoseMacNamesNoSingleStationIsNotOffered) {
  const std::array<std::array<std::uint8_t, 6>, 3> refused = {{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                                               {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                               {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}}};
  std::vector<sim::NetDevice> devices;
  const char* addresses[] = {"192.0.2.2", "192.0.2.3", "192.0.2.4"};
  for (std::size_t i = 0; i < refused.size(); ++i) {
    devices.push_back({.kind = sim::NetDevice::Kind::kPrinter, .mac = refused[i], .address = addresses[i]});
    devices.back().setup = sim::SetupProfile{.deviceName = "NOBODY"};
  }
  devices.push_back(
      {.kind = sim::NetDevice::Kind::kPrinter, .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, 0x03}, .address = "192.0.2.9"});
  devices.back().setup = sim::SetupProfile{.deviceName = "PLAIN"};
  Plug(devices);
  EXPECT_THAT(Search(1), ElementsAre(std::string("Probe ") + kPlain + " unicast"));
  EXPECT_EQ(host.Next(1500ms), "");
  EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 1);
  for (const char* mac : {"000000000000", "FFFFFFFFFFFF", "01005E000001"}) EXPECT_EQ(manager.GetNIFInfo(mac), nullptr);
  manager.StopProbe();
}

// A device that answers broadcasts only is read by broadcast, and reported as one that unicast does not reach.
TEST_F(LanSearch, ADeviceThatAnswersBroadcastsOnlyIsReportedOnceWithoutUnicast) {
  sim::NetDevice device{.kind = sim::NetDevice::Kind::kPrinter,
                        .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, 0x02},
                        .address = "192.0.2.3",
                        .broadcastOnly = true};
  device.setup = sim::SetupProfile{.deviceNumber = 0x80, .deviceName = "STREAM"};
  Plug({device});
  // The unicast check waits out its tries before the broadcast one.
  EXPECT_THAT(Search(1, 60s), ElementsAre(std::string("Probe ") + kStream));
  EXPECT_EQ(host.Next(1500ms), "");
  EXPECT_TRUE(ReadBroadcastOnlyDevice());
  manager.StopProbe();
}

// Among others on the same network, a device that answers broadcasts only is reported once, without unicast, and
// each of the others once with it.
TEST_F(LanSearch, AmongOthersADeviceThatAnswersBroadcastsOnlyIsReportedOnceWithoutUnicast) {
  std::vector<sim::NetDevice> devices(3);
  const char* addresses[] = {"192.0.2.2", "192.0.2.3", "192.0.2.4"};
  for (int i = 0; i < 3; ++i) {
    devices[i] = {.kind = sim::NetDevice::Kind::kPrinter,
                  .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, static_cast<std::uint8_t>(i + 1)},
                  .address = addresses[i],
                  .broadcastOnly = i == 1};
    devices[i].setup = sim::SetupProfile{.deviceName = i == 1 ? "STREAM" : "PLAIN"};
  }
  Plug(devices);
  EXPECT_THAT(Search(3, 60s), ElementsAre(std::string("Probe ") + kWords + " unicast", std::string("Probe ") + kStream,
                                          std::string("Probe ") + kPlain + " unicast"));
  EXPECT_EQ(host.Next(1500ms), "");
  EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 3);
  COVECMNIFInfo* record = ReadBroadcastOnlyDevice();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Text(record->GetPropertyString("MACAddress")), "02004F4C5702");
  ASSERT_EQ(record->CheckPassword(OVECM_CONNECT_TYPE_OVPC, "", nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "CheckPassword 0");
  ASSERT_EQ(record->CheckPassword(OVECM_CONNECT_TYPE_OVPC, "wrong", nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "CheckPassword 7");
  manager.StopProbe();
}

// Every device on the network hears a request sent to all, laid out as one to a single device: a query is answered by
// all and only the answer of the device meant is read; a new address and a reset to the factory state go after an
// unlock that only the device meant accepts, so the others keep their state. With one password for all three, the
// password's hash, which takes in the device's MAC address, names the device; otherwise its own password does.
TEST_F(LanSearch, RequestsToAllReachOnlyTheDeviceThatTheyName) {
  const struct {
    const char* name;
    bool hashed;
    const char* others;  // The other two devices' password.
  } cases[] = {{"one password, hashed with the MAC address", true, kPassword},
               {"passwords of their own", false, "another one"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sim::NetDevice> devices(3);
    const char* addresses[] = {"192.0.2.2", "192.0.2.3", "192.0.2.4"};
    const char* names[] = {"FIRST", "STREAM", "THIRD"};
    for (int i = 0; i < 3; ++i) {
      devices[i] = {.kind = sim::NetDevice::Kind::kPrinter,
                    .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, static_cast<std::uint8_t>(i + 1)},
                    .address = addresses[i],
                    .broadcastOnly = i == 1};
      devices[i].setup = sim::SetupProfile{.password = i == 1 ? kPassword : c.others,
                                           .passwordHash = c.hashed,
                                           .deviceName = names[i],
                                           .rebootTime = 5s};
    }
    Plug(devices);
    manager.RemoveAllNIFInfo();
    ASSERT_EQ(Search(3, 60s).size(), 3u);
    COVECMNIFInfo* record = manager.GetNIFInfo(kStream);
    ASSERT_NE(record, nullptr);
    ASSERT_FALSE(record->IsUnicast(OVECM_CONNECT_TYPE_OVPC));
    // What the other two hold, and that they are left alone.
    const platform::Bytes others[] = {Setting(0, 0x0010), Setting(2, 0x0010)};
    const auto othersUntouched = [&] {
      for (std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(Setting(i, 0x0010), others[i / 2]);
        lan_->WithDevice(i, [&](sim::SetupDevice& d) {
          EXPECT_FALSE(d.Unlocked());
          EXPECT_FALSE(d.Rebooting());
          EXPECT_EQ(d.Reboots(), 0);
        });
      }
    };

    ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "GetDetail 0");
    EXPECT_EQ(Text(record->GetPropertyString("OVPC.00_0020.DeviceName")), "STREAM");
    EXPECT_EQ(Text(record->GetPropertyString("OVPC.00_0010.IPAddress")), "192.0.2.3");

    ASSERT_TRUE(record->SetPropertyString("OVPC.00_0010.IPAddress", "192.0.2.9"));
    ASSERT_EQ(record->SetDetail(OVECM_CONNECT_TYPE_OVPC, kPassword, kPassword, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "SetDetail 0");
    EXPECT_EQ(Setting(1, 0x0010), TcpIp(0x8000, "192.0.2.9", "255.255.255.0", "0.0.0.0"));
    lan_->WithDevice(1, [&](sim::SetupDevice& d) { EXPECT_EQ(d.Reboots(), 1); });
    othersUntouched();

    // Back on its new address, the device is reset, and restarts on its factory address.
    bool rebooting = true;
    for (int tries = 0; rebooting && tries < 100; ++tries) {
      std::this_thread::sleep_for(50ms);
      lan_->WithDevice(1, [&](sim::SetupDevice& d) { rebooting = d.Rebooting(); });
    }
    ASSERT_FALSE(rebooting);
    ASSERT_EQ(record->FactReset(OVECM_CONNECT_TYPE_OVPC, kPassword, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "FactReset 0");
    EXPECT_EQ(Setting(1, 0x0010), TcpIp(0x8000, "192.0.2.3", "255.255.255.0", "0.0.0.0"));
    lan_->WithDevice(1, [&](sim::SetupDevice& d) { EXPECT_EQ(d.Reboots(), 2); });
    othersUntouched();
    manager.StopProbe();
  }
}

// Peers that misbehave: the devices are still each found once and read right, and a stranger that answers what is
// meant for other hosts puts nothing into their records.
TEST_F(LanSearch, BadPeersChangeNothingThatTheDevicesSaid) {
  const struct {
    const char* name;
    sim::NetFaults faults;
  } cases[] = {{"late", {.delay = 100ms}},
               {"noisy", {.garbage = true}},
               {"empty datagrams", {.empty = true}},
               // Answers of one query that end inside the address: each device is still found.
               {"cut inside a field", {.cut = sim::NetFaults::Cut{.type = 'q', .function = 0x0010, .keep = 4}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager.RemoveAllNIFInfo();
    lan_->SetFaults(c.faults);
    EXPECT_EQ(Search(3).size(), 3u);
    EXPECT_EQ(host.Next(1s), "");
    EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 3);
    manager.StopProbe();
  }

  // Lists that claim 2^31-1 access points (a one-byte count says 0xFF): the two that are there are read, at once.
  lan_->SetFaults({.groupCount = 0x7FFFFFFF});
  manager.RemoveAllNIFInfo();
  ASSERT_EQ(Search(3).size(), 3u);
  COVECMNIFInfo* counted = manager.GetNIFInfo(kPlain);
  ASSERT_NE(counted, nullptr);
  ASSERT_EQ(counted->GetWirelessLANInfo(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "GetWirelessLANInfo 0");
  EXPECT_EQ(Text(counted->GetPropertyString("OVPC.00_0056.ESSID.1.ESSIDName")), "Guest");
  EXPECT_EQ(Text(counted->GetPropertyString("OVPC.00_0056.ESSID.2.ESSIDName")), "");
  manager.StopProbe();

  // Devices whose every answer ends halfway say nothing that counts: none is found, as when they are silent.
  for (const sim::NetFaults& faults : {sim::NetFaults{.silent = true}, sim::NetFaults{.truncated = true}}) {
    lan_->SetFaults(faults);
    manager.RemoveAllNIFInfo();
    EXPECT_TRUE(Search(1, 3s).empty());
    EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 0);
    manager.StopProbe();
  }

  lan_->SetFaults({});
  std::vector<sim::NetDevice> devices(2);
  devices[0] = {
      .kind = sim::NetDevice::Kind::kPrinter, .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, 0x03}, .address = "192.0.2.4"};
  devices[0].setup = sim::SetupProfile{.deviceName = "PLAIN"};
  devices[1] = {.kind = sim::NetDevice::Kind::kPrinter,
                .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, 0x09},
                .address = "192.0.2.3",
                .stranger = true};
  devices[1].setup = sim::SetupProfile{.deviceName = "STRANGER"};
  Plug(devices);
  EXPECT_EQ(Search(2).size(), 2u);
  COVECMNIFInfo* plain = manager.GetNIFInfo(kPlain);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "GetDetail 0");
  EXPECT_EQ(Text(plain->GetPropertyString("OVPC.00_0020.DeviceName")), "PLAIN");
  EXPECT_EQ(Text(plain->GetPropertyString("IPAddress")), "192.0.2.4");
  manager.StopProbe();
}

// A busy device answers the search, and its unicast check, which asks what the search asks, and refuses every further
// question. Its support information is read as far as it goes, as for a device that refuses it, and its reading ends
// at the settings list: it is not reported, and its record stays known, as one that unicast reaches and that is not
// connected, until the next search. The devices beside it are read and reported as ever, and once it is free again
// the next search reports it too.
TEST_F(LanSearch, ABusyDeviceIsNotReportedAndItsRecordStaysUntilTheNextSearch) {
  lan_->WithDevice(2, [](sim::SetupDevice& d) { d.SetBusy(true); });
  EXPECT_THAT(Search(2),
              ElementsAre(std::string("Probe ") + kWords + " unicast", std::string("Probe ") + kStream + " unicast"));
  COVECMNIFInfo* busy = manager.GetNIFInfo(kPlain);
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(test::WaitFor([&] {
    return busy->GetCommand() == OVECM_COMMAND_GetListInfo && busy->GetCommandResult() != OVECM_RESULT_SUCCESS;
  })) << busy->GetCommand()
      << " " << busy->GetCommandResult();
  // Nothing more comes of it: no report.
  EXPECT_EQ(host.Next(1500ms), "");
  EXPECT_EQ(busy->GetCommand(), OVECM_COMMAND_GetListInfo);
  EXPECT_EQ(busy->GetCommandResult(), OVECM_RESULT_DEVICE_ERROR);
  EXPECT_EQ(manager.GetNIFInfo(kPlain), busy);
  EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 3);
  EXPECT_TRUE(busy->IsUnicast(OVECM_CONNECT_TYPE_OVPC));
  EXPECT_FALSE(busy->IsLANConnected());
  EXPECT_FALSE(busy->IsProbeCallbackCompletion());
  for (const char* mac : {kWords, kStream}) {
    const COVECMNIFInfo* read = manager.GetNIFInfo(mac);
    ASSERT_NE(read, nullptr) << mac;
    EXPECT_TRUE(read->IsLANConnected()) << mac;
  }
  manager.StopProbe();
  EXPECT_EQ(manager.GetNIFInfo(kPlain), busy) << "a stop keeps what the search found";

  lan_->WithDevice(2, [](sim::SetupDevice& d) { d.SetBusy(false); });
  EXPECT_THAT(Search(3),
              ElementsAre(std::string("Probe ") + kWords + " unicast", std::string("Probe ") + kStream + " unicast",
                          std::string("Probe ") + kPlain + " unicast"));
  EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 3);
  const COVECMNIFInfo* free = manager.GetNIFInfo(kPlain);
  ASSERT_NE(free, nullptr);
  EXPECT_TRUE(free->IsLANConnected());
  manager.StopProbe();
}

// Which answers to a question put to one device count is one rule, whatever the sender: every datagram reaches the
// reader with its sender, and the reader judges it by what it says. So a device that answers from another port, or
// from a second address of its own, is heard as one that answers from its own, and its record then holds where it
// answered from.
TEST_F(LanSearch, ADeviceIsHeardAlikeFromAnotherPortOrAddress) {
  sim::NetDevice device{
      .kind = sim::NetDevice::Kind::kPrinter, .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, 0x03}, .address = "192.0.2.2"};
  device.setup = sim::SetupProfile{.deviceName = "PLAIN"};
  const struct {
    const char* name;
    sim::NetFaults faults;
    const char* address;
  } cases[] = {{"its own port", {}, "192.0.2.2"},
               {"another port", {.replyOtherPort = true}, "192.0.2.2"},
               {"a second address where it hears as well", {.replyOtherAddress = "192.0.2.9"}, "192.0.2.9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plug({device});
    lan_->SetFaults(c.faults);
    manager.RemoveAllNIFInfo();
    EXPECT_THAT(Search(1), ElementsAre(std::string("Probe ") + kPlain + " unicast"));
    COVECMNIFInfo* record = manager.GetNIFInfo(kPlain);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsUnicast(OVECM_CONNECT_TYPE_OVPC));
    ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "GetDetail 0");
    EXPECT_EQ(Text(record->GetPropertyString("OVPC.00_0020.DeviceName")), "PLAIN");
    EXPECT_EQ(Text(record->GetPropertyString("IPAddress")), c.address);
    manager.StopProbe();
  }
}

// Every way to end a search or a command ends it within one wait for an answer, and reports nothing.
TEST_F(LanSearch, StopsEndTheirWorkWithinOneWait) {
  using Clock = std::chrono::steady_clock;
  const auto within = [](const char* what, auto&& work) {
    const auto start = Clock::now();
    work();
    EXPECT_LT(Clock::now() - start, 5s) << what;
  };
  ASSERT_EQ(Search(3).size(), 3u);
  within("StopProbe", [&] { manager.StopProbe(); });

  // A reboot poll waiting out its first pause, and a read of a device that has gone silent.
  COVECMNIFInfo* words = manager.GetNIFInfo(kWords);
  COVECMNIFInfo* plain = manager.GetNIFInfo(kPlain);
  ASSERT_NE(words, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(words->RebootPolling(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  std::this_thread::sleep_for(200ms);
  within("StopCommand in the first wait", [&] { words->StopCommand(); });
  EXPECT_EQ(words->GetCommandResult(), OVECM_RESULT_STOPPED);
  // A record that is removed while it polls stops its poll first.
  ASSERT_EQ(words->RebootPolling(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  std::this_thread::sleep_for(200ms);
  within("RemoveNIFInfo during a reboot poll", [&] { manager.RemoveNIFInfo(words); });
  EXPECT_EQ(manager.GetNIFInfo(kWords), nullptr);
  EXPECT_EQ(host.Next(1s), "");
  COVECMNIFInfo* stream = manager.GetNIFInfo(kStream);
  ASSERT_NE(stream, nullptr);
  lan_->SetFaults({.silent = true});
  ASSERT_EQ(plain->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_EQ(stream->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  std::this_thread::sleep_for(200ms);
  within("RemoveAllNIFInfo during commands", [&] { manager.RemoveAllNIFInfo(); });
  EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 0);
  EXPECT_EQ(host.Next(1s), "");

  // A search that is still hearing its devices.
  lan_->SetFaults({});
  const OVECMOptionMap search{{"Option.Probe.EnableLocalDBCInfo", "true"}};
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, &search), OVECM_RESULT_SUCCESS);
  std::this_thread::sleep_for(300ms);
  within("Terminate during a search", [&] { manager.Terminate(); });
}

// Searches that start, stop and start again while the framework's callback starts a command on each record it is
// given and stops some of those at once, and while another thread stops the commands of every listed record and
// takes records off the list; at last the manager ends during a search. Nothing that one thread lets go may still be in
// use on another (meant for the thread and address sanitizers as much as for a plain build).
class BusyHost : public Host {
 public:
  void OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, bool unicast, bool already) override {
    const int seen = ++probes;
    Host::OnProbe(record, type, unicast, already);
    if (record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr) == OVECM_RESULT_SUCCESS && seen % 2 == 0) {
      record->StopCommand();
    }
    // Now and then the record goes from its own callback, its command running.
    if (seen % 3 == 0 && removeInCallback) {
      manager->RemoveNIFInfo(record);
      ++removed;
    }
  }
  void OnGetDetail(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override {
    ++details;
    Host::OnGetDetail(record, type, result);
  }
  std::atomic<int> probes{0};
  std::atomic<int> details{0};
  std::atomic<int> removed{0};
  COVECM* manager = nullptr;
  // Set while nothing else names the records: another thread's pointer to one would be left dangling.
  std::atomic<bool> removeInCallback{false};
};

TEST_F(LanSearch, StopsFromEveryThreadMeetTheSearchAndTheCommandsItsCallbackStarts) {
  manager.Terminate();
  BusyHost busy;
  busy.manager = &manager;
  const fs::path root = test::Home() / "Framework";
  const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                               {"Initialize.DisableLocalizeUtility", "true"},
                               {"Initialize.XMLDefineFileConfFile", ""},
                               {"Initialize.DummyProbe.RootDir", COVString((root / "none").c_str())}};
  ASSERT_EQ(manager.Initialize(&busy, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  const OVECMOptionMap search{{"Option.Probe.EnableLocalDBCInfo", "true"}};
  int removed = 0;
  for (const bool fromCallback : {false, true}) {
    busy.removeInCallback = fromCallback;
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (int round = 0; round < 24 && std::chrono::steady_clock::now() < until; ++round) {
      // A new search clears the list of the last one, whose records may still be at their commands.
      ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, &search), OVECM_RESULT_SUCCESS);
      for (int step = 0; step < round % 8; ++step) {
        std::this_thread::sleep_for(40ms);
        if (fromCallback) continue;
        // As the framework's own thread would: stop the commands of the records found so far, remove one of them,
        // and choose the others, which ends the search's own work on them while its callbacks may be asking.
        for (const char* mac : {kWords, kStream, kPlain}) {
          COVECMNIFInfo* record = manager.GetNIFInfo(mac);
          if (!record) continue;
          record->StopCommand();
          if ((round + step) % 4 == 0) {
            manager.RemoveNIFInfo(record);
            ++removed;
          } else {
            record->StopProbe();
            record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr);
          }
        }
      }
      if (round % 3 != 2) manager.StopProbe();
    }
  }
  // The last search runs until its callback has been given records and has taken one off the list, and the manager
  // ends amid it: on a busy machine every one of the short searches above may have been stopped before its first
  // callback came.
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, &search), OVECM_RESULT_SUCCESS);
  EXPECT_TRUE(test::WaitFor([&] { return busy.probes > 0 && busy.removed > 0; }))
      << busy.probes << " callbacks, " << busy.removed << " removals in them";
  manager.Terminate();
  EXPECT_GT(removed, 0);
}

// Everything that this process left under its home: no password and no key in the clear.
TEST_F(LanSearch, NothingUnderTheHomeHoldsThePassword) {
  ASSERT_EQ(Search(3).size(), 3u);
  COVECMNIFInfo* words = manager.GetNIFInfo(kWords);
  ASSERT_NE(words, nullptr);
  ASSERT_EQ(words->CheckPassword(OVECM_CONNECT_TYPE_OVPC, kPassword, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "CheckPassword 0");
  manager.StopProbe();
  manager.Terminate();
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(test::Home())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(content.find(kPassword), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 0);
}

// The UDP ports that this namespace's sockets are bound to, but the configuration protocol's own.
std::vector<std::uint16_t> LocalUdpPorts() {
  std::vector<std::uint16_t> ports;
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local;
    fields >> slot >> local;
    const std::uint16_t port = static_cast<std::uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
    if (port != 3289) ports.push_back(port);
  }
  return ports;
}

// One address that answers a search properly and then floods it with answers under other MAC addresses: the device
// is still reported as soon as without the flood, and the flood makes only a few records.
TEST_F(LanSearch, AFloodOfAnswersFromOneAddressDoesNotHideItsDevice) {
  const OVECMOptionMap search{{"Option.Probe.EnableLocalDBCInfo", "true"}};
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, &search), OVECM_RESULT_SUCCESS);
  platform::Bytes probe;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (probe.empty() && std::chrono::steady_clock::now() < until) {
    for (const platform::Bytes& request : lan_->Requests()) {
      if (request.size() >= 14 && request[5] == 'P' && request[8] == 0 && request[9] == 0) probe = request;
    }
    if (probe.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(probe.empty()) << "the search sent no discovery";
  // The devices answer each discovery as they hear it; the flood comes after their answers.
  std::this_thread::sleep_for(300ms);

  // The answer of 00-0000 as the definitions lay it out, from the plain device's address, each under another MAC.
  constexpr int kFakes = 3000;
  const auto answer = [&](int fake) {
    platform::Bytes data = {0x02,
                            0x5E,
                            0x00,
                            static_cast<std::uint8_t>(fake >> 16),
                            static_cast<std::uint8_t>(fake >> 8),
                            static_cast<std::uint8_t>(fake),
                            0x20,
                            0,
                            0,
                            0,
                            0,
                            0,
                            1,
                            0,
                            2,
                            192,
                            0,
                            2,
                            4,
                            4,
                            'F',
                            'A',
                            'K',
                            'E'};
    platform::Bytes reply(probe.begin(), probe.begin() + 14);
    reply[5] = 'p';
    reply[10] = reply[11] = 0;
    reply[12] = 0;
    reply[13] = static_cast<std::uint8_t>(data.size());
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
  };
  const std::vector<std::uint16_t> ports = LocalUdpPorts();
  ASSERT_FALSE(ports.empty());
  network_->Inside([&] {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
    inet_pton(AF_INET, "192.0.2.4", &from.sin_addr);
    ASSERT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    for (int fake = 1; fake <= kFakes; ++fake) {
      const platform::Bytes reply = answer(fake);
      for (const std::uint16_t port : ports) {
        sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {}, .sin_zero = {}};
        inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
        sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      }
    }
    ::close(socket);
  });

  // The three devices, each reported once, on the time that a search without the flood takes.
  std::vector<std::string> reports;
  for (std::string line; reports.size() < 3 && !(line = host.Next(10s)).empty();) {
    if (line.find("02004F4C57") != std::string::npos) reports.push_back(line);
  }
  std::ranges::sort(reports);
  EXPECT_THAT(reports,
              ElementsAre(std::string("Probe ") + kWords + " unicast", std::string("Probe ") + kStream + " unicast",
                          std::string("Probe ") + kPlain + " unicast"));
  // Each answer of the flood is taken in as a record and then passed over, as the search's threads reach it, slowly on
  // a loaded machine: the count falls and rises until the last answer is through. What stays, once it has held still
  // for a second, is a few records for that address. A flood that was kept would never drain, so the bound is generous.
  const auto drained = std::chrono::steady_clock::now() + 60s;
  auto still = std::chrono::steady_clock::now();
  for (std::int32_t last = -1; std::chrono::steady_clock::now() < drained; std::this_thread::sleep_for(20ms)) {
    const std::int32_t count = manager.GetNIFInfoList()->GetCount();
    if (count != last || count > 3 + 8) still = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - still > 1s) break;
    last = count;
  }
  EXPECT_LE(manager.GetNIFInfoList()->GetCount(), 3 + 8);
  manager.StopProbe();
}

// The shipped definitions in source form, with a condition on the search's answers that fails as a script: the
// search's failure reaches the host, where before it only looked as if no device answered.
class SearchCondition : public LanSearch {
 protected:
  void SetUp() override {
    platform::SetClockSpeed(kFast);
    const fs::path root = test::Home() / "Conditions";
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& entry : fs::directory_iterator(OVPC_DEFINITIONS)) {
      if (entry.path().extension() != ".xml" && entry.path().extension() != ".ovs") continue;
      std::ifstream in(entry.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (entry.path().filename() == "ModuleMapping.xml") {
        const std::string answers = "<Instance name=\"OVPC\" module=\"OVMDOVPC\" method=\"Send\" methodRecv=\"Recv\">";
        const std::string constant = "<Const name=\"condition\" value=\"" + condition_ + "\"/>";
        if (!onRebootPoll_) {
          const std::size_t at = text.find(answers);
          ASSERT_NE(at, std::string::npos);
          text.insert(at + answers.size(), constant);
        } else {
          // Every way of the reboot poll, from its own instance to the end of it.
          const std::string ways = "module=\"OVMDOVPC\" method=\"Send\" methodRecv=\"Recv\">";
          std::size_t at = text.find("<Instance name=\"RebootPolling\"");
          const std::size_t end = text.find("\n  </Instance>", at);
          ASSERT_NE(end, std::string::npos);
          int count = 0;
          for (at = text.find(ways, at); at != std::string::npos && at < end + count * constant.size();
               at = text.find(ways, at + 1), ++count) {
            text.insert(at + ways.size(), constant);
          }
          ASSERT_GT(count, 1);
        }
      }
      if (entry.path().filename() == "sockets.ovs") text += kConditions;
      std::ofstream(root / (entry.path().filename() == "files.xml" ? "ovres201.dat" : entry.path().filename())) << text;
    }
    const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                                 {"Initialize.DisableLocalizeUtility", "true"},
                                 {"Initialize.DummyProbe.RootDir", COVString((root / "none").c_str())}};
    ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
    std::vector<sim::NetDevice> devices(1);
    devices[0] = {.kind = sim::NetDevice::Kind::kPrinter,
                  .mac = {0x02, 0x00, 0x4F, 0x4C, 0x57, 0x03},
                  .address = "192.0.2.4",
                  .setup = sim::SetupProfile{.deviceName = "PLAIN"}};
    Plug(devices);
  }

  static constexpr const char* kConditions = R"(
int AcceptsEvery() {
  return 1;
}

int DividesByZero() {
  int none;
  none = 0;
  return 1 / none;
}

int CallsNothing() {
  return NoSuchFunction(1);
}
)";
  std::string condition_;
  // The condition is on the search's answers, or on those of every way of the reboot poll.
  bool onRebootPoll_ = false;
};

TEST_F(SearchCondition, AScriptErrorInTheConditionIsTheSearchsFailure) {
  const struct {
    const char* condition;
    std::vector<std::string> reports;
  } cases[] = {{"AcceptsEvery", {std::string("Probe ") + kPlain + " unicast"}},
               {"DividesByZero", {"ProbeFailed 15"}},
               {"CallsNothing", {"ProbeFailed 15"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    TearDown();
    condition_ = c.condition;
    SetUp();
    ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, nullptr), OVECM_RESULT_SUCCESS);
    std::vector<std::string> reports;
    for (std::string line; (line = host.Next(c.reports.size() > reports.size() ? 20s : 1s)) != "";) {
      reports.push_back(line);
    }
    EXPECT_EQ(reports, c.reports);
    manager.StopProbe();
  }
}

// The same conditions on the answers of every way of a reboot poll: a script error is the poll's failure as soon as it
// comes, not a device that never came back.
TEST_F(SearchCondition, AScriptErrorInTheConditionIsTheRebootPollsFailure) {
  const struct {
    const char* condition;
    std::string report;
  } cases[] = {{"AcceptsEvery", "RebootPolling 0 unicast"}, {"DividesByZero", "RebootPolling 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    TearDown();
    condition_ = c.condition;
    onRebootPoll_ = true;
    SetUp();
    ASSERT_EQ(Search(1).size(), 1u);
    manager.StopProbe();
    COVECMNIFInfo* record = manager.GetNIFInfo(kPlain);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->RebootPolling(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
    // A failing condition must not wait out the poll's whole time (300 s, 30 s here).
    EXPECT_EQ(host.Next(20s), c.report);
  }
}

}  // namespace lan_search_test
