// Scripts and byte code that try to run for ever, grow without bound, or reach outside what they were given: each
// ends in an EOVScriptException, soon.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "netsetup/base/tests/script_helpers.h"
#include "platform/core/api/bytes.h"

namespace {

using script_test::Compile;
using Code = EOVScriptException;

// The processor time of the calling thread, where a script runs: a bound on the work of a run, which the machine's
// load does not stretch as it stretches the time on the wall.
std::chrono::nanoseconds ThreadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A host function that does nothing, to show that host calls do not keep a loop alive.
class Idle : public IOVScriptExtendIF {
 public:
  Idle() {
    AddFunction("Idle", [](IOVScriptExtendIF*, const COVString&, COVScriptParams&, void*) {});
  }
};

// First in this file, so that the process's peak memory is still small.
TEST(HostileScripts, LoopsDoNotPileUpValues) {
  // Each round leaves three values of expression statements; they go at the round's jump.
  COVScriptCollection scripts;
  ASSERT_EQ(Compile(scripts, "int f() { int i; int n; for (i = 0; i < 600000; i++) { n + 1; n; \"text\"; } return i; }")
                .error,
            0);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_STREQ(script_test::Run(scripts, "f").value.ToString(), "600000");
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 30 * 1024);  // In KB: 1.8 million values would take far more.
}

TEST(HostileScripts, EachMeetsALimitSoon) {
  struct Case {
    const char* what;
    const char* source;
    std::int32_t error;
  };
  const Case cases[] = {
      {"recursion", "int f() { return f(); }", Code::LIMIT_ERROR},
      {"mutual recursion", "int g() { return f(); } int f() { return g(); }", Code::LIMIT_ERROR},
      {"endless loop", "void f() { for (;;) { } }", Code::LIMIT_ERROR},
      {"endless loop with values", "void f() { int i; for (;;) { i = i + 1; } }", Code::LIMIT_ERROR},
      {"endless loop with host calls", "void f() { for (;;) { Idle(); } }", Code::LIMIT_ERROR},
      {"doubled text", "void f() { string s; s = \"ab\"; for (;;) { s = s + s; } }", Code::LIMIT_ERROR},
      {"doubled bytes", "void f() { binary b; b = HexStringToBinary(\"0102\"); for (;;) { b = MergeBinary(b, b); } }",
       Code::LIMIT_ERROR},
      {"text of the largest size incremented",
       "void f() { string s; int i; s = \"ab\"; for (i = 0; i < 23; i++) { s = s + s; } for (;;) { ++s; } }",
       Code::LIMIT_ERROR},
      {"large text copied each round",
       "void f() { string s; string t; int i; s = \"ab\"; for (i = 0; i < 22; i++) { s = s + s; } "
       "for (;;) { t = s + \"x\"; } }",
       Code::LIMIT_ERROR},
      {"doubled hexadecimal", "void f() { string s; s = \"ab\"; for (;;) { s = StringToHexString(s); } }",
       Code::LIMIT_ERROR},
  };
  Idle idle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COVScriptCollection scripts;
    ASSERT_EQ(Compile(scripts, c.source).error, 0);
    const std::chrono::nanoseconds start = ThreadTime();
    const script_test::Outcome outcome = script_test::Run(scripts, "f", {}, &idle);
    EXPECT_EQ(outcome.error, c.error);
    // About a second in the build that ships; a sanitizer's build takes several times that. The benchmark measures.
    // On a loaded machine the same work took up to 55 s on the wall.
    EXPECT_LT(ThreadTime() - start, std::chrono::seconds(30));
  }
}

TEST(HostileScripts, NestingIsPerThreadAndComesBack) {
  COVScriptCollection scripts;
  ASSERT_EQ(Compile(scripts, "int down(int n) { if (n == 0) { return 0; } return down(n - 1) + 1; }").error, 0);
  EXPECT_STREQ(script_test::Run(scripts, "down", {script_test::Value(60)}).value.ToString(), "60");
  EXPECT_EQ(script_test::Run(scripts, "down", {script_test::Value(64)}).error, Code::LIMIT_ERROR);
  // After a run that met the limit, the next starts afresh.
  EXPECT_STREQ(script_test::Run(scripts, "down", {script_test::Value(10)}).value.ToString(), "10");
}

// Byte code made by hand: the header, a string area of "f", "src" and "x", no parameters, `code`, and a line table.
std::vector<std::uint8_t> ByteCode(const std::vector<std::uint8_t>& code,
                                   const std::vector<std::uint8_t>& parameters = {}) {
  const std::vector<std::uint8_t> strings = {'f', 0, 's', 'r', 'c', 0, 'x', 0};
  const auto size = static_cast<std::uint32_t>(58 + strings.size() + parameters.size() + code.size() + 12);
  platform::ByteWriter out;
  out.Text("OVSCRIPT").U8(1).U32(size).U8(0);
  const auto parametersAt = static_cast<std::uint32_t>(58 + strings.size());
  const auto codeAt = parametersAt + static_cast<std::uint32_t>(parameters.size());
  out.U32(58).U32(parametersAt).U32(codeAt).U32(codeAt + static_cast<std::uint32_t>(code.size())).Fill(28);
  out.Put(strings).Put(parameters).Put(code).U32(2).U32(0).U32(1);
  const platform::ByteSpan bytes = out.Written();
  return {bytes.begin(), bytes.end()};
}

std::int32_t RunCode(std::vector<std::uint8_t> code, COVVariant* result = nullptr,
                     const COVVariant* argument = nullptr) {
  COVScript script;
  auto* owned = new std::uint8_t[code.size()];
  std::memcpy(owned, code.data(), code.size());
  try {
    script.SetBinaryCode(owned, static_cast<std::uint32_t>(code.size()), false);
    COVScriptCollection scripts;
    COVScriptParams params;
    if (argument) *params.Add() = *argument;
    script.ExecScript(params, scripts, nullptr, nullptr);
    if (result) *result = params.GetReturn();
  } catch (EOVScriptException* error) {
    const std::int32_t code = error->GetScriptErrorCode();
    error->Destroy();
    return code;
  }
  return 0;
}

TEST(HostileByteCode, BadJumpsOperandsAndStacks) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
    std::int32_t error;
  };
  const Case cases[] = {
      {"fine", {0x64, 0x0E}, 0},
      {"jump outside the code", {0x02, 0xFF, 0xFF, 0xFF, 0xF0, 0x0F}, Code::INVALID_POINTER},
      {"jump to the end", {0x02, 0, 0, 0, 6, 0x0F}, Code::INVALID_POINTER},
      {"conditional jump outside", {0x65, 0x03, 0, 1, 0, 0, 0x0F}, Code::INVALID_POINTER},
      {"cut operand", {0x60, 0, 0}, Code::INVALID_POINTER},
      {"cut double", {0x62, 0, 0, 0, 0, 0, 0, 0}, Code::INVALID_POINTER},
      {"walk off the end", {0x64}, Code::INVALID_POINTER},
      {"unknown type", {0x01, 0, 0, 0, 6, 99, 0x0F}, Code::INVALID_POINTER},
      {"return from an empty stack", {0x0E}, Code::STACK_ERROR},
      {"condition from an empty stack", {0x03, 0, 0, 0, 0, 0x0F}, Code::STACK_ERROR},
      {"operator on one value", {0x64, 0x10, 0x0F}, Code::STACK_ERROR},
      {"assignment on one value", {0x64, 0x20, 0x0F}, Code::STACK_ERROR},
      {"negation of nothing", {0x51, 0x0F}, Code::STACK_ERROR},
      {"argument from an empty stack", {0x0A, 0x0B, 0x0F}, Code::STACK_ERROR},
      {"argument without a call", {0x64, 0x0B, 0x0F}, Code::PARAMS_STACK_ERROR},
      {"call without a frame", {0x68, 0, 0, 0, 6, 0x0F}, Code::PARAMS_STACK_ERROR},
      {"unknown function", {0x0A, 0x68, 0, 0, 0, 6, 0x0F}, Code::NO_FUNCTION_ERROR},
      {"variable outside the strings", {0x67, 0, 0, 0x10, 0, 0x0F}, Code::NO_VARIABLE_ERROR},
      {"unlisted operator codes", {0x64, 0x64, 0x15, 0x64, 0x58, 0x00, 0x7F, 0x0E}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunCode(ByteCode(c.code)), c.error);
  }
  // A string outside its area is empty; one at the area's end stops there.
  COVVariant result;
  EXPECT_EQ(RunCode(ByteCode({0x63, 0, 0, 0x10, 0, 0x0E}), &result), 0);
  EXPECT_EQ(result.GetValueType(), OV_VALUE_TYPE_STRING);
  EXPECT_EQ(result.ToString().GetLength(), 0);
}

// Calls opened, or arguments passed, in a loop that never makes the call: the open calls go at each jump.
TEST(HostileByteCode, LoopsDoNotPileUpOpenCalls) {
  const std::vector<std::uint8_t> loops[] = {
      {0x0A, 0x02, 0, 0, 0, 0},
      {0x0A, 0x63, 0, 0, 0, 2, 0x0B, 0x02, 0, 0, 0, 0},
  };
  for (const std::vector<std::uint8_t>& loop : loops) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(RunCode(ByteCode(loop)), Code::LIMIT_ERROR);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
#ifndef __SANITIZE_ADDRESS__  // The address sanitizer holds freed lists back for a while, which the peak counts.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 30 * 1024);  // In KB: millions of open calls would take far more.
#endif
  }
}

TEST(HostileByteCode, ALocalComesBeforeAParameterOfItsName) {
  // Only byte code from elsewhere can declare both: the compiler refuses the second name.
  const std::vector<std::uint8_t> parameter = {OV_VALUE_TYPE_INT, 0, 0, 0, 6};
  const COVVariant five = script_test::Value(5);
  COVVariant result;
  EXPECT_EQ(RunCode(ByteCode({0x67, 0, 0, 0, 6, 0x0E}, parameter), &result, &five), 0);
  EXPECT_EQ(result.ToInt(-1), 5);
  EXPECT_EQ(RunCode(ByteCode({0x01, 0, 0, 0, 6, OV_VALUE_TYPE_INT, 0x67, 0, 0, 0, 6, 0x0E}, parameter), &result, &five),
            0);
  EXPECT_EQ(result.ToInt(-1), 0);
}

TEST(HostileByteCode, Headers) {
  const std::vector<std::uint8_t> good = ByteCode({0x0F});
  const auto set = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bad = good;
    bad[at] = value;
    return bad;
  };
  EXPECT_EQ(RunCode(good), 0);
  EXPECT_EQ(RunCode({good.begin(), good.begin() + 57}), Code::INVALID_SIZE);
  EXPECT_EQ(RunCode(set(0, 'X')), Code::NOT_SCRIPT_CODE);
  EXPECT_EQ(RunCode(set(8, 0)), 0);
  EXPECT_EQ(RunCode(set(8, 2)), Code::UNSUPPORTED_VERSION);
  EXPECT_EQ(RunCode(set(12, static_cast<std::uint8_t>(good.size() + 1))), Code::INVALID_SIZE);
  EXPECT_EQ(RunCode(set(17, 200)), Code::INVALID_POINTER);                 // String area beyond the code.
  EXPECT_EQ(RunCode(set(21, 58)), Code::INVALID_POINTER);                  // A parameter table of part of an entry.
  EXPECT_EQ(RunCode(set(25, 60)), Code::INVALID_POINTER);                  // Regions out of order.
  EXPECT_EQ(RunCode(set(29, static_cast<std::uint8_t>(good.size()))), 0);  // An empty line table is fine.
  // A name without its terminator runs to the end of the string area.
  std::vector<std::uint8_t> unterminated = good;
  for (std::size_t i = 58; i < 66; ++i) unterminated[i] = 'n';
  COVScript script;
  script.SetBinaryCode(unterminated.data(), static_cast<std::uint32_t>(unterminated.size()), true);
  EXPECT_STREQ(script.GetFunctionName(), "nnnnnnnn");
  EXPECT_EQ(script.GetScriptName().GetLength(), 0);
}

}  // namespace
