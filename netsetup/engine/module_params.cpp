#include "netsetup/engine/api/module_params.h"

#include "netsetup/engine/api/module.h"

COVModuleParam& COVModuleParam::operator=(const COVModuleParam& source) {
  if (&source == this) return *this;
  Copy(source, true);
  name_ = source.name_;
  return *this;
}

COVModuleParam* COVModuleParamCollection::GetAt(const char* name) const {
  if (COVModuleParam* plain = Base::GetAt(name)) return plain;
  if (!targetInstance_) return nullptr;
  for (const COVString& qualifier : {targetInstance_->GetName(), targetInstance_->GetModuleName()}) {
    COVString key = qualifier;
    key += ".";
    key += name;
    if (COVModuleParam* found = Base::GetAt(key)) return found;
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
