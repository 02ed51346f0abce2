#include "netsetup/engine/api/module_params.h"

#include <string_view>

#include "netsetup/engine/api/module.h"
#include "netsetup/engine/key_text.h"

COVModuleParam& COVModuleParam::operator=(const COVModuleParam& source) {
  if (&source == this) return *this;
  Copy(source, true);
  name_ = source.name_;
  return *this;
}

COVModuleParam* COVModuleParamCollection::GetAt(const char* name) const {
  if (COVModuleParam* plain = Base::GetAt(name)) return plain;
  if (!targetInstance_) return nullptr;
  // Every call of a module asks for several parameters that are mostly absent: the qualified keys are built in one
  // buffer, not as strings of their own.
  const std::string_view plain = name ? std::string_view(name) : std::string_view();
  for (const COVString* qualifier : {&targetInstance_->GetName(), &targetInstance_->GetModuleName()}) {
    const KeyText key{qualifier->View(), ".", plain};
    if (COVModuleParam* found = Base::GetAt(key.CString())) return found;
  }
  return nullptr;
}

COVModuleParamCollection& COVModuleParamCollection::operator=(const COVModuleParamCollection& source) {
  if (&source == this) return *this;
  Set(source);
  controller_ = source.controller_;
  target_ = source.target_;
  targetList_ = source.targetList_;
  functionName_ = source.functionName_;
  methodName_ = source.methodName_;
  listener_ = source.listener_;
  progress_ = source.progress_;
  streams_ = source.streams_;
  templateName_ = source.templateName_;
  rootInstance_ = source.rootInstance_;
  packetListName_ = source.packetListName_;
  return *this;
}

COVModuleParam* COVModuleParamCollection::GetParam(const char* name, bool create) {
  if (COVModuleParam* found = GetAt(name)) return found;
  return create ? Add(name) : nullptr;
}

COVModuleParam* COVModuleParamCollection::onNew(const char* name) {
  auto* param = new COVModuleParam;
  param->SetName(name);
  return param;
}
