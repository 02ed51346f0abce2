// Discovery through the framework, against simulated configurable devices in a second namespace behind a veth pair:
// the filters, shared addresses, the minimum hardware type of connection type 10, the switch of notification, and
// receivers that come, go and fail while reports arrive. The program is an application bundle, because the
// framework's start-up check reads the settings among the program's resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/base/api/file_utility.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "netsetup/framework/tests/receivers.h"
#include "netsetup/framework/tests/settings.h"
#include "platform/core/api/clock.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_suite.h"

namespace discovery_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Text(const COVString& text) { return std::string(text.View()); }

// Every report that reaches a receiver; a device's as "MAC connect-type conflict updated".
class Reports : public framework_test::Recorder {
 public:
  void OnProbe(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE type, bool, bool updated) override {
    Note(Text(mac) + " " + std::to_string(type) + (nif->IsIPAddrssConflict() ? " conflict" : "") +
         (updated ? " updated" : ""));
  }
  void OnGetDetail(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result) override {
    Note("GetDetail " + Text(mac) + " " + std::to_string(result));
  }
  void OnCheckPassword(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result) override {
    Note("CheckPassword " + Text(mac) + " " + std::to_string(result));
  }
  void OnSetDetail(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result) override {
    Note("SetDetail " + Text(mac) + " " + std::to_string(result));
  }
  void OnRebootPolling(COVEFWNIFInfo*, COVString mac, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT result, bool) override {
    Note("RebootPolling " + Text(mac) + " " + std::to_string(result));
  }
};

class Thrower : public IOVEFWCallbackIF {
 public:
  void OnProbe(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, bool, bool) override {
    ++calls;
    throw std::runtime_error("a receiver that fails");
  }
  std::atomic<int> calls = 0;
};

// Counts its reports; the count taken when its removal returned must never grow.
class Counter : public IOVEFWCallbackIF {
 public:
  void OnProbe(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, bool, bool) override { ++calls; }
  std::atomic<int> calls = 0;
};

constexpr const char* kFirst = "02004F4C5801";
constexpr const char* kSecond = "02004F4C5802";
constexpr const char* kOther = "02004F4C5803";
constexpr double kFast = 10.0;

using framework_test::Settings;
using framework_test::Write;

class Discovery : public test::NetworkSuite<> {
 protected:
  static void SetUpTestSuite() {
    NetworkSuite::SetUpTestSuite();
    network_->AddAddress("192.0.2.3/24");
  }

  void SetUp() override {
    platform::SetClockSpeed(kFast);
    // Two printers of one model that answer from one address, and one of another model.
    std::vector<sim::NetDevice> devices(3);
    const char* addresses[] = {"192.0.2.2", "192.0.2.2", "192.0.2.3"};
    const char* models[] = {"Sim Net Printer", "Sim Net Printer", "Sim Other Printer"};
    for (int i = 0; i < 3; ++i) {
      devices[i].kind = sim::NetDevice::Kind::kPrinter;
      devices[i].mac = {0x02, 0x00, 0x4F, 0x4C, 0x58, static_cast<std::uint8_t>(i + 1)};
      devices[i].model = models[i];
      devices[i].address = addresses[i];
      devices[i].setup = sim::SetupProfile{.deviceName = "SHARED"};
    }
    devices[2].setup->hardwareType = 0x00010005;
    network_->Inside([&] { lan_ = std::make_unique<sim::NetDeviceHost>(devices); });
  }
  void TearDown() override {
    fw_.reset();
    network_->Inside([&] { lan_.reset(); });
    platform::SetClockSpeed(1.0);
    fs::remove_all(Settings());
  }

  // Lays out the settings, with this communication manager element, and starts the framework.
  void Start(const std::string& communication, _OVEFW_CONNECTIONMODE mode = OVEFW_CONNECTIONMODE_WIRELESS_LAN,
             const char* deviceInfo = nullptr, const char* setupFamily = "default") {
    // Every sequence the start options may choose, with its setup sequence for the family given.
    std::string sequence = framework_test::ReadText(SEQUENCE_DOCUMENT);
    const std::string anyFamily = "deviceFamily=\"default\"";
    sequence.replace(sequence.find(anyFamily), anyFamily.size(), std::string("deviceFamily=\"") + setupFamily + "\"");
    framework_test::LaySettings(OVRES_DEFINITIONS, sequence, "", communication);
    fw_ = std::make_unique<COVEFW>();
    framework_test::StartFramework(*fw_, primary_, mode, deviceInfo);
  }

  // Probes and waits until `count` reports reached the primary receiver, then a little more for stragglers.
  std::vector<std::string> Probe(std::size_t count) {
    const std::size_t before = primary_.Events().size();
    EXPECT_EQ(fw_->Probe(), OVEFW_RESULT_SUCCESS);
    EXPECT_TRUE(primary_.WaitFor(before + count)) << "reports: " << primary_.Events().size() - before;
    std::this_thread::sleep_for(300ms);
    fw_->StopProbe();
    return primary_.Since(before);
  }

  // A refused device's record goes once the framework has looked at it. The search keeps what it found when it is
  // stopped, and on a busy machine the stop came between a refused device's answer and the framework's look at it: a
  // record that is left must be one that the framework was never shown.
  void ExpectGoneOnceShown(const char* mac) {
    const COVEFWNIFInfo* left = fw_->GetCommunicationManager()->GetNIFInfo(mac);
    EXPECT_TRUE(left == nullptr || !left->IsProbeCallbackCompletion()) << mac;
  }

  std::unique_ptr<sim::NetDeviceHost> lan_;
  Reports primary_;
  std::unique_ptr<COVEFW> fw_;
};

TEST_F(Discovery, DevicesOfOneAddressAreBothMarkedAndTheFirstIsToldAgain) {
  Start("");
  const std::vector<std::string> reports = Probe(4);
  // Whichever answered first is reported, then again as updated with its conflict once the second arrives.
  std::vector<std::string> shared;
  for (const std::string& line : reports) {
    if (line.rfind(kOther, 0) != 0) shared.push_back(line);
  }
  ASSERT_EQ(shared.size(), 3u) << testing::PrintToString(reports);
  const std::string first = shared[0].substr(0, 12);
  const std::string second = first == kFirst ? kSecond : kFirst;
  EXPECT_EQ(shared[0], first + " 1");
  EXPECT_EQ(shared[1], first + " 1 conflict updated");
  EXPECT_EQ(shared[2], second + " 1 conflict");
  EXPECT_NE(std::find(reports.begin(), reports.end(), std::string(kOther) + " 1"), reports.end());
  std::list<COVString> macs;
  fw_->GetProbeNIFInfoMACAddressList(macs);
  EXPECT_EQ(macs.size(), 3u);
}

TEST_F(Discovery, TheDisplayFilterRefusesAnotherModelAndItsAddressStillCounts) {
  Start("");
  fw_->SetDisplayDeviceFilter(COVEFWDeviceFilterInfo(nullptr, "Sim Other Printer", nullptr));
  const std::vector<std::string> reports = Probe(1);
  EXPECT_EQ(reports, std::vector<std::string>{std::string(kOther) + " 1"});
  std::list<COVString> macs;
  fw_->GetProbeNIFInfoMACAddressList(macs);
  ASSERT_EQ(macs.size(), 1u);
  EXPECT_EQ(Text(macs.front()), kOther);
  for (const char* mac : {kFirst, kSecond}) ExpectGoneOnceShown(mac);
}

TEST_F(Discovery, AFilterSetDuringAProbeWaitsForTheNext) {
  Start("");
  const std::size_t before = primary_.Events().size();
  ASSERT_EQ(fw_->Probe(), OVEFW_RESULT_SUCCESS);
  fw_->SetDisplayDeviceFilter(COVEFWDeviceFilterInfo(nullptr, "Sim Other Printer", nullptr));
  EXPECT_TRUE(primary_.WaitFor(before + 4)) << testing::PrintToString(primary_.Events());
  fw_->StopProbe();
  EXPECT_EQ(Probe(1), std::vector<std::string>{std::string(kOther) + " 1"});
}

TEST_F(Discovery, TheModelOfTheDeviceInformationFileIsTheOnlyOneOffered) {
  const fs::path info = test::Home() / "device-information.xml";
  Write(info,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Setup><DInfo ovs_sf=\"0\" ovs_dm=\"0\" "
        "mn=\"Sim Net Printer\"/></Setup>");
  Start("", OVEFW_CONNECTIONMODE_WIRELESS_LAN, info.c_str());
  COVEFWDeviceFilterInfo display;
  fw_->GetDisplayDeviceFilter(display);
  EXPECT_EQ(Text(display.GetModelnameFilter()), "Sim Net Printer");
  std::vector<std::string> reports = Probe(3);
  std::sort(reports.begin(), reports.end());
  // The other model is refused; both of the model share their address, so both are marked.
  ASSERT_EQ(reports.size(), 3u) << testing::PrintToString(reports);
  for (const std::string& line : reports) EXPECT_EQ(line.find(kOther), std::string::npos) << line;
  ExpectGoneOnceShown(kOther);
}

TEST_F(Discovery, ConnectionTypeTenTakesOnlyDevicesFromItsMinimumHardwareType) {
  // Two printers report hardware type 0x00010002, the third 0x00010005.
  Start("<C10MinimumSupportInfo hardwareType=\"00010003\"/>", OVEFW_CONNECTIONMODE_FURTHER_10);
  EXPECT_EQ(Probe(1), std::vector<std::string>{std::string(kOther) + " 1"});
  for (const char* mac : {kFirst, kSecond}) ExpectGoneOnceShown(mac);
}

TEST_F(Discovery, ASupportFilterMatchesByAnyOfItsEntries) {
  struct Case {
    const char* what;
    std::list<COVEFWDeviceFilterInfo> filters;
    std::set<std::string> offered;
  };
  const Case cases[] = {
      {"a hardware type or a model",
       {COVEFWDeviceFilterInfo("00010005", nullptr, nullptr), COVEFWDeviceFilterInfo(nullptr, "Sim Net Printer")},
       {kFirst, kSecond, kOther}},
      {"a MAC address in other letters", {COVEFWDeviceFilterInfo(nullptr, nullptr, "02004f4c5801")}, {kFirst}},
      {"a model in other letters", {COVEFWDeviceFilterInfo(nullptr, "sim net printer", nullptr)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fw_.reset();
    Start("");
    fw_->SetSupportDeviceFilterList(c.filters);
    const std::size_t before = primary_.Events().size();
    ASSERT_EQ(fw_->Probe(), OVEFW_RESULT_SUCCESS);
    // The offered ones are reported within the bound; a little longer shows that no refused one follows.
    EXPECT_TRUE(primary_.WaitFor(before + c.offered.size()));
    std::this_thread::sleep_for(c.offered.empty() ? 2s : 500ms);
    fw_->StopProbe();
    std::set<std::string> offered;
    const std::vector<std::string> lines = primary_.Events();
    for (std::size_t i = before; i < lines.size(); ++i) offered.insert(lines[i].substr(0, 12));
    EXPECT_EQ(offered, c.offered);
  }
}

TEST_F(Discovery, ConnectionTypeTenTakesADeviceOfExactlyTheMinimum) {
  Start("<C10MinimumSupportInfo hardwareType=\"00010002\"/>", OVEFW_CONNECTIONMODE_FURTHER_10);
  EXPECT_EQ(Probe(4).size(), 4u);
}

TEST_F(Discovery, NothingIsReportedWithNotificationOff) {
  Start("");
  fw_->SetCallbackNotification(false);
  EXPECT_EQ(fw_->Probe(), OVEFW_RESULT_SUCCESS);
  // The devices are found all the same; no receiver hears of them.
  COVECM* ecm = fw_->GetCommunicationManager()->GetOVECMLibraryInstance();
  EXPECT_TRUE(test::WaitFor([&] { return ecm->GetNIFInfoList()->GetCount() == 3; }, 20s));
  std::this_thread::sleep_for(500ms);
  fw_->StopProbe();
  EXPECT_EQ(primary_.Events().size(), 1u);
}

TEST_F(Discovery, ReceiversThatComeGoAndFailKeepTheOthersWhole) {
  Start("");
  Thrower thrower;
  Reports steady;
  ASSERT_EQ(fw_->AddCallbackIF(&thrower), OVEFW_RESULT_SUCCESS);
  ASSERT_EQ(fw_->AddCallbackIF(&steady), OVEFW_RESULT_SUCCESS);
  std::atomic<bool> done = false;
  std::atomic<int> lateCalls = 0;
  std::atomic<int> registered = 0;
  std::thread churn([&] {
    while (!done) {
      Counter passing;
      if (fw_->AddCallbackIF(&passing) != OVEFW_RESULT_SUCCESS) continue;
      ++registered;
      std::this_thread::sleep_for(1ms);
      fw_->RemoveCallbackIF(&passing);
      const int atRemoval = passing.calls;
      std::this_thread::sleep_for(1ms);
      lateCalls += passing.calls - atRemoval;
    }
  });
  const std::vector<std::string> reports = Probe(4);
  done = true;
  churn.join();
  EXPECT_GT(registered, 0);
  EXPECT_EQ(lateCalls, 0);
  EXPECT_EQ(steady.Events(), reports);
  EXPECT_EQ(thrower.calls, static_cast<int>(reports.size()));
}

TEST_F(Discovery, TheChosenDevicesCommandsKeepTheirStatusesAndGoWhereTheyMust) {
  Start("");
  ASSERT_EQ(Probe(4).size(), 4u);
  // A device that is not in the list, or no address at all, is not chosen, and the framework says so.
  EXPECT_EQ(fw_->SetTargetNIFInfo("02004F4C58FF"), OVEFW_RESULT_NOT_IN_LIST);
  EXPECT_EQ(fw_->SetTargetNIFInfo(nullptr), OVEFW_RESULT_INVALID_PARAM);
  EXPECT_EQ(fw_->GetDetail(OVEFW_USE_CONNECT_AUTO), OVEFW_RESULT_NOT_IN_LIST);
  ASSERT_EQ(fw_->SetTargetNIFInfo(kOther), OVEFW_RESULT_SUCCESS);
  COVEFWNIFInfo* record = fw_->GetTargetNIFInfo();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(fw_->SetTargetNIFInfo("02004f4c5803"), OVEFW_RESULT_SUCCESS);  // the same, in other letters

  const std::size_t before = primary_.Events().size();
  ASSERT_EQ(fw_->GetDetail(OVEFW_USE_CONNECT_AUTO), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);  // found on the network only
  ASSERT_TRUE(primary_.WaitFor(before + 1));
  EXPECT_EQ(primary_.Events().back(), std::string("GetDetail ") + kOther + " 0");
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_GETDETAIL), OVEFW_RESULT_SUCCESS);
  EXPECT_TRUE(fw_->IsGetDetailComplete());

  // The device has no password: any other is refused, and the status says so.
  ASSERT_EQ(fw_->CheckPassword(OVEFW_USE_CONNECT_AUTO, "not-it"), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);
  ASSERT_TRUE(primary_.WaitFor(before + 2));
  EXPECT_EQ(primary_.Events().back(), std::string("CheckPassword ") + kOther + " 7");
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_CHECKPASSWORD), 7);

  // Reboot polling waits first; a stop turns its running status into stopped, and no completion follows.
  ASSERT_EQ(fw_->RebootPolling(OVEFW_USE_CONNECT_AUTO), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_REBOOTPOLLING), TARGETNIF_STATUS_RUNNING);
  fw_->StopCommand();
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_REBOOTPOLLING), TARGETNIF_STATUS_STOPPED);
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_GETDETAIL), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_SETDETAIL), TARGETNIF_STATUS_NOT_RUN);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(primary_.Events().size(), before + 2);

  // With nothing running, a stop changes no status.
  fw_->StopCommand();
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_CHECKPASSWORD), 7);

  // The retry goes where the last settings went, whatever is asked: over the network.
  ASSERT_EQ(fw_->GetDetailRetry(OVEFW_USE_CONNECT_USB), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);
  ASSERT_TRUE(primary_.WaitFor(before + 3));
  EXPECT_EQ(primary_.Events().back(), std::string("GetDetail ") + kOther + " 0");
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_GETDETAIL_RETRY), OVEFW_RESULT_SUCCESS);

  // A diagnosis of the automatic kind goes over USB, where this device is not.
  ASSERT_EQ(fw_->GetNetworkDiagnosis(OVEFW_USE_CONNECT_AUTO), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OCSS_USB);
  fw_->StopCommand();
  ASSERT_EQ(fw_->GetNetworkDiagnosis(OVEFW_USE_CONNECT_NETWORK), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);
  fw_->StopCommand();
}

TEST_F(Discovery, InThePhaseOfSendingThePasswordGoesWhereTheDeviceWasFoundAndThePollWaitsForTheSettings) {
  Start("");
  ASSERT_EQ(fw_->DoNextPage(), 1);  // the search screen, which forgets earlier devices: probe there
  ASSERT_EQ(Probe(4).size(), 4u);
  ASSERT_EQ(fw_->SetTargetNIFInfo(kOther), OVEFW_RESULT_SUCCESS);
  COVEFWNIFInfo* record = fw_->GetTargetNIFInfo();
  ASSERT_NE(record, nullptr);
  record->SetUSBConnected(true);  // found over USB as well
  auto option = [&](const char* key) { return Text(record->getCommandOption(key)); };

  // Before the settings are sent, the password is checked on the network, and the poll reads no details after it.
  ASSERT_EQ(fw_->CheckPassword(OVEFW_USE_CONNECT_AUTO, "not-it"), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);
  fw_->StopCommand();
  ASSERT_EQ(fw_->RebootPolling(OVEFW_USE_CONNECT_AUTO), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);
  EXPECT_EQ(option("Option.RebootPolling.FirstWait"), "12000");
  EXPECT_EQ(option("Option.RebootPolling.ExecGetNetworkDiagnosis"), "true");
  EXPECT_EQ(option("Option.GetNetworkDiagnosis.ExecUDPTest"), "false");
  EXPECT_EQ(option("Option.RebootPolling.EnableLocalDBCInfo"), "true");
  EXPECT_EQ(option("Option.LocalDBCInfo.5.NIFInfoToAddressPath"), "LDBCAddress_5");
  // These two are the device layer's defaults.
  EXPECT_EQ(option("Option.RebootPolling.ExecGetDetail"), "false");
  EXPECT_EQ(option("Option.RebootPolling.WaitForAutoIP"), "180000");
  fw_->StopCommand();

  fw_->SetAcceptEULA(true);
  ASSERT_EQ(fw_->DoNextPage(), 13);  // the send screen
  ASSERT_EQ(fw_->GetAppSequenceManager()->GetPhaseID(), ESEQ_PHASE_SEND_SETTINGS);
  ASSERT_EQ(fw_->CheckPassword(OVEFW_USE_CONNECT_AUTO, "not-it"), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OCSS_USB);
  fw_->StopCommand();
  ASSERT_EQ(fw_->RebootPolling(OVEFW_USE_CONNECT_AUTO), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);
  EXPECT_EQ(option("Option.RebootPolling.FirstWait"), "12000");
  EXPECT_EQ(option("Option.RebootPolling.ExecGetDetail"), "true");
  EXPECT_EQ(option("Option.RebootPolling.WaitForAutoIP"), "30000");
  fw_->StopCommand();
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_REBOOTPOLLING), TARGETNIF_STATUS_STOPPED);

  // A device found on the network only is asked there, in this phase too.
  record->SetUSBConnected(false);
  ASSERT_EQ(fw_->CheckPassword(OVEFW_USE_CONNECT_AUTO, "not-it"), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandConnectType(), OVECM_CONNECT_TYPE_OVPC);
  fw_->StopCommand();
}

TEST_F(Discovery, ADeviceWhoseFamilyTheSequenceLacksIsNotChosen) {
  Start("", OVEFW_CONNECTIONMODE_WIRELESS_LAN, nullptr, "WirelessLAN");
  ASSERT_EQ(Probe(4).size(), 4u);
  const std::size_t before = primary_.Events().size();
  // The printers are wired only: the sequence has no setup for them, and the framework says so.
  EXPECT_EQ(fw_->SetTargetNIFInfo(kOther), OVEFW_RESULT_FAILED);
  EXPECT_EQ(fw_->GetTargetNIFInfo(), nullptr);
  ASSERT_TRUE(primary_.WaitFor(before + 1));
  EXPECT_EQ(primary_.Events()[before].rfind("InternalError ", 0), 0u) << primary_.Events()[before];

  // A device of the family stays chosen when a wired one is refused after it.
  const char* made = "02004F4C58AA";
  ASSERT_NE(fw_->CreateDummyNIFInfo(made, "WirelessLAN", nullptr, nullptr, 0x1), nullptr);
  ASSERT_EQ(fw_->SetTargetNIFInfo(made), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(fw_->SetTargetNIFInfo(kOther), OVEFW_RESULT_FAILED);
  EXPECT_EQ(Text(fw_->GetTargetNIFInfoMACAddress()), made);
}

TEST_F(Discovery, SettingsSentAreReportedOnlyOnceTheDeviceHadTimeToTakeThem) {
  Start("");
  ASSERT_EQ(Probe(4).size(), 4u);
  ASSERT_EQ(fw_->SetTargetNIFInfo(kOther), OVEFW_RESULT_SUCCESS);
  COVEFWNIFInfo* record = fw_->GetTargetNIFInfo();
  ASSERT_NE(record, nullptr);
  const std::size_t before = primary_.Events().size();
  const platform::Duration sent = platform::Now();
  ASSERT_EQ(fw_->SetDetail(OVEFW_USE_CONNECT_AUTO, "", ""), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_SETDETAIL), TARGETNIF_STATUS_RUNNING);
  EXPECT_EQ(record->GetLastSetupConnectType(), OVECM_CONNECT_TYPE_OVPC);
  ASSERT_TRUE(primary_.WaitFor(before + 1));
  EXPECT_GE(platform::Now() - sent, std::chrono::milliseconds(3000));
  EXPECT_EQ(primary_.Events()[before], std::string("SetDetail ") + kOther + " 0");
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_SETDETAIL), OVEFW_RESULT_SUCCESS);
}

}  // namespace discovery_test
