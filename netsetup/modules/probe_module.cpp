#include "netsetup/modules/api/probe_module.h"

#include "net/base/api/exception.h"
#include "net/base/api/stop_watch.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/module_controller.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/one_method.h"
#include "netsetup/modules/thread_map.h"
#include "netsetup/modules/worker_factory.h"

namespace {

constexpr net::Module kFactory{"OVMDProbe", "OVMDProbe"};
constexpr net::Module kUnit{"OVMDProbe", "OVProbe"};
constexpr net::Module kThread{"OVMDProbe", "OVProbeRecvThread"};

std::int32_t Constant(COVModuleController* controller, const char* name, const char* module, const char* instance,
                      std::int32_t fallback) {
  COVString value;
  if (!controller->GetConst(name, value, module, instance)) return fallback;
  return value.ToInt32(fallback);
}

}  // namespace

IOVModInstanceIF* COVMDProbe::onNew() { return NewWorker<COVProbe>(kFactory); }

void COVMDProbe::onDelete(IOVModInstanceIF* worker) { DeleteWorker(worker, kFactory); }

COVProbe::~COVProbe() { removeAllThread(); }

void COVProbe::DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) try { removeAllThread(); } catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProbe::Stop(COVModuleInstance*, COVModuleParamCollection*) try { removeAllThread(); } catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProbe::CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) {
  CallOneMethod(*this, &COVProbe::Probe, "Probe", instance, params, kUnit);
}

void COVProbe::Probe(COVModuleInstance* instance, COVModuleParamCollection* params) {
  IOVFunctionListener* listener = params->GetListener();
  COVModuleController* controller = params->GetModuleController();
  // A second probe on the same worker ends the threads of the first.
  removeAllThread();
  for (auto it = instance->Iterator(); !it.IsDone(); it.Next()) {
    COVModuleInstance* sub = it.Current();
    try {
      StartThreadFor(Sync(), threads_, sub, new COVProbeRecvThread(params, sub));
    } catch (EOVException* failure) {
      if (!listener || !controller) throw;
      controller->PostCallbackException(instance, params, params->GetTarget(), failure);
    } catch (...) {
      net::Throw<EOVUnexpectedException>(kUnit);
    }
  }
}

void COVProbe::removeAllThread() {
  net::ScopedLock lock(Sync());
  // Every thread is ended before any is deleted.
  for (auto& [sub, thread] : threads_) thread->End();
  for (auto& [sub, thread] : threads_) delete thread;
  threads_.clear();
}

COVProbeRecvThread::COVProbeRecvThread(COVModuleParamCollection* params, COVModuleInstance* sub)
    : sub_(sub), params_(params), controller_(params->GetModuleController()) {}

COVProbeRecvThread::~COVProbeRecvThread() {
  End();
  if (target_) target_->Destroy(false);
}

void COVProbeRecvThread::OnThread(void*) {
  COVModInstanceInfo* definition = sub_->GetInstanceInfo();
  COVCMApi* api = controller_ ? controller_->GetApi() : nullptr;
  COVModuleParamCollection* own = sub_->GetParams();
  if (!definition || !api || !own) return;
  *own = *params_;
  const COVString sendMethod = definition->GetMethod();
  const COVString recvMethod = definition->GetMethodRecv();
  COVString condition;
  controller_->GetConst("condition", condition, definition->GetModuleName(), definition->GetName());
  COVModInstanceInfo* root = params_->GetRootInstance() ? params_->GetRootInstance()->GetInstanceInfo() : nullptr;
  const char* rootModule = root ? static_cast<const char*>(root->GetModuleName()) : nullptr;
  const char* rootName = root ? static_cast<const char*>(root->GetName()) : nullptr;
  const std::int32_t retryCount = root ? Constant(controller_, "Probe_RetryCount", rootModule, rootName, 0) : 0;
  const std::int32_t retryInterval =
      root ? Constant(controller_, "Probe_RetryInterval", rootModule, rootName, 10000) : 10000;
  const std::int32_t interval = Constant(controller_, "Probe_Interval", nullptr, nullptr, 10000);
  IOVFunctionListener* listener = params_->GetListener();

  target_ = api->CreateTarget();
  if (!target_) return;
  own->SetTarget(target_);
  COVTarget* blank = api->CreateTarget();
  if (!blank) {
    target_->Destroy(false);
    target_ = nullptr;
    return;
  }
  COVModuleParam* timeout = own->GetParam("timeout", true);
  COVStopWatch watch(0);
  watch.Start();
  std::int32_t sends = 0;
  std::int32_t elapsed = 0;
  auto lap = [&] {
    watch.Stop();
    return watch.GetElapsedTime();
  };
  auto post = [&](EOVException* failure, COVTarget* target) {
    if (listener) {
      controller_->PostCallbackException(sub_, params_, target, failure);
    } else {
      failure->Destroy();
    }
  };
  while (true) {
    timeout->Set(interval);
    elapsed += lap();
    if (sends == 0 || (sends <= retryCount && elapsed >= retryInterval)) {
      own->SetMethodName(sendMethod);
      try {
        lap();
        elapsed = 0;
        ++sends;
        target_->Clear();
        target_->Marge(*blank);
        sub_->CallMethod();
      } catch (EOVException* failure) {
        post(failure, nullptr);
      } catch (...) {
        if (listener)
          controller_->PostCallbackException(sub_, params_, nullptr,
                                             new EOVUnexpectedException(kThread.logId, kThread.name, __LINE__));
      }
    }
    if (sends <= retryCount) {
      elapsed += lap();
      const std::int32_t remaining = retryInterval - elapsed;
      timeout->Set(remaining <= 0 ? 0 : std::min(remaining, interval));
    }
    own->SetMethodName(recvMethod);
    target_->Clear();
    try {
      sub_->CallMethod();
      if (!controller_->ExecScript(condition, sub_, params_, nullptr)) continue;
    } catch (EOVTimeoutException* timeoutFailure) {
      timeoutFailure->Destroy();
      COVThread::Sleep(100);
      continue;
    } catch (EOVStopFunctionException* stopped) {
      stopped->Destroy();
      break;
    } catch (EOVException* failure) {
      post(failure, nullptr);
      break;
    } catch (...) {
      if (listener) {
        controller_->PostCallbackException(sub_, params_, params_->GetTarget(),
                                           new EOVUnexpectedException(kThread.logId, kThread.name, __LINE__));
      }
      break;
    }
    bool merged = false;
    COVTarget* found = nullptr;
    if (COVTargetList* list = params_->GetTargetList()) {
      // The listener may delete a listed target at any time, as the answers of another thread merge into it: the
      // callback is queued before the list lets go, so that the deletion, which takes the target off the list
      // first, withdraws it too.
      list->Lock();
      try {
        found = list->MargeOrAddTarget(target_, merged);
        if (listener && found) controller_->PostCallbackProbe(sub_, params_, found, merged);
      } catch (...) {
        list->Unlock();
        throw;
      }
      list->Unlock();
      continue;
    }
    found = controller_->CreateTarget();
    if (found) found->Assign(*target_);
    if (listener && found) controller_->PostCallbackProbe(sub_, params_, found, merged);
  }
  target_->Destroy(false);
  target_ = nullptr;
  blank->Destroy(false);
}
