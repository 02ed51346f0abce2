// Searches that make devices up from the dummy files that a test stages, and the commands on those devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/tests/reported_lines.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Text(const COVString& text) { return std::string(text.View()); }

constexpr char kInfoNamespace[] = "http://schemas.olvex.example/2009/dummy-propertyinfo";
constexpr char kListNamespace[] = "http://schemas.olvex.example/2009/dummy-printerlist";

class Host : public IOVECMCallbackIF, public test::ReportedLines {
 public:
  void OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, bool, bool) override {
    Add("Probe " + Text(record->GetMACAddress()) + " " + std::to_string(type));
  }
  void OnGetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override {
    Add("GetDetail " + std::to_string(type) + " " + std::to_string(result));
  }
  void OnSetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override {
    Add("SetDetail " + std::to_string(type) + " " + std::to_string(result));
  }
};

std::string Property(const char* path, const char* type, const char* value) {
  return std::string("<Property path=\"") + path + "\" dataType=\"" + type + "\" value=\"" + value + "\"/>";
}

const std::string kPropertyInfo =
    std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DummyPropertyInfo xmlns=\"") + kInfoNamespace + "\">" +
    "<DummyPropertySet hardwareType=\"default\">" + Property("OVPC.00_0020.DeviceName", "String", "DEFAULT") +
    Property("OVPC.00_0020.DeviceName", "String", "LATER") + Property("Dummy.Count", "ULong", "7") +
    Property("DebugMode.Dummy.CommandSleep.5", "ULong", "0") +
    Property("DebugMode.Dummy.CommandSleep.9", "ULong", "0") +
    "</DummyPropertySet>"
    "<DummyPropertySet hardwareType=\"1A\">" +
    Property("Dummy.Key", "ByteArray", "0A0B") + Property("Dummy.Number", "uint32", "12") +
    Property("Dummy.Address", "IPV4Address", "192.0.2.30") + Property("Dummy.Small", "Byte", "12") +
    Property("DebugMode.Dummy.CommandResult.GetDetail.1", "ULong", "8") + "</DummyPropertySet>" +
    "<DummyPropertySet hardwareType=\"zz\">" + Property("Dummy.Odd", "String", "zero") + "</DummyPropertySet>" +
    "<Other/></DummyPropertyInfo>";

// The higher address comes first in the file, and the lower one twice.
const std::string kPrinterList =
    std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><DummyPrinterList xmlns=\"") + kListNamespace +
    "\" xmlns:p=\"" + kInfoNamespace + "\">" +
    "<DummyPrinter macAddress=\"02004F000002\" hardwareType=\"1a\" connectType=\"all\" ipAddress=\"192.0.2.20\">"
    "<p:DummyPropertySet hardwareType=\"default\">" +
    Property("OVPC.00_0020.DeviceName", "String", "OWN").insert(1, "p:") +
    Property("DebugMode.Dummy.SetDetail.OVPC.00_0020.Location", "String", "Written").insert(1, "p:") +
    "</p:DummyPropertySet></DummyPrinter>"
    "<DummyPrinter macAddress=\"02004F000001\" connectType=\"SERIAL\" ipUnicast=\"false\"/>"
    "<DummyPrinter macAddress=\"02004F000001\" connectType=\"USB\" ipAddress=\"192.0.2.21\"/>"
    "</DummyPrinterList>";

class DummySearch : public testing::Test {
 protected:
  void SetUp() override {
    root = test::Home() / ("dummy-" + std::to_string(++counter));
    fs::create_directories(root / "DummyProbe");
    fs::copy_file(OVRES_PACKAGE, root / "ovres200.dat");
    Stage("PropertyInfo.xml", kPropertyInfo);
    Stage("PrinterList.xml", kPrinterList);
  }
  void TearDown() override { manager.Terminate(); }

  void Stage(const char* name, const std::string& text) { std::ofstream(root / "DummyProbe" / name) << text; }

  void Start() {
    const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                                 {"Initialize.DisableLocalizeUtility", "true"},
                                 {"Initialize.USBDriverWrapper.Disable", "true"},
                                 {"Initialize.XMLDefineFileConfFile", ""},
                                 {"Initialize.DummyProbe.RootDir", COVString((root / "DummyProbe").c_str())}};
    ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  }

  static inline int counter = 0;
  fs::path root;
  Host host;
  COVECM manager;
};

TEST_F(DummySearch, HandsOnTheListedDevicesInAddressOrderWithTheirProperties) {
  Start();
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "Probe 02004F000001 0");
  EXPECT_EQ(host.Next(), "Probe 02004F000002 1");
  EXPECT_EQ(host.Next(300ms), "");

  COVECMNIFInfo* both = manager.GetNIFInfo("02004F000002");
  ASSERT_NE(both, nullptr);
  EXPECT_TRUE(both->IsDummyNIFInfo());
  EXPECT_TRUE(both->IsLANConnected());
  EXPECT_TRUE(both->IsUSBConnected());
  const struct {
    const char* path;
    const char* value;
  } expected[] = {
      {"OVPC.00_0020.DeviceName", "OWN"},  // the printer's own set wins over the default one
      {"Dummy.Count", "7"},
      {"Dummy.Number", "12"},  // "uint32" is no type name: kept as the text
      {"Dummy.Small", "12"},
      {"Dummy.Odd", "zero"},  // a hardware type that is not hexadecimal counts as the default one
      {"IPAddress", "192.0.2.20"},
      {"MACAddress", "02004F000002"},
      {"LAN.UnicastFlag", "true"},
      {"USB.UnicastFlag", "true"},
  };
  for (const auto& e : expected) EXPECT_EQ(Text(both->GetPropertyString(e.path)), e.value) << e.path;
  COVVariant key;
  ASSERT_TRUE(both->GetPropertyValue("Dummy.Key", key));
  EXPECT_EQ(key.GetRealValueType(), 15);
  const COVByteArray bytes = key.ToByteArray();
  ASSERT_EQ(bytes.GetDataLength(), 2);
  EXPECT_EQ(bytes.GetBuffer(0, 2)[1], 0x0B);
  EXPECT_THAT(Text(both->GetPropertyString("Dummy.Address")), testing::HasSubstr("192.0.2.30"));

  COVECMNIFInfo* network = manager.GetNIFInfo("02004F000001");
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(Text(network->GetPropertyString("OVPC.00_0020.DeviceName")), "DEFAULT");  // the first value stays
  EXPECT_EQ(Text(network->GetPropertyString("LAN.UnicastFlag")), "false");
  EXPECT_EQ(Text(network->GetPropertyString("USB.UnicastFlag")), "false");
  EXPECT_EQ(network->GetConstProperty("IPAddress"), nullptr);  // the second entry of that address is not read
  EXPECT_EQ(network->GetConstProperty("Dummy.Key"), nullptr);
}

TEST_F(DummySearch, TheDevicesCommandsGiveTheResultsOfTheirProperties) {
  Start();
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "Probe 02004F000001 0");
  EXPECT_EQ(host.Next(), "Probe 02004F000002 1");
  COVECMNIFInfo* record = manager.GetNIFInfo("02004F000002");
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "GetDetail 0 8");
  ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "GetDetail 0 0");
  ASSERT_EQ(record->SetDetail(OVECM_CONNECT_TYPE_OCSS_USB, "", nullptr, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "SetDetail 1 0");
  EXPECT_EQ(Text(record->GetPropertyString("OVPC.00_0020.Location")), "Written");
}

TEST_F(DummySearch, ARecordIsFoundByTheAddressItHasNow) {
  Start();
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "Probe 02004F000001 0");
  EXPECT_EQ(host.Next(), "Probe 02004F000002 1");
  COVECMNIFInfo* record = manager.GetNIFInfo("02004F000002");
  COVECMNIFInfo* other = manager.GetNIFInfo("02004F000001");
  ASSERT_NE(record, nullptr);
  ASSERT_NE(other, nullptr);
  // A device that answers under another address once it is set up.
  record->SetMACAddress("02004F008002");
  EXPECT_EQ(manager.GetNIFInfo("02004F008002"), record);
  EXPECT_EQ(manager.GetNIFInfo("02004F008002"), record);
  EXPECT_EQ(manager.GetNIFInfo("02004F000002"), nullptr);
  EXPECT_EQ(manager.GetNIFInfo("02004F000001"), other);
  // And back under its first.
  record->SetMACAddress("02004F000002");
  EXPECT_EQ(manager.GetNIFInfo("02004F000002"), record);
  EXPECT_EQ(manager.GetNIFInfo("02004F008002"), nullptr);
}

TEST_F(DummySearch, ReadsTheListAgainAtEverySearch) {
  Start();
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "Probe 02004F000001 0");
  EXPECT_EQ(host.Next(), "Probe 02004F000002 1");
  Stage("PrinterList.xml", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><DummyPrinterList xmlns=\"") +
                               kListNamespace + "\"><DummyPrinter macAddress=\"02004F0000AA\"/></DummyPrinterList>");
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "Probe 02004F0000AA 0");
  EXPECT_EQ(manager.GetNIFInfo("02004F000001"), nullptr);  // the earlier search's records went
  // A list in another namespace makes no device.
  Stage("PrinterList.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><DummyPrinterList/>");
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(500ms), "");
}

// A made-up device's address follows the rule of a found one: one that names no station makes no device, and one
// device written twice in two spellings is one device, kept in upper case and found by any spelling.
TEST_F(DummySearch, TakesEachAddressByTheOneRuleOfTheSuite) {
  std::string list =
      std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><DummyPrinterList xmlns=\"") + kListNamespace + "\">";
  for (const char* mac : {"000000000000", "FFFFFFFFFFFF", "01005E000001", "03:00:4f:00:00:01", "02004F00000", "",
                          "02 00 4F 00 00 01", "02:00:4f:00:00:0a", "02-00-4F-00-00-0A", "02004f00000a"}) {
    list += std::string("<DummyPrinter macAddress=\"") + mac + "\"/>";
  }
  Stage("PrinterList.xml", list + "</DummyPrinterList>");
  Start();
  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_LAN, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(host.Next(), "Probe 02004F00000A 0");
  EXPECT_EQ(host.Next(300ms), "");
  COVECMNIFInfo* record = manager.GetNIFInfo("02004F00000A");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Text(record->GetPropertyString("MACAddress")), "02004F00000A");
  EXPECT_EQ(manager.GetNIFInfo("02:00:4f:00:00:0a"), record);
  EXPECT_EQ(manager.GetNIFInfo("02004f00000a"), record);
  EXPECT_EQ(manager.GetNIFInfo("000000000000"), nullptr);

  // A record made by hand follows the same rule.
  EXPECT_EQ(manager.CreateDummyNIFInfo("02004f00000a"), nullptr);  // the device that the search found
  for (const char* refused : {"000000000000", "FF:FF:FF:FF:FF:FF", "01005E000001", "02004F0000", ""}) {
    EXPECT_EQ(manager.CreateDummyNIFInfo(refused), nullptr) << refused;
  }
  COVECMNIFInfo* made = manager.CreateDummyNIFInfo("02-00-4f-00-00-0b");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Text(made->GetMACAddress()), "02004F00000B");
  EXPECT_EQ(manager.GetNIFInfo("02004F00000B"), made);
  EXPECT_EQ(manager.CreateDummyNIFInfo("02004F00000B"), nullptr);
}

TEST_F(DummySearch, WithoutItsFolderOrItsPropertyInfoNothingIsMadeUp) {
  const struct {
    const char* name;
    void (*spoil)(const fs::path& folder);
  } cases[] = {
      {"no folder", [](const fs::path& folder) { fs::remove_all(folder); }},
      {"no property info", [](const fs::path& folder) { fs::remove(folder / "PropertyInfo.xml"); }},
      {"a property info of another version",
       [](const fs::path& folder) {
         std::ofstream(folder / "PropertyInfo.xml")
             << "<?xml version=\"1.1\" encoding=\"utf-8\"?><DummyPropertyInfo xmlns=\"" << kInfoNamespace << "\"/>";
       }},
      {"broken XML", [](const fs::path& folder) { std::ofstream(folder / "PropertyInfo.xml") << "<?xml version="; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.spoil(root / "DummyProbe");
    Start();
    ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(host.Next(300ms), "");
  }
}

}  // namespace

namespace {

// Asks for the end of the pass while it hands on its first device.
class Stopper : public IOVECMDummyProbeCallbackIF {
 public:
  void OnDummyProbe(COVECMDummyProbe* probe, COVECMNIFInfo& record, _OVECM_CONNECT_TYPE) override {
    const std::lock_guard lock(mutex);
    seen.push_back(Text(record.GetMACAddress()));
    probe->SetRequestEnd(true);
  }
  std::mutex mutex;
  std::vector<std::string> seen;
};

TEST_F(DummySearch, AnEndAskedForDuringAPrinterHandsOnNoFurtherOne) {
  Start();
  COVECMDummyProbe probe;
  Stopper stopper;
  probe.Initialize(&manager, &stopper);
  ASSERT_TRUE(probe.IsInitialized());
  probe.StartDummyProbe();
  ASSERT_TRUE(test::WaitFor([&] { return !probe.IsStarted(); }, 10s));
  const std::lock_guard lock(stopper.mutex);
  EXPECT_THAT(stopper.seen, testing::ElementsAre("02004F000001"));
  probe.Terminate();
  EXPECT_FALSE(probe.IsInitialized());
}

}  // namespace
