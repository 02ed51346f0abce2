// The configuration service over HTTP as NetSetupWizard runs it: the manager on the framework's settings in this
// bundle, the converter registered under the bindings, and a simulated printer's service on port 80 of a second
// network namespace, reached over a veth pair. The platform clock runs fast, so that time-outs pass quickly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/ocss_binding.h"
#include "netsetup/devices/api/ocss_converter.h"
#include "netsetup/devices/tests/host/test_host.h"
#include "netsetup/devices/tests/peers/hostile_http_peer.h"
#include "netsetup/engine/api/property.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/config_service.h"
#include "tests/support/api/network.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x48, 0x54, 0x50};
constexpr const char* kDevice = "192.0.2.2";
// Twenty times fast: a read that hears nothing for 30 s of the clock fails, and each exchange with the simulated
// device, which keeps real time, has then 1.5 real seconds for each of its reads. At a hundred times its 0.3 s could be
// overrun by a loaded machine under the address checker, where an exchange was seen to take half a second.
constexpr double kFast = 20.0;

std::string Text(const COVString& text) { return std::string(text.View()); }

// Every completion that reaches the framework, by command.
class Host : public IOVECMCallbackIF {
 public:
  void OnGetListInfo(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override {
    Add(OVECM_COMMAND_GetListInfo, r);
  }
  void OnGetSupportInformation(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override {
    Add(OVECM_COMMAND_GetSupportInformation, r);
  }
  void OnGetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override { Add(OVECM_COMMAND_GetDetail, r); }
  void OnGetWirelessLANInfo(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override {
    Add(OVECM_COMMAND_GetWirelessLANInfo, r);
  }
  void OnCheckPassword(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override {
    Add(OVECM_COMMAND_CheckPassword, r);
  }
  void OnSetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override { Add(OVECM_COMMAND_SetDetail, r); }
  void OnFactReset(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override { Add(OVECM_COMMAND_FactReset, r); }
  void OnGetNetworkDiagnosis(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override {
    Add(OVECM_COMMAND_GetNetworkDiagnosis, r);
  }
  void OnSetupWebService(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r) override {
    Add(OVECM_COMMAND_SetupWebService, r);
  }
  void OnCheckUnicast(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT r, bool) override {
    Add(OVECM_COMMAND_CheckUnicast, r);
  }

  // The next completion of the command; -1 when none comes within the real time given.
  int Wait(_OVECM_COMMAND command, std::chrono::milliseconds limit = 30s) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [&] { return results_.count(command) > 0; })) return -1;
    const auto found = results_.find(command);
    const int result = found->second;
    results_.erase(found);
    return result;
  }
  int Count() {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(results_.size());
  }

 private:
  void Add(_OVECM_COMMAND command, _OVECM_RESULT result) {
    const std::lock_guard lock(mutex_);
    results_.emplace(command, result);
    arrived_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::multimap<_OVECM_COMMAND, int> results_;
};

// A converter that also knows the web-service data set, as a framework may register one: it writes the state
// given and reads the device's state back into the command's result property.
class WebServiceConverter : public COVEFWOCSSXMLConverter {
 public:
  explicit WebServiceConverter(const char* state) : state_(state) {}
  using COVEFWOCSSXMLConverter::CreateDeviceInfoXML;
  using COVEFWOCSSXMLConverter::CreatePropertyTree;

  _OVECM_RESULT CreateDeviceInfoXML(COVECMNIFInfo& record, IOVStream& data, _OVECM_CONNECT_TYPE type,
                                    _OVECM_COMMAND command) override {
    if (command != OVECM_COMMAND_SetupWebService)
      return COVEFWOCSSXMLConverter::CreateDeviceInfoXML(record, data, type, command);
    data.Clear();
    data.Open(OPEN_MODE_WRITE);
    net::WriteText(data, std::string("<Data xmlns=\"") + ocss::kDataNamespace + "\" xmlns:nwcp=\"" +
                             ocss::kNWCPNamespace + "\"><Group id=\"nwcp:WEBSETUPDataInfo\">" +
                             "<d id=\"nwcp:WebServiceState\">" + state_ + "</d></Group></Data>");
    data.Close();
    return OVECM_RESULT_SUCCESS;
  }
  _OVECM_RESULT CreatePropertyTree(IOVStream& data, COVECMNIFInfo& record, _OVECM_CONNECT_TYPE type,
                                   _OVECM_COMMAND command, _OCSS_OPERATION operation) override {
    if (command != OVECM_COMMAND_SetupWebService)
      return COVEFWOCSSXMLConverter::CreatePropertyTree(data, record, type, command, operation);
    COVXmlDocument document;
    document.Load(data);
    COVString state;
    COCSSWECDataUtility::GetData(*document.GetRootElement(), "G@nwcp:WEBSETUPDataInfo.D@nwcp:WebServiceState", state);
    record.SetPropertyString("OCCS.SetupWebServiceResult", state == "1" ? "true" : "false");
    return OVECM_RESULT_SUCCESS;
  }

 private:
  const char* state_;
};

// A host whose record keeps the device layer's own data-set lists, which over HTTP differ from those over USB.
class LayerListRecord : public test_host::HostRecord {
 public:
  using HostRecord::HostRecord;
  void MakeOCSSDataSetList(OCSSNameList& names, _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) override {
    COVECMNIFInfo::MakeOCSSDataSetList(names, type, command);
  }
};

class LayerListFactory : public IOVECMNIFInfoFactoryIF {
 public:
  COVECMNIFInfo* CreateNIFInfo(COVECM*, COVECMApi* engine) override { return new LayerListRecord(engine); }
  void DestroyNIFInfo(COVECM*, COVECMApi*, COVECMNIFInfo* record) override { delete record; }
};

enum class Lists { kLayer, kFramework };

class HttpDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }

  void SetUp() override { platform::SetClockSpeed(kFast); }

  // The printer's service in the second namespace, and the manager with the framework's converter. The printer has
  // wireless LAN only when asked for.
  void Start(sim::ServiceOptions options = {}, bool wireless = false, Lists lists = Lists::kLayer) {
    sim::ServiceGroups groups = sim::DefaultServiceGroups(kMac, kDevice);
    const std::uint32_t topology = wireless ? 0x07 : 0x01;
    groups["NWDataInfo"]["SupportTopology"] = std::to_string(topology);
    service = std::make_unique<sim::ConfigService>(std::move(groups), options);
    network = std::make_unique<test::SecondNetwork>();
    network->Inside([&] { server = std::make_unique<sim::ConfigServiceServer>(*service, 80); });
    OVECMOptionMap framework = test_host::FrameworkOptions();
    IOVECMNIFInfoFactoryIF* records = lists == Lists::kLayer ? static_cast<IOVECMNIFInfoFactoryIF*>(&layerFactory)
                                                             : static_cast<IOVECMNIFInfoFactoryIF*>(&factory);
    ASSERT_EQ(manager.Initialize(&host, records, nullptr, &framework), OVECM_RESULT_SUCCESS);
    converter.Initialize(&frameworkRoot, nullptr);
    ASSERT_EQ(manager.SetXMLConverter(ocss::kUSBBinding, &converter), OVECM_RESULT_SUCCESS);
    ASSERT_EQ(manager.SetXMLConverter(ocss::kHTTPBinding, &converter), OVECM_RESULT_SUCCESS);
    record = dynamic_cast<test_host::HostRecord*>(manager.GetOVECMApi()->CreateTarget());
    ASSERT_NE(record, nullptr);
    // What a search over the configuration protocol would have found.
    ASSERT_TRUE(record->SetPropertyString("IPAddress", kDevice));
    ASSERT_TRUE(record->SetPropertyString("USB.ModelName", "Sim Net Printer"));
    SetNumber("OVPC.00_0005.HardwareType", 65538);
    SetNumber("OVPC.00_0008.SupportTopology", topology);
  }

  void SetNumber(const char* path, std::uint32_t number) {
    COVVariant value;
    value.Set(number);
    ASSERT_TRUE(record->SetPropertyValue(path, value));
  }

  void TearDown() override {
    if (record != nullptr) manager.RemoveNIFInfo(record);
    manager.Terminate();
    converter.Terminate();
    server.reset();
    network.reset();
    platform::SetClockSpeed(1.0);
  }

  int Run(_OVECM_COMMAND command, const OVECMOptionMap& options = {}, const char* password = "") {
    _OVECM_RESULT started = OVECM_RESULT_FAILED;
    const auto type = OVECM_CONNECT_TYPE_OCSS_HTTP;
    switch (command) {
      case OVECM_COMMAND_GetListInfo: started = record->GetListInfo(type, &options); break;
      case OVECM_COMMAND_GetSupportInformation: started = record->GetSupportInformation(type, &options); break;
      case OVECM_COMMAND_GetDetail: started = record->GetDetail(type, &options); break;
      case OVECM_COMMAND_GetWirelessLANInfo: started = record->GetWirelessLANInfo(type, &options); break;
      case OVECM_COMMAND_CheckPassword: started = record->CheckPassword(type, password, &options); break;
      case OVECM_COMMAND_SetDetail: started = record->SetDetail(type, password, password, &options); break;
      case OVECM_COMMAND_FactReset: started = record->FactReset(type, password, &options); break;
      case OVECM_COMMAND_GetNetworkDiagnosis: started = record->GetNetworkDiagnosis(type, &options); break;
      case OVECM_COMMAND_SetupWebService: started = record->SetupWebService(type, &options); break;
      case OVECM_COMMAND_CheckUnicast: started = record->CheckUnicast(type, &options); break;
      default: break;
    }
    EXPECT_EQ(started, OVECM_RESULT_SUCCESS);
    return host.Wait(command);
  }

  std::string Property(const char* path) { return Text(record->GetPropertyString(path)); }

  void ChangeAddress(const char* address) {
    COVVariant value;
    value.Set(COVSocketAddress(OV_PROTOCOL_UDP, address, 0));
    ASSERT_TRUE(record->SetPropertyValue("OVPC.00_0010.IPAddress", value));
  }

  std::unique_ptr<sim::ConfigService> service;
  std::unique_ptr<test::SecondNetwork> network;
  std::unique_ptr<sim::ConfigServiceServer> server;
  Host host;
  test_host::HostRecordFactory factory;
  LayerListFactory layerFactory;
  test_host::HostFramework frameworkRoot;
  COVEFWOCSSXMLConverter converter;
  COVECM manager;
  test_host::HostRecord* record = nullptr;
};

TEST_F(HttpDevice, TheProgramIsLaidOutAsAnApplicationBundle) {
  Start();
  EXPECT_EQ(test_host::ResourcesFolder().parent_path().filename(), "Contents");
  EXPECT_EQ(test_host::ResourcesFolder().parent_path().parent_path().extension(), ".app");
  EXPECT_TRUE(fs::is_directory(test_host::PlugInsFolder() / "UsbRelay.plugin"));
  EXPECT_EQ(Text(manager.GetRootDir()), (test_host::ResourcesFolder() / "Framework").string());
  EXPECT_FALSE(converter.GetFixPropertyTable().empty());
}

TEST_F(HttpDevice, ThePasswordIsCheckedOverEachFraming) {
  Start({.password = "secret"});
  for (const sim::ServiceFraming framing : {sim::ServiceFraming::kLength, sim::ServiceFraming::kChunked}) {
    service->SetFraming(framing);
    EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword, {}, ""), OVECM_RESULT_AUTHENTICATION);
    EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword, {}, "wrong"), OVECM_RESULT_AUTHENTICATION);
    EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword, {}, "secret"), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(Property("OCSS.AUTHENTICATIONDataInfo.MACAddress"), "02:00:4F:48:54:50");
  }
  // An answer that runs until the connection closes is read until the peer closes, which ends the read as a closed
  // connection does.
  service->SetFraming(sim::ServiceFraming::kUntilClose);
  EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword, {}, "secret"), OVECM_RESULT_INTERNAL);
}

TEST_F(HttpDevice, ADeviceWithoutPasswordPassesAnEmptyOne) {
  Start();
  EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword, {}, ""), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Run(OVECM_COMMAND_CheckUnicast), OVECM_RESULT_SUCCESS);
  EXPECT_TRUE(record->IsUnicast(OVECM_CONNECT_TYPE_OCSS_HTTP));
  // None of these needs an exchange over the service.
  const int requests = service->RequestCount();
  EXPECT_EQ(Run(OVECM_COMMAND_FactReset), OVECM_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(Run(OVECM_COMMAND_GetSupportInformation), OVECM_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(service->RequestCount(), requests);
}

// Over HTTP the list information names the web-service data set, while the converter reads the network data set
// (its MAC address first): the command fails, and nothing of the answer is taken.
TEST_F(HttpDevice, ListInfoOverHttpAsksForWhatTheConverterDoesNotRead) {
  Start();
  EXPECT_EQ(Run(OVECM_COMMAND_GetListInfo), OVECM_RESULT_FAILED);
  EXPECT_EQ(service->RequestCount(), 1);
  EXPECT_EQ(Property("MACAddress"), "");
}

// The framework's record asks for no data set over HTTP: what reads ends before any exchange, and only writing works.
TEST_F(HttpDevice, TheFrameworksRecordOnlyWritesOverHttp) {
  Start({}, false, Lists::kFramework);
  EXPECT_EQ(Run(OVECM_COMMAND_GetListInfo), OVECM_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(Run(OVECM_COMMAND_GetDetail), OVECM_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword, {}, ""), OVECM_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(Run(OVECM_COMMAND_GetWirelessLANInfo), OVECM_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(service->RequestCount(), 0);
  ChangeAddress("192.0.2.9");
  ASSERT_EQ(Run(OVECM_COMMAND_SetDetail), OVECM_RESULT_SUCCESS);
  ASSERT_EQ(service->Written().size(), 1u);
  EXPECT_EQ(service->Written().back(),
            "<Data><Group id=\"nwcp:NWDataInfo\"><d id=\"nwcp:IPAddress\">192.0.2.9</d></Group></Data>");
}

TEST_F(HttpDevice, AnAddressCheckThatGetsNoAnswerMakesNoConnection) {
  Start();
  // The printer here has the service only: the configuration protocol's unicast check goes unanswered.
  EXPECT_EQ(Run(OVECM_COMMAND_GetDetail, {{"Option.OCCS.CheckMACAddress", "true"}}), OVECM_RESULT_TIMEOUT);
  EXPECT_EQ(service->RequestCount(), 0);
}

TEST_F(HttpDevice, DetailIsReadAndOnlyWhatChangedIsWritten) {
  Start();
  ASSERT_EQ(Run(OVECM_COMMAND_GetDetail), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Property("OVPC.00_0010.SubnetMask"), "255.255.255.0");
  EXPECT_EQ(Property("OVPC.00_0010.NICAutoIP"), std::to_string(0x8000));
  EXPECT_EQ(Property("OCSS.FixProperty.ServiceName"), "NWCPv1");      // a fixed property of every device
  EXPECT_EQ(Property("OVPC.00_0009.MaxSSIDLength"), "32");            // and one of its hardware type
  EXPECT_EQ(record->GetConstProperty("OVPC.00_0094.SSID"), nullptr);  // a wired device
  ChangeAddress("192.0.2.9");
  ASSERT_EQ(Run(OVECM_COMMAND_SetDetail), OVECM_RESULT_SUCCESS);
  ASSERT_FALSE(service->Written().empty());
  EXPECT_EQ(service->Written().back(),
            "<Data><Group id=\"nwcp:NWDataInfo\"><d id=\"nwcp:IPAddress\">192.0.2.9</d></Group></Data>");
  EXPECT_EQ(service->Groups()["NWDataInfo"]["IPAddress"], "192.0.2.9");
  EXPECT_EQ(service->Groups()["NWDataInfo"]["SubnetMask"], "255.255.255.0");
}

// Over HTTP a wireless device's detail lacks its wireless settings, which the converter needs: the command fails once
// the network values are in.
TEST_F(HttpDevice, AWirelessDevicesDetailIsNotAskedForItsWirelessSettings) {
  Start({}, true);
  EXPECT_EQ(Run(OVECM_COMMAND_GetDetail), OVECM_RESULT_FAILED);
  EXPECT_EQ(Property("OVPC.00_0010.SubnetMask"), "255.255.255.0");
  EXPECT_EQ(record->GetConstProperty("OVPC.00_0094.SSID"), nullptr);
}

TEST_F(HttpDevice, WirelessInformationStartsAScanAndReadsTheList) {
  Start({}, true);
  ASSERT_EQ(Run(OVECM_COMMAND_GetWirelessLANInfo, {{"Option.GetWirelessLANInfo.SSIDScanInterval", "500"}}),
            OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Property("OCCS.SSIDScanStarted"), "true");
  EXPECT_EQ(Property("OVPC.00_0056.ESSIDCount"), "1");
  EXPECT_EQ(Property("OVPC.00_0056.ESSID.0.ESSIDName"), "OlvexNet");
  EXPECT_EQ(Property("OVPC.00_0058.IBSSID.0.IBSSIDName"), "Guest");
  ASSERT_FALSE(service->Written().empty());
  EXPECT_EQ(service->Written().back(),
            "<Data><Group id=\"nwcp:SSIDScan\"><d id=\"nwcp:SSIDScan\">1</d></Group></Data>");
}

TEST_F(HttpDevice, NetworkDiagnosisWaitsForTheDevicesAnswer) {
  Start();
  ASSERT_EQ(Run(OVECM_COMMAND_GetNetworkDiagnosis), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Property("OCSS.DIAGNOSISDataInfo.DiagnosisData"), "OK");
  EXPECT_EQ(Property("OCCS.NetworkDiagnosisResult"), "true");
  EXPECT_EQ(service->Written().back(), "<Data><Group id=\"nwcp:DIAGNOSISDataInfo\"></Group></Data>");
}

TEST_F(HttpDevice, WebServiceSetupPollsUntilTheDeviceReportsItOrTheTimeRunsOut) {
  Start();
  // The shipped converter has no web-service data set: nothing is sent.
  EXPECT_EQ(Run(OVECM_COMMAND_SetupWebService), OVECM_RESULT_NOT_SUPPORTED);
  EXPECT_EQ(service->RequestCount(), 0);
  EXPECT_EQ(Property("OCCS.SetupWebServiceResult"), "false");
  WebServiceConverter starts("1");
  ASSERT_EQ(manager.SetXMLConverter(ocss::kHTTPBinding, &starts), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Run(OVECM_COMMAND_SetupWebService), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(service->Groups()["WEBSETUPDataInfo"]["WebServiceState"], "1");
  WebServiceConverter never("0");
  ASSERT_EQ(manager.SetXMLConverter(ocss::kHTTPBinding, &never), OVECM_RESULT_SUCCESS);
  const std::size_t before = service->RequestTimes().size();
  // A write, then a read every polling interval of 5 s until the limit. Each exchange's own work comes on top of the
  // interval and grows with the machine's load, so how many reads fit is no measure: the times between the requests
  // are. Each is at least the interval, and less than twice it; at five times fast an exchange may take a busy
  // machine half a real second, 2.5 s of this clock, and stay below that.
  platform::SetClockSpeed(5.0);
  const platform::Duration started = platform::Now();
  EXPECT_EQ(Run(OVECM_COMMAND_SetupWebService, {{"Option.SetupWebService.MaxTimeout", "30000"}}), OVECM_RESULT_TIMEOUT);
  const platform::Duration ended = platform::Now();
  platform::SetClockSpeed(kFast);
  EXPECT_GE(ended - started, 30s);
  const std::vector<platform::Duration> times = service->RequestTimes();
  ASSERT_GE(times.size(), before + 3) << "a write and at least two reads";
  for (std::size_t i = before + 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 5s) << "request " << i - before;
    EXPECT_LT(times[i] - times[i - 1], 10s) << "request " << i - before;
  }
  // Read to the end: the last read came less than an interval and its exchange before the time ran out.
  EXPECT_LT(ended - times.back(), 10s);
  ASSERT_EQ(manager.SetXMLConverter(ocss::kHTTPBinding, &converter), OVECM_RESULT_SUCCESS);
}

TEST_F(HttpDevice, AReceiverFaultIsRetriedAsOftenAsTheOptionSays) {
  Start();
  ASSERT_EQ(Run(OVECM_COMMAND_GetDetail), OVECM_RESULT_SUCCESS);
  const OVECMOptionMap twice{{"Option.OCCS.SetData.ReceiverFault.RetryCount", "2"},
                             {"Option.OCCS.SetData.ReceiverFault.Interval", "1000"}};
  struct Case {
    sim::ServiceFault fault;
    const char* retries;
    int expected;
    std::size_t sent;
  } cases[] = {
      {sim::ServiceFault::kReceiverFault, "2", OVECM_RESULT_SUCCESS, 3},
      {sim::ServiceFault::kReceiverFault, "1", OVECM_RESULT_FAILED, 2},
      {sim::ServiceFault::kSenderFault, "2", OVECM_RESULT_FAILED, 1},
  };
  for (const Case& c : cases) {
    ChangeAddress("192.0.2.10");
    const std::size_t before = service->Written().size();
    service->SetFault(c.fault, 2);
    OVECMOptionMap options = twice;
    options["Option.OCCS.SetData.ReceiverFault.RetryCount"] = c.retries;
    EXPECT_EQ(Run(OVECM_COMMAND_SetDetail, options), c.expected) << c.retries;
    EXPECT_EQ(service->Written().size() - before, c.sent) << c.retries;
    service->SetFault(sim::ServiceFault::kNone, 0);
  }
}

TEST_F(HttpDevice, BrokenAnswersEndWithTheirCodes) {
  // Nothing here waits for the clock, but the read's 30 s time-out would be a third of a real second at the fast
  // pace, which a busy machine outlasts between two blocks of the 5 MiB answer under a sanitizer.
  platform::SetClockSpeed(1.0);
  Start();
  const struct {
    sim::ServiceFault fault;
    int expected;
  } cases[] = {
      {sim::ServiceFault::kSenderFault, OVECM_RESULT_FAILED},
      {sim::ServiceFault::kWrongRelatesTo, OVECM_RESULT_XML},
      {sim::ServiceFault::kCharset, OVECM_RESULT_COMMUNICATION},
      {sim::ServiceFault::kStatus500, OVECM_RESULT_FAILED},
      {sim::ServiceFault::kOversize, OVECM_RESULT_COMMUNICATION},
  };
  for (const auto& c : cases) {
    service->SetFault(c.fault, 1);
    EXPECT_EQ(Run(OVECM_COMMAND_GetDetail), c.expected) << static_cast<int>(c.fault);
  }
  // And the record works on afterwards.
  EXPECT_EQ(Run(OVECM_COMMAND_GetDetail), OVECM_RESULT_SUCCESS);
}

TEST_F(HttpDevice, ASilentDeviceEndsTheReadAfterThirtySeconds) {
  Start();
  service->SetFault(sim::ServiceFault::kSilent, 1);
  const platform::Deadline thirty{std::chrono::seconds(29)};
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(OVECM_COMMAND_GetDetail), OVECM_RESULT_INTERNAL);
  EXPECT_TRUE(thirty.Passed());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  service->Release();
}

TEST_F(HttpDevice, AStopEndsAReadAtOnceAndReportsNothing) {
  platform::SetClockSpeed(1.0);  // the read's own time-out would be 30 real seconds
  Start();
  service->SetFault(sim::ServiceFault::kSilent, -1);
  ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_HTTP, nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return service->RequestCount() == 1; }, 10s));
  std::this_thread::sleep_for(100ms);  // the request has been read; the client waits for the answer
  const auto began = std::chrono::steady_clock::now();
  record->StopCommand();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);  // a third of the read's time-out
  EXPECT_EQ(record->GetCommandResult(), OVECM_RESULT_STOPPED);
  EXPECT_EQ(host.Wait(OVECM_COMMAND_GetDetail, 500ms), -1);
  service->Release();
}

TEST_F(HttpDevice, RemovingARecordInAReadEndsItsCommandAtOnce) {
  platform::SetClockSpeed(1.0);
  Start();
  service->SetFault(sim::ServiceFault::kSilent, -1);
  ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_HTTP, nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return service->RequestCount() == 1; }, 10s));
  const auto began = std::chrono::steady_clock::now();
  manager.RemoveNIFInfo(record);
  record = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  EXPECT_EQ(host.Wait(OVECM_COMMAND_GetDetail, 500ms), -1);
  service->Release();
}

}  // namespace

namespace {

// The printer's answers come from a peer that takes liberties with the framing.
class HostileHttpDevice : public HttpDevice {
 protected:
  void StartHostile() {
    Start();
    server.reset();
    network->Inside([&] { peer = std::make_unique<test_peer::HostileHttpPeer>(*service, 80); });
  }
  void TearDown() override {
    peer.reset();
    HttpDevice::TearDown();
  }

  std::unique_ptr<test_peer::HostileHttpPeer> peer;
};

// A well-formed answer under a status outside 2xx is the request's failure; a fault in it is still reported as such.
TEST_F(HostileHttpDevice, AStatusOutsideTwoHundredsFailsTheRequest) {
  StartHostile();
  const struct {
    const char* status;
    int expected;
  } cases[] = {
      {"302 Found", OVECM_RESULT_COMMUNICATION},
      {"404 Not Found", OVECM_RESULT_COMMUNICATION},
      {"500 Internal Server Error", OVECM_RESULT_COMMUNICATION},
      {"100 Continue", OVECM_RESULT_COMMUNICATION},
      {"200 OK", OVECM_RESULT_SUCCESS},
  };
  for (const auto& c : cases) {
    peer->SetStatus(c.status);
    EXPECT_EQ(Run(OVECM_COMMAND_GetDetail), c.expected) << c.status;
    EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword), c.expected) << c.status;
  }
  peer->SetStatus("500 Internal Server Error");
  service->SetFault(sim::ServiceFault::kReceiverFault, 1);
  EXPECT_EQ(Run(OVECM_COMMAND_GetDetail), OVECM_RESULT_FAILED);
}

// An answer whose every byte comes within the read's time-out still ends when the exchange's time is up.
TEST_F(HostileHttpDevice, ATricklingAnswerEndsAtTheExchangesTimeLimit) {
  // A hundred times fast, so that the exchange's 90 s are 0.9 real seconds: 2 ms of real time is 0.2 s of this
  // clock, and the answer's few thousand bytes would take minutes.
  platform::SetClockSpeed(100.0);
  StartHostile();
  peer->SetByteGap(2ms);
  // A loaded machine may hold the peer back between two bytes for as long as one read waits, 0.3 s of real time; that
  // read then fails with 15 before the exchange's time is up. Such a run says nothing about the exchange's bound, and
  // it is made again. An answer that is let run to its end succeeds, so no number of runs passes without the bound.
  constexpr auto kReadTimeout = std::chrono::milliseconds(COCSSTCPConnection::kReadTimeout);
  int result = OVECM_RESULT_SUCCESS;
  for (int run = 0; run < 5; ++run) {
    peer->TakeLongestGap();
    result = Run(OVECM_COMMAND_CheckPassword);
    if (result != OVECM_RESULT_INTERNAL || peer->TakeLongestGap() < kReadTimeout / 2) break;
  }
  EXPECT_EQ(result, OVECM_RESULT_TIMEOUT);
  peer->SetByteGap(0ms);
  EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword), OVECM_RESULT_SUCCESS);
}

// A device whose port 80 listens and never accepts, its one place in the queue taken: the system drops the first packet
// of every further connection and retries it for two minutes.
class FullListener {
 public:
  explicit FullListener(test::SecondNetwork& network) {
    network.Inside([&] {
      listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      queued_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(80), .sin_addr = {}};
      inet_pton(AF_INET, kDevice, &address.sin_addr);
      const auto* at = reinterpret_cast<const sockaddr*>(&address);
      ready_ = bind(listener_, at, sizeof address) == 0 && listen(listener_, 0) == 0 &&
               connect(queued_, at, sizeof address) == 0;
    });
  }
  ~FullListener() {
    close(queued_);
    close(listener_);
  }
  bool Ready() const { return ready_; }

 private:
  int listener_ = -1;
  int queued_ = -1;
  bool ready_ = false;
};

// The connect shares the exchange's time.
TEST_F(HttpDevice, AConnectionThatIsNeverAcceptedEndsAtTheExchangesTimeLimit) {
  Start();
  server.reset();
  const FullListener peer(*network);
  ASSERT_TRUE(peer.Ready());
  // A hundred times fast: the exchange's 90 s are 0.9 real seconds.
  platform::SetClockSpeed(100.0);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(OVECM_COMMAND_CheckPassword), OVECM_RESULT_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
}

// A stop while the connect waits for the device's first answer ends it at once, and the command ends as stopped, as
// in a read: not as a failure of the connection.
TEST_F(HttpDevice, AStopEndsAConnectAtOnceAndIsToldAsAStop) {
  platform::SetClockSpeed(1.0);  // the exchange's own time would be 90 real seconds
  Start();
  server.reset();
  const FullListener peer(*network);
  ASSERT_TRUE(peer.Ready());
  ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OCSS_HTTP, nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([] { return test::ConnectWaits(kDevice, 80); }, 10s));
  const auto began = std::chrono::steady_clock::now();
  record->StopCommand();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  EXPECT_EQ(record->GetCommandResult(), OVECM_RESULT_STOPPED);
  EXPECT_EQ(host.Wait(OVECM_COMMAND_GetDetail, 500ms), -1);
}

}  // namespace
