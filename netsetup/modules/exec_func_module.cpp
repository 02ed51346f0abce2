#include "netsetup/modules/api/exec_func_module.h"

#include "net/base/api/exception.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/module_controller.h"
#include "netsetup/modules/one_method.h"
#include "netsetup/modules/worker_factory.h"

namespace {

constexpr net::Module kFactory{"OVExecFunc", "OVMDExecFunc"};
constexpr net::Module kUnit{"OVExecFunc", "OVExecFunc"};

// The "onTimeout" constant of an instance, or the fallback.
bool OnTimeout(COVModuleController* controller, COVModuleInstance* instance, bool fallback) {
  COVModInstanceInfo* definition = instance->GetInstanceInfo();
  COVString value;
  if (!controller || !definition ||
      !controller->GetConst("onTimeout", value, definition->GetModuleName(), definition->GetName())) {
    return fallback;
  }
  return value.ToBoolean(fallback);
}

}  // namespace

IOVModInstanceIF* COVMDExecFunc::onNew() { return NewWorker<COVExecFunc>(kFactory); }

void COVMDExecFunc::onDelete(IOVModInstanceIF* worker) { DeleteWorker(worker, kFactory); }

COVExecFunc::~COVExecFunc() { End(); }

void COVExecFunc::DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) try { End(); } catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVExecFunc::CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) {
  CallOneMethod(*this, &COVExecFunc::ExecFunction, "ExecFunction", instance, params, kUnit);
}

void COVExecFunc::Stop(COVModuleInstance* instance, COVModuleParamCollection* params) try {
  if (!instance || !params) net::Throw<EOVNullObjectException>(kUnit);
  End();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVExecFunc::ExecFunction(COVModuleInstance* instance, COVModuleParamCollection* params) try {
  instance_ = instance;
  params_ = params;
  controller_ = params->GetModuleController();
  if (!params->GetListener()) {
    OnThread(nullptr);
    return;
  }
  COVThread::Start(nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVExecFunc::OnThread(void*) {
  const bool onTimeout = OnTimeout(controller_, instance_, true);
  for (auto it = instance_->Iterator(); !it.IsDone(); it.Next()) {
    COVModuleInstance* sub = it.Current();
    COVModuleParamCollection* own = sub->GetParams();
    *own = *params_;
    if (COVModInstanceInfo* definition = sub->GetInstanceInfo()) own->SetMethodName(definition->GetMethod());
    try {
      sub->CallMethod();
      params_->GetReturn() = own->GetReturn();
    } catch (EOVTimeoutException* timeout) {
      if (OnTimeout(controller_, sub, onTimeout)) throw;
      timeout->Destroy();
    } catch (EOVException* failure) {
      if (!params_->GetListener()) throw;
      controller_->PostCallbackException(instance_, params_, params_->GetTarget(), failure);
    } catch (...) {
      net::Throw<EOVUnexpectedException>(kUnit);
    }
  }
}
