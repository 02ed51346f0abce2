// The execute-function module: runs the sub-instances of its instance one after another, as one function, on a
// thread of its own when the call has a listener.
#pragma once

#include "net/base/api/thread.h"
#include "netsetup/engine/api/module.h"

class COVMDExecFunc : public COVModule {
 protected:
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* worker) override;
};

class COVExecFunc : public IOVModInstanceIF, public COVThread {
 public:
  ~COVExecFunc() override;

  void DestroyInstance(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void Stop(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  virtual void ExecFunction(COVModuleInstance* instance, COVModuleParamCollection* params);
  void OnThread(void* argument) override;

 private:
  COVModuleInstance* instance_ = nullptr;
  COVModuleParamCollection* params_ = nullptr;
  COVModuleController* controller_ = nullptr;
};
