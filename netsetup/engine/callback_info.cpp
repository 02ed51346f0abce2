#include "netsetup/engine/api/callback_info.h"

#include "netsetup/engine/api/module.h"
#include "netsetup/engine/api/module_controller.h"
#include "netsetup/engine/api/module_params.h"

COVCallbackInfo::~COVCallbackInfo() {
  if (exception_) exception_->Destroy();
}

void COVCallbackInfo::SetInstance(COVModuleInstance* instance) {
  instance_ = instance;
  if (!instance) return;
  moduleName_ = instance->GetModuleName();
  instanceName_ = instance->GetName();
}

void COVCallbackInfo::SetParams(COVModuleParamCollection* params) {
  if (!params) return;
  functionName_ = params->GetFunctionName();
  packetListName_ = params->GetCallPacketListName();
  listener_ = params->GetListener();
  progress_ = params->GetProgressListener();
  if (COVModuleController* controller = params->GetModuleController()) api_ = controller->GetApi();
  // A call's root names the record; a collection that knows none leaves the posting instance.
  if (COVModuleInstance* root = params->GetRootInstance()) instance_ = root;
}

void COVCallbackInfo::SetException(EOVException* exception) {
  if (exception_ && exception_ != exception) exception_->Destroy();
  exception_ = exception;
}

void COVCallbackInfo::Callback() {
  if (type_ == OV_CALLBACK_USER) {
    if (userFunction_) userFunction_(userId_, userArgument_, this);
    return;
  }
  if (type_ == OV_CALLBACK_PROGRESS) {
    if (progress_) progress_->OnProgress(api_, instance_, target_, this);
    return;
  }
  if (!listener_) return;
  switch (type_) {
    case OV_CALLBACK_PROBE: listener_->OnProbe(api_, instance_, target_, this); break;
    case OV_CALLBACK_DONE: listener_->OnDone(api_, instance_, target_, this); break;
    case OV_CALLBACK_STOP: listener_->OnStop(api_, instance_, target_, this); break;
    case OV_CALLBACK_TIMEOUT: listener_->OnTimeout(api_, instance_, target_, this); break;
    case OV_CALLBACK_EXCEPTION: listener_->OnException(api_, instance_, target_, this); break;
    default: break;
  }
}

COVCallbackInfo& COVCallbackInfo::operator=(const COVCallbackInfo& source) {
  if (&source == this) return *this;
  type_ = source.type_;
  listener_ = source.listener_;
  progress_ = source.progress_;
  api_ = source.api_;
  instance_ = source.instance_;
  target_ = source.target_;
  functionName_ = source.functionName_;
  packetListName_ = source.packetListName_;
  moduleName_ = source.moduleName_;
  instanceName_ = source.instanceName_;
  templateName_ = source.templateName_;
  merged_ = source.merged_;
  // The exception has one owner, the source; the copy carries none.
  progressEvent_ = source.progressEvent_;
  progressValue_ = source.progressValue_;
  userFunction_ = source.userFunction_;
  userId_ = source.userId_;
  userArgument_ = source.userArgument_;
  return *this;
}

void COVCallbackInfoList::RemoveCallbackInfo(COVModuleInstance* instance, COVTarget* target, void* argument) {
  COVCallbackInfoIterator it = Iterator();
  while (!it.IsDone()) {
    const COVCallbackInfo* record = it.Current();
    const bool matches = (instance && record->GetInstance() == instance) || (target && record->GetTarget() == target) ||
                         (argument && record->GetCallbackParam() == argument);
    if (matches) {
      Erase(it);
    } else {
      it.Next();
    }
  }
}

COVCallbackInfo* COVCallbackInfoList::Pop() {
  if (GetCount() == 0) return nullptr;
  COVCallbackInfoIterator it = Iterator();
  COVCallbackInfo* const head = it.Current();
  // Unlinks without deleting: the caller owns the record now.
  releasing_ = true;
  Erase(it);
  releasing_ = false;
  return head;
}
