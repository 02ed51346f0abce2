// What definition scripts reach of the engine: "Properties.PATH" of the target, and the host functions "GetConst",
// "SetConst", "GetParameter", "SetParameter", "CallMethod" and "IsPropertyExist".
#pragma once

#include "netsetup/base/api/script.h"
#include "netsetup/engine/api/module.h"

class COVCMScriptExtend : public IOVScriptExtendIF {
 public:
  COVCMScriptExtend(COVModuleController* controller, COVModuleInstance* instance, COVModuleParamCollection* params,
                    COVTarget* target);

  virtual COVString ToTraceString();
  // The bound instance for an empty name, else its first sub-instance whose definition has that local name.
  virtual COVModuleInstance* objectNameToInstance(const COVString& name);

  COVModuleController* Controller() const { return controller_; }
  COVModuleParamCollection* Params() const { return params_; }
  COVTarget* Target() const { return target_; }

 private:
  COVModuleController* controller_;
  COVModuleInstance* instance_;
  COVModuleParamCollection* params_;
  COVTarget* target_;
};
