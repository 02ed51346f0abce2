// The classes around the interpreter: argument lists, the call-frame stack, the collection, the extension chain and
// the two exceptions.
#include <new>
#include <utility>

#include "netsetup/base/api/script.h"

namespace {

constexpr net::Module kParams{"OVScript", "OVScriptParams"};
constexpr net::Module kCollection{"OVScript", "OVScriptCollection"};

struct CodeName {
  std::int32_t code;
  const char* name;
};

constexpr CodeName kRunErrors[] = {
    {1000, "NOT_SCRIPT_CODE"},   {1001, "UNSUPPORTED_VERSION"}, {1002, "INVALID_SIZE"},       {1003, "INVALID_POINTER"},
    {3000, "NO_CODE"},           {3001, "PARAMS_COUNT_ERROR"},  {3002, "PARAMS_STACK_ERROR"}, {3003, "STACK_ERROR"},
    {3004, "NO_VARIABLE_ERROR"}, {3005, "NO_FUNCTION_ERROR"},   {3006, "NULL_OBJECT_ERROR"},  {3007, "LIMIT_ERROR"},
    {9999, "UNEXPECTED_ERROR"},
};

constexpr CodeName kCompileErrors[] = {
    {1001, "SYNTAX_ERROR"},        {1002, "NOT_VARIABLE_ERROR"},         {1003, "NOT_FUNCTION_NAME_ERROR"},
    {1004, "NOT_START_PER_ERROR"}, {1005, "NOT_END_PER_ERROR"},          {1006, "NOT_START_BLOCK_ERROR"},
    {1007, "NOT_END_BLOCK_ERROR"}, {1008, "NOT_PARAM_NAME_ERROR"},       {1009, "DOUBLE_NAME_ERROR"},
    {1010, "NOT_CONMA_ERROR"},     {1011, "NOT_DEFAULT_VALUE_ERROR"},    {1012, "NOT_VARIABLE_NAME_ERROR"},
    {1013, "NOT_SEMICOLON_ERROR"}, {1014, "NOT_DOUBLE_QUOTATION_ERROR"}, {1015, "DOUBLE_ELSE_ERROR"},
    {1016, "BAD_BREAK_ERROR"},     {1017, "NOT_RETURN_ERROR"},           {1018, "NOT_RETURN_VALUE_ERROR"},
    {1100, "PER_COUNT_ERROR"},     {1500, "ASSIGNMENT_OPERATOR_ERROR"},  {1501, "BAD_EOF_ERROR"},
    {9999, "UNEXPECTED_ERROR"},
};

template <std::size_t N>
const char* NameOf(const CodeName (&table)[N], std::int32_t code) {
  for (const CodeName& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return "";
}

COVString ErrorText(const char* name, std::int32_t code) {
  COVString text(": Error=");
  text += name;
  text += "(";
  text += COVString().Int64ToString(code);
  text += ")";
  return text;
}

// "a.b.c" into "a.b" and "c" at the last dot, or "a" and "b.c" at the first; no dot gives an empty object name.
std::pair<COVString, COVString> Split(const char* name, bool atLast) {
  const COVString whole(name);
  const std::int32_t dot = atLast ? whole.RFind(".") : whole.Find('.');
  if (dot < 0) return {COVString(), whole};
  return {whole.SubString(0, dot), whole.SubString(dot + 1)};
}

}  // namespace

EOVScriptException::EOVScriptException(const char* logId, const char* fileName, std::int32_t line, OV_SCRIPT_ERROR code,
                                       const char* scriptName, std::uint32_t scriptLine, bool /*flag*/)
    : EOVException(logId, fileName, line), scriptName_(scriptName), scriptLine_(scriptLine), code_(code) {}

COVString EOVScriptException::ToTraceString() const {
  COVString trace = GetClassName();
  trace += Labelled(": Script name=", scriptName_);
  trace += Labelled(": Script line=", static_cast<std::int64_t>(scriptLine_));
  trace += ErrorText(NameOf(kRunErrors, code_), code_);
  return trace;
}

EOVScriptCompileException::EOVScriptCompileException(const char* logId, const char* fileName, std::int32_t line,
                                                     const char* scriptName, std::int32_t scriptLine,
                                                     std::int32_t column, OV_SCRIPT_COMPILE_ERROR code)
    : EOVException(logId, fileName, line),
      scriptName_(scriptName),
      scriptLine_(scriptLine),
      column_(column),
      code_(code) {}

COVString EOVScriptCompileException::ToTraceString() const {
  COVString trace = GetClassName();
  trace += Labelled(": Script name=", scriptName_);
  trace += Labelled(": Line=", scriptLine_);
  trace += Labelled(": Postion=", column_);
  trace += ErrorText(NameOf(kCompileErrors, code_), code_);
  return trace;
}

COVScriptParams& COVScriptParams::operator=(const COVScriptParams& source) {
  if (&source == this) return *this;
  Set(source);
  return_ = source.return_;
  return *this;
}

COVVariant* COVScriptParams::onNew() {
  auto* element = new (std::nothrow) COVVariant;
  if (!element) net::Throw<EOVMemoryAllocException>(kParams);
  return element;
}

COVScriptParamsStack::~COVScriptParamsStack() {
  while (!lists_.empty()) Pop();
}

COVScriptParams* COVScriptParamsStack::Push() {
  auto* list = new (std::nothrow) COVScriptParams;
  if (!list) net::Throw<EOVMemoryAllocException>(kParams);
  lists_.push_back(list);
  return list;
}

void COVScriptParamsStack::Pop() {
  if (lists_.empty()) return;
  delete lists_.back();
  lists_.pop_back();
}

COVScript* COVScriptCollection::onNew(const char* /*name*/) {
  auto* script = new (std::nothrow) COVScript;
  if (!script) net::Throw<EOVMemoryAllocException>(kCollection);
  return script;
}

IOVVariantObjectIF* IOVScriptExtendIF::GetExtendValue(const char* name) {
  if (next_) {
    if (IOVVariantObjectIF* value = next_->GetExtendValue(name)) return value;
  }
  const auto [object, rest] = Split(name, false);
  const auto getter = getters_.find(object);
  if (getter != getters_.end()) return getter->second(this, object, rest);
  return defaultGetter_ ? defaultGetter_(this, object, rest) : nullptr;
}

bool IOVScriptExtendIF::ExecExtendFunction(const char* name, COVScriptParams& args, IOVScriptExtendIF* caller,
                                           void* context) {
  if (next_ && next_->ExecExtendFunction(name, args, this, context)) return true;
  const auto [object, function] = Split(name, true);
  args.ClearReturn();
  const auto found = functions_.find(function);
  if (found == functions_.end()) return false;
  args.SetSuperExtendIF(caller);
  found->second(this, object, args, context);
  return true;
}
