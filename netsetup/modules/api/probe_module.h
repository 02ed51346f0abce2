// The probe module: one thread per sub-instance sends a discovery request, repeats it, and reads answers until the
// instance is stopped; each accepted answer is merged into the call's target list and reported.
#pragma once

#include <map>

#include "net/base/api/lock.h"
#include "net/base/api/thread.h"
#include "netsetup/engine/api/module.h"

class COVMDProbe : public COVModule {
 protected:
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* worker) override;
};

class COVProbeRecvThread : public COVThread {
 public:
  COVProbeRecvThread(COVModuleParamCollection* params, COVModuleInstance* sub);
  ~COVProbeRecvThread() override;
  void OnThread(void* argument) override;

 private:
  COVModuleInstance* sub_;
  COVModuleParamCollection* params_;
  COVModuleController* controller_;
  COVTarget* target_ = nullptr;
};

class COVProbe : public IOVModInstanceIF, public COVLockableObject {
 public:
  ~COVProbe() override;
  void DestroyInstance(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void Stop(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  virtual void Probe(COVModuleInstance* instance, COVModuleParamCollection* params);

 private:
  void removeAllThread();

  std::map<COVModuleInstance*, COVProbeRecvThread*> threads_;
};
