#include "netsetup/modules/api/reboot_polling_module.h"

#include <string>
#include <utility>

#include "net/base/api/exception.h"
#include "net/base/api/stop_watch.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/base/api/script.h"
#include "netsetup/engine/api/module_controller.h"
#include "netsetup/modules/one_method.h"
#include "netsetup/modules/thread_map.h"
#include "netsetup/modules/worker_factory.h"

namespace {

constexpr net::Module kFactory{"OVMDRebootPolling", "OVMDRebootPolling"};
constexpr net::Module kUnit{"OVMDRebootPolling", "OVRebootPolling"};
constexpr net::Module kThread{"OVMDRebootPolling", "OVRebootPollingRecvThread"};

bool Constant(COVModuleController* controller, COVModuleInstance* instance, const char* name, COVString& value) {
  COVModInstanceInfo* definition = instance ? instance->GetInstanceInfo() : nullptr;
  return controller && definition &&
         controller->GetConst(name, value, definition->GetModuleName(), definition->GetName());
}

}  // namespace

IOVModInstanceIF* COVMDRebootPolling::onNew() { return NewWorker<COVRebootPolling>(kFactory); }

void COVMDRebootPolling::onDelete(IOVModInstanceIF* worker) { DeleteWorker(worker, kFactory); }

COVRebootPolling::~COVRebootPolling() { removeAllThread(); }

void COVRebootPolling::DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) try {
  removeAllThread();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVRebootPolling::CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) {
  CallOneMethod(*this, &COVRebootPolling::RebootPolling, "RebootPolling", instance, params, kUnit);
}

void COVRebootPolling::Stop(COVModuleInstance*, COVModuleParamCollection*) try {
  // The call's state is set on the caller's thread, under the lock; a stop comes from another.
  IOVFunctionListener* listener = nullptr;
  {
    net::ScopedLock lock(Sync());
    listener = listener_;
    if (!listener && completion_) completion_->Post();
  }
  if (!listener) return;
  removeAllThread();
  if (controller_) controller_->PostCallbackStop(instance_, params_, params_ ? params_->GetTarget() : nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVRebootPolling::getParams(COVModuleInstance* instance, COVModuleParamCollection* params) {
  COVModuleController* controller = params->GetModuleController();
  COVString value;
  maxTimeout_ = 300000;
  waitInstanceTimeout_ = 10000;
  if (Constant(controller, instance, "maxTimeout", value)) maxTimeout_ = value.ToInt32(maxTimeout_);
  if (const COVModuleParam* p = params->GetAt("maxTimeout")) maxTimeout_ = p->ToInt32(maxTimeout_);
  if (Constant(controller, instance, "waitInstanceTimeout", value)) {
    waitInstanceTimeout_ = value.ToInt32(waitInstanceTimeout_);
  }
  if (const COVModuleParam* p = params->GetAt("waitInstanceTimeout")) {
    waitInstanceTimeout_ = p->ToInt32(waitInstanceTimeout_);
  }
  COVString list("-1,10");
  if (Constant(controller, instance, "timeoutList", value)) list = value;
  if (const COVModuleParam* p = params->GetAt("timeoutList")) list = p->ToString();
  allElapsedTime_ = 0;
  if (const COVModuleParam* p = params->GetAt("allElapsedTime")) allElapsedTime_ = p->ToInt32(0);
  timeouts_.clear();
  std::string_view rest = list.View();
  while (true) {
    const std::size_t bar = rest.find('|');
    const std::string_view piece = rest.substr(0, bar);
    const std::size_t comma = piece.find(',');
    if (comma != std::string_view::npos) {
      const COVString limit(std::string(piece.substr(0, comma)).c_str());
      const COVString wait(std::string(piece.substr(comma + 1)).c_str());
      timeouts_.push_back({limit.ToInt32(0), wait.ToInt32(0)});
    }
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
}

std::int32_t COVRebootPolling::WaitAt(std::int32_t elapsed) const {
  for (const OVREBOOTPOLLING_TIMEOUT_INFO& record : timeouts_) {
    if (record.elapsedLimit < 0 || record.elapsedLimit > elapsed) return record.wait;
  }
  return 10000;
}

void COVRebootPolling::RebootPolling(COVModuleInstance* instance, COVModuleParamCollection* params) {
  removeAllThread();  // What an earlier call on this worker left running.
  getParams(instance, params);
  COVSemaphore completion;
  {
    net::ScopedLock lock(Sync());
    instance_ = instance;
    params_ = params;
    listener_ = params->GetListener();
    controller_ = params->GetModuleController();
    ways_ = 0;
    for (auto it = instance->Iterator(); !it.IsDone(); it.Next()) ++ways_;
    failedWays_ = 0;
    failureEnds_ = false;
    decided_ = false;
    if (failure_) std::exchange(failure_, nullptr)->Destroy();
    if (!listener_) {
      completion.Create(1, 0);
      completion_ = &completion;
      // A stop that came before the wait was armed found nothing to wake: the instance's flag, set before its
      // stop reaches this worker, tells of it.
      if (instance->IsStop()) completion.Post();
    } else {
      completion_ = nullptr;
    }
  }
  // Ends the threads; gives the failure that ended the call, if one did.
  auto endCall = [&]() -> EOVException* {
    removeAllThread();
    net::ScopedLock lock(Sync());
    completion_ = nullptr;
    EOVException* failure = std::exchange(failure_, nullptr);
    if (failure && !failureEnds_) std::exchange(failure, nullptr)->Destroy();
    return failure;
  };
  const auto endCallFailing = [&] {
    if (EOVException* failure = endCall()) failure->Destroy();
  };
  for (auto it = instance->Iterator(); !it.IsDone(); it.Next()) {
    COVModuleInstance* sub = it.Current();
    try {
      StartThreadFor(Sync(), threads_, sub,
                     new COVRebootPollingRecvThread(this, instance, params, sub, getWaitInstanceThread(sub)));
    } catch (EOVException* failure) {
      if (listener_ && controller_) {
        controller_->PostCallbackException(instance, params, params->GetTarget(), failure);
        continue;
      }
      endCallFailing();
      throw;
    } catch (...) {
      endCallFailing();
      net::Throw<EOVUnexpectedException>(kUnit);
    }
  }
  if (listener_) return;
  const std::int32_t taken = completion.Wait(maxTimeout_);
  EOVException* failure = endCall();
  const bool timedOut = failure && dynamic_cast<EOVTimeoutException*>(failure) != nullptr;
  if (failure && (taken != 0 || timedOut || instance->IsStop())) std::exchange(failure, nullptr)->Destroy();
  if (taken != 0 || timedOut) net::Throw<EOVTimeoutException>(kUnit);
  if (instance->IsStop()) net::Throw<EOVStopFunctionException>(kUnit);
  // A condition that cannot run, or ways that all failed, are that failure, not a device that has yet to come back.
  if (failure) throw failure;
}

void COVRebootPolling::removeAllThread() {
  // Taken out under the lock and ended outside it: a thread that reports takes the lock itself.
  std::map<COVModuleInstance*, COVRebootPollingRecvThread*> ending;
  {
    net::ScopedLock lock(Sync());
    ending.swap(threads_);
  }
  // A thread may wait on another's semaphore: end them all before deleting any.
  for (auto& [sub, thread] : ending) thread->End();
  for (auto& [sub, thread] : ending) delete thread;
}

void COVRebootPolling::PostRecv(COVRebootPollingRecvThread* thread) {
  net::ScopedLock lock(Sync());
  // A blocking call answers the first way that reached the device.
  if (completion_ && (decided_ || completion_->GetTokenCount() > 0)) return;
  decided_ = true;
  params_->GetReturn().Set(thread->GetSubInstance()->GetName());
  if (listener_ && controller_) controller_->PostCallbackDone(thread->GetSubInstance(), params_, params_->GetTarget());
  if (completion_) completion_->Post();
}

void COVRebootPolling::PostException(COVRebootPollingRecvThread* thread, EOVException* exception) {
  if (listener_ && controller_) {
    controller_->PostCallbackException(thread->GetSubInstance(), params_, params_->GetTarget(), exception);
    return;
  }
  net::ScopedLock lock(Sync());
  if (!completion_) {
    exception->Destroy();
    return;
  }
  // A blocking call ends at a script error of a condition, which every pass would meet again, or once every way has
  // failed, rather than waiting out its time; another way's failure leaves the others to poll.
  const bool script = dynamic_cast<EOVScriptException*>(exception) != nullptr;
  if (decided_ || (failure_ && !script)) {
    exception->Destroy();
  } else {
    if (failure_) failure_->Destroy();
    failure_ = exception;
  }
  if (decided_) return;
  failureEnds_ = script || ++failedWays_ >= ways_;
  if (failureEnds_) {
    decided_ = true;
    // A stop may have posted it already.
    if (completion_->GetTokenCount() == 0) completion_->Post();
  }
}

COVRebootPollingRecvThread* COVRebootPolling::GetWaitInstance(COVModuleInstance* sub) {
  net::ScopedLock lock(Sync());
  const auto it = threads_.find(sub);
  return it == threads_.end() ? nullptr : it->second;
}

COVRebootPollingRecvThread* COVRebootPolling::getWaitInstanceThread(COVModuleInstance* sub) {
  COVString name;
  if (!Constant(params_ ? params_->GetModuleController() : nullptr, sub, "waitInstance", name)) return nullptr;
  for (auto it = instance_->Iterator(); !it.IsDone(); it.Next()) {
    COVModInstanceInfo* definition = it.Current()->GetInstanceInfo();
    if (definition && definition->GetLocalName() == name) return GetWaitInstance(it.Current());
  }
  return nullptr;
}

COVRebootPollingRecvThread::COVRebootPollingRecvThread(COVRebootPolling* owner, COVModuleInstance* instance,
                                                       COVModuleParamCollection* params, COVModuleInstance* sub,
                                                       COVRebootPollingRecvThread* waitFor)
    : owner_(owner),
      instance_(instance),
      sub_(sub),
      params_(params),
      controller_(params->GetModuleController()),
      waitFor_(waitFor) {
  semaphore_.Create(std::max<std::int32_t>(instance->GetCount(), 1), 0);
}

COVRebootPollingRecvThread::~COVRebootPollingRecvThread() { End(); }

void COVRebootPollingRecvThread::OnThread(void*) {
  try {
    COVModuleParamCollection* own = sub_->GetParams();
    *own = *params_;
    COVModInstanceInfo* definition = sub_->GetInstanceInfo();
    const COVString sendMethod = definition ? definition->GetMethod() : COVString();
    const COVString recvMethod = definition ? definition->GetMethodRecv() : COVString();
    COVModuleParam* timeout = own->GetParam("timeout", true);
    COVString condition;
    Constant(controller_, sub_, "condition", condition);
    std::int32_t elapsed = owner_->GetAllElapsedTime();
    COVStopWatch watch(owner_->GetMaxTimeout());
    watch.Start();
    bool success = false;
    while (!IsRequestEnd()) {
      watch.Stop();
      elapsed += watch.GetElapsedTime();
      if (watch.IsTimeout()) net::Throw<EOVTimeoutException>(kThread);
      timeout->Set(std::min(owner_->WaitAt(elapsed), owner_->GetMaxTimeout()));
      try {
        own->SetMethodName(sendMethod);
        sub_->CallMethod();
        own->SetMethodName(recvMethod);
        sub_->CallMethod();
        if (controller_->ExecScript(condition, sub_, params_, nullptr)) {
          success = true;
          break;
        }
      } catch (EOVTimeoutException* late) {
        late->Destroy();
      }
    }
    // The way named by "waitInstance" gets its chance first: its success ends ours.
    if (success && waitFor_ && waitFor_ != this &&
        waitFor_->GetSemaphore().Wait(owner_->GetWaitInstanceTimeout()) == 0) {
      waitFor_->GetSemaphore().Post();  // Left for the others that wait on it.
      success = false;
    }
    semaphore_.Post();
    if (success) owner_->PostRecv(this);
  } catch (EOVException* failure) {
    owner_->PostException(this, failure);
  } catch (...) {
    owner_->PostException(this, new EOVUnexpectedException(kThread.logId, kThread.name, __LINE__));
  }
}
