// Stand-ins for the communication modules under their five names, for the engine's tests only. Each records what the
// engine asked of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "netsetup/engine/api/cm_api.h"

namespace engine_test {

// What the modules saw, for the tests to read.
struct Journal {
  std::atomic<int> initialised{0};
  std::atomic<int> terminated{0};
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  std::atomic<int> calls{0};
  std::atomic<int> stops{0};
  std::atomic<int> probeThreads{3};
  std::atomic<int> repliesPerThread{4};
  std::atomic<int> distinctDevices{2};
};
Journal& TheJournal();

// Counts what every module does; the subclasses below differ in their instances.
class CountingModule : public COVModule {
 protected:
  void onInitialize(COVModuleParamCollection*) override { ++TheJournal().initialised; }
  void onTerminate(COVModuleParamCollection*) override { ++TheJournal().terminated; }
};

// Calls run at once; they record the method and how often it was called.
class COVMDSock : public CountingModule {
 protected:
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* impl) override;
};

// Posts progress and done from a thread of its own.
class COVMDExecFunc : public CountingModule {
 protected:
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* impl) override;
};

// Several threads merge replies into the call's target list and post a probe callback for each, then done.
class COVMDProbe : public CountingModule {
 protected:
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* impl) override;
};

// Blocks a thread of its own until stopped, then posts stop.
class COVMDRebootPolling : public CountingModule {
 protected:
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* impl) override;
};

// Fails every call; counts two packets for any packet list.
class COVMDOVPC : public virtual CountingModule {
 public:
  std::int32_t GetPacketCount(const char*) const override { return 2; }

 protected:
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* impl) override;
};

}  // namespace engine_test
