// The definition scripts: named functions compiled to byte code, run by a small stack machine over variants. A run
// reaches its host only through a chain of extensions, which lend it functions and values.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "net/base/api/exception.h"
#include "net/base/api/string.h"
#include "net/base/api/variant.h"
#include "netsetup/base/api/object_list.h"

class COVScriptCollection;
class COVScriptParams;
class IOVScriptExtendIF;

// Limits of one thread's runs: beyond them a run ends with LIMIT_ERROR.
namespace script_limits {
inline constexpr std::int32_t kMaxNestedRuns = 64;
inline constexpr std::uint64_t kMaxInstructions = 10'000'000;     // Per outermost run, nested runs included.
inline constexpr std::int32_t kMaxValueBytes = 16 * 1024 * 1024;  // Of one text or byte array.
inline constexpr std::int32_t kBytesPerInstruction = 256;         // A value made counts one per this many bytes.
// A lower instruction limit for this thread's runs, for fuzzing; 0 restores the default.
void SetInstructionLimit(std::uint64_t limit);
}  // namespace script_limits

class EOVScriptException : public EOVException {
 public:
  enum OV_SCRIPT_ERROR : std::int32_t {
    NOT_SCRIPT_CODE = 1000,
    UNSUPPORTED_VERSION = 1001,
    INVALID_SIZE = 1002,
    INVALID_POINTER = 1003,
    NO_CODE = 3000,
    PARAMS_COUNT_ERROR = 3001,
    PARAMS_STACK_ERROR = 3002,
    STACK_ERROR = 3003,
    NO_VARIABLE_ERROR = 3004,
    NO_FUNCTION_ERROR = 3005,
    NULL_OBJECT_ERROR = 3006,
    LIMIT_ERROR = 3007,
    UNEXPECTED_ERROR = 9999,
  };

  // The flag is accepted for the callers' sake and kept nowhere.
  EOVScriptException(const char* logId, const char* fileName, std::int32_t line, OV_SCRIPT_ERROR code,
                     const char* scriptName = nullptr, std::uint32_t scriptLine = 0, bool flag = false);

  COVString GetClassName() const override { return "EOVScriptException"; }
  COVString ToTraceString() const override;
  const COVString& GetScriptName() const { return scriptName_; }
  void SetScriptName(const char* name) { scriptName_ = name; }
  std::uint32_t GetScriptLineNo() const { return scriptLine_; }
  void SetScriptLineNo(std::uint32_t line) { scriptLine_ = line; }
  OV_SCRIPT_ERROR GetScriptErrorCode() const { return code_; }

 private:
  COVString scriptName_;
  std::uint32_t scriptLine_;
  OV_SCRIPT_ERROR code_;
};

class EOVScriptCompileException : public EOVException {
 public:
  enum OV_SCRIPT_COMPILE_ERROR : std::int32_t {
    SYNTAX_ERROR = 1001,
    NOT_VARIABLE_ERROR = 1002,
    NOT_FUNCTION_NAME_ERROR = 1003,
    NOT_START_PER_ERROR = 1004,
    NOT_END_PER_ERROR = 1005,
    NOT_START_BLOCK_ERROR = 1006,
    NOT_END_BLOCK_ERROR = 1007,
    NOT_PARAM_NAME_ERROR = 1008,
    DOUBLE_NAME_ERROR = 1009,
    NOT_CONMA_ERROR = 1010,
    NOT_DEFAULT_VALUE_ERROR = 1011,
    NOT_VARIABLE_NAME_ERROR = 1012,
    NOT_SEMICOLON_ERROR = 1013,
    NOT_DOUBLE_QUOTATION_ERROR = 1014,
    DOUBLE_ELSE_ERROR = 1015,
    BAD_BREAK_ERROR = 1016,
    NOT_RETURN_ERROR = 1017,
    NOT_RETURN_VALUE_ERROR = 1018,
    PER_COUNT_ERROR = 1100,
    ASSIGNMENT_OPERATOR_ERROR = 1500,
    BAD_EOF_ERROR = 1501,
    UNEXPECTED_ERROR = 9999,
  };

  EOVScriptCompileException(const char* logId, const char* fileName, std::int32_t line, const char* scriptName,
                            std::int32_t scriptLine, std::int32_t column, OV_SCRIPT_COMPILE_ERROR code);

  COVString GetClassName() const override { return "EOVScriptCompileException"; }
  COVString ToTraceString() const override;
  const COVString& GetScriptName() const { return scriptName_; }
  std::int32_t GetScriptLineNo() const { return scriptLine_; }
  std::int32_t GetCharPos() const { return column_; }
  OV_SCRIPT_COMPILE_ERROR GetCompileErrorCode() const { return code_; }

 private:
  COVString scriptName_;
  std::int32_t scriptLine_;
  std::int32_t column_;
  OV_SCRIPT_COMPILE_ERROR code_;
};

class COVScriptParamIterator : public TOVObjectListIterator<COVVariant> {
 public:
  using TOVObjectListIterator<COVVariant>::TOVObjectListIterator;
};
class COVScriptParamConstIterator : public TOVObjectListConstIterator<COVVariant> {
 public:
  using TOVObjectListConstIterator<COVVariant>::TOVObjectListConstIterator;
};

// A call's arguments, in order, and its return value. Copies of arguments are made with the variant's operator=, so a
// reference stays a reference.
class COVScriptParams : public TOVObjectList<COVVariant, COVScriptParamIterator, COVScriptParamConstIterator> {
 public:
  COVScriptParams() = default;
  COVScriptParams(const COVScriptParams& source) : TOVObjectList() { *this = source; }
  ~COVScriptParams() override { RemoveAll(); }

  // The calling extension is not copied.
  virtual COVScriptParams& operator=(const COVScriptParams& source);
  virtual void ClearReturn() { return_.Clear(); }
  virtual void SetReturn(const COVVariant& value) { return_ = value; }
  virtual COVVariant& GetReturn() { return return_; }
  virtual void SetSuperExtendIF(IOVScriptExtendIF* caller) { caller_ = caller; }
  virtual IOVScriptExtendIF* GetSuperExtendIF() { return caller_; }

 protected:
  COVVariant* onNew() override;
  void onDelete(COVVariant* element) override { delete element; }

 private:
  COVVariant return_;
  IOVScriptExtendIF* caller_ = nullptr;
};

// The argument lists of the calls that a run is building; the back is the top.
class COVScriptParamsStack {
 public:
  COVScriptParamsStack() = default;
  COVScriptParamsStack(const COVScriptParamsStack&) = delete;
  COVScriptParamsStack& operator=(const COVScriptParamsStack&) = delete;
  virtual ~COVScriptParamsStack();

  virtual COVScriptParams* Push();
  virtual COVScriptParams* Top() { return lists_.empty() ? nullptr : lists_.back(); }
  virtual void Pop();
  std::size_t GetDepth() const { return lists_.size(); }

 private:
  std::deque<COVScriptParams*> lists_;
};

// One function's byte code: a header, the string area, the parameter table, the code and the line table.
class COVScript {
 public:
  COVScript() = default;
  COVScript(const COVScript& source) { *this = source; }
  virtual ~COVScript();

  // Throws EOVScriptException on a bad header. Owned code is the script's from this call on, even when a check
  // fails (code too short to hold a header is freed at once); attached code stays the caller's.
  virtual void SetBinaryCode(std::uint8_t* code, std::uint32_t size, bool attach);
  virtual const COVString& GetFunctionName() const { return functionName_; }
  virtual const COVString& GetScriptName() const { return scriptName_; }
  virtual std::uint32_t GetBinarySize() const { return size_; }
  virtual std::uint8_t* GetBinaryCode() const { return code_; }
  // Runs the function with `params` as its arguments; the return value goes into `params`. Throws only
  // EOVScriptException.
  virtual void ExecScript(COVScriptParams& params, COVScriptCollection& scripts, IOVScriptExtendIF* extension,
                          void* context);
  // An attached source is shared; an owned one is copied.
  virtual COVScript& operator=(const COVScript& source);
  virtual std::uint32_t CodePointerToLineNo(const std::uint8_t* instruction) const;
  virtual void SetAttach(bool attach) { attach_ = attach; }
  bool IsAttach() const { return attach_; }
  std::uint8_t GetReturnType() const { return returnType_; }

 protected:
  virtual void freeBinaryCode();
  // The string at the offset that the 4 bytes at the cursor hold; empty for an offset outside the string area.
  virtual COVString moveoutString(const std::uint8_t*& cursor) const;
  virtual bool execBasicFunction(const char* name, COVScriptParams& args, const std::uint8_t* instruction);

 private:
  friend class ScriptRun;

  // The string at an offset of the string area, ending at its terminator or at the area's end.
  std::string_view StringAt(std::uint32_t offset) const;

  std::uint8_t* code_ = nullptr;
  std::uint32_t size_ = 0;
  bool attach_ = false;
  std::uint8_t* strings_ = nullptr;
  std::uint8_t* parameters_ = nullptr;
  std::uint8_t* codeArea_ = nullptr;
  std::uint8_t* lines_ = nullptr;
  std::uint8_t returnType_ = 0;
  COVString functionName_;
  COVString scriptName_;
};

class COVScriptIterator : public TOVObjectListIterator<COVScript> {
 public:
  using TOVObjectListIterator<COVScript>::TOVObjectListIterator;
};
class COVScriptConstIterator : public TOVObjectListConstIterator<COVScript> {
 public:
  using TOVObjectListConstIterator<COVScript>::TOVObjectListConstIterator;
};

// Scripts by function name. Add(name) refuses a name in use; Add(name, script) does not look.
class COVScriptCollection : public TOVStringKeyCollection<COVScript, COVScriptIterator, COVScriptConstIterator> {
 public:
  COVScriptCollection() = default;
  ~COVScriptCollection() override { RemoveAll(); }

 protected:
  COVScript* onNew(const char* name) override;
  void onDelete(COVScript* script) override { delete script; }
};

// A host's functions and values for scripts. A chain asks its next (inner) extension first.
class IOVScriptExtendIF {
 public:
  using ValueGetter = IOVVariantObjectIF* (*)(IOVScriptExtendIF* extension, const COVString& objectName,
                                              const COVString& rest);
  using HostFunction = void (*)(IOVScriptExtendIF* extension, const COVString& objectName, COVScriptParams& args,
                                void* context);

  explicit IOVScriptExtendIF(ValueGetter defaultGetter = nullptr, IOVScriptExtendIF* next = nullptr)
      : defaultGetter_(defaultGetter), next_(next) {}
  IOVScriptExtendIF(const IOVScriptExtendIF&) = delete;
  IOVScriptExtendIF& operator=(const IOVScriptExtendIF&) = delete;
  virtual ~IOVScriptExtendIF() = default;

  // "Object.rest": split at the first dot. Null when no extension of the chain has the value.
  virtual IOVVariantObjectIF* GetExtendValue(const char* name);
  // "object.function": split at the last dot. False when no extension of the chain has the function.
  virtual bool ExecExtendFunction(const char* name, COVScriptParams& args, IOVScriptExtendIF* caller, void* context);

 protected:
  void AddValueGetter(const char* objectName, ValueGetter getter) { getters_[COVString(objectName)] = getter; }
  void AddFunction(const char* name, HostFunction function) { functions_[COVString(name)] = function; }

 private:
  std::map<COVString, ValueGetter> getters_;
  std::map<COVString, HostFunction> functions_;
  ValueGetter defaultGetter_;
  IOVScriptExtendIF* next_;
};
