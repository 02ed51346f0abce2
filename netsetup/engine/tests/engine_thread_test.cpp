// A host as the network setup program is one: its own engine class and device class, a dispatch thread of its own, and
// functions, probes and stops from other threads at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "netsetup/engine/tests/engine_helpers.h"

namespace {

using namespace engine_test;

std::size_t ThreadCount() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

class HostApi;

// The host's device record.
class HostTarget : public COVTarget {
 public:
  using COVTarget::COVTarget;
  int serial = 0;
};

// Every live object that a callback may name, and every callback seen.
struct Registry {
  std::mutex mutex;
  std::set<const void*> live;
  std::vector<std::string> problems;
  std::map<const void*, std::vector<std::string>> byInstance;
  std::atomic<int> probes{0};
  std::atomic<int> firstSightings{0};
  std::atomic<int> delivered{0};

  void Enter(const void* object) {
    std::lock_guard lock(mutex);
    live.insert(object);
  }
  void Leave(const void* object) {
    std::lock_guard lock(mutex);
    live.erase(object);
  }
};
Registry g_registry;

COVTarget* NewHostTarget(COVCMApi* api) {
  auto* target = new HostTarget(api);
  g_registry.Enter(target);
  return target;
}
void DeleteHostTarget(COVCMApi*, COVTarget* target) {
  g_registry.Leave(target);
  delete target;
}

class HostApi : public COVCMApi {
 public:
  void StartDispatching() {
    running_ = true;
    dispatcher_ = std::thread([this] {
      dispatchThread_ = std::this_thread::get_id();
      int pause = 1;
      while (running_) {
        bool delivered = false;
        {
          std::lock_guard lock(dispatchLock);
          try {
            delivered = DispatchCallback(0);
          } catch (EOVException* thrown) {
            const net::ExceptionPtr error(thrown);
            std::lock_guard problems(g_registry.mutex);
            g_registry.problems.emplace_back(error->ToTraceString().View());
          }
        }
        if (delivered) {
          pause = 1;
          continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 16);
      }
    });
  }
  void StopDispatching() {
    running_ = false;
    if (dispatcher_.joinable()) dispatcher_.join();
  }
  bool OnDispatchThread() const { return std::this_thread::get_id() == dispatchThread_; }

  // Held while a callback is delivered, and by whoever destroys what callbacks name.
  std::mutex dispatchLock;

 private:
  std::atomic<bool> running_{false};
  std::thread dispatcher_;
  std::thread::id dispatchThread_;
};

class Listener : public IOVFunctionListener, public IOVProgressListener {
 public:
  explicit Listener(HostApi& api, COVTargetList* list = nullptr) : api_(api), list_(list) {}

  void OnProbe(COVCMApi*, COVModuleInstance* i, COVTarget* t, COVCallbackInfo* r) override {
    Check(i, t);
    ++g_registry.probes;
    if (!r->IsMarge()) ++g_registry.firstSightings;
    if (list_ && t) {
      // Replies merge into the list's entries on the probe's threads: read them under the list's lock.
      list_->Lock();
      (void)t->GetRootProperty()->PathToProperty("Device.MACAddress", false)->ToString();
      list_->Unlock();
    }
    Note(i, "probe");
  }
  void OnDone(COVCMApi*, COVModuleInstance* i, COVTarget* t, COVCallbackInfo*) override {
    Check(i, t), Note(i, "done");
  }
  void OnStop(COVCMApi*, COVModuleInstance* i, COVTarget* t, COVCallbackInfo*) override {
    Check(i, t), Note(i, "stop");
  }
  void OnProgress(COVCMApi*, COVModuleInstance* i, COVTarget* t, COVCallbackInfo* r) override {
    Check(i, t);
    Note(i, "progress" + std::to_string(r->GetProgressValue()));
  }

 private:
  void Check(COVModuleInstance* instance, COVTarget* target) {
    std::lock_guard lock(g_registry.mutex);
    ++g_registry.delivered;
    if (!api_.OnDispatchThread()) g_registry.problems.emplace_back("a callback on another thread");
    if (instance && !g_registry.live.contains(instance)) g_registry.problems.emplace_back("a destroyed instance");
    if (target && !g_registry.live.contains(target)) g_registry.problems.emplace_back("a destroyed target");
  }
  void Note(COVModuleInstance* instance, const std::string& what) {
    std::lock_guard lock(g_registry.mutex);
    g_registry.byInstance[instance].push_back(what);
  }

  HostApi& api_;
  COVTargetList* list_;
};

TEST(EngineThreads, AHostWithItsOwnClassesUnderLoad) {
  std::thread([] {}).join();  // A sanitizer starts a thread of its own with the first one.
  const std::size_t threadsBefore = ThreadCount();
  const int createdBefore = TheJournal().created;
  const int destroyedBefore = TheJournal().destroyed;
  {
    HostApi api;
    COVCMApiConfig config = PackageConfig();
    config.SetNewDeleteTargetFunc(NewHostTarget, DeleteHostTarget);
    api.Initialize(&config, nullptr);
    api.SetConst("extra", "1", nullptr, nullptr);
    api.StartDispatching();

    // Constants and create flags change on one thread while functions make instances on others.
    std::atomic<bool> churning{true};
    std::thread churn([&] {
      for (int i = 0; churning; ++i) {
        api.SetConst("extra", std::to_string(i).c_str(), nullptr, "Run");
        (void)api.GetConst("extra", nullptr, "Run");
        api.SetModuleInstanceCraeteFlag("Spare", i % 2 == 0);
        if (i % 64 == 0) std::this_thread::yield();
      }
    });

    // Functions on several targets from several threads, each with its start and end scripts.
    std::vector<std::thread> runners;
    std::mutex instancesLock;
    std::vector<COVModuleInstance*> instances;
    std::vector<COVTarget*> targets;
    Listener listener(api);
    for (int r = 0; r < 4; ++r) {
      runners.emplace_back([&, r] {
        for (int k = 0; k < 5; ++k) {
          COVTarget* target = api.CreateTarget();
          static_cast<HostTarget*>(target)->serial = r * 10 + k;
          std::lock_guard starting(api.dispatchLock);  // So that the registry knows the instance in time.
          COVModuleInstance* instance =
              target->ExecFunction("Run", nullptr, &listener, &listener, nullptr, nullptr, nullptr, nullptr);
          g_registry.Enter(instance);
          std::lock_guard lock(instancesLock);
          instances.push_back(instance);
          targets.push_back(target);
        }
      });
    }
    for (std::thread& runner : runners) runner.join();
    churning = false;
    churn.join();

    // A probe whose replies come from several threads and merge under one condition.
    COVTargetList* list = api.CreateTargetList();
    api.GetMargeConditionList()->Add()->SetPropertyPath("Device.MACAddress");
    Listener probeListener(api, list);
    COVModuleInstance* probe = nullptr;
    {
      std::lock_guard starting(api.dispatchLock);
      probe = api.Probe(&probeListener, list, nullptr, nullptr, nullptr);
      g_registry.Enter(probe);
    }
    // A poll that blocks until it is stopped, stopped and destroyed mid-run.
    COVModuleInstance* poll = nullptr;
    {
      std::lock_guard starting(api.dispatchLock);
      poll = api.getModuleController()->ExecFunction(nullptr, "Poll", "Poll", &listener, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
      g_registry.Enter(poll);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const int probeReplies = TheJournal().probeThreads * TheJournal().repliesPerThread;
    while (std::chrono::steady_clock::now() < until) {
      std::lock_guard lock(g_registry.mutex);
      if (g_registry.byInstance[probe].size() == static_cast<std::size_t>(probeReplies + 1) &&
          g_registry.byInstance.size() >= instances.size() + 1) {
        bool allDone = true;
        for (COVModuleInstance* instance : instances) allDone = allDone && g_registry.byInstance[instance].size() == 4;
        if (allDone) break;
      }
      g_registry.mutex.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      g_registry.mutex.lock();
    }
    {
      std::lock_guard hold(api.dispatchLock);
      for (COVModuleInstance* instance : {probe, poll}) {
        instance->Destroy();
        g_registry.Leave(instance);
      }
      for (COVModuleInstance* instance : instances) {
        instance->Destroy();
        g_registry.Leave(instance);
      }
    }
    EXPECT_EQ(list->GetCount(), TheJournal().distinctDevices.load());
    EXPECT_EQ(g_registry.probes, probeReplies);
    EXPECT_EQ(g_registry.firstSightings, TheJournal().distinctDevices.load());
    {
      std::lock_guard lock(g_registry.mutex);
      for (COVModuleInstance* instance : instances) {
        EXPECT_EQ(g_registry.byInstance[instance],
                  (std::vector<std::string>{"progress1", "progress2", "progress3", "done"}));
      }
      EXPECT_EQ(g_registry.byInstance[probe].back(), "done");
      EXPECT_TRUE(g_registry.byInstance[poll].empty());  // Its stop callback fell in its own deletion.
    }
    for (COVTarget* target : targets) {
      std::lock_guard hold(api.dispatchLock);
      EXPECT_STREQ(target->GetRootProperty()->PathToProperty("Device.Name", false)->ToString(), "started");
      target->Destroy();
    }
    list->Destroy();

    // Stopped and destroyed right after their start, while their threads post.
    for (int i = 0; i < 20; ++i) {
      COVTarget* target = api.CreateTarget();
      std::lock_guard hold(api.dispatchLock);
      COVModuleInstance* instance =
          target->ExecFunction("Run", nullptr, &listener, &listener, nullptr, nullptr, nullptr, nullptr);
      g_registry.Enter(instance);
      if (i % 2 == 0) target->Destroy();  // Stops the instance first.
      instance->Destroy();
      g_registry.Leave(instance);
      if (i % 2 != 0) target->Destroy();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    api.StopDispatching();
    api.Terminate();
  }
  EXPECT_EQ(TheJournal().created - createdBefore, TheJournal().destroyed - destroyedBefore);
  EXPECT_EQ(ThreadCount(), threadsBefore);
  std::lock_guard lock(g_registry.mutex);
  EXPECT_TRUE(g_registry.problems.empty()) << g_registry.problems.front();
  EXPECT_GT(g_registry.delivered, 0);
}

TEST(EngineThreads, APostWakesAWaitingDispatch) {
  COVCMApi api;
  const auto start = std::chrono::steady_clock::now();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    api.PostCallbackUser(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  });
  EXPECT_TRUE(api.DispatchCallback(15000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // a third of the wait
  poster.join();
  EXPECT_FALSE(api.DispatchCallback(0));
}

}  // namespace
