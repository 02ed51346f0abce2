/*
 * Compiles small scripts from text and compares the results of running them, the errors of the
 * compiler and the generated byte code with fixed expectations. A source goes through Compile into
 * a COVScriptCollection, its function is fetched by name, and ExecScript either leaves a return
 * value in the parameters or throws an exception object by pointer. Two tables cover the language
 * and the compile errors, and separate tests cover nesting, names and the byte code layout. The
 * host tests chain two extension objects, where Outer holds a pointer to Inner, to show which link
 * answers a call and how values pass between script and host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsetup/base/tests/script_helpers.h"

namespace {

using script_test::Compile;

using script_test::Text;
using script_test::Value;
using Code = EOVScriptException;

// The rows are aggregates filled by position, so a new field belongs at the end, or each row has
// to change with it.
struct Case {
  const char* what;
  // In `f`, a row whose branches all return still ends in a plain `return 0;`: the compiler wants
  // a return at the end of the body of a function that gives a value, and does not count those
  // inside an `if`. The compile case "return inside if only" holds that rule.
  const char* source;
  // Passed in this order and converted to the declared parameter types: the text "12" given to
  // `int a` makes `a + 1` the number 13, where text plus a number would have appended. The count
  // must match the declaration exactly; one too few and one too many both give PARAMS_COUNT_ERROR.
  std::vector<COVVariant> args;
  // This is the type of the value that came back, which need not be the declared one: the
  // ConvertNetworkAddress row declares `string` and gets OV_VALUE_TYPE_IPV4_ADDRESS, since a
  // return does not convert.
  _OV_VALUE_TYPE type;  // Of the result; ignored when an error is expected.
  const char* result;   // Its text.
  std::int32_t error;   // 0: none.
  // Lines count from 1 in the source text. It is 0 where the arguments of `f` itself are refused,
  // as no statement has run by then; a wrong count inside the script, as in `Len()` on the second
  // line, has that line.
  std::uint32_t line;   // Of the error.
};

// Each case's source defines `f`, which the case runs.
const std::vector<Case>& Cases() {
  // Several rows fix behaviour that differs from C. `x = y = 7` groups from the left: x takes y's
  // 2, then 7, and y keeps 2, so x * 10 + y is 72. A declaration inside a loop does not reset its
  // variable, which also stays visible after the loop, so n reaches 3. `&&` evaluates both sides,
  // so `false && bump(0) == 1` still divides by zero and fails. In the loop without a condition,
  // `first` must be 0 for 0 * 100 + 4 to give 4; had the step run before the body, it would be
  // 104.
  static const std::vector<Case> cases = {
      {"constant", "int f() { return 1; }", {}, OV_VALUE_TYPE_INT, "1", 0, 0},
      {"subtractions group from the left",
       "int f(int a, int b, int c) { return a - b - c; }",
       {Value(10), Value(3), Value(2)},
       OV_VALUE_TYPE_INT,
       "5",
       0,
       0},
      {"minus then plus at one level",
       "int f(int a, int b, int c) { return a - b + c; }",
       {Value(10), Value(3), Value(2)},
       OV_VALUE_TYPE_INT,
       "9",
       0,
       0},
      {"division then multiplication",
       "int f(int a, int b, int c) { return a / b * c; }",
       {Value(12), Value(3), Value(2)},
       OV_VALUE_TYPE_INT,
       "8",
       0,
       0},
      {"multiplication before addition", "int f() { return 2 + 3 * 4; }", {}, OV_VALUE_TYPE_INT, "14", 0, 0},
      {"shift below addition", "int f() { return 1 << 2 + 1; }", {}, OV_VALUE_TYPE_INT, "8", 0, 0},
      {"comparison below shift", "bool f() { return 1 < 1 << 1; }", {}, OV_VALUE_TYPE_BOOLEAN, "true", 0, 0},
      {"equality below comparison", "bool f() { return 1 < 2 == 2 < 3; }", {}, OV_VALUE_TYPE_BOOLEAN, "true", 0, 0},
      {"unary minus before multiplication",
       "int f(int a) { return -a * 3; }",
       {Value(2)},
       OV_VALUE_TYPE_INT,
       "-6",
       0,
       0},
      {"double negation", "bool f(bool a) { return !!a; }", {Value(true)}, OV_VALUE_TYPE_BOOLEAN, "true", 0, 0},
      {"not negates", "bool f(int a) { return !a; }", {Value(0)}, OV_VALUE_TYPE_BOOLEAN, "true", 0, 0},
      {"minus minus", "int f(int a) { return - -a; }", {Value(4)}, OV_VALUE_TYPE_INT, "4", 0, 0},
      {"complement", "int f() { return ~0; }", {}, OV_VALUE_TYPE_INT, "-1", 0, 0},
      {"bit operators", "int f() { return 12 & 10 | 1 ^ 3; }", {}, OV_VALUE_TYPE_INT, "10", 0, 0},
      {"hexadecimal constant", "uint f() { return 0x1F; }", {}, OV_VALUE_TYPE_UINT, "31", 0, 0},
      {"floating constant", "double f() { return 1.5; }", {}, OV_VALUE_TYPE_DOUBLE, "1.5", 0, 0},
      {"string constant", "string f() { return \"ab\"; }", {}, OV_VALUE_TYPE_STRING, "ab", 0, 0},
      {"backslashes stay", "string f() { return \"a\\\"b\"; }", {}, OV_VALUE_TYPE_STRING, "a\\\"b", 0, 0},
      {"text plus number appends", "string f() { return \"n=\" + 5; }", {}, OV_VALUE_TYPE_STRING, "n=5", 0, 0},
      {"parameter converted", "int f(int a) { return a + 1; }", {Text("12")}, OV_VALUE_TYPE_INT, "13", 0, 0},
      {"assignment and declaration",
       "int f() {\n int n;\n n = 4;\n n = n * n;\n return n;\n}",
       {},
       OV_VALUE_TYPE_INT,
       "16",
       0,
       0},
      {"postfix leaves the old value", "int f() { int i; i = 5; return i++; }", {}, OV_VALUE_TYPE_INT, "5", 0, 0},
      {"postfix changes the variable", "int f() { int i; i = 5; i++; return i; }", {}, OV_VALUE_TYPE_INT, "6", 0, 0},
      {"prefix", "int f() { int i; i = 5; return ++i; }", {}, OV_VALUE_TYPE_INT, "6", 0, 0},
      {"chained assignment assigns x twice",
       "int f() { int x; int y; y = 2; x = y = 7; return x * 10 + y; }",
       {},
       OV_VALUE_TYPE_INT,
       "72",
       0,
       0},
      {"declaration in a loop keeps the value",
       "int f() { int i; for (i = 0; i < 3; i++) { int n; n = n + 1; } return n; }",
       {},
       OV_VALUE_TYPE_INT,
       "3",
       0,
       0},
      {"loop without condition runs the body first",
       "int f() { int i; int first; first = -1; for (i = 0; ; i++) { if (first < 0) { first = i; } "
       "if (i == 4) { break; } } return first * 100 + i; }",
       {},
       OV_VALUE_TYPE_INT,
       "4",
       0,
       0},
      {"nested loops break inner only",
       "int f() { int i; int j; int n; for (i = 0; i < 3; i++) { for (j = 0; j < 10; j++) { if (j == 2) { break; } "
       "n++; } } return n; }",
       {},
       OV_VALUE_TYPE_INT,
       "6",
       0,
       0},
      {"if chain",
       "int f(int a) { if (a == 1) { return 10; } else if (a == 2) { return 20; } else { return 30; } "
       "return 0; }",
       {Value(2)},
       OV_VALUE_TYPE_INT,
       "20",
       0,
       0},
      {"if chain's last branch",
       "int f(int a) { if (a == 1) { return 10; } else { return 30; } return 0; }",
       {Value(5)},
       OV_VALUE_TYPE_INT,
       "30",
       0,
       0},
      {"empty condition takes the jump",
       "int f() { object o; if (o) { return 1; } return 2; }",
       {},
       OV_VALUE_TYPE_INT,
       "2",
       0,
       0},
      {"both sides of && run",
       "int bump(int x) { return 1 / x; } bool f() { return false && bump(0) == 1; }",
       {},
       OV_VALUE_TYPE_EMPTY,
       "",
       Code::UNEXPECTED_ERROR,
       1},
      {"calls between scripts",
       "int sq(int x) { return x * x; } int f(int a) { return sq(a) + sq(2); }",
       {Value(3)},
       OV_VALUE_TYPE_INT,
       "13",
       0,
       0},
      {"call with two arguments",
       "int add(int a, int b) { return a + b; } int f() { return add(add(1, 2), 3) * 2; }",
       {},
       OV_VALUE_TYPE_INT,
       "12",
       0,
       0},
      {"callee works on its own copy",
       "int inc(int a) { a = a + 1; return a; } int f() { int v; v = 1; inc(v); "
       "return v; }",
       {},
       OV_VALUE_TYPE_INT,
       "1",
       0,
       0},
      {"void call", "void g() { return; } int f() { g(); return 3; }", {}, OV_VALUE_TYPE_INT, "3", 0, 0},
      {"a local hides the parameter",
       "int f(int a) { int b; b = a; return b; }",
       {Value(8)},
       OV_VALUE_TYPE_INT,
       "8",
       0,
       0},
      {"object local takes a copy", "int f() { object o; o = 5; return o + 1; }", {}, OV_VALUE_TYPE_INT, "6", 0, 0},
      {"boolean operand refused",
       "int f() {\n return true + 1;\n}",
       {},
       OV_VALUE_TYPE_EMPTY,
       "",
       Code::UNEXPECTED_ERROR,
       2},
      {"unknown function",
       "int f() {\n\n return nothing(1);\n}",
       {},
       OV_VALUE_TYPE_EMPTY,
       "",
       Code::NO_FUNCTION_ERROR,
       3},
      {"unknown variable", "int f() {\n return missing;\n}", {}, OV_VALUE_TYPE_EMPTY, "", Code::NO_VARIABLE_ERROR, 2},
      {"too few arguments",
       "int f(int a, int b) { return a; }",
       {Value(1)},
       OV_VALUE_TYPE_EMPTY,
       "",
       Code::PARAMS_COUNT_ERROR,
       0},
      {"too many arguments",
       "int f(int a, int b) { return a; }",
       {Value(1), Value(2), Value(3)},
       OV_VALUE_TYPE_EMPTY,
       "",
       Code::PARAMS_COUNT_ERROR,
       0},
      {"built-ins shadow scripts",
       "int Len(string s) { return 99; } int f() { return Len(\"abc\"); }",
       {},
       OV_VALUE_TYPE_INT,
       "3",
       0,
       0},
      {"Mid", "string f() { return Mid(\"abcdef\", 2); }", {}, OV_VALUE_TYPE_STRING, "cdef", 0, 0},
      {"Mid with count", "string f() { return Mid(\"abcdef\", 2, 3); }", {}, OV_VALUE_TYPE_STRING, "cde", 0, 0},
      {"MidB", "string f() { return MidB(\"abcdef\", 1, 2); }", {}, OV_VALUE_TYPE_STRING, "bc", 0, 0},
      {"Len counts letters", "int f() { return Len(\"\xC3\xA9t\xC3\xA9\"); }", {}, OV_VALUE_TYPE_INT, "3", 0, 0},
      {"LenB counts bytes", "int f() { return LenB(\"\xC3\xA9t\xC3\xA9\"); }", {}, OV_VALUE_TYPE_INT, "5", 0, 0},
      {"Len without argument",
       "int f() {\n return Len();\n}",
       {},
       OV_VALUE_TYPE_EMPTY,
       "",
       Code::PARAMS_COUNT_ERROR,
       2},
      {"SubBinary",
       "string f() { return BinaryToHexString(SubBinary(HexStringToBinary(\"0102030405\"), 1, 9)); }",
       {},
       OV_VALUE_TYPE_STRING,
       "02030405",
       0,
       0},
      {"SubBinary past the end",
       "int f() { return DataLength(SubBinary(HexStringToBinary(\"0102\"), 2)); }",
       {},
       OV_VALUE_TYPE_INT,
       "0",
       0,
       0},
      {"SubBinary negative count",
       "int f() { return DataLength(SubBinary(HexStringToBinary(\"0102\"), 0, -1)); }",
       {},
       OV_VALUE_TYPE_EMPTY,
       "",
       Code::UNEXPECTED_ERROR,
       1},
      {"DataLength", "int f() { return DataLength(HexStringToBinary(\"0x0102\")); }", {}, OV_VALUE_TYPE_INT, "2", 0, 0},
      {"Convert", "int f() { return LenB(Convert(\"\xC3\xA9\", \"UTF-16BE\")); }", {}, OV_VALUE_TYPE_INT, "2", 0, 0},
      {"Compare", "int f() { return Compare(\"a\", \"b\"); }", {}, OV_VALUE_TYPE_INT, "-1", 0, 0},
      {"CompareNoCase", "int f() { return CompareNoCase(\"ABC\", \"abc\"); }", {}, OV_VALUE_TYPE_INT, "0", 0, 0},
      {"StringToHexString", "string f() { return StringToHexString(\"AB\"); }", {}, OV_VALUE_TYPE_STRING, "4142", 0, 0},
      {"HexStringToString", "string f() { return HexStringToString(\"4142\"); }", {}, OV_VALUE_TYPE_STRING, "AB", 0, 0},
      {"ConvertNetworkAddress",
       "string f() { return ConvertNetworkAddress(\"192.168.7.9\", \"255.255.255.0\"); }",
       {},
       OV_VALUE_TYPE_IPV4_ADDRESS,
       "192.168.7.0",
       0,
       0},
      {"StringToBinary and BinaryToString",
       "string f() { return BinaryToString(StringToBinary(\"xyz\")); }",
       {},
       OV_VALUE_TYPE_STRING,
       "xyz",
       0,
       0},
      {"ByteToBinary",
       "string f() { return BinaryToHexString(ByteToBinary(255)); }",
       {},
       OV_VALUE_TYPE_STRING,
       "FF",
       0,
       0},
      {"BinaryToByte",
       "byte f() { return BinaryToByte(HexStringToBinary(\"7F\")); }",
       {},
       OV_VALUE_TYPE_BYTE,
       "127",
       0,
       0},
      {"BinaryToByte of two bytes",
       "byte f() { return BinaryToByte(HexStringToBinary(\"7F01\")); }",
       {},
       OV_VALUE_TYPE_EMPTY,
       "",
       Code::PARAMS_COUNT_ERROR,
       1},
      {"UShortToBinary big",
       "string f() { return BinaryToHexString(UShortToBinary(258, \"Big\")); }",
       {},
       OV_VALUE_TYPE_STRING,
       "0102",
       0,
       0},
      {"UShortToBinary little",
       "string f() { return BinaryToHexString(UShortToBinary(258, \"little\")); }",
       {},
       OV_VALUE_TYPE_STRING,
       "0201",
       0,
       0},
      {"BinaryToUShort",
       "ushort f() { return BinaryToUShort(HexStringToBinary(\"0102\")); }",
       {},
       OV_VALUE_TYPE_USHORT,
       "258",
       0,
       0},
      {"UInt32ToBinary",
       "string f() { return BinaryToHexString(UInt32ToBinary(0x01020304, \"Big\")); }",
       {},
       OV_VALUE_TYPE_STRING,
       "01020304",
       0,
       0},
      {"ULongToBinary",
       "string f() { return BinaryToHexString(ULongToBinary(1, \"Little\")); }",
       {},
       OV_VALUE_TYPE_STRING,
       "01000000",
       0,
       0},
      {"BinaryToUInt32 little",
       "uint f() { return BinaryToUInt32(HexStringToBinary(\"00000100\"), \"Little\"); }",
       {},
       OV_VALUE_TYPE_UINT,
       "65536",
       0,
       0},
      {"BinaryToULong of three bytes",
       "uint f() { return BinaryToULong(HexStringToBinary(\"010203\")); }",
       {},
       OV_VALUE_TYPE_UINT,
       "0",
       0,
       0},
      {"StringToUInt", "uint f() { return StringToUInt(\"42\"); }", {}, OV_VALUE_TYPE_UINT, "42", 0, 0},
      {"MergeBinary",
       "string f() { return BinaryToHexString(MergeBinary(HexStringToBinary(\"01\"), "
       "HexStringToBinary(\"0203\"))); }",
       {},
       OV_VALUE_TYPE_STRING,
       "010203",
       0,
       0},
      {"IsIPv4String", "bool f() { return IsIPv4String(\"10.0.0.1\"); }", {}, OV_VALUE_TYPE_BOOLEAN, "true", 0, 0},
      {"IsIPv4String empty", "bool f() { return IsIPv4String(\"\"); }", {}, OV_VALUE_TYPE_BOOLEAN, "false", 0, 0},
      {"IsIPv4String out of range",
       "bool f() { return IsIPv4String(\"10.0.0.256\"); }",
       {},
       OV_VALUE_TYPE_BOOLEAN,
       "false",
       0,
       0},
      {"IPv4StringToUInt32",
       "string f() { return BinaryToHexString(UInt32ToBinary(IPv4StringToUInt32("
       "\"192.168.0.1\"), \"Big\")); }",
       {},
       OV_VALUE_TYPE_STRING,
       "C0A80001",
       0,
       0},
      {"IPv4StringToULong", "uint f() { return IPv4StringToULong(\"0.0.1.2\"); }", {}, OV_VALUE_TYPE_UINT, "258", 0, 0},
  };
  // The table is built on the first call and lives until the program ends, so the reference stays
  // valid. The built-in rows also record how odd input is treated: SubBinary cuts a count of 9 to
  // the four bytes left but refuses -1, and BinaryToByte refuses two bytes while BinaryToULong
  // turns three bytes into 0.
  return cases;
}

TEST(ScriptRun, TableOfCases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // A new collection for each row keeps the helper functions of one source, such as `g`, `sq` or
    // the script's own `Len`, from being found by the next.
    COVScriptCollection scripts;
    // A failed ASSERT leaves the whole test function, so a row that does not compile also keeps
    // the rows after it from running. The EXPECT checks below let the loop go on.
    ASSERT_EQ(Compile(scripts, c.source).error, 0) << c.source;
    script_test::Outcome outcome;
    {
      COVScript* script = scripts.GetAt("f");
      ASSERT_NE(script, nullptr);
      COVScriptParams params;
      for (const COVVariant& arg : c.args) *params.Add() = arg;
      try {
        // No extension is passed, so the names a row calls have to be built-ins or functions of
        // its own source. Built-ins win: the row that defines its own `Len` returning 99 still
        // gets 3 for "abc".
        script->ExecScript(params, scripts, nullptr, nullptr);
        outcome.value = params.GetReturn();
      } catch (EOVScriptException* error) {
        // Only script exceptions are caught; an exception of another kind would leave the test
        // body and fail the whole test instead of one row.
        outcome.error = error->GetScriptErrorCode();
        outcome.line = error->GetScriptLineNo();
        error->Destroy();
      }
    }
    EXPECT_EQ(outcome.error, c.error);
    // A failing row has no result to compare, so its type and text in the table are fillers and
    // are skipped.
    if (c.error != 0) {
      EXPECT_EQ(outcome.line, c.line);
      continue;
    }
    // Checked as well as the text because different types can print alike: "31" could come from an
    // int or a uint, and the hexadecimal constant has to give a uint.
    EXPECT_EQ(outcome.value.GetValueType(), c.type);
    EXPECT_STREQ(outcome.value.ToString(), c.result);
  }
}

// Where `error` is 0 the source must compile, and line and column are not looked at.
struct CompileCase {
  const char* what;
  const char* source;
  std::int32_t error;
  std::int32_t line;
  // Counted from 1 and pointing at the first character of the offending token: in `int f(int a int
  // b)` the second `int`, where a comma was due, starts at 13. If the text ends too early it is
  // the last character, as in `int f(` with 6.
  std::int32_t column;
};

TEST(ScriptCompile, EachErrorWithItsPlace) {
  using E = EOVScriptCompileException;
  const CompileCase cases[] = {
      {"only comments", "// nothing\n  \t// more\n", 0, 0, 0},
      {"no type", "f() { }", E::NOT_VARIABLE_ERROR, 1, 1},
      {"no name", "int (", E::NOT_FUNCTION_NAME_ERROR, 1, 5},
      {"no parenthesis", "int f {", E::NOT_START_PER_ERROR, 1, 7},
      {"no comma", "int f(int a int b) { return 1; }", E::NOT_CONMA_ERROR, 1, 13},
      {"parameter without type", "int f(a) { return 1; }", E::NOT_VARIABLE_ERROR, 1, 7},
      {"parameter without name", "int f(int) { return 1; }", E::NOT_PARAM_NAME_ERROR, 1, 10},
      {"twice the parameter", "int f(int a, int a) { return 1; }", E::DOUBLE_NAME_ERROR, 1, 18},
      {"twice the local", "void f() {\n int a;\n int a;\n}", E::DOUBLE_NAME_ERROR, 3, 6},
      {"no block", "int f() return 1;", E::NOT_START_BLOCK_ERROR, 1, 9},
      {"text ends in the parameters", "int f(", E::NOT_END_PER_ERROR, 1, 6},
      {"if without parenthesis", "void f() { if 1) { } }", E::NOT_START_PER_ERROR, 1, 15},
      {"if without block", "void f() { if (1) x; }", E::NOT_START_BLOCK_ERROR, 1, 19},
      {"for without block", "void f() { for (;;) x; }", E::NOT_START_BLOCK_ERROR, 1, 21},
      {"text ends in a block", "void f() { int a;", E::NOT_END_BLOCK_ERROR, 1, 17},
      {"declaration without name", "void f() { int ; }", E::NOT_VARIABLE_NAME_ERROR, 1, 16},
      {"declaration without semicolon", "void f() { int a }", E::NOT_SEMICOLON_ERROR, 1, 18},
      {"open string", "void f() { a = \"abc\n; }", E::NOT_DOUBLE_QUOTATION_ERROR, 2, 16},
      {"second plain else", "void f() { if (1) { } else { } else { } }", E::DOUBLE_ELSE_ERROR, 1, 32},
      {"else without if or block", "void f() { if (1) { } else x; }", E::SYNTAX_ERROR, 1, 28},
      {"break outside a loop", "void f() { break; }", E::BAD_BREAK_ERROR, 1, 12},
      {"return inside if only", "int f() { if (1) { return 1; } }", E::NOT_RETURN_ERROR, 1, 32},
      {"return without value", "int f() { return; }", E::NOT_RETURN_VALUE_ERROR, 1, 17},
      {"void returns a value", "void f() { return 1; }", E::SYNTAX_ERROR, 1, 19},
      {"grouping parentheses", "int f(int a) { a = (a + 1) * 2; return a; }", E::SYNTAX_ERROR, 1, 20},
      {"return of parentheses", "int f(int x) { return (x); }", E::SYNTAX_ERROR, 1, 23},
      {"call times a number compiles", "int g(int a, int b) { return a; } int f() { return g(1, 2) * 3; }", 0, 0, 0},
      {"closing parenthesis too many", "void f() { g(1)); }", E::PER_COUNT_ERROR, 1, 16},
      {"parenthesis left open", "void f() { g(1; }", E::PER_COUNT_ERROR, 1, 15},
      {"type inside an expression", "void f() { int a; a = int; }", E::SYNTAX_ERROR, 1, 23},
      {"brace inside an expression", "void f() { a = { }", E::SYNTAX_ERROR, 1, 16},
      {"comma at the start", "void f() { g(, 1); }", E::SYNTAX_ERROR, 1, 14},
      {"end inside an expression", "void f() { a = 1", E::SYNTAX_ERROR, 1, 16},
  };
  for (const CompileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Some rows define the same `f`; a new collection keeps each compile independent of the
    // others.
    COVScriptCollection scripts;
    const script_test::CompileOutcome outcome = Compile(scripts, c.source);
    EXPECT_EQ(outcome.error, c.error);
    if (c.error == 0) continue;
    EXPECT_EQ(outcome.line, c.line);
    EXPECT_EQ(outcome.column, c.column);
  }
}

TEST(ScriptCompile, NestingHasALimit) {
  // The braces balance, so the depth is the one thing left to refuse. The tests hold that 70
  // levels fail and 30 pass, and leave the exact limit between them open.
  std::string deep = "void f() ";
  for (int i = 0; i < 70; ++i) deep += "{ ";
  for (int i = 0; i < 70; ++i) deep += "} ";
  COVScriptCollection scripts;
  EXPECT_EQ(Compile(scripts, deep).error, EOVScriptCompileException::SYNTAX_ERROR);

  // Nested `if` blocks must meet a limit as plain blocks do; here they stand inside the function's
  // own block, which closes with the last brace.
  std::string ifs = "void f() { ";
  for (int i = 0; i < 70; ++i) ifs += "if (1) { ";
  for (int i = 0; i < 70; ++i) ifs += "} ";
  ifs += "}";
  EXPECT_EQ(Compile(scripts, ifs).error, EOVScriptCompileException::SYNTAX_ERROR);

  std::string fine = "void f() ";
  for (int i = 0; i < 30; ++i) fine += "{ ";
  for (int i = 0; i < 30; ++i) fine += "} ";
  EXPECT_EQ(Compile(scripts, fine).error, 0);
}

TEST(ScriptCompile, ByteOrderMarkIsSkipped) {
  COVScriptCollection scripts;
  // A hexadecimal escape takes every hexadecimal digit that follows it. The mark can stand
  // directly before `int` because `i` is not one; a source beginning with a letter from a to f
  // would need the literal split in two.
  ASSERT_EQ(Compile(scripts, "\xEF\xBB\xBFint f() {\n return nothing();\n}").error, 0);
  const script_test::Outcome outcome = script_test::Run(scripts, "f");
  EXPECT_EQ(outcome.error, EOVScriptException::NO_FUNCTION_ERROR);
  EXPECT_EQ(outcome.line, 2u);
}

TEST(ScriptCompile, LaterFunctionReplacesEarlier) {
  COVScriptCollection scripts;
  ASSERT_EQ(Compile(scripts, "int f() { return 1; }", "one.ovs").error, 0);
  ASSERT_EQ(Compile(scripts, "int f() { return 2; }", "two.ovs").error, 0);
  // The collection is keyed by function name alone, so the same `f` from another source replaces
  // the entry instead of adding one, and brings its own source name along.
  EXPECT_EQ(scripts.GetCount(), 1);
  EXPECT_STREQ(script_test::Run(scripts, "f").value.ToString(), "2");
  EXPECT_STREQ(scripts.GetAt("f")->GetScriptName(), "two.ovs");
}

// The byte code stores the function's name and the source's name in one string area. When the two
// are equal, both must still be found, and a runtime error must still report the source and line.
TEST(ScriptCompile, SourceNamedLikeItsFunction) {
  COVScriptCollection scripts;
  ASSERT_EQ(Compile(scripts, "int f() {\n return nothing();\n}", "f").error, 0);
  COVScript* script = scripts.GetAt("f");
  EXPECT_STREQ(script->GetFunctionName(), "f");
  EXPECT_STREQ(script->GetScriptName(), "f");
  const script_test::Outcome outcome = script_test::Run(scripts, "f");
  EXPECT_STREQ(outcome.scriptName, "f");
  EXPECT_EQ(outcome.line, 2u);
}

// The byte code of two small functions, byte for byte.
TEST(ScriptCompile, ByteCodeTranscript) {
  COVScriptCollection scripts;
  ASSERT_EQ(Compile(scripts, "string s() { return \"ab\"; }\nint c(int a, int b) {\n return g(a, b);\n}", "t").error,
            0);
  // Copies the code out by its stored size, because it contains zero bytes and cannot be treated
  // as text.
  const auto bytes = [](const COVScript* script) {
    return std::vector<std::uint8_t>(script->GetBinaryCode(), script->GetBinaryCode() + script->GetBinarySize());
  };
  // s: strings "s", "t", the constant 9E 9D; no parameters; push string 4, return; line table.
  const std::vector<std::uint8_t> s = {
      'O',  'V', 'S', 'C', 'R', 'I',  'P', 'T', 1, 0, 0,   0,  83,  14,            // magic, version, size, return type
      0,    0,   0,   58,  0,   0,    0,   65,  0, 0, 0,   65, 0,   0,  0,    71,  // regions
      0,    0,   0,   0,   0,   0,    0,   0,   0, 0, 0,   0,  0,   0,  0,    0,    0, 0,
      0,    0,   0,   0,   0,   0,    0,   0,   0, 0, 's', 0,  't', 0,  0x9E, 0x9D, 0,  // string area
      0x63, 0,   0,   0,   4,   0x0E,                                                   // code
      0,    0,   0,   2,   0,   0,    0,   0,   0, 0, 0,   1,  // line table: the source's name, one line
  };
  EXPECT_EQ(bytes(scripts.GetAt("s")), s);
  // c: strings "c", "t", "a", "b", "g"; two int parameters; the call 0A a 0B b 0B 68 g, then return.
  const std::vector<std::uint8_t> c = {
      'O', 'V', 'S',  'C',  'R', 'I', 'P', 'T', 1,    0, 0, 0, 109,  6,    0,   0, 0,   58, 0,    0,    0,   68,
      0,   0,   0,    78,   0,   0,   0,   97,  0,    0, 0, 0, 0,    0,    0,   0, 0,   0,  0,    0,    0,   0,
      0,   0,   0,    0,    0,   0,   0,   0,   0,    0, 0, 0, 0,    0,    'c', 0, 't', 0,  'a',  0,    'b', 0,
      'g', 0,   6,    0,    0,   0,   4,   6,   0,    0, 0, 6, 0x0A, 0x67, 0,   0, 0,   4,  0x0B, 0x67, 0,   0,
      0,   6,   0x0B, 0x68, 0,   0,   0,   8,   0x0E, 0, 0, 0, 2,    0,    0,   0, 0,   0,  0,    0,    3,
  };
  EXPECT_EQ(bytes(scripts.GetAt("c")), c);
}

// A host function reached through a chain of two extensions: the inner one answers first.
class Inner : public IOVScriptExtendIF {
 public:
  Inner() {
    // Registered in both links with different answers: 42 for an argument of 21 shows that this
    // one was used, as the other would give -1.
    AddFunction("Twice", [](IOVScriptExtendIF*, const COVString&, COVScriptParams& args, void*) {
      COVVariant result;
      result.Set(args.GetAt(0)->ToInt(0) * 2);
      args.SetReturn(result);
    });
    // Reports what the host function was told: the text before the last dot of the called name,
    // and whether another extension stands outside this one. `a.b.Caller()` called through Outer
    // therefore gives "a.b+outer".
    AddFunction("Caller", [](IOVScriptExtendIF*, const COVString& object, COVScriptParams& args, void*) {
      COVVariant result;
      COVString text = object;
      text += args.GetSuperExtendIF() ? "+outer" : "+none";
      result.Set(text);
      args.SetReturn(result);
    });
    AddFunction("Fail", [](IOVScriptExtendIF*, const COVString&, COVScriptParams&, void*) {
      // Thrown without a source name or line, which the host cannot know; the test expects both to
      // be filled in by the time the caller of the script catches it.
      throw new EOVScriptException("Host", "Host", 1, EOVScriptException::NULL_OBJECT_ERROR);
    });
  }
};

class Outer : public IOVScriptExtendIF {
 public:
  // The next link is held by pointer and is not owned here, so it has to outlive this object.
  explicit Outer(IOVScriptExtendIF* next) : IOVScriptExtendIF(Default, next) {
    AddFunction("Twice", [](IOVScriptExtendIF*, const COVString&, COVScriptParams& args, void*) {
      COVVariant result;
      result.Set(-1);
      args.SetReturn(result);
    });
    AddFunction("Store", [](IOVScriptExtendIF*, const COVString&, COVScriptParams& args, void*) {
      // Host functions receive references, and may write through them.
      COVVariant value;
      value.Set(41);
      // Writes into the script's own variable, so `Store(v)` changes v. A script function differs:
      // it works on a copy, as the `inc(v)` row of the table shows.
      args.GetAt(0)->Assign(value);
    });
    AddValueGetter("Host", [](IOVScriptExtendIF* self, const COVString&, const COVString& rest) {
      // The cast is valid because this getter is registered only by Outer, so `self` is the Outer
      // it was added to.
      auto* outer = static_cast<Outer*>(self);
      outer->lastRest = rest;
      // The cast sets the lambda's return type to the interface pointer; without it the type would
      // be deduced as a pointer to the adapter class.
      return static_cast<IOVVariantObjectIF*>(&outer->adapter);
    });
  }
  // Answers for the bare name `plain` with no object before it, and gives null for other names.
  static IOVVariantObjectIF* Default(IOVScriptExtendIF*, const COVString& object, const COVString& rest) {
    return object.GetLength() == 0 && rest == "plain" ? &Shared() : nullptr;
  }
  static COVVariantAdapter& Shared() {
    // Defined before the adapter that points to it, so that it is constructed first and destroyed
    // last.
    static COVVariant value;
    static COVVariantAdapter adapter(&value);
    return adapter;
  }

  // Storage behind `Host` values. It comes before `adapter`, which holds its address, so it is
  // constructed earlier and destroyed later; keep the two in this order.
  COVVariant held;
  COVVariantAdapter adapter{&held};
  COVString lastRest;
};

TEST(ScriptHost, FunctionsAndValuesThroughTwoLinks) {
  // Declared before Outer, which points to it, so that it is destroyed after it.
  Inner inner;
  Outer outer(&inner);
  COVScriptCollection scripts;
  ASSERT_EQ(Compile(scripts,
                    "int twice() { return Twice(21); }\n"
                    "string caller() { return a.b.Caller(); }\n"
                    "int store() { int v; Store(v); return v; }\n"
                    "int value() { Host.x.y = 5; return Host.x.y + 1; }\n"
                    "int fail() {\n\n return Fail();\n}\n")
                .error,
            0);
  EXPECT_STREQ(script_test::Run(scripts, "twice", {}, &outer).value.ToString(), "42");
  EXPECT_STREQ(script_test::Run(scripts, "caller", {}, &outer).value.ToString(), "a.b+outer");
  EXPECT_STREQ(script_test::Run(scripts, "store", {}, &outer).value.ToString(), "41");
  // The assignment goes through the getter into `held`, and the read finds the 5 there, so the sum
  // is 6. `held` is checked again below from the host's side.
  EXPECT_STREQ(script_test::Run(scripts, "value", {}, &outer).value.ToString(), "6");
  // The getter is found by the first part of the name and receives the remainder without the dot
  // between them.
  EXPECT_STREQ(outer.lastRest, "x.y");
  EXPECT_EQ(outer.held.GetInt(), 5);
  const script_test::Outcome failed = script_test::Run(scripts, "fail", {}, &outer);
  EXPECT_EQ(failed.error, EOVScriptException::NULL_OBJECT_ERROR);
  EXPECT_EQ(failed.line, 7u);
  EXPECT_STREQ(failed.scriptName, "test.ovs");
}

TEST(ScriptTrace, NamesTheCode) {
  EOVScriptException known("OVScript", "OVScript", 1, EOVScriptException::UNEXPECTED_ERROR, "x.ovs", 7);
  EXPECT_STREQ(known.ToTraceString(),
               "EOVScriptException: Script name=x.ovs: Script line=7: Error=UNEXPECTED_ERROR(9999)");
  EOVScriptException unknown("OVScript", "OVScript", 1, static_cast<EOVScriptException::OV_SCRIPT_ERROR>(42), "", 0);
  EXPECT_STREQ(unknown.ToTraceString(), "EOVScriptException: Script name=: Script line=0: Error=(42)");
  EOVScriptCompileException compile("OVScript", "OVScriptCompiler", 1, "y.ovs", 3, 9,
                                    EOVScriptCompileException::SYNTAX_ERROR);
  EXPECT_STREQ(compile.ToTraceString(),
               "EOVScriptCompileException: Script name=y.ovs: Line=3: Postion=9: Error=SYNTAX_ERROR(1001)");
}

}  // namespace
