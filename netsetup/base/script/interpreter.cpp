// Byte code of one function, and the stack machine that runs it. All multi-byte numbers are big-endian.
//
//   0   "OVSCRIPT"   8   version (0, 1)   9   total size   13  return type
//   14  string area  18  parameter table  22  code area     26  line table   (offsets from the start)
//   30  28 reserved bytes, then the four regions in that order, without gaps
//
// The walk through the code is one bounded cursor: no jump, operand or string leaves its region, and every pop finds
// a value, or the run ends with an EOVScriptException.
#include <bit>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <optional>
#include <unordered_map>

#include "netsetup/base/api/script.h"
#include "netsetup/base/script/built_ins.h"
#include "platform/core/api/bytes.h"

namespace {

constexpr const char* kLogId = "OVScript";
constexpr const char* kUnit = "OVScript";
constexpr std::string_view kMagic = "OVSCRIPT";
constexpr std::uint32_t kHeaderSize = 58;
constexpr std::uint32_t kParameterEntry = 5;
constexpr std::uint8_t kHighestType = OV_VALUE_TYPE_OBJECT;

using Error = EOVScriptException::OV_SCRIPT_ERROR;

[[noreturn]] void Fail(Error code, const char* scriptName = nullptr, std::uint32_t line = 0) {
  throw new EOVScriptException(kLogId, kUnit, __builtin_LINE(), code, scriptName, line);
}

// How deep this thread's runs nest, and how many instructions its outermost run has taken.
thread_local std::int32_t t_depth = 0;
thread_local std::uint64_t t_instructions = 0;
thread_local std::uint64_t t_instructionLimit = script_limits::kMaxInstructions;

class DepthGuard {
 public:
  DepthGuard() {
    if (t_depth == 0) t_instructions = 0;
    ++t_depth;
  }
  DepthGuard(const DepthGuard&) = delete;
  ~DepthGuard() { --t_depth; }
};

}  // namespace

// One ExecScript call: its value stack, variables and call frames.
class ScriptRun {
 public:
  ScriptRun(COVScript& script, COVScriptParams& params, COVScriptCollection& scripts, IOVScriptExtendIF* extension,
            void* context)
      : script_(script),
        params_(params),
        scripts_(scripts),
        extension_(extension),
        context_(context),
        code_({script.codeArea_, static_cast<std::size_t>(script.lines_ - script.codeArea_)}) {}

  void Bind();
  void Run();

 private:
  std::uint32_t LineAt(std::size_t offset) const { return script_.CodePointerToLineNo(script_.codeArea_ + offset); }
  [[noreturn]] void Fail(Error code) const { ::Fail(code, script_.GetScriptName(), LineAt(opcodeAt_)); }

  std::uint32_t U32() {
    const std::uint32_t value = code_.U32();
    if (code_.Overran()) Fail(EOVScriptException::INVALID_POINTER);
    return value;
  }
  std::uint8_t U8() {
    const std::uint8_t value = code_.U8();
    if (code_.Overran()) Fail(EOVScriptException::INVALID_POINTER);
    return value;
  }
  COVString Name() {
    const std::uint32_t offset = U32();
    return COVString(script_.StringAt(offset));
  }
  // A local or parameter by the string offset of its name; the cache forgets all when a local is made.
  COVVariant* Variable(std::uint32_t offset) {
    if (const auto cached = variables_.find(offset); cached != variables_.end()) return cached->second;
    const COVString name(script_.StringAt(offset));
    COVVariant* found = nullptr;
    if (const auto local = locals_.find(name); local != locals_.end()) {
      found = &local->second;
    } else if (const auto parameter = parameters_.find(name); parameter != parameters_.end()) {
      found = &parameter->second;
    }
    if (found) variables_.emplace(offset, found);
    return found;
  }
  void Jump(std::uint32_t target) {
    if (target >= code_.Position() + code_.Remaining()) Fail(EOVScriptException::INVALID_POINTER);
    code_.Seek(target);
  }

  void Need(std::size_t count) const {
    if (stack_.size() < count) Fail(EOVScriptException::STACK_ERROR);
  }
  COVVariant Pop() {
    Need(1);
    COVVariant value = std::move(stack_.back());
    stack_.pop_back();
    return value;
  }
  void Push(COVVariant&& value) {
    CheckSize(value);
    stack_.push_back(std::move(value));
  }
  // A text or byte array made costs instructions by its size, so that a loop that copies large values each round
  // meets the instruction limit about as soon as one of cheap instructions.
  void CheckSize(const COVVariant& value) const {
    const _OV_VALUE_TYPE type = value.GetValueType();
    if (type != OV_VALUE_TYPE_STRING && type != OV_VALUE_TYPE_BYTE_ARRAY) return;
    const std::int32_t bytes = value.GetLength();
    if (bytes > script_limits::kMaxValueBytes) Fail(EOVScriptException::LIMIT_ERROR);
    t_instructions += static_cast<std::uint64_t>(bytes) / script_limits::kBytesPerInstruction;
    if (t_instructions > t_instructionLimit) Fail(EOVScriptException::LIMIT_ERROR);
  }

  // No expression or call spans a jump: what statements left behind goes, open calls included.
  void DropLeftovers() {
    stack_.clear();
    while (frames_.GetDepth() > 0) frames_.Pop();
  }

  void Declare();
  void Binary(std::uint8_t opcode);
  void Assign();
  void Step(bool up, bool postfix);
  void PushVariable();
  void Call();
  void Execute(std::uint8_t opcode);

  COVScript& script_;
  COVScriptParams& params_;
  COVScriptCollection& scripts_;
  IOVScriptExtendIF* extension_;
  void* context_;
  platform::ByteReader code_;
  std::size_t opcodeAt_ = 0;
  bool ended_ = false;

  // References point into the two maps, whose nodes never move.
  std::deque<COVVariant> stack_;
  std::map<COVString, COVVariant> locals_;
  std::map<COVString, COVVariant> parameters_;
  std::unordered_map<std::uint32_t, COVVariant*> variables_;
  struct Callee {
    COVString name;
    bool builtIn = false;
    COVScript* script = nullptr;
  };
  std::unordered_map<std::uint32_t, Callee> callees_;
  COVScriptParamsStack frames_;
};

void ScriptRun::Bind() {
  platform::ByteReader table({script_.parameters_, static_cast<std::size_t>(script_.codeArea_ - script_.parameters_)});
  COVScriptParamIterator argument = params_.Iterator();
  while (!table.AtEnd()) {
    const auto type = static_cast<_OV_VALUE_TYPE>(table.U8());
    const std::string_view name = script_.StringAt(table.U32());
    if (argument.IsDone()) ::Fail(EOVScriptException::PARAMS_COUNT_ERROR, script_.GetScriptName());
    parameters_[COVString(name)].Convert(type, *argument.Current());
    argument.Next();
  }
  if (!argument.IsDone()) ::Fail(EOVScriptException::PARAMS_COUNT_ERROR, script_.GetScriptName());
}

void ScriptRun::Run() {
  while (!ended_) {
    if (code_.AtEnd()) {
      opcodeAt_ = code_.Position();
      Fail(EOVScriptException::INVALID_POINTER);  // The walk ran off the code without returning.
    }
    opcodeAt_ = code_.Position();
    const std::uint8_t opcode = code_.U8();
    if (++t_instructions > t_instructionLimit) Fail(EOVScriptException::LIMIT_ERROR);
    try {
      Execute(opcode);
    } catch (EOVScriptException*) {
      throw;
    } catch (EOVException* other) {
      other->Destroy();
      Fail(EOVScriptException::UNEXPECTED_ERROR);
    } catch (...) {
      Fail(EOVScriptException::UNEXPECTED_ERROR);
    }
  }
}

void ScriptRun::Execute(std::uint8_t opcode) {
  switch (opcode) {
    case 0x01: return Declare();
    case 0x02: {
      const std::uint32_t target = U32();
      DropLeftovers();
      return Jump(target);
    }
    case 0x03: {
      const std::uint32_t target = U32();
      const bool holds = Pop().ToBoolean(false);
      DropLeftovers();
      if (!holds) Jump(target);
      return;
    }
    case 0x0A: frames_.Push(); return;
    case 0x0B: {
      COVScriptParams* const frame = frames_.Top();
      if (!frame) Fail(EOVScriptException::PARAMS_STACK_ERROR);
      *frame->Add() = Pop();
      return;
    }
    case 0x0E: params_.GetReturn().Assign(Pop()); [[fallthrough]];
    case 0x0F: ended_ = true; return;
    case 0x20: return Assign();
    case 0x50: Push(Pop()); return;
    case 0x51: {
      COVVariant minusOne;
      minusOne.Set(std::int32_t{-1});
      Push(Pop() * minusOne);
      return;
    }
    case 0x52: return Step(true, true);
    case 0x53: return Step(false, true);
    case 0x54: return Step(true, false);
    case 0x55: return Step(false, false);
    case 0x56: {
      COVVariant negated;
      negated.Set(!Pop().ToBoolean(false));
      return Push(std::move(negated));
    }
    case 0x57: Push(~Pop()); return;
    case 0x60: {
      COVVariant value;
      value.Set(static_cast<std::int32_t>(U32()));
      return Push(std::move(value));
    }
    case 0x61: {
      COVVariant value;
      value.Set(U32());
      return Push(std::move(value));
    }
    case 0x62: {
      const std::uint64_t high = U32();
      COVVariant value;
      value.Set(std::bit_cast<double>(high << 32 | U32()));
      return Push(std::move(value));
    }
    case 0x63: {
      std::string text(script_.StringAt(U32()));
      for (char& c : text) c = static_cast<char>(~static_cast<unsigned char>(c));
      COVVariant value;
      value.Set(COVString(text));
      return Push(std::move(value));
    }
    case 0x64:
    case 0x65: {
      COVVariant value;
      value.Set(opcode == 0x64);
      return Push(std::move(value));
    }
    case 0x66: return Push(COVVariant());
    case 0x67: return PushVariable();
    case 0x68: return Call();
    default: break;
  }
  if ((opcode >= 0x10 && opcode <= 0x1F) || (opcode >= 0x30 && opcode <= 0x4F)) return Binary(opcode);
  if (opcode >= 0x21 && opcode <= 0x2F) {
    Need(2);
    stack_.resize(stack_.size() - 2);
    return Push(COVVariant());
  }
  if (opcode >= 0x58 && opcode <= 0x5F) {
    Pop();
    return Push(COVVariant());
  }
  // Any other code is skipped without an operand.
}

void ScriptRun::Declare() {
  const COVString name = Name();
  const std::uint8_t type = U8();
  if (type > kHighestType) Fail(EOVScriptException::INVALID_POINTER);
  const auto [entry, made] = locals_.try_emplace(name);
  if (made) variables_.clear();  // The new local hides a parameter of its name.
  COVVariant& local = entry->second;
  if (local.GetValueType() != type) local.AllocValue(static_cast<_OV_VALUE_TYPE>(type));
}

void ScriptRun::Binary(std::uint8_t opcode) {
  Need(2);
  const COVVariant right = Pop();
  const COVVariant left = Pop();
  const auto truth = [this](bool value) {
    COVVariant result;
    result.Set(value);
    Push(std::move(result));
  };
  switch (opcode) {
    case 0x10: return Push(left * right);
    case 0x11: return Push(left / right);
    case 0x12: return Push(left % right);
    case 0x13:
      // A text that would outgrow the limit is refused before it is made.
      if (left.GetRealValueType() == OV_VALUE_TYPE_STRING &&
          static_cast<std::int64_t>(left.GetLength()) + right.GetLength() > script_limits::kMaxValueBytes) {
        Fail(EOVScriptException::LIMIT_ERROR);
      }
      return Push(left + right);
    case 0x14: return Push(left - right);
    case 0x30: return truth(left < right);
    case 0x31: return truth(left > right);
    case 0x32: return truth(left <= right);
    case 0x33: return truth(left >= right);
    case 0x34: return truth(left == right);
    case 0x35: return truth(left != right);
    case 0x36: return truth(left && right);
    case 0x37: return truth(left || right);
    case 0x40: return Push(left & right);
    case 0x41: return Push(left ^ right);
    case 0x42: return Push(left | right);
    case 0x43: return Push(left << right);
    case 0x44: return Push(left >> right);
    default: return Push(COVVariant());
  }
}

void ScriptRun::Assign() {
  Need(2);
  const COVVariant value = Pop();
  COVVariant& target = stack_.back();
  const _OV_VALUE_TYPE type = target.GetRealValueType();
  if (type != OV_VALUE_TYPE_EMPTY) {
    if (value.GetValueType() == type) {
      target.Assign(value);  // Of the target's type already: no converted copy.
      return;
    }
    COVVariant converted;
    converted.Convert(type, value);
    CheckSize(converted);
    target.Assign(converted);
    return;
  }
  // A target without a type yet (an unfilled property, an object local) takes the value as it is.
  COVVariant plain;
  plain.Assign(value);
  plain.SetModify(true);
  COVVariant* end = &target;
  for (int hops = 0; end->GetValueType() == OV_VALUE_TYPE_VARIANT_PTR && hops < 64; ++hops) end = end->GetVariantPtr();
  if (end->GetValueType() == OV_VALUE_TYPE_OBJECT) {
    end->GetObjectIF()->AssignVariant(plain);
  } else {
    end->Copy(plain, true);
  }
}

void ScriptRun::Step(bool up, bool postfix) {
  COVVariant reference = Pop();
  COVVariant one;
  one.Set(std::int32_t{1});
  // A text steps by appending: the new value may outgrow the limit.
  const auto stepped = [&] {
    COVVariant next = up ? reference + one : reference - one;
    CheckSize(next);
    return next;
  };
  if (postfix) {
    COVVariant old;
    old.Assign(reference);
    reference.Assign(stepped());
    return Push(std::move(old));
  }
  reference.Assign(stepped());
  Push(std::move(reference));
}

void ScriptRun::PushVariable() {
  const std::uint32_t offset = U32();
  COVVariant reference;
  if (COVVariant* variable = Variable(offset)) {
    reference.Set(variable);
  } else {
    const COVString name(script_.StringAt(offset));
    IOVVariantObjectIF* host = nullptr;
    if (extension_) {
      try {
        host = extension_->GetExtendValue(name);
      } catch (EOVScriptException* error) {
        error->SetScriptName(script_.GetScriptName());
        error->SetScriptLineNo(LineAt(opcodeAt_));
        throw;
      }
    }
    if (!host) Fail(EOVScriptException::NO_VARIABLE_ERROR);
    reference.Set(host);
  }
  Push(std::move(reference));
}

void ScriptRun::Call() {
  const std::uint32_t offset = U32();
  COVScriptParams* const frame = frames_.Top();
  if (!frame) Fail(EOVScriptException::PARAMS_STACK_ERROR);
  // What a call site names is looked up once a run: a built-in, else a script of the collection, else the host.
  auto [callee, fresh] = callees_.try_emplace(offset);
  if (fresh) {
    callee->second.name = COVString(script_.StringAt(offset));
    callee->second.builtIn = script::FindBuiltIn(callee->second.name) != nullptr;
    callee->second.script = callee->second.builtIn ? nullptr : scripts_.GetAt(callee->second.name);
  }
  const COVString& name = callee->second.name;
  if (!callee->second.builtIn || !script_.execBasicFunction(name, *frame, script_.codeArea_ + opcodeAt_)) {
    if (COVScript* script = callee->second.script) {
      script->ExecScript(*frame, scripts_, extension_, context_);
    } else {
      bool found = false;
      if (extension_) {
        try {
          found = extension_->ExecExtendFunction(name, *frame, nullptr, context_);
        } catch (EOVScriptException* error) {
          error->SetScriptName(script_.GetScriptName());
          error->SetScriptLineNo(LineAt(opcodeAt_));
          throw;
        }
      }
      if (!found) Fail(EOVScriptException::NO_FUNCTION_ERROR);
    }
  }
  COVVariant result = frame->GetReturn();
  frames_.Pop();
  Push(std::move(result));
}

void script_limits::SetInstructionLimit(std::uint64_t limit) {
  t_instructionLimit = limit == 0 || limit > kMaxInstructions ? kMaxInstructions : limit;
}

COVScript::~COVScript() { freeBinaryCode(); }

void COVScript::freeBinaryCode() {
  if (!attach_) delete[] code_;
  code_ = strings_ = parameters_ = codeArea_ = lines_ = nullptr;
  size_ = 0;
  functionName_.Clear();
  scriptName_.Clear();
}

void COVScript::SetBinaryCode(std::uint8_t* code, std::uint32_t size, bool attach) {
  freeBinaryCode();
  if (size < kHeaderSize || !code) {
    if (code && !attach) delete[] code;
    Fail(EOVScriptException::INVALID_SIZE);
  }
  code_ = code;
  size_ = size;
  attach_ = attach;
  platform::ByteReader header({code, size});
  if (platform::AsText(header.Take(kMagic.size())) != kMagic) Fail(EOVScriptException::NOT_SCRIPT_CODE);
  if (header.U8() > 1) Fail(EOVScriptException::UNSUPPORTED_VERSION);
  if (header.U32() != size) Fail(EOVScriptException::INVALID_SIZE);
  returnType_ = header.U8();
  std::uint32_t offsets[4];
  for (std::uint32_t& offset : offsets) offset = header.U32();
  // The regions lie in order inside the code, the parameter table in whole entries.
  std::uint32_t previous = kHeaderSize;
  for (const std::uint32_t offset : offsets) {
    if (offset > size || offset < previous) Fail(EOVScriptException::INVALID_POINTER);
    previous = offset;
  }
  if ((offsets[2] - offsets[1]) % kParameterEntry != 0) Fail(EOVScriptException::INVALID_POINTER);
  strings_ = code + offsets[0];
  parameters_ = code + offsets[1];
  codeArea_ = code + offsets[2];
  lines_ = code + offsets[3];
  const std::string_view function = StringAt(0);
  functionName_ = COVString(function);
  scriptName_ = COVString(StringAt(static_cast<std::uint32_t>(function.size()) + 1));
}

std::string_view COVScript::StringAt(std::uint32_t offset) const {
  const std::size_t area = static_cast<std::size_t>(parameters_ - strings_);
  if (!strings_ || offset >= area) return {};
  const char* const start = reinterpret_cast<const char*>(strings_) + offset;
  const void* const end = std::memchr(start, 0, area - offset);
  return {start, end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) : area - offset};
}

COVString COVScript::moveoutString(const std::uint8_t*& cursor) const {
  platform::ByteReader in({cursor, 4});
  cursor += 4;
  return COVString(StringAt(in.U32()));
}

COVScript& COVScript::operator=(const COVScript& source) {
  if (&source == this) return *this;
  if (!source.code_) {
    freeBinaryCode();
    return *this;
  }
  if (source.attach_) {
    SetBinaryCode(source.code_, source.size_, true);
    return *this;
  }
  auto* copy = new (std::nothrow) std::uint8_t[source.size_];
  if (!copy) throw new EOVMemoryAllocException(kLogId, kUnit, __LINE__);
  std::memcpy(copy, source.code_, source.size_);
  SetBinaryCode(copy, source.size_, false);
  return *this;
}

std::uint32_t COVScript::CodePointerToLineNo(const std::uint8_t* instruction) const {
  if (!lines_ || !codeArea_ || instruction < codeArea_) return 0;
  const std::size_t tableSize = size_ - static_cast<std::size_t>(lines_ - code_);
  if (tableSize < 4) return 0;
  platform::ByteReader table({lines_ + 4, tableSize - 4});
  const auto offset = static_cast<std::uint64_t>(instruction - codeArea_);
  std::uint32_t line = 0;
  while (table.Remaining() >= 8) {
    const std::uint32_t at = table.U32();
    const std::uint32_t number = table.U32();
    if (at > offset) break;
    line = number;
  }
  return line;
}

void COVScript::ExecScript(COVScriptParams& params, COVScriptCollection& scripts, IOVScriptExtendIF* extension,
                           void* context) {
  if (!codeArea_) Fail(EOVScriptException::NO_CODE, scriptName_);
  if (t_depth >= script_limits::kMaxNestedRuns) Fail(EOVScriptException::LIMIT_ERROR, scriptName_);
  const DepthGuard depth;
  params.ClearReturn();
  ScriptRun run(*this, params, scripts, extension, context);
  run.Bind();
  run.Run();
}

bool COVScript::execBasicFunction(const char* name, COVScriptParams& args, const std::uint8_t* instruction) {
  const script::BuiltIn* const builtIn = script::FindBuiltIn(name);
  if (!builtIn) return false;
  try {
    builtIn->run(args);
  } catch (script::ArgumentCountError) {
    Fail(EOVScriptException::PARAMS_COUNT_ERROR, scriptName_, CodePointerToLineNo(instruction));
  } catch (script::LimitError) {
    Fail(EOVScriptException::LIMIT_ERROR, scriptName_, CodePointerToLineNo(instruction));
  }
  return true;
}
