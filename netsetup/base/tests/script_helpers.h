// Compiling and running scripts from text in the script tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "net/base/api/memory_stream.h"
#include "netsetup/base/api/script.h"
#include "netsetup/base/api/script_compiler.h"

namespace script_test {

// What a run gave: a value, or the code and line of its failure.
struct Outcome {
  COVVariant value;
  // Stays 0 when the run succeeds, and also when it ends in another kind of exception, which is
  // reported as a test failure instead.
  std::int32_t error = 0;
  std::uint32_t line = 0;
  COVString scriptName;
};

// Compiles `source`, or gives the compile error's code, line and column.
struct CompileOutcome {
  // 0 means that the source compiled; line and column then stay 0 too.
  std::int32_t error = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// Writes the text to a memory stream and closes it before the compiler reads it. The length comes
// from the view, so no terminating zero is written.
inline CompileOutcome Compile(COVScriptCollection& scripts, std::string_view source, const char* name = "test.ovs") {
  COVMemoryStream stream;
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()));
  stream.Close();
  COVScriptCompiler compiler;
  CompileOutcome outcome;
  try {
    compiler.Compile(name, stream, scripts);
  } catch (EOVScriptCompileException* error) {
    outcome = {error->GetCompileErrorCode(), error->GetScriptLineNo(), error->GetCharPos()};
    // Exceptions are thrown as pointers, so the catcher reads what it needs first and then has to
    // release the object.
    error->Destroy();
  }
  return outcome;
}

// The argument's own type selects the overload of Set, so Value(true) and Value(1) make variants
// of different types.
inline COVVariant Value(auto value) {
  COVVariant variant;
  variant.Set(value);
  return variant;
}
inline COVVariant Text(const char* text) { return Value(COVString(text)); }

inline Outcome Run(COVScriptCollection& scripts, const char* function, std::initializer_list<COVVariant> args = {},
                   IOVScriptExtendIF* extension = nullptr) {
  Outcome outcome;
  COVScript* script = scripts.GetAt(function);
  if (!script) {
    ADD_FAILURE() << "no script " << function;
    return outcome;
  }
  COVScriptParams params;
  // Add gives a new element at the end, so the order of `args` is the order of the script's
  // parameters.
  for (const COVVariant& arg : args) *params.Add() = arg;
  try {
    script->ExecScript(params, scripts, extension, nullptr);
    // Reached only if the script did not throw; after a failure `value` stays as it was
    // constructed.
    outcome.value = params.GetReturn();
  } catch (EOVScriptException* error) {
    outcome.error = error->GetScriptErrorCode();
    outcome.line = error->GetScriptLineNo();
    outcome.scriptName = error->GetScriptName();
    error->Destroy();
  } catch (EOVException* other) {
    ADD_FAILURE() << "not a script exception: " << static_cast<const char*>(other->ToTraceString());
    other->Destroy();
  }
  return outcome;
}

}  // namespace script_test
