#include "netsetup/engine/tests/test_modules.h"

#include "netsetup/base/api/exceptions.h"

void COVCMApi::InitializeModuleLibraries(COVCMApi& api) {
  using namespace engine_test;
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDExecFunc", COVMDExecFunc);
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDProbe", COVMDProbe);
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDRebootPolling", COVMDRebootPolling);
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDOVPC", COVMDOVPC);
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDSock", COVMDSock);
}

namespace engine_test {

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

namespace {

// Sub-instances by default; the count of objects made and released.
class CountedInstance : public IOVModInstanceIF {
 public:
  CountedInstance() { ++TheJournal().created; }
  ~CountedInstance() override { ++TheJournal().destroyed; }
  void DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) override {}
  void Stop(COVModuleInstance*, COVModuleParamCollection*) override { ++TheJournal().stops; }
};

class SockInstance : public CountedInstance {
 public:
  void CallMethod(COVModuleInstance*, COVModuleParamCollection* params) override {
    ++TheJournal().calls;
    COVString result = params->GetMethodName();
    result += "#";
    result += COVString().Int32ToString(++calls_);
    params->GetParam("sockResult", true)->Set(result);
    params->GetReturn().Set(calls_);
  }

 private:
  int calls_ = 0;
};

// Joins its thread on stop and on release. Its thread never takes the instance's lock.
class ThreadedInstance : public CountedInstance {
 public:
  ~ThreadedInstance() override { Join(); }
  void Stop(COVModuleInstance* instance, COVModuleParamCollection* params) override {
    CountedInstance::Stop(instance, params);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    Join();
  }
  void DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) override { Join(); }

 protected:
  // A stop may come from another thread while the call starts: a stopped instance's thread ends at once.
  template <class Work>
  void Start(Work work) {
    Join();
    std::lock_guard lock(mutex_);
    thread_ = std::thread(work);
  }
  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  void WaitForStop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_; });
  }

 private:
  void Join() {
    std::thread running;
    {
      std::lock_guard lock(mutex_);
      if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) running = std::move(thread_);
    }
    if (running.joinable()) running.join();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::thread thread_;
};

class ExecFuncInstance : public ThreadedInstance {
 public:
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override {
    ++TheJournal().calls;
    COVModuleController* controller = params->GetModuleController();
    COVTarget* target = params->GetTarget();
    Start([=, this] {
      for (int step = 1; step <= 3 && !Stopping(); ++step) {
        controller->PostCallbackProgress(instance, params, target, "step", step);
      }
      if (!Stopping()) controller->PostCallbackDone(instance, params, target);
    });
  }
};

class ProbeInstance : public ThreadedInstance {
 public:
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override {
    ++TheJournal().calls;
    COVModuleController* controller = params->GetModuleController();
    COVTargetList* list = params->GetTargetList();
    const int threads = TheJournal().probeThreads;
    const int replies = TheJournal().repliesPerThread;
    const int devices = TheJournal().distinctDevices;
    Start([=, this] {
      std::vector<std::thread> receivers;
      for (int t = 0; t < threads; ++t) {
        receivers.emplace_back([=, this] {
          COVTarget* reply = controller->CreateTarget();
          for (int r = 0; r < replies && !Stopping(); ++r) {
            COVProperty* root = reply->GetRootProperty();
            COVString mac("00:00:5E:00:53:0");
            mac += COVString().Int32ToString((t * replies + r) % devices);
            root->PathToProperty("Device.MACAddress", true)->Set(mac);
            root->PathToProperty("Device.Name", true)->Set(COVString().Int32ToString(t));
            bool merged = false;
            COVTarget* entry = list ? list->MargeOrAddTarget(reply, merged) : nullptr;
            controller->PostCallbackProbe(instance, params, entry, merged);
          }
          reply->Destroy();
        });
      }
      for (std::thread& receiver : receivers) receiver.join();
      if (!Stopping()) controller->PostCallbackDone(instance, params, nullptr);
    });
  }
};

class PollingInstance : public ThreadedInstance {
 public:
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override {
    ++TheJournal().calls;
    COVModuleController* controller = params->GetModuleController();
    Start([=, this] {
      WaitForStop();
      controller->PostCallbackStop(instance, params, params->GetTarget());
    });
  }
};

class FailingInstance : public CountedInstance {
 public:
  void CallMethod(COVModuleInstance*, COVModuleParamCollection*) override {
    ++TheJournal().calls;
    throw new EOVCommunicationException("OVCMApi", "TestOVPC", __LINE__, 65, "192.0.2.1");
  }
};

}  // namespace

IOVModInstanceIF* COVMDSock::onNew() { return new SockInstance; }
void COVMDSock::onDelete(IOVModInstanceIF* impl) { delete impl; }
IOVModInstanceIF* COVMDExecFunc::onNew() { return new ExecFuncInstance; }
void COVMDExecFunc::onDelete(IOVModInstanceIF* impl) { delete impl; }
IOVModInstanceIF* COVMDProbe::onNew() { return new ProbeInstance; }
void COVMDProbe::onDelete(IOVModInstanceIF* impl) { delete impl; }
IOVModInstanceIF* COVMDRebootPolling::onNew() { return new PollingInstance; }
void COVMDRebootPolling::onDelete(IOVModInstanceIF* impl) { delete impl; }
IOVModInstanceIF* COVMDOVPC::onNew() { return new FailingInstance; }
void COVMDOVPC::onDelete(IOVModInstanceIF* impl) { delete impl; }

}  // namespace engine_test
