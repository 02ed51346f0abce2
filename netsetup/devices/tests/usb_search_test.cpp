// Searches over USB through the manager, and commands on the records they report, in an application bundle that
// carries the printer I/O plug-in; the printers are simulated ones plugged into the platform's USB layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/ocss_converter.h"
#include "netsetup/devices/tests/mute_printer.h"
#include "netsetup/devices/tests/reported_lines.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/usb_printer.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x55, 0x53, 0x42};
constexpr char kMacText[] = "02004F555342";

std::string Text(const COVString& text) { return std::string(text.View()); }

// What reaches the framework, one line per result.
class Host : public IOVECMCallbackIF, public test::ReportedLines {
 public:
  void OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, bool unicast, bool again) override {
    Add("Probe " + Text(record->GetMACAddress()) + " " + std::to_string(type) + (unicast ? " unicast" : "") +
            (again ? " again" : ""),
        record);
  }
  void OnGetDetail(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override {
    Add("GetDetail " + std::to_string(type) + " " + std::to_string(result), record);
  }
  void OnSetDetail(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override {
    Add("SetDetail " + std::to_string(type) + " " + std::to_string(result), record);
  }

  // The record of the last line.
  COVECMNIFInfo* Record() { return record_; }

 private:
  // The record goes first, so that a test that has taken the line finds it.
  void Add(std::string line, COVECMNIFInfo* record) {
    record_ = record;
    ReportedLines::Add(std::move(line));
  }

  std::atomic<COVECMNIFInfo*> record_ = nullptr;
};

class UsbSearch : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = test::Home() / "Framework";
    fs::create_directories(root);
    fs::copy_file(OVRES_PACKAGE, root / "ovres200.dat", fs::copy_options::overwrite_existing);
    const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                                 {"Initialize.DisableLocalizeUtility", "true"},
                                 {"Initialize.XMLDefineFileConfFile", ""},
                                 {"Initialize.DummyProbe.RootDir", COVString((root / "none").c_str())}};
    ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
    ASSERT_EQ(manager.SetXMLConverter("NWCPv1:USB", &converter), OVECM_RESULT_SUCCESS);
  }
  void TearDown() override { manager.Terminate(); }

  // Searches USB only; the one record reported.
  COVECMNIFInfo* Search() {
    EXPECT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), std::string("Probe ") + kMacText + " 1 unicast");
    return host.Record();
  }

  sim::ConfigService service{sim::DefaultServiceGroups(kMac, "192.0.2.7")};
  Host host;
  COVEFWOCSSXMLConverter converter;
  COVECM manager;
};

TEST_F(UsbSearch, ReportsThePrintersOfTheServiceWithModelAndMacAddress) {
  sim::ConfigService second{sim::DefaultServiceGroups({0x02, 0x00, 0x4F, 0x44, 0x34, 0x01}, "192.0.2.8")};
  const sim::UsbPrinter rawLine(service);
  const sim::UsbPrinter d4(second, {.line = sim::UsbPrinterLine::kIeee1284_4});
  const sim::UsbPrinter printOnly(service, {.line = sim::UsbPrinterLine::kPrintOnly});
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  std::vector<std::string> reports{host.Next(), host.Next()};
  std::ranges::sort(reports);
  EXPECT_THAT(reports, ElementsAre("Probe 02004F443401 1 unicast", std::string("Probe ") + kMacText + " 1 unicast"));
  EXPECT_EQ(host.Next(500ms), "");  // the print-only printer is not one of them

  const struct {
    const char* mac;
    const char* model;
  } expected[] = {{kMacText, "Sim USB Printer"}, {"02004F443401", "Sim D4 Printer"}};
  for (const auto& e : expected) {
    COVECMNIFInfo* record = manager.GetNIFInfo(e.mac);
    ASSERT_NE(record, nullptr) << e.mac;
    EXPECT_EQ(Text(record->GetPropertyString("USB.ModelName")), e.model);
    EXPECT_EQ(Text(record->GetPropertyString("MACAddress")), e.mac);
    EXPECT_TRUE(record->IsUSBConnected());
    EXPECT_TRUE(record->IsDiscovery(OVECM_CONNECT_TYPE_OCSS_USB));
  }
}

// A printer whose answer gives no station's MAC address is not offered, as the scanner settings could not register
// it once it is set up; one that writes its address in lower case is listed under the address's one form.
TEST_F(UsbSearch, APrinterIsListedUnderItsAddressInOneFormAndOnlyWhenItNamesOneStation) {
  for (const char* written : {"00:00:00:00:00:00", "FF:FF:FF:FF:FF:FF", "01:00:5E:00:00:01"}) {
    SCOPED_TRACE(written);
    sim::ServiceGroups groups = sim::DefaultServiceGroups(kMac, "192.0.2.7");
    groups["NWDataInfo"]["MACAddress"] = written;
    sim::ConfigService refused(groups);
    const sim::UsbPrinter printer(refused);
    ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(1500ms), "");
    manager.StopProbe();
    EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 0);
    EXPECT_EQ(manager.GetNIFInfo(written), nullptr);
    EXPECT_TRUE(refused.Written().empty());
  }
  sim::ServiceGroups groups = sim::DefaultServiceGroups(kMac, "192.0.2.7");
  groups["NWDataInfo"]["MACAddress"] = "02:00:4f:55:53:42";
  sim::ConfigService lower(groups);
  const sim::UsbPrinter printer(lower);
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), std::string("Probe ") + kMacText + " 1 unicast");
  COVECMNIFInfo* record = manager.GetNIFInfo(kMacText);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Text(record->GetPropertyString("MACAddress")), kMacText);
  ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "GetDetail 1 0");
  EXPECT_EQ(Text(record->GetMACAddress()), kMacText);
}

TEST_F(UsbSearch, ReadsAndWritesTheDetailsOverEitherLine) {
  for (const sim::UsbPrinterLine line : {sim::UsbPrinterLine::kRawLine, sim::UsbPrinterLine::kIeee1284_4}) {
    SCOPED_TRACE(static_cast<int>(line));
    const sim::UsbPrinter printer(service, {.line = line});
    COVECMNIFInfo* record = Search();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_USB, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "GetDetail 1 0");
    EXPECT_THAT(Text(record->GetPropertyString("OVPC.00_0010.IPAddress")),
                HasSubstr(service.Groups()["NWDataInfo"]["IPAddress"]));

    const std::string address = line == sim::UsbPrinterLine::kRawLine ? "192.0.2.99" : "192.0.2.98";
    ASSERT_TRUE(record->SetPropertyString("OVPC.00_0010.IPAddress", address.c_str()));
    ASSERT_EQ(record->SetDetail(OVECM_CONNECT_TYPE_OCSS_USB, "", nullptr, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "SetDetail 1 0");
    const std::vector<std::string> written = service.Written();
    ASSERT_FALSE(written.empty());
    EXPECT_THAT(written.back(), HasSubstr(address));
    EXPECT_THAT(written.back(), Not(HasSubstr("SubnetMask")));  // only what changed goes out
    EXPECT_EQ(service.Groups()["NWDataInfo"]["IPAddress"], address);
  }
}

TEST_F(UsbSearch, APrinterThatFailsAnExchangeStillServesTheRecordAfterwards) {
  for (const sim::UsbPrinterLine line : {sim::UsbPrinterLine::kRawLine, sim::UsbPrinterLine::kIeee1284_4}) {
    SCOPED_TRACE(line == sim::UsbPrinterLine::kRawLine ? "raw line" : "1284.4");
    sim::UsbPrinter printer(service, {.line = line});
    COVECMNIFInfo* record = Search();
    ASSERT_NE(record, nullptr);
    const struct {
      const char* name;
      sim::UsbPrinterFaults faults;
      _OVECM_RESULT result;
    } cases[] = {
        {"held by another program", {.busy = true}, OVECM_RESULT_TIMEOUT},
        {"no channel free",
         {.channelBusy = true},
         line == sim::UsbPrinterLine::kRawLine ? OVECM_RESULT_SUCCESS : OVECM_RESULT_TIMEOUT},
        {"wrong channel", {.wrongChannel = true}, OVECM_RESULT_COMMUNICATION},
        {"frame shorter than its header", {.shortFrame = true}, OVECM_RESULT_COMMUNICATION},
        // Setting the faults again plugs the printer back in where it was.
        {"unplugged mid-exchange", {.unplugAtAnswer = true}, OVECM_RESULT_COMMUNICATION},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      printer.SetFaults(c.faults);
      ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_USB, nullptr), OVECM_RESULT_SUCCESS);
      EXPECT_EQ(host.Next(), "GetDetail 1 " + std::to_string(c.result));
      printer.SetFaults({});
      ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_USB, nullptr), OVECM_RESULT_SUCCESS);
      EXPECT_EQ(host.Next(), "GetDetail 1 0");
    }
  }
}

TEST_F(UsbSearch, APrinterUnpluggedMidExchangeFailsItAndTheNextSearchFindsItAgain) {
  {
    sim::UsbPrinter printer(service);
    COVECMNIFInfo* record = Search();
    ASSERT_NE(record, nullptr);
    printer.SetFaults({.unplugAtAnswer = true});
    ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_USB, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(), "GetDetail 1 6");
  }
  const sim::UsbPrinter again(service);
  COVECMNIFInfo* record = Search();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "GetDetail 1 0");
}

TEST_F(UsbSearch, StopProbeAndTerminateEndAReadOfAPrinterAtOnce) {
  const platform::usb::Plug mute = test::PlugMutePrinter();
  for (const bool terminate : {false, true}) {
    SCOPED_TRACE(terminate ? "Terminate" : "StopProbe");
    ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
    std::this_thread::sleep_for(300ms);  // the search now waits for the printer's answer
    const auto start = std::chrono::steady_clock::now();
    if (terminate) {
      manager.Terminate();
    } else {
      manager.StopProbe();
      manager.RemoveAllNIFInfo();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(host.Next(300ms), "");
  }
}

TEST_F(UsbSearch, WithUsbOffASearchFindsNothingThere) {
  const sim::UsbPrinter printer(service);
  manager.Terminate();
  const fs::path root = test::Home() / "Framework";
  const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                               {"Initialize.DisableLocalizeUtility", "true"},
                               {"Initialize.XMLDefineFileConfFile", ""},
                               {"Initialize.USBDriverWrapper.Disable", "true"}};
  ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(1s), "");
}

}  // namespace

namespace {

// The printer is on the network too, in a second namespace behind a veth pair, with the MAC address of its USB side.
class LanAndUsbSearch : public test::NetworkSuite<UsbSearch> {
 protected:
  void SetUp() override {
    UsbSearch::SetUp();
    network_->Inside([&] {
      sim::NetDevice device{.kind = sim::NetDevice::Kind::kPrinter, .mac = kMac, .address = "192.0.2.2"};
      device.setup = sim::SetupProfile{};
      lan_ = std::make_unique<sim::NetDeviceHost>(std::vector<sim::NetDevice>{device});
    });
  }
  void TearDown() override {
    UsbSearch::TearDown();
    network_->Inside([&] { lan_.reset(); });
  }

  std::unique_ptr<sim::NetDeviceHost> lan_;
};

TEST_F(LanAndUsbSearch, ADeviceOnBothKeepsOneRecordAndIsReportedForEach) {
  const sim::UsbPrinter printer(service);
  // Without a delay the two answers meet as they come; with one, the network's answer finds the record that USB made,
  // into which the engine merges it.
  for (const auto delay : {0ms, 500ms}) {
    SCOPED_TRACE(delay.count());
    lan_->SetFaults({.delay = delay});
    const OVECMOptionMap search{{"Option.Probe.EnableLocalDBCInfo", "true"}};
    ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_ALL, &search), OVECM_RESULT_SUCCESS);
    std::vector<std::string> reports{host.Next(), host.Next()};
    std::ranges::sort(reports);
    EXPECT_THAT(reports, ElementsAre(testing::StartsWith(std::string("Probe ") + kMacText + " 0"),
                                     testing::StartsWith(std::string("Probe ") + kMacText + " 1")));
    EXPECT_EQ(host.Next(1s), "");
    COVECMNIFInfo* record = manager.GetNIFInfo(kMacText);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsDiscovery(OVECM_CONNECT_TYPE_OVPC));
    EXPECT_TRUE(record->IsDiscovery(OVECM_CONNECT_TYPE_OCSS_USB));
    EXPECT_TRUE(record->IsUSBConnected());
    EXPECT_TRUE(record->IsLANConnected());
    // One record in the list: an answer of the network that met the USB record first went.
    COVTargetList* list = manager.GetNIFInfoList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 1);
    manager.StopProbe();
  }
}

}  // namespace

namespace {

// The USB search's thread on its own: every connection of the wrapper is handed on, also after a callback that failed.
class Collector : public IOVECMUSBProbeCallbackIF {
 public:
  void OnUSBProbe(COVECMUSBProbe*, IOVECMUSBConnectionIF* connection) override {
    const std::lock_guard lock(mutex);
    models.push_back(Text(connection->GetModelName()));
    if (models.size() == 1) throw OVECM_RESULT_FAILED;
  }
  std::mutex mutex;
  std::vector<std::string> models;
};

TEST_F(UsbSearch, TheUsbPassHandsOnEveryConnectionOncePerStart) {
  sim::ConfigService second{sim::DefaultServiceGroups({0x02, 0x00, 0x4F, 0x44, 0x34, 0x01}, "192.0.2.8")};
  const sim::UsbPrinter rawLine(service);
  const sim::UsbPrinter d4(second, {.line = sim::UsbPrinterLine::kIeee1284_4});
  // A device id is read up to its 511th character: a command list after that is not seen.
  const sim::UsbPrinter longId(
      service, {.deviceId = "MFG:OLVEX;MDL:Long;" + std::string(500, 'X') + ";CMD:D4,OVD4;", .product = 0x0A3E});

  COVECMUSBProbe probe;
  Collector collector;
  try {
    probe.StartUSBProbe();
    ADD_FAILURE() << "a pass started before Initialize";
  } catch (EOVException* error) {
    EXPECT_NE(dynamic_cast<EOVUnexpectedException*>(error), nullptr);
    error->Destroy();
  }
  probe.StopUSBProbe();  // nothing runs: returns at once
  probe.Initialize(&manager, &collector);
  const auto models = [&] {
    const std::lock_guard lock(collector.mutex);
    std::vector<std::string> seen = collector.models;
    std::ranges::sort(seen);
    return seen;
  };
  probe.StartUSBProbe();
  ASSERT_TRUE(test::WaitFor([&] { return !probe.IsStarted(); }, 10s));
  // The first callback failed, and the pass went on with the next printer.
  EXPECT_THAT(models(), ElementsAre("Sim D4 Printer", "Sim USB Printer"));

  // A second start ends and joins the pass that runs, which may have handed on none, one or both.
  probe.StartUSBProbe();
  probe.StartUSBProbe();
  ASSERT_TRUE(test::WaitFor([&] { return !probe.IsStarted(); }, 10s));
  EXPECT_GE(models().size(), 4u);
  EXPECT_LE(models().size(), 6u);
  EXPECT_EQ(std::ranges::count(models(), "Long"), 0);
  probe.Terminate();
}

}  // namespace

namespace {

TEST_F(UsbSearch, StopCommandEndsACommandThatWaitsOnAPrinter) {
  const platform::usb::Plug mute = test::PlugMutePrinter();
  std::list<COVString> ids;
  ASSERT_EQ(manager.GetUSBDriverWrapper()->CreateConnections(ids, nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_EQ(ids.size(), 1u);
  auto* record = dynamic_cast<COVECMNIFInfo*>(manager.GetOVECMApi()->CreateTarget());
  ASSERT_NE(record, nullptr);
  record->SetUSBConnection(manager.GetUSBDriverWrapper()->GetConnection(ids.front()));
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "RemoveNIFInfo" : "StopCommand");
    ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_USB, nullptr), OVECM_RESULT_SUCCESS);
    std::this_thread::sleep_for(300ms);  // the command now waits for the printer's answer
    const auto start = std::chrono::steady_clock::now();
    if (remove) {
      manager.RemoveNIFInfo(record);
    } else {
      record->StopCommand();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(host.Next(300ms), "");  // a stopped command reports nothing
  }
}

}  // namespace
