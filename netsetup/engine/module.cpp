#include "netsetup/engine/api/module.h"

#include <memory>
#include <utility>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/module_controller.h"

namespace {

constexpr net::Module kModuleUnit{"OVCMApi", "OVModule"};
constexpr net::Module kImplUnit{"OVCMApi", "OVModInstanceIF"};
constexpr net::Module kInfoUnit{"OVCMApi", "OVModInstanceInfo"};
constexpr net::Module kInstanceUnit{"OVCMApi", "OVModuleInstance"};

const COVString& Empty() {
  static const COVString empty;
  return empty;
}

}  // namespace

COVModuleController* COVApiObject::getModuleController() const { return api_ ? api_->getModuleController() : nullptr; }

void COVModule::SetModuleName(const char* name) try { name_ = name; } catch (...) {
  net::ConvertAtBorder(kModuleUnit);
}

void COVModule::Initialize(COVModuleParamCollection* params) try {
  if (initialised_) return;
  onInitialize(params);
  initialised_ = true;
} catch (...) {
  net::ConvertAtBorder(kModuleUnit);
}

void COVModule::Terminate(COVModuleParamCollection* params) try {
  onTerminate(params);
  initialised_ = false;
} catch (...) {
  net::ConvertAtBorder(kModuleUnit);
}

IOVModInstanceIF* COVModule::CreateInstance(COVModInstanceInfo* /*definition*/,
                                            COVModuleParamCollection* /*params*/) try {
  IOVModInstanceIF* impl = onNew();
  if (!impl) net::Throw<EOVMemoryAllocException>(kModuleUnit);
  return impl;
} catch (...) {
  net::ConvertAtBorder(kModuleUnit);
}

void COVModule::DestroyInstance(IOVModInstanceIF* impl, COVModuleInstance* instance,
                                COVModuleParamCollection* params) try {
  if (!impl || !instance) net::Throw<EOVNullObjectException>(kModuleUnit);
  impl->DestroyInstance(instance, params);
  onDelete(impl);
} catch (...) {
  net::ConvertAtBorder(kModuleUnit);
}

void IOVModInstanceIF::CreateInstance(COVModuleInstance* instance, COVModuleParamCollection* params) {
  COVModInstanceInfo* definition = instance ? instance->GetInstanceInfo() : nullptr;
  if (!definition) return;
  for (COVModInstanceInfoIterator it = definition->Iterator(); !it.IsDone(); it.Next()) {
    it.Current()->CreateInstance(params, instance);
  }
}

IOVStream* IOVModInstanceIF::GetSendStream() { net::Throw<EOVUnsupportedException>(kImplUnit, "GetSendStream"); }
IOVStream* IOVModInstanceIF::GetRecvStream() { net::Throw<EOVUnsupportedException>(kImplUnit, "GetRecvStream"); }
void IOVModInstanceIF::SetLastPacketStatus(OVCM_PACKET_STATUS /*status*/) {
  net::Throw<EOVUnsupportedException>(kImplUnit, "SetLastPacketStatus");
}

void COVModInstanceInfo::Initialize(COVXmlElement* element) {
  element_ = element;
  if (!element) net::Throw<EOVNullObjectException>(kInfoUnit);
  moduleName_ = element->GetAttribute("module");
  if (moduleName_.GetLength() == 0) {
    throw new EOVDefineFormatException(kInfoUnit.logId, kInfoUnit.name, __LINE__, element->GetNodeName(), "module");
  }
  const auto orElse = [element](const char* name, const COVString& fallback) {
    const COVString& value = element->GetAttribute(name);
    return value.GetLength() > 0 ? value : fallback;
  };
  method_ = orElse("method", name_);
  methodRecv_ = orElse("methodRecv", method_);
  onStart_ = element->GetAttribute("onStartMethod");
  onEnd_ = element->GetAttribute("onEndMethod");
}

COVModuleInstance* COVModInstanceInfo::CreateInstance(COVModuleParamCollection* params, COVModuleInstance* parent) {
  COVModuleController* controller = params ? params->GetModuleController() : nullptr;
  if (controller && !controller->CheckCreateInstance(this)) return nullptr;
  if (!module_) net::Throw<EOVNullObjectException>(kInfoUnit);
  IOVModInstanceIF* impl = module_->CreateInstance(this, params);
  COVModuleInstance* instance =
      parent ? parent->Add(name_) : new COVModuleInstance(controller ? controller->GetApi() : nullptr);
  try {
    instance->createInstance(impl, this, params);
  } catch (...) {
    if (!parent) {
      // A root that failed half-made is released here; a sub-instance goes with its parent.
      instance->destroyInstance();
      delete instance;
    }
    throw;
  }
  return instance;
}

std::int32_t COVModInstanceInfo::GetPacketCount(const char* packetListName) const {
  std::int32_t count = module_ ? module_->GetPacketCount(packetListName) : 0;
  for (COVModInstanceInfoConstIterator it = ConstIterator(); !it.IsDone(); it.Next()) {
    count += it.Current()->GetPacketCount(packetListName);
  }
  return count;
}

COVModInstanceInfo& COVModInstanceInfo::operator=(const COVModInstanceInfo& source) {
  if (&source == this) return *this;
  Set(source);
  element_ = source.element_;
  module_ = source.module_;
  name_ = source.name_;
  localName_ = source.localName_;
  method_ = source.method_;
  methodRecv_ = source.methodRecv_;
  moduleName_ = source.moduleName_;
  onStart_ = source.onStart_;
  onEnd_ = source.onEnd_;
  return *this;
}

COVModuleInstance::COVModuleInstance(COVCMApi* api) : COVApiObject(api) { params_.SetTargetInstance(this); }

COVModuleInstance::~COVModuleInstance() { RemoveAll(); }

void COVModuleInstance::Destroy() try {
  COVModuleController* controller = getModuleController();
  if (!controller) net::Throw<EOVNullObjectException>(kInstanceUnit);
  controller->DeleteModuleInstance(this);
} catch (...) {
  net::ConvertAtBorder(kInstanceUnit);
}

const COVString& COVModuleInstance::GetName() const { return definition_ ? definition_->GetName() : Empty(); }

const COVString& COVModuleInstance::GetModuleName() const {
  return definition_ ? definition_->GetModuleName() : Empty();
}

IOVStream* COVModuleInstance::GetSendStream() {
  IOVModInstanceIF* impl = GetInstanceIF();
  if (!impl) net::Throw<EOVNullObjectException>(kInstanceUnit);
  if (IsStop()) net::Throw<EOVStopFunctionException>(kInstanceUnit);
  return impl->GetSendStream();
}

IOVStream* COVModuleInstance::GetRecvStream() {
  IOVModInstanceIF* impl = GetInstanceIF();
  if (!impl) net::Throw<EOVNullObjectException>(kInstanceUnit);
  if (IsStop()) net::Throw<EOVStopFunctionException>(kInstanceUnit);
  return impl->GetRecvStream();
}

void COVModuleInstance::SetLastPacketStatus(OVCM_PACKET_STATUS status) {
  IOVModInstanceIF* impl = GetInstanceIF();
  if (!impl) net::Throw<EOVNullObjectException>(kInstanceUnit);
  if (IsStop()) net::Throw<EOVStopFunctionException>(kInstanceUnit);
  impl->SetLastPacketStatus(status);
}

void COVModuleInstance::CallMethod() try {
  IOVModInstanceIF* impl = GetInstanceIF();
  if (!impl) net::Throw<EOVNullObjectException>(kInstanceUnit);
  if (IsStop()) net::Throw<EOVStopFunctionException>(kInstanceUnit);
  COVModuleController* controller = params_.GetModuleController();
  if (controller && definition_) controller->ExecScript(definition_->GetOnStartMethod(), this, &params_, nullptr);
  impl->CallMethod(this, &params_);
  if (controller && definition_) controller->ExecScript(definition_->GetOnEndMethod(), this, &params_, nullptr);
} catch (...) {
  net::ConvertAtBorder(kInstanceUnit);
}

void COVModuleInstance::Stop() try {
  net::ScopedLock lock(Sync());
  if (stopped_) return;
  if (!impl_) net::Throw<EOVNullObjectException>(kInstanceUnit);
  for (COVModuleInstanceIterator it = Iterator(); !it.IsDone(); it.Next()) it.Current()->Stop();
  stopped_ = true;
  impl_->Stop(this, &params_);
} catch (...) {
  net::ConvertAtBorder(kInstanceUnit);
}

void COVModuleInstance::SetInstanceIF(IOVModInstanceIF* impl) {
  net::ScopedLock lock(Sync());
  impl_ = impl;
}

IOVModInstanceIF* COVModuleInstance::GetInstanceIF() {
  net::ScopedLock lock(Sync());
  return impl_;
}

bool COVModuleInstance::IsStop() { return stopped_; }

void COVModuleInstance::SetStop(bool stop) {
  net::ScopedLock lock(Sync());
  stopped_ = stop;
}

COVModuleInstance* COVModuleInstance::GetFirstSubInstance() { return Iterator().Current(); }

COVModuleInstance& COVModuleInstance::operator=(const COVModuleInstance& source) {
  if (&source == this) return *this;
  SetApi(source.GetApi());
  module_ = source.module_;
  impl_ = source.impl_;
  stopped_ = source.stopped_.load();
  definition_ = source.definition_;
  params_ = source.params_;
  return *this;
}

COVTarget* COVModuleInstance::getTarget() { return target_; }

void COVModuleInstance::setTarget(COVTarget* target) { target_ = target; }

void COVModuleInstance::Keep() {
  std::lock_guard lock(keepLock_);
  ++keepers_;
}

void COVModuleInstance::Release() {
  // Told under the lock: the waiter deletes the instance, and with it this condition, as soon as it sees none left.
  std::lock_guard lock(keepLock_);
  --keepers_;
  released_.notify_all();
}

void COVModuleInstance::WaitUntilReleased() {
  std::unique_lock lock(keepLock_);
  released_.wait(lock, [this] { return keepers_ == 0; });
}

void COVModuleInstance::forgetDefinitions() {
  net::ScopedLock lock(Sync());
  for (COVModuleInstanceIterator it = Iterator(); !it.IsDone(); it.Next()) it.Current()->forgetDefinitions();
  module_ = nullptr;
  definition_ = nullptr;
}

void COVModuleInstance::createInstance(IOVModInstanceIF* impl, COVModInstanceInfo* definition,
                                       COVModuleParamCollection* params) try {
  SetInstanceIF(impl);
  if (params) params_ = *params;
  definition_ = definition;
  module_ = definition ? definition->GetModule() : nullptr;
  if (impl) impl->CreateInstance(this, &params_);
} catch (...) {
  net::ConvertAtBorder(kInstanceUnit);
}

void COVModuleInstance::destroyInstance() try {
  net::ScopedLock lock(Sync());
  for (COVModuleInstanceIterator it = Iterator(); !it.IsDone(); it.Next()) it.Current()->destroyInstance();
  if (!impl_) return;
  IOVModInstanceIF* const impl = std::exchange(impl_, nullptr);
  if (module_) module_->DestroyInstance(impl, this, &params_);
} catch (...) {
  net::ConvertAtBorder(kInstanceUnit);
}

COVModuleInstance* COVModuleInstance::onNew(const char* /*name*/) { return new COVModuleInstance(nullptr); }
