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
  assignParams(source);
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

// A call hands its collection down the instance tree, and a module hands it on again before each send and read,
// mostly to a collection that holds the same names already: the elements that line up with the source's are assigned
// where they stand, and only the rest is made or given back. The outcome is the plain copy's: the source's keyed
// parameters in its order; anything irregular (an element that is not under its own name) takes the plain copy.
void COVModuleParamCollection::assignParams(const COVModuleParamCollection& source) {
  const auto keyed = [](const COVModuleParamCollection& owner, const COVModuleParam* param) {
    return owner.findKey(param->GetName()) == param;
  };
  for (COVModuleParamConstIterator it = source.ConstIterator(); !it.IsDone(); it.Next()) {
    if (!keyed(source, it.Current())) {
      Set(source);
      return;
    }
  }
  COVModuleParamIterator mine = Iterator();
  COVModuleParamConstIterator theirs = source.ConstIterator();
  for (; !mine.IsDone() && !theirs.IsDone(); mine.Next(), theirs.Next()) {
    COVModuleParam* to = mine.Current();
    if (to->GetName() != theirs.Current()->GetName() || !keyed(*this, to)) break;
    *to = *theirs.Current();
  }
  while (!mine.IsDone()) Erase(mine);
  for (; !theirs.IsDone(); theirs.Next()) *Base::Add(theirs.Current()->GetName()) = *theirs.Current();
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
