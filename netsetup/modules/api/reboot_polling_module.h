// The reboot-polling module: one thread per sub-instance polls the device on a schedule of waits until it answers,
// the time runs out or the instance is stopped; blocking without a listener, by callbacks with one.
#pragma once

#include <list>
#include <map>

#include "net/base/api/lock.h"
#include "net/base/api/thread.h"
#include "netsetup/base/api/semaphore.h"
#include "netsetup/engine/api/module.h"

class COVRebootPolling;

struct OVREBOOTPOLLING_TIMEOUT_INFO {
  std::int32_t elapsedLimit;  // Applies while the elapsed time is below it; negative: always.
  std::int32_t wait;
};

class COVMDRebootPolling : public COVModule {
 protected:
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* worker) override;
};

class COVRebootPollingRecvThread : public COVThread {
 public:
  COVRebootPollingRecvThread(COVRebootPolling* owner, COVModuleInstance* instance, COVModuleParamCollection* params,
                             COVModuleInstance* sub, COVRebootPollingRecvThread* waitFor);
  ~COVRebootPollingRecvThread() override;
  void OnThread(void* argument) override;
  COVSemaphore& GetSemaphore() { return semaphore_; }
  COVModuleInstance* GetSubInstance() const { return sub_; }

 private:
  COVRebootPolling* owner_;
  COVModuleInstance* instance_;
  COVModuleInstance* sub_;
  COVModuleParamCollection* params_;
  COVModuleController* controller_;
  COVRebootPollingRecvThread* waitFor_;  // Found when this thread was made; ended before any is deleted.
  COVSemaphore semaphore_;
};

class COVRebootPolling : public IOVModInstanceIF, public COVLockableObject {
 public:
  ~COVRebootPolling() override;
  void DestroyInstance(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void Stop(COVModuleInstance* instance, COVModuleParamCollection* params) override;

  virtual void RebootPolling(COVModuleInstance* instance, COVModuleParamCollection* params);
  virtual void PostRecv(COVRebootPollingRecvThread* thread);
  virtual void PostException(COVRebootPollingRecvThread* thread, EOVException* exception);
  virtual COVRebootPollingRecvThread* GetWaitInstance(COVModuleInstance* sub);
  virtual COVRebootPollingRecvThread* getWaitInstanceThread(COVModuleInstance* sub);

  std::int32_t GetMaxTimeout() const { return maxTimeout_; }
  std::int32_t GetAllElapsedTime() const { return allElapsedTime_; }
  std::int32_t GetWaitInstanceTimeout() const { return waitInstanceTimeout_; }
  // The wait of the first record that applies at this elapsed time; 10000 when none does.
  std::int32_t WaitAt(std::int32_t elapsed) const;

 protected:
  virtual void getParams(COVModuleInstance* instance, COVModuleParamCollection* params);

 private:
  void removeAllThread();

  std::map<COVModuleInstance*, COVRebootPollingRecvThread*> threads_;
  std::int32_t maxTimeout_ = 0;
  std::int32_t allElapsedTime_ = 0;
  std::list<OVREBOOTPOLLING_TIMEOUT_INFO> timeouts_;
  std::int32_t waitInstanceTimeout_ = 0;
  IOVFunctionListener* listener_ = nullptr;
  COVModuleController* controller_ = nullptr;
  COVModuleInstance* instance_ = nullptr;
  COVModuleParamCollection* params_ = nullptr;
  COVSemaphore* completion_ = nullptr;
  // A blocking call: its ways, how many have failed, and the failure that ends it: a script error of a way's
  // condition, or the first failure once every way has failed.
  std::size_t ways_ = 0;
  std::size_t failedWays_ = 0;
  EOVException* failure_ = nullptr;
  bool failureEnds_ = false;
  bool decided_ = false;  // a way has ended the call, by its success or its failure
};
