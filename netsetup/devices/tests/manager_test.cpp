#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/ocss_converter.h"
#include "netsetup/engine/api/callback_info.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Text(const COVString& text) { return std::string(text.View()); }

TEST(Options, TheDefaultTableIsWholeAndLookupsGoCallManagerDefault) {
  const OVECMOptionMap* defaults = COVECM::GetDefaultProperties();
  EXPECT_EQ(defaults->size(), 104u);
  EXPECT_EQ(Text(COVECM::GetDefaultProperty("Initialize.BinDefineFile")), "ovres200.dat");
  EXPECT_EQ(Text(COVECM::GetDefaultProperty("Initialize.XMLDefineFileConfFile")), "ovres201.dat");
  EXPECT_EQ(Text(COVECM::GetDefaultProperty("Option.CheckUnicast.Retry")), "2");
  EXPECT_EQ(Text(COVECM::GetDefaultProperty("Option.RebootPolling.Retry")), "0");
  EXPECT_EQ(Text(COVECM::GetDefaultProperty("Option.GetNetworkDiagnosis.Retry")), "0");
  EXPECT_EQ(Text(COVECM::GetDefaultProperty("No.Such.Key")), "");
  std::vector<std::string> trueByDefault;
  for (const auto& [key, value] : *defaults) {
    if (value.CompareNoCase("true") == 0) trueByDefault.push_back(Text(key));
  }
  EXPECT_EQ(trueByDefault, std::vector<std::string>{"Option.GetNetworkDiagnosis.ExecUDPTest"});

  COVECM manager;
  bool found = true;
  EXPECT_EQ(Text(manager.getOption("No.Such.Key", nullptr, &found)), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(manager.getOptionInt("Option.GetDetail.Timeout", nullptr, &found), 3000);
  EXPECT_TRUE(found);

  ASSERT_TRUE(manager.SetProperty("Option.GetDetail.Timeout", "500"));
  EXPECT_EQ(manager.getOptionInt("Option.GetDetail.Timeout", nullptr, nullptr), 500);
  const OVECMOptionMap call{{"Option.GetDetail.Timeout", ""}};
  EXPECT_EQ(Text(manager.getOption("Option.GetDetail.Timeout", &call, &found)), "");
  EXPECT_TRUE(found);
}

TEST(Options, SettersRefuseStartUpKeysAndNullsAndTypedReadsFollowTheText) {
  COVECM manager;
  EXPECT_FALSE(manager.SetProperty("Initialize.RootDir", "/tmp"));
  EXPECT_EQ(Text(manager.GetProperty("Initialize.RootDir")), "");
  EXPECT_TRUE(manager.SetProperty("My.Initialize.Thing", "1"));
  EXPECT_FALSE(manager.SetProperty("Option.X", nullptr));
  EXPECT_FALSE(manager.SetProperty(nullptr, "1"));
  EXPECT_EQ(manager.GetPropertyInt("Absent"), 0);
  EXPECT_FALSE(manager.GetPropertyBoolean("Absent"));

  const struct {
    const char* text;
    bool boolean;
    std::int32_t number;
  } kTexts[] = {{"TRUE", true, 0}, {"False", false, 0}, {"7", true, 7}, {"0", false, 0},
                {"-3", true, -3},  {"yes", false, 0},   {"", false, 0}};
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(manager.SetProperty("Option.Value", c.text));
    EXPECT_EQ(manager.GetPropertyBoolean("Option.Value"), c.boolean);
    EXPECT_EQ(manager.GetPropertyInt("Option.Value"), c.number);
  }
  ASSERT_TRUE(manager.SetPropertyBoolean("Option.Flag", true));
  EXPECT_EQ(Text(manager.GetProperty("Option.Flag")), "true");
  ASSERT_TRUE(manager.SetPropertyInt("Option.Number", -12));
  EXPECT_EQ(Text(manager.GetProperty("Option.Number")), "-12");
}

TEST(Paths, OnlyALeadingPlaceholderIsExpandedAndBackSlashesTurn) {
  COVECM manager;
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(Text(manager.GetPathString("$(DEFAULT_DIR)/Settings")),
            (exe.parent_path().parent_path() / "Resources").string() + "/Settings");
  EXPECT_EQ(Text(manager.GetPathString("$(APP_DIR)")), exe.parent_path().string());
  EXPECT_EQ(Text(manager.GetPathString("$(LIBROOT_DIR)/x")), "/x");
  EXPECT_EQ(Text(manager.GetPathString("a/$(APP_DIR)")), "a/$(APP_DIR)");
  EXPECT_EQ(Text(manager.GetPathString("a\\b\\c")), "a/b/c");
}

// A manager over the engine's test definitions, copied into a root folder under the names it looks for.
class Host : public IOVECMCallbackIF {
 public:
  void OnGetDetail(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE, _OVECM_RESULT result) override {
    {
      const std::lock_guard lock(mutex);
      details.push_back(result);
    }
    if (removeOnDetail) manager->RemoveNIFInfo(record);
  }
  std::vector<_OVECM_RESULT> Details() {
    const std::lock_guard lock(mutex);
    return details;
  }
  COVECM* manager = nullptr;
  std::atomic<bool> removeOnDetail = false;
  std::mutex mutex;
  std::vector<_OVECM_RESULT> details;
};

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::Home() / ("root-" + std::to_string(++counter));
    fs::create_directories(root);
    fs::copy_file(OVRES_PACKAGE, root / "ovres200.dat");
    options = {{"Initialize.RootDir", COVString(root.c_str())},
               {"Initialize.DisableLocalizeUtility", "true"},
               {"Initialize.USBDriverWrapper.Disable", "true"},
               {"Initialize.XMLDefineFileConfFile", ""},
               {"Option.Extra", "kept"}};
    host.manager = &manager;
  }

  static inline int counter = 0;
  fs::path root;
  OVECMOptionMap options;
  Host host;
  COVECM manager;
};

TEST_F(Manager, InitializeRefusesANullCallbackAndAMissingRoot) {
  EXPECT_EQ(manager.Initialize(nullptr, nullptr, nullptr, &options), OVECM_RESULT_INVALID_ARGUMENT);
  options["Initialize.RootDir"] = COVString((root / "absent").c_str());
  EXPECT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_FILE_MISSING);
  EXPECT_FALSE(manager.IsStarted());
  // Neither the package nor the file list is there.
  fs::remove(root / "ovres200.dat");
  options["Initialize.RootDir"] = COVString(root.c_str());
  options.erase("Initialize.XMLDefineFileConfFile");
  EXPECT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_INTERNAL);
  EXPECT_FALSE(manager.IsStarted());
  manager.Terminate();
}

TEST_F(Manager, InitializeTakesTheMergeConditionsAndTheServiceConvertersAndTerminateForgetsThem) {
  ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  COVMargeConditionList* conditions = manager.GetOVECMApi()->GetMargeConditionList();
  ASSERT_EQ(conditions->GetCount(), 1);
  EXPECT_EQ(Text(conditions->Iterator().Current()->GetPropertyPath()), "MACAddress");
  // Two answers of one MAC address make one target.
  COVTargetList* list = manager.GetOVECMApi()->CreateTargetList();
  COVTarget* first = manager.GetOVECMApi()->CreateTarget();
  COVTarget* second = manager.GetOVECMApi()->CreateTarget();
  first->GetRootProperty()->PathToProperty("MACAddress", true)->Set("00005E005301");
  second->GetRootProperty()->PathToProperty("MACAddress", true)->Set("00005E005301");
  bool merged = false;
  COVTarget* kept = list->MargeOrAddTarget(first, merged);
  EXPECT_FALSE(merged);
  EXPECT_EQ(list->MargeOrAddTarget(second, merged), kept);
  EXPECT_TRUE(merged);
  first->Destroy(true);
  second->Destroy(true);
  list->Destroy();

  COVEFWOCSSXMLConverter converter;
  EXPECT_EQ(manager.SetXMLConverter(nullptr, &converter), OVECM_RESULT_INVALID_ARGUMENT);
  EXPECT_EQ(manager.SetXMLConverter("NWCPv1:USB", &converter), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(manager.GetXMLConverter("NWCPv1:USB"), &converter);
  EXPECT_EQ(manager.GetXMLConverter("NWCPv1:HTTP:TCP"), nullptr);
  manager.Terminate();
  EXPECT_EQ(manager.GetXMLConverter("NWCPv1:USB"), nullptr);
  EXPECT_EQ(manager.SetXMLConverter("NWCPv1:USB", &converter), OVECM_RESULT_NOT_INITIALIZED);
}

TEST_F(Manager, InitializeAnswersUnexpectedWithoutTheUsbPlugInUnlessUsbIsOff) {
  // This test program is no application bundle, so it has no plug-ins folder.
  options.erase("Initialize.USBDriverWrapper.Disable");
  EXPECT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_UNEXPECTED);
  EXPECT_FALSE(manager.IsStarted());
  options["Initialize.OCSSManager.Disable"] = "true";
  EXPECT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  manager.Terminate();
}

TEST_F(Manager, InitializeLoadsTheDefinitionsAndMakesRecordsThroughTheFactory) {
  ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  EXPECT_TRUE(manager.IsStarted());
  EXPECT_TRUE(manager.IsCallbackNotification());
  EXPECT_EQ(Text(manager.GetProperty("Option.Extra")), "kept");
  EXPECT_EQ(Text(manager.GetProperty("Option.Probe.PacketListName")), "Probe");
  EXPECT_EQ(Text(manager.GetRootDir()), root.string());
  EXPECT_EQ(Text(manager.GetPathString("$(LIBROOT_DIR)/a")), root.string() + "/a");

  COVTarget* target = manager.GetOVECMApi()->CreateTarget();
  auto* record = dynamic_cast<COVECMNIFInfo*>(target);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetOwnerOVECMInstance(), &manager);
  EXPECT_NE(dynamic_cast<COVECMProperty*>(record->GetRootProperty()), nullptr);
  manager.RemoveNIFInfo(record);

  // A second Initialize starts again with the new options.
  options.erase("Option.Extra");
  ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Text(manager.GetProperty("Option.Extra")), "");
  manager.Terminate();
  EXPECT_FALSE(manager.IsStarted());
  EXPECT_EQ(Text(manager.GetRootDir()), "");
  manager.Terminate();
}

// A command completion as a record posts it: the dispatch thread calls back into the manager's forwarding.
void PostedDetail(std::int32_t value, void* data, COVCallbackInfo* info) {
  auto* manager = static_cast<COVECM*>(data);
  manager->OnGetDetail(static_cast<COVECMNIFInfo*>(info->GetTarget()), OVECM_CONNECT_TYPE_OVPC,
                       static_cast<_OVECM_RESULT>(value));
}

TEST_F(Manager, PostedCallbacksArriveOnTheDispatchThreadAndARemovedRecordsAreWithdrawn) {
  ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  auto* first = dynamic_cast<COVECMNIFInfo*>(manager.GetOVECMApi()->CreateTarget());
  auto* second = dynamic_cast<COVECMNIFInfo*>(manager.GetOVECMApi()->CreateTarget());
  ASSERT_TRUE(first && second);

  // The host removes the record from its own callback; what is still queued for it never arrives.
  host.removeOnDetail = true;
  manager.PostCallbackUser(first, PostedDetail, OVECM_RESULT_TIMEOUT, &manager);
  manager.PostCallbackUser(first, PostedDetail, OVECM_RESULT_DEVICE_ERROR, &manager);
  ASSERT_TRUE(test::WaitFor([&] { return !host.Details().empty(); }, 5s));
  host.removeOnDetail = false;
  manager.PostCallbackUser(second, PostedDetail, OVECM_RESULT_SUCCESS, &manager);
  ASSERT_TRUE(test::WaitFor([&] { return host.Details().size() >= 2; }, 5s));
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(host.Details(), (std::vector<_OVECM_RESULT>{OVECM_RESULT_TIMEOUT, OVECM_RESULT_SUCCESS}));

  // With notification off, completions are dropped, not held back.
  manager.SetCallbackNotification(false);
  manager.PostCallbackUser(second, PostedDetail, OVECM_RESULT_FAILED, &manager);
  std::this_thread::sleep_for(300ms);
  manager.SetCallbackNotification(true);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(host.Details().size(), 2u);
  manager.RemoveNIFInfo(second);
  manager.Terminate();
}

class ProbeHost : public IOVECMCallbackIF {
 public:
  void OnProbe(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, bool, bool already) override { reports.push_back(already); }
  std::vector<bool> reports;
};

TEST(Forwarding, ProbeReportsTellWhetherTheRecordWasReportedBefore) {
  COVECM manager;
  ProbeHost host;
  COVECMNIFInfo record;
  // Probe reporting is off until a search starts.
  manager.SetCallbackIF(&host);
  manager.SetCallbackNotification(true);
  manager.OnProbe(&record, OVECM_CONNECT_TYPE_OVPC, true, true);
  EXPECT_TRUE(host.reports.empty());
}

TEST(Properties, ConstLookupsCreateNothingAndRemovalKeepsTheFirstLevel) {
  COVCMApi engine;
  COVECMProperty root(&engine, nullptr);
  root.PathToProperty("a.b.c", true);
  EXPECT_EQ(root.PathToConstProperty(""), nullptr);
  EXPECT_EQ(root.PathToConstProperty(".a"), nullptr);
  EXPECT_EQ(root.PathToConstProperty("a.x.c"), nullptr);
  EXPECT_EQ(root.PathToProperty("a.x", false), nullptr);
  ASSERT_NE(root.PathToConstProperty("a.b.c"), nullptr);

  root.RemoveProperty("a", true);
  EXPECT_NE(root.PathToConstProperty("a"), nullptr);
  root.RemoveProperty("a.b.c", true);
  EXPECT_EQ(root.PathToConstProperty("a.b"), nullptr);
  EXPECT_NE(root.PathToConstProperty("a"), nullptr);

  root.PathToProperty("a.b.c", true);
  root.PathToProperty("a.b.d", true);
  root.RemoveProperty("a.b.c", true);
  EXPECT_NE(root.PathToConstProperty("a.b.d"), nullptr);
}

}  // namespace

namespace {

TEST_F(Manager, RecordsOfTheEngineKeepTheirPropertiesAndReadTheManagersOptions) {
  ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  auto* record = dynamic_cast<COVECMNIFInfo*>(manager.GetOVECMApi()->CreateTarget());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getRetryCount(OVECM_TIMEOUT_Lock), 8);
  EXPECT_EQ(record->GetConstProperty("OVPC.LockMode"), nullptr);
  ASSERT_TRUE(record->SetPropertyString("OVPC.LockMode", "2"));
  EXPECT_EQ(Text(record->GetPropertyString("OVPC.LockMode")), "2");
  COVVariant value;
  ASSERT_TRUE(record->GetPropertyValue("OVPC.LockMode", value));
  EXPECT_EQ(Text(value.ToString()), "2");
  EXPECT_EQ(Text(record->GetPropertyString("OVPC.Absent")), "");
  manager.RemoveNIFInfo(record);
  manager.Terminate();
}

}  // namespace

namespace {

TEST_F(Manager, BindAddressEntriesGiveTheirInstancesABroadcastAddressAndMalformedOnesAreRefused) {
  ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  OVECMOptionMap map;
  const OVECMOptionMap entry{{"Option.BindAddress.1.OVMDSockModulePath", "OVPC.UDP"},
                             {"Option.BindAddress.1.IPAddress", "192.0.2.10"},
                             {"Option.BindAddress.1.SubNetmask", "255.255.255.0"},
                             {"Option.BindAddress.2.OVMDSockModulePath", "Other"},
                             {"Option.BindAddress.2.IPAddress", "198.51.100.7"},
                             {"Option.BindAddress.2.SubNetmask", "255.255.0.0"},
                             {"Option.BindAddress.2.Enable", "false"}};
  ASSERT_TRUE(manager.SetupBindAddressInfo(map, "Probe", &entry, nullptr));
  EXPECT_EQ(map, (OVECMOptionMap{{"Probe.OVPC", "192.0.2.255"}}));
  EXPECT_EQ(Text(manager.GetOVECMApi()->GetConst("toAddress", nullptr, "Probe.OVPC.UDP")), "192.0.2.255");

  const struct {
    const char* name;
    OVECMOptionMap options;
  } kRefused[] = {
      {"no mask",
       {{"Option.BindAddress.1.OVMDSockModulePath", "OVPC.UDP"}, {"Option.BindAddress.1.IPAddress", "192.0.2.10"}}},
      {"a record path without a record",
       {{"Option.BindAddress.1.OVMDSockModulePath", "OVPC.UDP"},
        {"Option.BindAddress.1.IPAddress", "192.0.2.10"},
        {"Option.BindAddress.1.SubNetmask", "255.255.255.0"},
        {"Option.BindAddress.1.NIFInfoToAddressPath", "LDBCAddress"}}},
      {"an entry without its socket", {{"Option.BindAddress.1.IPAddress", "192.0.2.10"}}},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(manager.SetupBindAddressInfo(map, "Probe", &c.options, nullptr));
  }
  EXPECT_FALSE(manager.SetupBindAddressInfo(map, "", &entry, nullptr));
  manager.Terminate();
}

TEST_F(Manager, LocalInterfacesAreListedOnceEachWithoutLoopbackAndGivenOutInOrder) {
  ASSERT_EQ(manager.Initialize(&host, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  std::list<COVString> addresses;
  manager.getLDBCAddressListFromPC(addresses);
  std::vector<std::string> texts;
  for (const COVString& a : addresses) texts.push_back(Text(a));
  std::vector<std::string> unique = texts;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "127.255.255.255"), texts.end());

  OVECMOptionMap call;
  for (int n = 1; n <= 3; ++n) {
    const std::string key = "Option.LocalDBCInfo." + std::to_string(n);
    call[COVString((key + ".OVMDSockModulePath").c_str())] =
        COVString(("OVPC_LocalNetworkDBC_" + std::to_string(n) + ".UDP").c_str());
  }
  OVECMOptionMap map;
  ASSERT_TRUE(manager.SetupLocalDBCInfo(map, "Probe", &call, nullptr));
  EXPECT_EQ(map.size(), std::min<std::size_t>(3, texts.size()));
  if (!texts.empty()) {
    EXPECT_EQ(Text(map[COVString("Probe.OVPC_LocalNetworkDBC_1")]), texts.front());
  }
  manager.Terminate();
}

TEST_F(Manager, ProbeReportsFlowOnlyDuringASearchAndTellWhetherTheRecordWasReportedBefore) {
  ProbeHost reports;
  ASSERT_EQ(manager.Initialize(&reports, nullptr, nullptr, &options), OVECM_RESULT_SUCCESS);
  COVECMNIFInfo* record = manager.CreateDummyNIFInfo("00:00:5E:00:53:AA");
  ASSERT_NE(record, nullptr);
  manager.OnProbe(record, OVECM_CONNECT_TYPE_OVPC, true, true);
  EXPECT_TRUE(reports.reports.empty());

  ASSERT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  record = manager.CreateDummyNIFInfo("00:00:5E:00:53:AA");
  ASSERT_NE(record, nullptr);
  manager.OnProbe(record, OVECM_CONNECT_TYPE_OVPC, true, true);
  manager.OnProbe(record, OVECM_CONNECT_TYPE_OCSS_USB, true, false);
  EXPECT_EQ(reports.reports, (std::vector<bool>{false, true}));
  EXPECT_FALSE(manager.IsRunningProbeProcess());

  manager.StopProbe();
  manager.OnProbe(record, OVECM_CONNECT_TYPE_OVPC, true, false);
  EXPECT_EQ(reports.reports.size(), 2u);
  manager.Terminate();
}

}  // namespace
