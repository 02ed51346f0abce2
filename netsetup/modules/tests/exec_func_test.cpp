// The execute-function module runs its sub-instances in order, by the time-out rules, on the caller's thread or on
// its own; a step module of the test's own stands in for what the sub-instances would do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/api/exec_func_module.h"
#include "platform/core/api/folders.h"

namespace exec_func_test {

namespace fs = std::filesystem;

std::mutex journalLock;
std::vector<std::string> journal;

void Note(const std::string& text) {
  std::lock_guard lock(journalLock);
  journal.push_back(text);
}

std::vector<std::string> Journal() {
  std::lock_guard lock(journalLock);
  return journal;
}

constexpr net::Module kStep{"Test", "Step"};

// Its method name says what it does: "ok:N" returns N, "timeout", "fail", "slow", "nap" (a short wait, then a
// time-out).
class Step : public IOVModInstanceIF {
 public:
  void DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) override {}
  void Stop(COVModuleInstance*, COVModuleParamCollection*) override {}
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override {
    const std::string method(static_cast<const char*>(params->GetMethodName()));
    Note(std::string(static_cast<const char*>(instance->GetName())) + " " + method);
    if (method.starts_with("ok:")) params->GetReturn().Set(std::stoi(method.substr(3)));
    if (method == "timeout") net::Throw<EOVTimeoutException>(kStep);
    if (method == "fail") net::Throw<EOVNotExistException>(kStep, "x");
    if (method == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (method == "nap") {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      net::Throw<EOVTimeoutException>(kStep);
    }
  }
};

class StepModule : public COVModule {
 protected:
  IOVModInstanceIF* onNew() override { return new Step; }
  void onDelete(IOVModInstanceIF* worker) override { delete worker; }
};

class Listener : public IOVFunctionListener {
 public:
  void OnException(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) override { ++exceptions; }
  std::atomic<int> exceptions = 0;
};

class ExecFunc : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    const fs::path folder = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "exec-func";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "files.xml")
        << "<FileList><File name=\"m.xml\" type=\"xml\"/><File name=\"s.ovs\" type=\"script\"/></FileList>";
    // A start script that takes its time, so that a stop from another thread lands while it runs.
    std::ofstream(folder / "s.ovs")
        << "bool Dawdle() {\n  int i;\n  for (i = 0; i < 20000; i++) {\n  }\n  return true;\n}\n";
    std::ofstream(folder / "m.xml") << R"(<ModuleMapping>
  <Instance name="Empty" module="OVMDExecFunc" method="ExecFunction"/>
  <Instance name="Lower" module="OVMDExecFunc" method="execfunction"><Instance name="A" module="Step" method="ok:1"/></Instance>
  <Instance name="LowerProbe" module="OVMDProbe" method="probe"><Instance name="A" module="Step" method="ok:1"/></Instance>
  <Instance name="LowerPolling" module="OVMDRebootPolling" method="rebootpolling"><Instance name="A" module="Step" method="ok:1"/></Instance>
  <Instance name="Napping" module="OVMDRebootPolling" method="RebootPolling" onStartMethod="Dawdle"><Instance name="A" module="Step" method="nap"/></Instance>
  <Instance name="Dropped" module="OVMDExecFunc" method="ExecFunction">
    <Instance name="A" module="Step" method="ok:1"/>
    <Instance name="B" module="Step" method="timeout"><Const name="onTimeout" value="false"/></Instance>
    <Instance name="C" module="Step" method="ok:3"/>
  </Instance>
  <Instance name="Ends" module="OVMDExecFunc" method="ExecFunction">
    <Instance name="A" module="Step" method="ok:1"/>
    <Instance name="B" module="Step" method="timeout"/>
    <Instance name="C" module="Step" method="ok:3"/>
  </Instance>
  <Instance name="Failing" module="OVMDExecFunc" method="ExecFunction">
    <Instance name="A" module="Step" method="fail"/>
    <Instance name="B" module="Step" method="ok:2"/>
  </Instance>
  <Instance name="Slow" module="OVMDExecFunc" method="ExecFunction">
    <Instance name="A" module="Step" method="ok:1"/>
    <Instance name="B" module="Step" method="slow"/>
    <Instance name="C" module="Step" method="ok:3"/>
  </Instance>
</ModuleMapping>)";
    paths_.SetAcceptLang("", false);
    paths_.SetRootPath(folder.c_str());
    paths_.SetDefaultFolder("");
    config_.SetPathInfo(paths_);
    config_.SetFileListName("files.xml");
    api_.AddModuleStaticLibrary("Step", new StepModule);
    api_.Initialize(&config_, nullptr);
  }
  void TearDown() override { api_.Terminate(); }

  // Runs the function without a listener; the name of the exception it ended with, or its return value.
  std::string Run(const char* name) {
    COVModuleParamCollection params;
    try {
      api_.getModuleController()->ExecFunction(nullptr, name, name, nullptr, nullptr, nullptr, &params, nullptr,
                                               nullptr);
    } catch (EOVException* error) {
      const std::string what(static_cast<const char*>(error->GetClassName()));
      error->Destroy();
      return what;
    }
    return params.GetReturn().IsEmpty() ? "empty" : std::to_string(params.GetReturn().ToInt32(-1));
  }

  COVLocalizeUtility paths_;
  COVCMApiConfig config_;
  COVCMApi api_;
};

TEST_F(ExecFunc, SubInstancesRunInOrderByTheTimeOutRules) {
  EXPECT_EQ(Run("Empty"), "empty");
  // Each module of one method takes its own name only, as it is spelled.
  for (const char* name : {"Lower", "LowerProbe", "LowerPolling"}) EXPECT_EQ(Run(name), "EOVUnsupportedException");
  EXPECT_TRUE(Journal().empty());

  EXPECT_EQ(Run("Dropped"), "3");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Dropped.A ok:1", "Dropped.B timeout", "Dropped.C ok:3"}));
  journal.clear();
  EXPECT_EQ(Run("Ends"), "EOVTimeoutException");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Ends.A ok:1", "Ends.B timeout"}));
  journal.clear();
  EXPECT_EQ(Run("Failing"), "EOVNotExistException");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Failing.A fail"}));
}

TEST_F(ExecFunc, WithAListenerTheRunGoesOnOnItsThreadAndPostsFailures) {
  Listener listener;
  COVModuleInstance* running = api_.getModuleController()->ExecFunction(nullptr, "Failing", "Failing", &listener,
                                                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((listener.exceptions == 0 || Journal().size() < 2) && std::chrono::steady_clock::now() < until) {
    api_.DispatchCallback(10);
  }
  running->Stop();
  EXPECT_EQ(listener.exceptions, 1);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Failing.A fail", "Failing.B ok:2"}));
  running->Destroy();
}

TEST_F(ExecFunc, AStopWaitsForTheRunAndTheLaterSubInstancesRefuse) {
  Listener listener;
  COVModuleInstance* running = api_.getModuleController()->ExecFunction(nullptr, "Slow", "Slow", &listener, nullptr,
                                                                        nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Journal().size() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  running->Stop();  // While B sleeps: C is stopped too and refuses.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Slow.A ok:1", "Slow.B slow"}));
  while (api_.DispatchCallback(0)) {
  }
  EXPECT_EQ(listener.exceptions, 1);
  running->Destroy();
}

// A stop from another thread, as soon as a blocking poll runs for its target, ends the call at once however soon it
// comes: one that lands before the call has armed its wait is not lost to that wait.
TEST_F(ExecFunc, AStopRightAfterABlockingPollStartsEndsIt) {
  // What a lost stop would sit out, in milliseconds: far more than a busy machine under the thread checker takes to
  // end a call that was stopped, which was seen to be over two seconds.
  constexpr std::int32_t kLimit = 10000;
  COVTarget* target = api_.CreateTarget();
  for (int round = 0; round < 40; ++round) {
    std::atomic<bool> ended{false};
    std::string outcome;
    std::thread caller([&] {
      COVModuleParamCollection params;
      params.GetParam("maxTimeout", true)->Set(kLimit);
      try {
        target->ExecFunction("Napping", nullptr, nullptr, nullptr, nullptr, &params, nullptr, nullptr);
        outcome = "returned";
      } catch (EOVException* error) {
        outcome = static_cast<const char*>(error->GetClassName());
        error->Destroy();
      }
      ended = true;
    });
    while (target->GetRunningCount() == 0 && !ended) std::this_thread::yield();
    // From the stop: the thread's start and the call's way to its poll before it are no part of it.
    const auto stopped = std::chrono::steady_clock::now();
    target->Stop();
    caller.join();
    EXPECT_EQ(outcome, "EOVStopFunctionException") << "round " << round;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(kLimit / 2)) << "round " << round;
  }
  target->Destroy();
}

}  // namespace exec_func_test
