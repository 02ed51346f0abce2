#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/script_extend.h"
#include "netsetup/engine/tests/engine_helpers.h"

namespace {

using namespace engine_test;

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    COVCMApiConfig config = PackageConfig();
    api.Initialize(&config, nullptr);
    controller = api.getModuleController();
    ASSERT_TRUE(controller->IsInitialized());
  }
  void TearDown() override { api.Terminate(); }

  // Delivers every queued callback.
  void Drain() {
    while (api.DispatchCallback(0)) {
    }
  }

  COVCMApi api;
  COVModuleController* controller = nullptr;
};

TEST_F(Engine, VersionAndArguments) {
  std::uint8_t major = 0, minor = 9;
  api.GetVersion(&major, &minor);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(FailureOf([&] { api.GetVersion(nullptr, &minor); }), "EOVInvalidParamException");
  EXPECT_EQ(FailureOf([&] { api.Probe(nullptr, nullptr, nullptr, nullptr, nullptr); }), "EOVInvalidParamException");
}

TEST_F(Engine, MappingBuildsTheDefinitions) {
  const COVModInstanceInfo* run = controller->getModInstanceInfo("Run");
  ASSERT_NE(run, nullptr);
  EXPECT_STREQ(run->GetMethod(), "Run");
  EXPECT_STREQ(run->GetMethodRecv(), "Run");
  EXPECT_STREQ(run->GetOnStartMethod(), "StartRun");
  const COVModInstanceInfo* sock = controller->getModInstanceInfo("Run.Sock");
  ASSERT_NE(sock, nullptr);
  EXPECT_STREQ(sock->GetLocalName(), "Sock");
  EXPECT_STREQ(sock->GetMethod(), "SockMethod");
  EXPECT_STREQ(sock->GetMethodRecv(), "SockMethod");
  EXPECT_STREQ(sock->GetModuleName(), "OVMDSock");
  EXPECT_EQ(controller->getModInstanceInfo("Ignored"), nullptr);  // Directly inside a Module.
  EXPECT_EQ(controller->getModInstanceInfo("Missing"), nullptr);  // Its module is not registered.
  EXPECT_EQ(api.GetPacketCount("Fail", "any"), 2);
  EXPECT_EQ(api.GetPacketCount("Nothing", "any"), 0);
  // Only top-level names make instances.
  EXPECT_EQ(FailureOf([&] { controller->CreateModuleInstance(nullptr, "Run.Sock", nullptr); }), "EOVNotExistException");
}

TEST_F(Engine, ConstantsByScope) {
  struct Case {
    const char* name;
    const char* module;
    const char* instance;
    const char* value;
  };
  const Case cases[] = {
      {"port", nullptr, nullptr, "8080"},
      {"copy", nullptr, nullptr, "8080"},  // "%port%" resolved against what stands before it.
      {"signs", nullptr, nullptr, "%%"},
      {"dangling", nullptr, nullptr, "%later%"},
      {"timeout", "OVMDSock", nullptr, "5"},
      {"timeout", nullptr, "Run.Sock", "8080"},
      {"timeout", "OVMDSock", "Run.Spare", "5"},
      {"timeout", nullptr, "Run.Spare", "5"},  // The instance's module is looked up.
      {"timeout", nullptr, "Run", ""},
      {"port", "OVMDSock", "Run.Sock", "8080"},
      {"retries", nullptr, "Run", "3"},
      {"unseen", "Unregistered", nullptr, ""},
      {"undefined", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(api.GetConst(c.name, c.module, c.instance), c.value);
  }
  api.SetConst("port", "9", nullptr, nullptr);
  EXPECT_STREQ(api.GetConst("port", nullptr, nullptr), "9");
  api.SetConst("port", nullptr, nullptr, nullptr);
  EXPECT_STREQ(api.GetConst("port", nullptr, nullptr), "8080");
  EXPECT_EQ(FailureOf([&] { api.GetConst("", nullptr, nullptr); }), "EOVInvalidParamException");
  EXPECT_EQ(FailureOf([&] { api.SetConst(nullptr, "1", nullptr, nullptr); }), "EOVInvalidParamException");
}

TEST_F(Engine, FunctionRunsItsScriptsAndPostsFromItsThread) {
  COVTarget* target = api.CreateTarget();
  Recorder recorder;
  COVModuleInstance* instance =
      target->ExecFunction("Run", nullptr, &recorder, &recorder, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(instance, nullptr);
  COVModuleParamCollection* params = instance->GetParams();
  EXPECT_EQ(params->GetParam("count", false)->ToInt(0), 4);
  EXPECT_STREQ(params->GetParam("ended", false)->ToString(), "SockMethod#1");
  EXPECT_STREQ(params->GetParam("packetListName", false)->ToString(), "Run");
  EXPECT_STREQ(params->GetFunctionName(), "Run");
  COVProperty* name = target->GetRootProperty()->PathToProperty("Device.Name", false);
  EXPECT_STREQ(name->ToString(), "started");
  EXPECT_TRUE(name->COVVariant::IsModify());
  EXPECT_EQ(target->GetRunningCount(), 1u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (recorder.Seen().size() < 4 && std::chrono::steady_clock::now() < until) api.DispatchCallback(10);
  EXPECT_EQ(recorder.Seen(), (std::vector<std::string>{"progress1:Run", "progress2:Run", "progress3:Run", "done:Run"}));
  instance->Destroy();
  EXPECT_EQ(target->GetRunningCount(), 0u);
  target->Destroy();
}

TEST_F(Engine, FunctionWithoutListenerLeavesNothing) {
  const int destroyed = TheJournal().destroyed;
  const int created = TheJournal().created;
  COVTarget* target = api.CreateTarget();
  COVModuleParamCollection params;
  EXPECT_EQ(controller->ExecFunction(target, "Run", "Run", nullptr, nullptr, nullptr, &params, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(TheJournal().created - created, 3);  // Run and its two sub-instances.
  EXPECT_EQ(TheJournal().destroyed - destroyed, 3);
  EXPECT_EQ(target->GetRunningCount(), 0u);
  Drain();
  target->Destroy();
}

TEST_F(Engine, CreateFlagsBarDefinitions) {
  api.SetModuleInstanceCraeteFlag("Spare", false);
  COVModuleInstance* run = controller->CreateModuleInstance(nullptr, "Run", nullptr);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->GetCount(), 1);
  EXPECT_STREQ(run->GetFirstSubInstance()->GetName(), "Run.Sock");
  run->Destroy();
  api.SetModuleInstanceCraeteFlag("Spare", true);
  api.SetModuleCraeteFlag("OVMDExecFunc", false);
  EXPECT_EQ(controller->CreateModuleInstance(nullptr, "Run", nullptr), nullptr);
  Recorder recorder;
  EXPECT_EQ(controller->ExecFunction(nullptr, "Run", "Run", &recorder, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  api.SetModuleCraeteFlag("OVMDExecFunc", true);
  api.SetModuleInstanceCraeteFlag("Run.Sock", false);  // The full name bars too.
  run = controller->CreateModuleInstance(nullptr, "Run", nullptr);
  EXPECT_EQ(run->GetCount(), 1);
  run->Destroy();
  api.SetModuleInstanceCraeteFlag("Run.Sock", true);
  EXPECT_FALSE(api.DispatchCallback(0));
}

TEST_F(Engine, FailuresDestroyTheInstance) {
  const int destroyed = TheJournal().destroyed;
  const int created = TheJournal().created;
  EXPECT_EQ(FailureOf([&] {
              controller->ExecFunction(nullptr, "Nothing", "x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            }),
            "EOVNotExistException");
  Recorder recorder;
  EXPECT_EQ(ScriptErrorOf([&] {
              controller->ExecFunction(nullptr, "Throwing", "x", &recorder, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
            }),
            EOVScriptException::NO_FUNCTION_ERROR);
  EXPECT_EQ(FailureOf([&] {
              controller->ExecFunction(nullptr, "Fail", "x", &recorder, nullptr, nullptr, nullptr, nullptr, nullptr);
            }),
            "EOVCommunicationException");
  // Recursion through CallMethod meets the limit of nested runs.
  EXPECT_EQ(ScriptErrorOf([&] {
              controller->ExecFunction(nullptr, "Recurse", "x", &recorder, nullptr, nullptr, nullptr, nullptr, nullptr);
            }),
            EOVScriptException::LIMIT_ERROR);
  EXPECT_EQ(TheJournal().created - created, TheJournal().destroyed - destroyed);
  Drain();
  EXPECT_TRUE(recorder.Seen().empty());
}

TEST(EngineStart, AFailedStartLeavesNothingAndASecondWorks) {
  COVCMApi api;
  const int terminated = TheJournal().terminated;
  COVCMApiConfig missing;
  COVLocalizeUtility nowhere;
  nowhere.SetRootPath("/nonexistent");
  missing.SetPathInfo(nowhere);
  missing.SetFileListName("files.xml");
  EXPECT_EQ(FailureOf([&] { api.Initialize(&missing, nullptr); }), "EOVOpenException");
  EXPECT_FALSE(api.getModuleController()->IsInitialized());
  EXPECT_GT(TheJournal().terminated, terminated);

  std::vector<std::uint8_t> damaged(64, 0);
  std::memcpy(damaged.data(), "OVCM", 4);
  damaged.push_back(9);  // A section of no known kind.
  COVCMApiConfig bad;
  bad.SetDefineData(damaged.data(), static_cast<std::int32_t>(damaged.size()));
  EXPECT_EQ(FailureOf([&] { api.Initialize(&bad, nullptr); }), "EOVIOException");
  EXPECT_FALSE(api.getModuleController()->IsInitialized());
  EXPECT_EQ(api.getModuleController()->GetLoader().GetDocuments().size(), 0u);

  COVCMApiConfig good = PackageConfig();
  api.Initialize(&good, nullptr);
  EXPECT_TRUE(api.getModuleController()->IsInitialized());
  EXPECT_STREQ(api.GetConst("port", nullptr, nullptr), "8080");
  api.Initialize(&good, nullptr);  // Once only.
  api.Terminate();
  EXPECT_EQ(api.getModuleController()->getModInstanceInfo("Run"), nullptr);
  api.Initialize(&good, nullptr);
  EXPECT_NE(api.getModuleController()->getModInstanceInfo("Run"), nullptr);
  api.Terminate();
}

TEST(EngineStart, SourceFormServesToo) {
  COVCMApi api;
  COVCMApiConfig config;
  COVLocalizeUtility paths;
  paths.SetAcceptLang("", false);
  paths.SetRootPath(OVCM_TEST_DEFINITIONS);
  paths.SetDefaultFolder("");
  config.SetPathInfo(paths);
  config.SetFileListName("files.xml");
  api.Initialize(&config, nullptr);
  EXPECT_STREQ(api.GetConst("timeout", nullptr, "Run.Sock"), "8080");
  api.Terminate();
}

// Callbacks.

TEST_F(Engine, CallbacksInOrderAndBars) {
  Recorder recorder;
  COVModuleParamCollection params;
  params.SetListener(&recorder);
  params.SetProgressListener(&recorder);
  params.SetModuleController(controller);
  COVTarget* target = api.CreateTarget();
  COVTarget* other = api.CreateTarget();
  EXPECT_FALSE(api.DispatchCallback(0));
  controller->PostCallbackDone(nullptr, &params, target);
  controller->PostCallbackStop(nullptr, &params, target);
  controller->PostCallbackTimeout(nullptr, &params, other);
  Drain();
  EXPECT_EQ(recorder.Seen(), (std::vector<std::string>{"done:", "stop:", "timeout:"}));

  controller->PostCallbackDone(nullptr, &params, target);
  controller->RemoveCallbackInfo(nullptr, target, nullptr);  // Purges the queued one and bars new ones.
  controller->PostCallbackDone(nullptr, &params, target);
  controller->PostCallbackException(nullptr, &params, target,
                                    new EOVTimeoutException("OVCMApi", "test", 1));  // Freed, not leaked.
  controller->PostCallbackDone(nullptr, &params, other);
  Drain();
  EXPECT_EQ(recorder.Seen().size(), 4u);
  controller->UnlockCallbackInfo(nullptr, target, nullptr);
  controller->PostCallbackProgress(nullptr, &params, target, "e", 7);
  Drain();
  EXPECT_EQ(recorder.Seen().back(), "progress7:");

  // A sub-instance posts while its call's root is being deleted: the record would name the root, so it is dropped.
  COVModuleInstance* run = controller->CreateModuleInstance(nullptr, "Run", nullptr);
  COVModuleInstance* sub = run->GetFirstSubInstance();
  COVModuleParamCollection call;
  call.SetListener(&recorder);
  call.SetRootInstance(run);
  controller->RemoveCallbackInfo(run, nullptr, nullptr);
  controller->PostCallbackDone(sub, &call, nullptr);
  EXPECT_FALSE(api.DispatchCallback(0));
  controller->UnlockCallbackInfo(run, nullptr, nullptr);
  run->Destroy();

  COVModuleParamCollection silent;  // No listeners: consumed, delivered to nobody.
  controller->PostCallbackDone(nullptr, &silent, target);
  controller->PostCallbackProgress(nullptr, &silent, target, "e", 1);
  EXPECT_TRUE(api.DispatchCallback(0));
  EXPECT_TRUE(api.DispatchCallback(0));
  EXPECT_EQ(recorder.Seen().size(), 5u);
  target->Destroy();
  other->Destroy();
}

std::vector<std::pair<int, void*>> g_userCalls;

TEST_F(Engine, UserCallbacksAndTheirPermanentBar) {
  g_userCalls.clear();
  int a = 0, b = 0;
  const auto user = [](std::int32_t id, void* argument, COVCallbackInfo*) { g_userCalls.emplace_back(id, argument); };
  api.PostCallbackUser(nullptr, nullptr, user, 1, &a, nullptr);
  api.PostCallbackUser(nullptr, nullptr, user, 2, &b, nullptr);
  api.PostCallbackUser(nullptr, nullptr, nullptr, 3, &b, nullptr);  // No function: consumed without effect.
  api.RemoveUserCallbackInfo(&a);
  api.PostCallbackUser(nullptr, nullptr, user, 4, &a, new EOVTimeoutException("OVCMApi", "test", 1));
  auto* record = new COVCallbackInfo;
  record->SetUserCallback(user, 5, &a);
  api.PostCallbackUser(record);
  Drain();
  EXPECT_EQ(g_userCalls, (std::vector<std::pair<int, void*>>{{2, &b}}));
}

TEST_F(Engine, ThrowingListenerIsConvertedAndDispatchGoesOn) {
  struct Throwing : Recorder {
    void OnDone(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) override { throw 42; }
  } listener;
  COVModuleParamCollection params;
  params.SetListener(&listener);
  controller->PostCallbackDone(nullptr, &params, nullptr);
  controller->PostCallbackStop(nullptr, &params, nullptr);
  EXPECT_EQ(FailureOf([&] { api.DispatchCallback(0); }), "EOVUnexpectedException");
  EXPECT_TRUE(api.DispatchCallback(0));
  EXPECT_EQ(listener.Seen(), std::vector<std::string>{"stop:"});
}

TEST_F(Engine, ASecondModuleOfANameReplacesTheFirst) {
  COVModule* first = controller->getModule("OVMDSock");
  const int terminated = TheJournal().terminated;
  auto* second = new COVMDSock;
  api.AddModuleStaticLibrary("OVMDSock", second);
  EXPECT_EQ(TheJournal().terminated - terminated, 1);  // The first is ended and deleted.
  EXPECT_EQ(controller->getModule("OVMDSock"), second);
  EXPECT_NE(first, second);
  EXPECT_STREQ(second->GetModuleName(), "OVMDSock");
  EXPECT_EQ(controller->getModInstanceInfo("Run.Sock")->GetModule(), second);
  COVModuleInstance* run = controller->CreateModuleInstance(nullptr, "Run", nullptr);
  EXPECT_EQ(run->GetFirstSubInstance()->GetModule(), second);
  run->Destroy();
}

TEST(CallbackRecord, ACopyLeavesTheExceptionBehind) {
  COVCallbackInfo record;
  record.SetCallbackType(OV_CALLBACK_EXCEPTION);
  record.SetException(new EOVTimeoutException("OVCMApi", "test", 1));
  record.SetProgressEvent("e");
  const COVCallbackInfo copy(record);
  EXPECT_EQ(copy.GetCallbackType(), OV_CALLBACK_EXCEPTION);
  EXPECT_STREQ(copy.GetProgressEvent(), "e");
  EXPECT_EQ(copy.GetException(), nullptr);
  EXPECT_NE(record.GetException(), nullptr);
}

TEST_F(Engine, InstanceStopsAndReleasesOnce) {
  COVModuleInstance* run = controller->CreateModuleInstance(nullptr, "Run", nullptr);
  const int stops = TheJournal().stops;
  run->Stop();
  run->Stop();
  EXPECT_EQ(TheJournal().stops - stops, 3);  // Run and its two sub-instances, once each.
  EXPECT_EQ(FailureOf([&] { run->CallMethod(); }), "EOVStopFunctionException");
  run->SetStop(false);  // The root may be called and stopped again.
  EXPECT_FALSE(run->IsStop());
  run->Stop();
  EXPECT_EQ(TheJournal().stops - stops, 4);
  const int destroyed = TheJournal().destroyed;
  run->destroyInstance();
  run->destroyInstance();
  EXPECT_EQ(TheJournal().destroyed - destroyed, 3);
  EXPECT_EQ(FailureOf([&] { run->CallMethod(); }), "EOVNullObjectException");
  EXPECT_EQ(run->GetFirstSubInstance()->GetFirstSubInstance(), nullptr);
  run->Destroy();
}

// A host interface that takes delivery in the engine's place, and hears of every purge.
class Custom : public IOVCustomCallbackIF {
 public:
  void OnCallback(COVCallbackInfo* record) override {
    types.push_back(record->GetCallbackType());
    delete record;
  }
  void OnRemoveCallback(COVModuleInstance*, COVTarget* target, void*) override { removed.push_back(target); }
  std::vector<OV_CALLBACK_TYPE> types;
  std::vector<COVTarget*> removed;
};

TEST(EngineCustom, TakesDeliveryAndHearsOfPurges) {
  COVCMApi api;
  Custom custom;
  COVCMApiConfig config = PackageConfig();
  api.Initialize(&config, &custom);
  COVTarget* target = api.CreateTarget();
  api.getModuleController()->PostCallbackTimeout(nullptr, nullptr, target);
  EXPECT_TRUE(api.DispatchCallback(0));
  EXPECT_EQ(custom.types, std::vector<OV_CALLBACK_TYPE>{OV_CALLBACK_TIMEOUT});
  target->Destroy();
  EXPECT_EQ(custom.removed, std::vector<COVTarget*>{target});
  api.Terminate();
}

TEST_F(Engine, DispatchWaitsForItsTime) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(api.DispatchCallback(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

// The scripts' view of the engine.

TEST_F(Engine, ScriptExtension) {
  AddScripts(
      api,
      "bool SetP() { int v; v = 7; SetParameter(\"p\", v); return true; }\n"
      "bool GetP() { return GetParameter(\"missing\") == NULL; }\n"
      "bool TwoArgs() { CallMethod(\"a\", \"b\"); return true; }\n"
      "bool NoSuch() { Nobody.CallMethod(\"a\"); return true; }\n"
      "bool Exists() { return IsPropertyExist(\"Device.Name\"); }\n"
      "bool Reads() { return Properties.Device.Name == \"x\"; }\n"
      "bool Consts() { SetConst(\"made\", \"yes\", \"Run\"); return GetConst(\"made\", \"Run\") == \"yes\" && "
      "GetConst(\"undefined\") == \"\"; }\n"
      "bool Assigns() { Properties.Device.IPAddress = \"10.0.0.1\"; return true; }\n"
      "bool Sub() { Sock.SetParameter(\"q\", 1); Sock.CallMethod(\"M\"); return Sock.GetParameter(\"sockResult\") "
      "== \"M#1\"; }\n");
  COVTarget* target = api.CreateTarget();
  COVModuleInstance* run = controller->CreateModuleInstance(target, "Run", nullptr);
  COVModuleParamCollection* params = run->GetParams();
  EXPECT_TRUE(controller->ExecScript("SetP", run, params, nullptr));
  const COVModuleParam* p = params->GetParam("p", false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetValueType(), OV_VALUE_TYPE_INT);  // The value, not a reference into the finished run.
  EXPECT_EQ(p->GetInt(), 7);
  const std::int32_t before = params->GetCount();
  EXPECT_TRUE(controller->ExecScript("GetP", run, params, nullptr));
  EXPECT_EQ(params->GetCount(), before);
  EXPECT_EQ(ScriptErrorOf([&] { controller->ExecScript("TwoArgs", run, params, nullptr); }),
            EOVScriptException::PARAMS_COUNT_ERROR);
  EXPECT_EQ(ScriptErrorOf([&] { controller->ExecScript("NoSuch", run, params, nullptr); }),
            EOVScriptException::NULL_OBJECT_ERROR);
  EXPECT_TRUE(controller->ExecScript("Exists", run, params, nullptr));
  EXPECT_TRUE(controller->ExecScript("Consts", run, params, nullptr));
  EXPECT_TRUE(controller->ExecScript("Assigns", run, params, nullptr));
  COVProperty* address = target->GetRootProperty()->PathToProperty("Device.IPAddress", false);
  EXPECT_STREQ(address->ToString(), "10.0.0.1");
  EXPECT_TRUE(address->COVVariant::IsModify());
  EXPECT_TRUE(controller->ExecScript("Sub", run, params, nullptr));
  // A stopped sub-instance's refusal reaches the script's caller as an unexpected error.
  run->GetFirstSubInstance()->Stop();
  EXPECT_EQ(ScriptErrorOf([&] { controller->ExecScript("Sub", run, params, nullptr); }),
            EOVScriptException::UNEXPECTED_ERROR);
  EXPECT_TRUE(controller->ExecScript("", run, params, nullptr));
  EXPECT_FALSE(controller->ExecScript("NotAScript", run, params, nullptr));

  // Without a target.
  COVModuleParamCollection bare;
  bare.SetModuleController(controller);
  EXPECT_FALSE(controller->ExecScript("Exists", run, &bare, nullptr));
  EXPECT_EQ(ScriptErrorOf([&] { controller->ExecScript("Reads", run, &bare, nullptr); }),
            EOVScriptException::NO_VARIABLE_ERROR);
  run->Destroy();
  target->Destroy();
}

TEST_F(Engine, ScriptFunctionsComeBeforeHostFunctions) {
  AddScripts(api,
             "string GetConst(string n) { return \"mine\"; }\nbool Use() { return GetConst(\"port\") == \"mine\"; }");
  COVModuleParamCollection params;
  params.SetModuleController(controller);
  EXPECT_TRUE(controller->ExecScript("Use", nullptr, &params, nullptr));
}

}  // namespace

namespace engine_test {

// What a copy of one parameter collection into another leaves behind: the source's names and values in its order,
// whatever the target held before; a parameter whose name both hold is assigned where it stands.
TEST(ParameterCopies, TakeTheSourcesNamesValuesAndOrder) {
  using Names = std::vector<std::string>;
  const auto filled = [](COVModuleParamCollection& params, const Names& names, const char* suffix) {
    for (const std::string& name : names) params.GetParam(name.c_str(), true)->Set(COVString((name + suffix).c_str()));
  };
  const auto listed = [](COVModuleParamCollection& params) {
    Names seen;
    for (COVModuleParamIterator it = params.Iterator(); !it.IsDone(); it.Next()) {
      seen.push_back(std::string(it.Current()->GetName().View()) + "=" + std::string(it.Current()->ToString().View()));
    }
    return seen;
  };
  const struct {
    Names before;
    Names source;
  } cases[] = {
      {{}, {"a", "b"}},         {{"a", "b"}, {"a", "b"}}, {{"a", "b", "c"}, {"a", "b"}},
      {{"a"}, {"a", "b", "c"}}, {{"b", "a"}, {"a", "b"}}, {{"a", "x", "b"}, {"a", "b"}},
      {{"a", "b"}, {}},
  };
  for (const auto& c : cases) {
    COVModuleParamCollection target;
    COVModuleParamCollection source;
    filled(target, c.before, "-old");
    filled(source, c.source, "-new");
    COVModuleParam* const first = target.GetCount() > 0 ? target.Iterator().Current() : nullptr;
    target = source;
    Names expected;
    for (const std::string& name : c.source) expected.push_back(name + "=" + name + "-new");
    EXPECT_EQ(listed(target), expected);
    for (const std::string& name : c.source) EXPECT_NE(target.GetAt(name.c_str()), source.GetAt(name.c_str()));
    if (first && !c.source.empty() && c.before.front() == c.source.front()) {
      EXPECT_EQ(target.Iterator().Current(), first);  // Kept and assigned, not made anew.
    }
  }
}

}  // namespace engine_test
