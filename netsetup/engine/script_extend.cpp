#include "netsetup/engine/api/script_extend.h"

#include "netsetup/engine/api/module_controller.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"

namespace {

constexpr net::Module kUnit{"OVCMApi", "OVCMScriptExtend"};

[[noreturn]] void Fail(EOVScriptException::OV_SCRIPT_ERROR code, std::int32_t line = __builtin_LINE()) {
  throw new EOVScriptException(kUnit.logId, kUnit.name, line, code);
}

COVCMScriptExtend& Self(IOVScriptExtendIF* extension) { return *static_cast<COVCMScriptExtend*>(extension); }

void Count(const COVScriptParams& args, std::int32_t least, std::int32_t most) {
  if (args.GetCount() < least || args.GetCount() > most) Fail(EOVScriptException::PARAMS_COUNT_ERROR);
}

COVString TextAt(COVScriptParams& args, std::int32_t index) {
  return index < args.GetCount() ? args.GetAt(index)->ToString() : COVString();
}

COVModuleInstance& InstanceNamed(IOVScriptExtendIF* extension, const COVString& object) {
  COVModuleInstance* instance = Self(extension).objectNameToInstance(object);
  if (!instance) Fail(EOVScriptException::NULL_OBJECT_ERROR);
  return *instance;
}

// The value at the end of a variable's references, with its modified flag.
COVVariant Resolved(const COVVariant& value) {
  const COVVariant* end = &value;
  for (int hops = 0; end->GetValueType() == OV_VALUE_TYPE_VARIANT_PTR && hops < 64; ++hops) end = end->GetVariantPtr();
  COVVariant resolved;
  if (end->GetValueType() == OV_VALUE_TYPE_OBJECT) {
    end->GetObjectIF()->ToVariant(resolved);
  } else if (end->GetValueType() != OV_VALUE_TYPE_VARIANT_PTR) {
    resolved.Copy(*end, true);
  }
  return resolved;
}

void Return(COVScriptParams& args, const COVVariant& value) { args.SetReturn(value); }

void execGetConst(IOVScriptExtendIF* extension, const COVString&, COVScriptParams& args, void*) try {
  Count(args, 1, 3);
  COVString value;
  Self(extension).Controller()->GetConst(TextAt(args, 0), value, TextAt(args, 2), TextAt(args, 1));
  COVVariant result;
  result.Set(value);
  Return(args, result);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void execSetConst(IOVScriptExtendIF* extension, const COVString&, COVScriptParams& args, void*) try {
  Count(args, 2, 4);
  Self(extension).Controller()->SetConst(TextAt(args, 0), TextAt(args, 1), TextAt(args, 3), TextAt(args, 2));
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void execGetParameter(IOVScriptExtendIF* extension, const COVString& object, COVScriptParams& args, void*) try {
  Count(args, 1, 1);
  COVModuleInstance& instance = InstanceNamed(extension, object);
  if (const COVModuleParam* param = instance.GetParams()->GetParam(TextAt(args, 0), false)) {
    Return(args, static_cast<const COVVariant&>(*param));
  }
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void execSetParameter(IOVScriptExtendIF* extension, const COVString& object, COVScriptParams& args, void*) try {
  Count(args, 2, 2);
  COVModuleInstance& instance = InstanceNamed(extension, object);
  // The run's variables die with it: the parameter keeps the value, not a reference to one.
  const COVVariant value = Resolved(*args.GetAt(1));
  instance.GetParams()->GetParam(TextAt(args, 0), true)->Copy(value, true);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void execCallMethod(IOVScriptExtendIF* extension, const COVString& object, COVScriptParams& args, void*) try {
  Count(args, 1, 1);
  COVModuleInstance& instance = InstanceNamed(extension, object);
  instance.GetParams()->SetMethodName(TextAt(args, 0));
  instance.CallMethod();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void execIsPropertyExist(IOVScriptExtendIF* extension, const COVString&, COVScriptParams& args, void*) try {
  Count(args, 1, 1);
  COVTarget* target = Self(extension).Target();
  COVVariant result;
  result.Set(target && target->GetRootProperty()->PathToProperty(TextAt(args, 0), false) != nullptr);
  Return(args, result);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

IOVVariantObjectIF* getValueProperties(IOVScriptExtendIF* extension, const COVString&, const COVString& rest) try {
  COVTarget* target = Self(extension).Target();
  if (!target) return nullptr;
  return target->GetRootProperty()->PathToProperty(rest, false);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

}  // namespace

COVCMScriptExtend::COVCMScriptExtend(COVModuleController* controller, COVModuleInstance* instance,
                                     COVModuleParamCollection* params, COVTarget* target)
    : controller_(controller), instance_(instance), params_(params), target_(target) {
  AddValueGetter("Properties", getValueProperties);
  AddFunction("SetConst", execSetConst);
  AddFunction("GetConst", execGetConst);
  AddFunction("SetParameter", execSetParameter);
  AddFunction("GetParameter", execGetParameter);
  AddFunction("CallMethod", execCallMethod);
  AddFunction("IsPropertyExist", execIsPropertyExist);
}

COVString COVCMScriptExtend::ToTraceString() {
  return target_ ? target_->ToTraceStringProperties(nullptr) : COVString();
}

COVModuleInstance* COVCMScriptExtend::objectNameToInstance(const COVString& name) {
  if (!instance_) return nullptr;
  if (name.GetLength() == 0) return instance_;
  for (COVModuleInstanceIterator it = instance_->Iterator(); !it.IsDone(); it.Next()) {
    COVModInstanceInfo* definition = it.Current()->GetInstanceInfo();
    if (definition && definition->GetLocalName() == name) return it.Current();
  }
  return nullptr;
}
