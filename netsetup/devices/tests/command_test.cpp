#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/engine/api/callback_info.h"
#include "netsetup/engine/api/module.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr net::Module kHere = ovecm::Module("CommandTest");

// Records each engine function the commands run, with the lock properties as they stood, and answers from a script.
class ScriptedRecord : public COVECMNIFInfo {
 public:
  using COVECMNIFInfo::COVECMNIFInfo;
  using COVECMNIFInfo::executeFunction;
  using COVECMNIFInfo::makeFunctionName;
  using COVECMNIFInfo::makePacketListName;
  using COVECMNIFInfo::startCommand;

  COVModuleInstance* ExecFunction(const char* function, const char* packetList, IOVFunctionListener*,
                                  IOVProgressListener*, COVTargetList*, COVModuleParamCollection*, COVStreamCollection*,
                                  const char*) override {
    const std::string call = std::string(function) + "/" + packetList;
    {
      const std::lock_guard lock(mutex);
      calls.push_back(call);
      lockTimeouts.push_back(std::string(GetPropertyString("OVPC.LockTimeout").View()));
      lockModes.push_back(std::string(GetPropertyString("OVPC.LockMode").View()));
    }
    if (answer) answer(call);
    return nullptr;
  }
  std::vector<std::string> Calls() {
    const std::lock_guard lock(mutex);
    return calls;
  }

  std::function<void(const std::string&)> answer;
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::string> lockTimeouts;
  std::vector<std::string> lockModes;
};

class Host : public IOVECMCallbackIF {
 public:
  void OnCheckUnicast(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result, bool unicast) override {
    Add("CheckUnicast", result, unicast);
  }
  void OnGetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result) override {
    Add("GetDetail", result, false);
  }
  void OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE, bool unicast, bool) override {
    Add(("Probe " + std::string(record->GetMACAddress().View())).c_str(), OVECM_RESULT_SUCCESS, unicast);
  }
  void OnRebootPolling(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result, bool unicast) override {
    Add("RebootPolling", result, unicast);
  }
  void OnGetListInfo(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT result) override {
    Add("GetListInfo", result, false);
  }
  void Add(const char* name, _OVECM_RESULT result, bool unicast) {
    const std::lock_guard lock(mutex);
    seen.push_back(std::string(name) + ":" + std::to_string(result) + (unicast ? ":unicast" : ""));
  }
  std::vector<std::string> Seen() {
    const std::lock_guard lock(mutex);
    return seen;
  }
  std::mutex mutex;
  std::vector<std::string> seen;
};

class RecordFactory : public IOVECMNIFInfoFactoryIF {
 public:
  COVECMNIFInfo* CreateNIFInfo(COVECM*, COVECMApi* engine) override { return new ScriptedRecord(engine); }
  void DestroyNIFInfo(COVECM*, COVECMApi*, COVECMNIFInfo* record) override { delete record; }
};

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = test::Home() / ("commands-" + std::to_string(++counter));
    fs::create_directories(root);
    fs::copy_file(OVRES_PACKAGE, root / "ovres200.dat");
    const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                                 {"Initialize.DisableLocalizeUtility", "true"},
                                 {"Initialize.USBDriverWrapper.Disable", "true"},
                                 {"Initialize.XMLDefineFileConfFile", ""}};
    ASSERT_EQ(manager.Initialize(&host, &factory, nullptr, &options), OVECM_RESULT_SUCCESS);
    record = dynamic_cast<ScriptedRecord*>(manager.GetOVECMApi()->CreateTarget());
    ASSERT_NE(record, nullptr);
  }
  void TearDown() override {
    if (record) manager.RemoveNIFInfo(record);
    manager.Terminate();
  }

  static inline int counter = 0;
  Host host;
  RecordFactory factory;
  COVECM manager;
  ScriptedRecord* record = nullptr;
};

TEST_F(Commands, ADummyRecordAnswersFromItsPropertiesPerCall) {
  record->SetDummyNIFInfo(true);
  record->SetPropertyString("DebugMode.Dummy.CommandSleep.5", "0");
  record->SetPropertyString("DebugMode.Dummy.CommandResult.GetDetail.2", "8");
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
    ASSERT_TRUE(test::WaitFor([&] { return host.Seen().size() == static_cast<std::size_t>(i + 1); }, 5s));
  }
  EXPECT_EQ(host.Seen(), (std::vector<std::string>{"GetDetail:0", "GetDetail:8", "GetDetail:0"}));
  EXPECT_EQ(record->GetDummyCallCount(OVECM_COMMAND_GetDetail), 3);
}

TEST_F(Commands, AStopEndsAPauseAtOnceAndReportsNothing) {
  record->SetDummyNIFInfo(true);
  record->SetPropertyString("DebugMode.Dummy.CommandSleep.2", "60000");
  record->SetPropertyString("DebugMode.Dummy.CommandSleep.5", "0");
  ASSERT_EQ(record->GetListInfo(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  record->StopCommand();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // a sixth of the pause

  // A new command replaces a running one, whose completion never comes.
  ASSERT_EQ(record->GetListInfo(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(record->GetDetail(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return !host.Seen().empty(); }, 5s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(host.Seen(), std::vector<std::string>{"GetDetail:0"});

  // Removing a record whose command waits does not wait out the pause either.
  ASSERT_EQ(record->GetListInfo(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  std::this_thread::sleep_for(100ms);
  const auto removal = std::chrono::steady_clock::now();
  manager.RemoveNIFInfo(record);
  record = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - removal, 10s);
}

TEST_F(Commands, CheckUnicastFallsBackToBroadcastOnlyForSilenceOrBrokenLinks) {
  struct Case {
    const char* name;
    _OVECM_RESULT unicast, broadcast, directed;
    bool filtering, localDBC;
    _OVECM_RESULT result;
    bool isUnicast, limited;
  };
  const Case kCases[] = {
      {"unicast answers", OVECM_RESULT_SUCCESS, OVECM_RESULT_SUCCESS, OVECM_RESULT_SUCCESS, false, false,
       OVECM_RESULT_SUCCESS, true, false},
      {"broadcast only", OVECM_RESULT_TIMEOUT, OVECM_RESULT_SUCCESS, OVECM_RESULT_SUCCESS, false, false,
       OVECM_RESULT_SUCCESS, false, true},
      {"filtering keeps the failure", OVECM_RESULT_TIMEOUT, OVECM_RESULT_SUCCESS, OVECM_RESULT_SUCCESS, true, false,
       OVECM_RESULT_TIMEOUT, false, false},
      {"a device error ends it", OVECM_RESULT_DEVICE_ERROR, OVECM_RESULT_SUCCESS, OVECM_RESULT_SUCCESS, false, false,
       OVECM_RESULT_DEVICE_ERROR, false, false},
      {"directed broadcast", OVECM_RESULT_COMMUNICATION, OVECM_RESULT_TIMEOUT, OVECM_RESULT_SUCCESS, false, true,
       OVECM_RESULT_SUCCESS, false, false},
      {"no directed broadcast", OVECM_RESULT_COMMUNICATION, OVECM_RESULT_TIMEOUT, OVECM_RESULT_SUCCESS, false, false,
       OVECM_RESULT_TIMEOUT, false, false},
  };
  const auto toThrow = [](_OVECM_RESULT result) {
    if (result == OVECM_RESULT_TIMEOUT) net::Throw<EOVTimeoutException>(kHere);
    if (result == OVECM_RESULT_COMMUNICATION) net::Throw<EOVCommunicationException>(kHere, 65, "192.0.2.9");
    if (result == OVECM_RESULT_DEVICE_ERROR) net::Throw<EOVErrorResultException>(kHere, "OVPC(00-0001 I)", 1);
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    record->SetUnicast(OVECM_CONNECT_TYPE_OVPC, false);
    record->SetLimitedBroadcastEnable(false);
    record->SetLocalNetworkDBCEnable(c.localDBC);
    record->answer = [&](const std::string& call) {
      if (call == "MultiSocketFunction_Unicast/CheckUnicast_Unicast") toThrow(c.unicast);
      if (call == "MultiSocketFunction_Broadcast/CheckUnicast_Broadcast") toThrow(c.broadcast);
      if (call == "MultiSocketFunction_LocalNetworkDBC/CheckUnicast_Broadcast") toThrow(c.directed);
    };
    const OVECMOptionMap options{{"Option.CheckUnicast.NonUnicastDeviceFiltering", c.filtering ? "true" : "false"}};
    EXPECT_EQ(record->StartCommandAsync(OVECM_COMMAND_CheckUnicast, OVECM_CONNECT_TYPE_OVPC, nullptr, &options),
              OVECM_RESULT_FAILED);
    // Without a callback the command runs on this thread and answers its result.
    EXPECT_EQ(record->startCommand(OVECM_COMMAND_CheckUnicast, OVECM_CONNECT_TYPE_OVPC, nullptr, &options), c.result);
    if (c.result == OVECM_RESULT_SUCCESS) {
      EXPECT_EQ(record->IsUnicast(OVECM_CONNECT_TYPE_OVPC), c.isUnicast);
      EXPECT_EQ(record->IsLimitedBroadcastEnable(), c.limited);
      EXPECT_EQ(std::string(record->GetPropertyString("LAN.UnicastFlag").View()), c.isUnicast ? "true" : "false");
    }
  }
  EXPECT_TRUE(host.Seen().empty());
}

TEST_F(Commands, EngineFailuresBecomeCodesAndOnlyARefusedUnlockIsAnAuthenticationFailure) {
  struct Case {
    const char* name;
    const char* packetList;
    std::function<void()> fail;
    _OVECM_RESULT result;
  };
  const Case kCases[] = {
      {"refused unlock", "Unlock", [] { net::Throw<EOVErrorResultException>(kHere, "OVPC(00-0100 S)", 0x1000); },
       OVECM_RESULT_AUTHENTICATION},
      {"refused unlock of type I", "Unlock",
       [] { net::Throw<EOVErrorResultException>(kHere, "OVPC(00-0100 I)", 0x1000); }, OVECM_RESULT_AUTHENTICATION},
      {"other code", "Unlock", [] { net::Throw<EOVErrorResultException>(kHere, "OVPC(00-0100 S)", 0x1001); },
       OVECM_RESULT_DEVICE_ERROR},
      {"other list", "Lock", [] { net::Throw<EOVErrorResultException>(kHere, "OVPC(00-0100 S)", 0x1000); },
       OVECM_RESULT_DEVICE_ERROR},
      {"time-out", "Lock", [] { net::Throw<EOVTimeoutException>(kHere); }, OVECM_RESULT_TIMEOUT},
      {"stopped", "Lock", [] { net::Throw<EOVStopFunctionException>(kHere); }, OVECM_RESULT_STOPPED},
      {"no such function", "Lock", [] { net::Throw<EOVNotExistException>(kHere, "x"); }, OVECM_RESULT_NOT_EXIST},
      {"another failure", "Lock", [] { net::Throw<EOVMemoryAllocException>(kHere); }, OVECM_RESULT_FAILED},
      {"a thrown result", "Lock", [] { throw OVECM_RESULT_XML; }, OVECM_RESULT_XML},
      {"foreign", "Lock", [] { throw 5; }, OVECM_RESULT_FAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    record->answer = [&](const std::string&) { c.fail(); };
    EXPECT_EQ(record->executeFunction("SingleSocketFunction", c.packetList, OVECM_TIMEOUT_Lock, OVECM_SUFFIX_NONE),
              c.result);
  }
}

TEST_F(Commands, PasswordCommandsCarryTheirLockTimeoutsAndRestoreThePasswordOnAFailedLock) {
  record->SetUnicast(OVECM_CONNECT_TYPE_OVPC, true);
  record->answer = nullptr;
  ASSERT_EQ(record->CheckPassword(OVECM_CONNECT_TYPE_OVPC, "secret", nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return record->Calls().size() == 3; }, 5s));
  record->StopCommand();
  EXPECT_EQ(record->Calls(), (std::vector<std::string>{"SingleSocketFunction_Unicast/CheckPassword_Unicast",
                                                       "SingleSocketFunction_Unicast/Unlock_Unicast",
                                                       "SingleSocketFunction_Unicast/Lock_Unicast"}));
  EXPECT_EQ(record->lockTimeouts[1], "24");
  EXPECT_EQ(std::string(record->GetPassword().View()), "secret");

  // A factory reset whose last lock fails keeps the password it had.
  record->calls.clear();
  record->lockTimeouts.clear();
  int locks = 0;
  record->answer = [&](const std::string& call) {
    if (call.find("/Lock") != std::string::npos && ++locks == 2) net::Throw<EOVTimeoutException>(kHere);
  };
  ASSERT_EQ(record->FactReset(OVECM_CONNECT_TYPE_OVPC, "old", nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return record->Calls().size() == 3; }, 5s));
  record->StopCommand();
  EXPECT_EQ(record->lockTimeouts[1], "36");
  EXPECT_EQ(std::string(record->GetPassword().View()), "old");
  EXPECT_EQ(record->GetCommandResult(), OVECM_RESULT_TIMEOUT);

  COVECMNIFInfo orphan;
  orphan.SetPassword("kept");
  EXPECT_EQ(orphan.CheckPassword(OVECM_CONNECT_TYPE_OVPC, "new", nullptr), OVECM_RESULT_FAILED);
  EXPECT_EQ(std::string(orphan.GetPassword().View()), "kept");
}

TEST_F(Commands, NamesTakeTheSuffixThatTheFlagsChoose) {
  record->SetLocalNetworkDBCEnable(true);
  EXPECT_EQ(std::string(record->makeFunctionName("SingleSocketFunction", OVECM_SUFFIX_AUTO).View()),
            "SingleSocketFunction_LocalNetworkDBC");
  EXPECT_EQ(std::string(record->makePacketListName("CheckUnicast", OVECM_SUFFIX_LOCAL_DBC).View()),
            "CheckUnicast_Broadcast");
  record->SetLimitedBroadcastEnable(true);
  EXPECT_EQ(std::string(record->makeFunctionName("F", OVECM_SUFFIX_AUTO).View()), "F_Broadcast");
  EXPECT_EQ(std::string(record->makeFunctionName("F", OVECM_SUFFIX_NONE).View()), "F");
}

TEST_F(Commands, RebootPollingWaitsForAFirstAnswerThenReadsTheDeviceAgain) {
  std::atomic<int> silentPolls = 3;
  record->answer = [&](const std::string& call) {
    if (call == "RebootPolling/RebootPolling" && silentPolls-- > 0) net::Throw<EOVTimeoutException>(kHere);
  };
  const OVECMOptionMap options{{"Option.RebootPolling.FirstWait", "0"},
                               {"Option.RebootPolling.SecondWait", "0"},
                               {"Option.RebootPolling.SecondRetryWait", "0"}};
  record->SetLANConnected(true);
  ASSERT_EQ(record->RebootPolling(OVECM_CONNECT_TYPE_OVPC, &options), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return !host.Seen().empty(); }, 5s));
  EXPECT_EQ(host.Seen(), std::vector<std::string>{"RebootPolling:0:unicast"});
  const std::vector<std::string> calls = record->Calls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[4], "RebootPolling/RebootPolling");
  EXPECT_EQ(calls[5], "MultiSocketFunction_Unicast/CheckUnicast_Unicast");
  EXPECT_EQ(calls[6], "SingleSocketFunction_Unicast/GetSupportInformation_Unicast");
  EXPECT_EQ(calls[7], "SingleSocketFunction_Unicast/GetListInfo_Unicast");
  EXPECT_TRUE(record->IsLANConnected());
}

TEST_F(Commands, RebootPollingEndsAtItsLimitAndAStopInTheFirstWaitEndsItAtOnce) {
  record->answer = [&](const std::string&) { net::Throw<EOVTimeoutException>(kHere); };
  const OVECMOptionMap limited{{"Option.RebootPolling.FirstWait", "0"}, {"Option.RebootPolling.MaxTimeout", "300"}};
  record->SetLANConnected(true);
  ASSERT_EQ(record->RebootPolling(OVECM_CONNECT_TYPE_OVPC, &limited), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return !host.Seen().empty(); }, 5s));
  EXPECT_EQ(host.Seen(), std::vector<std::string>{"RebootPolling:10"});
  EXPECT_FALSE(record->IsLANConnected());

  // The default first wait is 15 s; a stop ends it at once and reports nothing.
  ASSERT_EQ(record->RebootPolling(OVECM_CONNECT_TYPE_OVPC, nullptr), OVECM_RESULT_SUCCESS);
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  record->StopCommand();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(record->GetCommandResult(), OVECM_RESULT_STOPPED);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(host.Seen().size(), 1u);
}

// A network answer as the engine hands it over: a new target in the search's list, with the device's address.
COVTarget* Answer(COVECM& manager, COVTargetList* list, const char* mac,
                  std::function<void(const std::string&)> answer = nullptr) {
  auto* record = static_cast<ScriptedRecord*>(manager.GetOVECMApi()->CreateTarget());
  record->answer = std::move(answer);
  if (mac) record->SetPropertyString("MACAddress", mac);
  list->Add(record);
  return record;
}

TEST_F(Commands, ANetworkAnswerIsReportedOnceItsRecordHasBeenReadAndRepeatsAreMerged) {
  COVECMProbeInstance probe;
  probe.Initialize(&manager, &host);
  COVTargetList* list = probe.GetNIFInfoList();
  ASSERT_NE(list, nullptr);
  COVCallbackInfo info;

  // The device's address in whatever form its answer wrote it; the record keeps the one form.
  probe.OnProbe(manager.GetOVECMApi(), nullptr, Answer(manager, list, "00:00:5e:00:53:01"), &info);
  ASSERT_TRUE(test::WaitFor([&] { return !host.Seen().empty(); }, 5s));
  EXPECT_EQ(host.Seen(), std::vector<std::string>{"Probe 00005E005301:0:unicast"});
  COVECMNIFInfo* kept = probe.GetNIFInfo("00005E005301");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->IsLANConnected());
  EXPECT_EQ(kept->GetOwnerProbeInstance(), &probe);

  // The same device again, and an answer without an address.
  probe.OnProbe(manager.GetOVECMApi(), nullptr, Answer(manager, list, "00005E005301"), &info);
  probe.OnProbe(manager.GetOVECMApi(), nullptr, Answer(manager, list, nullptr), &info);

  // Devices whose reading fails at each link in turn: one that no form of the unicast check reaches, one whose support
  // information does not come in time, and one that refuses its settings list as a busy device does. The reading goes
  // no further than the failed link, nothing is reported, and each record stays where the search put it.
  const struct {
    const char* mac;
    const char* failing;  // the packet list of the failing link
    bool refused;         // the device's own refusal, else a time-out
  } failures[] = {{"00005E005302", "CheckUnicast", false},
                  {"00005E005303", "GetSupportInformation", false},
                  {"00005E005304", "GetListInfo", true}};
  for (const auto& f : failures) {
    const std::string failing = f.failing;
    const bool refused = f.refused;
    probe.OnProbe(manager.GetOVECMApi(), nullptr,
                  Answer(manager, list, f.mac,
                         [failing, refused](const std::string& call) {
                           if (call.find("/" + failing + "_") == std::string::npos) return;
                           if (refused) net::Throw<EOVErrorResultException>(kHere, "OVPC(00-0010 Q)", 0xF003);
                           net::Throw<EOVTimeoutException>(kHere);
                         }),
                  &info);
  }
  const auto failedCall = [&](const char* mac, const std::string& failing) {
    auto* record = dynamic_cast<ScriptedRecord*>(probe.GetNIFInfo(mac));
    if (record == nullptr) return std::string();
    for (const std::string& call : record->Calls()) {
      if (call.find("/" + failing + "_") != std::string::npos) return call;
    }
    return std::string();
  };
  for (const auto& f : failures) {
    EXPECT_TRUE(test::WaitFor([&] { return !failedCall(f.mac, f.failing).empty(); }, 5s)) << f.mac;
  }
  // Time for a link that wrongly went on, or a report that wrongly came, to show.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(host.Seen(), std::vector<std::string>{"Probe 00005E005301:0:unicast"});
  for (const auto& f : failures) {
    SCOPED_TRACE(f.mac);
    auto* record = dynamic_cast<ScriptedRecord*>(probe.GetNIFInfo(f.mac));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->IsLANConnected());
    EXPECT_FALSE(record->IsProbeCallbackCompletion());
    const std::vector<std::string> calls = record->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().find(std::string("/") + f.failing + "_"), std::string::npos) << calls.back();
    // The command's thread writes its result under the record's lock, so it is read under that lock too.
    const COVTargetLock held(record);
    EXPECT_NE(record->GetCommandResult(), OVECM_RESULT_SUCCESS);
  }
  EXPECT_EQ(probe.GetNIFInfo("00005E005301"), kept);
  EXPECT_EQ(list->GetCount(), 4);

  EXPECT_EQ(probe.CreateDummyNIFInfo("00005E005301"), nullptr);
  COVECMNIFInfo* dummy = probe.CreateDummyNIFInfo("00005E005309");
  ASSERT_NE(dummy, nullptr);
  EXPECT_TRUE(dummy->IsDummyNIFInfo());
  probe.DestroyNIFInfo(dummy);
  EXPECT_EQ(probe.GetNIFInfo("00005E005309"), nullptr);
  probe.Terminate();
}

TEST_F(Commands, ASearchRefusesAnUnknownTypeAndStartsFromAnEmptyList) {
  EXPECT_EQ(manager.Probe(static_cast<_OVECM_PROBE_CONNECT_TYPE>(5), nullptr), OVECM_RESULT_INTERNAL);
  ASSERT_NE(manager.CreateDummyNIFInfo("00005E005307"), nullptr);
  EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 1);
  EXPECT_EQ(manager.Probe(OVECM_PROBE_CONNECT_TYPE_USB, nullptr), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(manager.GetNIFInfo("00005E005307"), nullptr);
  EXPECT_EQ(manager.GetNIFInfoList()->GetCount(), 0);
  manager.StopProbe();
}

TEST_F(Commands, SetDetailWritesBetweenUnlockAndLockAndKeepsThePasswordOnlyWhenTheLockPasses) {
  record->SetUnicast(OVECM_CONNECT_TYPE_OVPC, true);
  ASSERT_TRUE(record->SetPropertyString("EncryptionMode", "true"));
  ASSERT_EQ(record->SetDetail(OVECM_CONNECT_TYPE_OVPC, "old", "new", nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return record->Calls().size() == 3; }, 5s));
  record->StopCommand();
  EXPECT_EQ(record->GetCommandResult(), OVECM_RESULT_SUCCESS);
  EXPECT_EQ(record->Calls(), (std::vector<std::string>{"SingleSocketFunction_Unicast/Unlock_Unicast",
                                                       "SingleSocketFunction_Unicast/SetDetail_Unicast",
                                                       "SingleSocketFunction_Unicast/Lock_Unicast"}));
  // Two packets' worth of lock time more than the packet list holds.
  const std::int32_t packets =
      manager.GetOVECMApi()->GetPacketCount("SingleSocketFunction_Unicast", "SetDetail_Unicast");
  EXPECT_GT(packets, 0);
  const std::int32_t coefficient = manager.getOptionInt("Option.Unlock.UnlockTimeoutCoefficient", nullptr, nullptr);
  EXPECT_EQ(record->lockTimeouts[0], std::to_string((packets + 2) * coefficient / 1000));
  EXPECT_EQ(record->lockModes[0], "240");
  EXPECT_EQ(record->lockModes[2], "129");
  EXPECT_EQ(std::string(record->GetPropertyString("EncryptionMode").View()), "false");
  EXPECT_EQ(std::string(record->GetPassword().View()), "new");

  record->calls.clear();
  record->lockModes.clear();
  record->answer = [](const std::string& call) {
    if (call.find("/Lock") != std::string::npos) net::Throw<EOVTimeoutException>(kHere);
  };
  ASSERT_EQ(record->SetDetail(OVECM_CONNECT_TYPE_OVPC, "new", "newer", nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_TRUE(test::WaitFor([&] { return record->Calls().size() == 3; }, 5s));
  record->StopCommand();
  EXPECT_EQ(record->GetCommandResult(), OVECM_RESULT_TIMEOUT);
  EXPECT_EQ(record->lockModes[2], "1");
  EXPECT_EQ(std::string(record->GetPassword().View()), "new");
}

// The flags that a search keeps on a record are written by the threads that run its commands and by the framework's
// thread that chooses the record, and read by the callbacks that report the search: none of them may be torn or
// unordered (meant for the thread sanitizer; a plain build only sees the values arrive).
TEST_F(Commands, TheSearchsFlagsOfARecordAreSharedByItsThreads) {
  std::atomic<bool> seen{false};
  std::thread callbacks([&] {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!seen && std::chrono::steady_clock::now() < until) {
      const bool reported = record->IsProbeCallbackCompletion() && record->IsLocalNetworkDBCEnable() &&
                            record->IsLimitedBroadcastEnable() && !record->IsDummyNIFInfo();
      seen = reported && record->IsStopProbe();
    }
  });
  std::this_thread::sleep_for(10ms);
  record->SetLocalNetworkDBCEnable(true);
  record->SetLimitedBroadcastEnable(true);
  record->SetProbeCallbackCompletion(true);
  record->StopProbe();
  callbacks.join();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(record->IsStopProbe());
}

}  // namespace
