// One pass from source text to byte code: a tokenizer over the stream, a small grammar of statements, and
// expressions turned into postfix order by an operator stack. Jumps are patched when their construct ends.
//
// Parentheses serve calls only; operators group by C's levels, left to right; a prefix operator binds to what
// follows it.
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/base/api/string.h"
#include "netsetup/base/api/script_compiler.h"
#include "platform/core/api/bytes.h"

namespace {

using Error = EOVScriptCompileException::OV_SCRIPT_COMPILE_ERROR;

// Token classes.
enum : int {
  kStartEnd = 1000,
  kKeyword = 1001,
  kType = 1002,
  kBrace = 1003,
  kParenthesis = 1004,
  kSeparator = 1005,
  kUnary = 1006,
  kBinary = 1007,
  kAssignment = 1008,
  kIncrement = 1009,
  kConstant = 1100,
  kName = 1101,
};

// Token ids that the grammar looks at.
enum : int {
  kVoid = 0,
  kIf = 100,
  kElse = 101,
  kFor = 102,
  kBreak = 103,
  kReturn = 104,
  kComment = 105,
  kOpenBlock = 200,
  kCloseBlock = 201,
  kOpen = 202,
  kIntegerConstant = 300,
  kHexConstant = 301,
  kFloatConstant = 302,
  kStringConstant = 303,
  kVariable = 307,
  kFunctionCall = 308,
  kPostIncrement = 400,
  kPostDecrement = 401,
  kPreIncrement = 402,
  kPreDecrement = 403,
  kUnaryPlus = 404,
  kUnaryMinus = 405,
  kNot = 450,
  kComplement = 451,
  kPlus = 503,
  kMinus = 504,
  kClose = 800,
  kComma = 900,
  kSemicolon = 901,
  kNone = 1000,
};

struct TokenRow {
  const char* text;
  std::uint8_t opcode;
  int id;
  int cls;
};

constexpr TokenRow kTokens[] = {
    {"void", 0, 0, kKeyword},       {"int", 1, 6, kType},           {"uint", 1, 7, kType},
    {"long", 1, 8, kType},          {"ulong", 1, 9, kType},         {"int32", 1, 8, kType},
    {"uint32", 1, 9, kType},        {"int64", 1, 10, kType},        {"uint64", 1, 11, kType},
    {"short", 1, 4, kType},         {"ushort", 1, 5, kType},        {"bool", 1, 1, kType},
    {"char", 1, 2, kType},          {"byte", 1, 3, kType},          {"float", 1, 12, kType},
    {"double", 1, 13, kType},       {"string", 1, 14, kType},       {"object", 1, 20, kType},
    {"binary", 1, 15, kType},       {"true", 0x64, 304, kConstant}, {"false", 0x65, 305, kConstant},
    {"NULL", 0x66, 306, kConstant}, {"if", 0, 100, kKeyword},       {"else", 0, 101, kKeyword},
    {"for", 0, 102, kKeyword},      {"break", 0, 103, kKeyword},    {"return", 0, 104, kKeyword},
    {"//", 0, 105, kKeyword},       {"{", 0, 200, kBrace},          {"}", 0, 201, kBrace},
    {"(", 0, 202, kParenthesis},    {")", 0, 800, kParenthesis},    {"++", 0x54, 402, kIncrement},
    {"--", 0x55, 403, kIncrement},  {"!", 0x56, 450, kUnary},       {"~", 0x57, 451, kUnary},
    {"*", 0x10, 500, kBinary},      {"/", 0x11, 501, kBinary},      {"%", 0x12, 502, kBinary},
    {"+", 0x13, 503, kBinary},      {"-", 0x14, 504, kBinary},      {"<<", 0x43, 550, kBinary},
    {">>", 0x44, 551, kBinary},     {"<", 0x30, 600, kBinary},      {">", 0x31, 601, kBinary},
    {"<=", 0x32, 602, kBinary},     {">=", 0x33, 603, kBinary},     {"==", 0x34, 604, kBinary},
    {"!=", 0x35, 605, kBinary},     {"&", 0x40, 650, kBinary},      {"^", 0x41, 651, kBinary},
    {"|", 0x42, 652, kBinary},      {"&&", 0x36, 653, kBinary},     {"||", 0x37, 654, kBinary},
    {"=", 0x20, 700, kAssignment},  {";", 0, 901, kSeparator},      {",", 0x0B, 900, kSeparator},
};

constexpr std::string_view kBlanks = " \t\n\r";
constexpr std::string_view kSeparators = "(){}+-*/%&|!=<>:;~^,";
constexpr std::string_view kDigits = "1234567890";
constexpr std::string_view kHexDigits = "1234567890abcdefABCDEF";
constexpr std::string_view kPairs[] = {"//", "!=", "&&", "++", "--", "||", "<<", "<=", ">>", ">=", "=="};

bool In(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// C's levels for the binary operators that share one; the others keep their id as their level.
int Precedence(int id) {
  if (id >= 500 && id <= 502) return 500;
  if (id == 503 || id == 504) return 503;
  if (id == 550 || id == 551) return 550;
  if (id >= 600 && id <= 603) return 600;
  if (id == 604 || id == 605) return 604;
  return id;
}

bool IsPrefix(int id) {
  return id == kPreIncrement || id == kPreDecrement || id == kUnaryPlus || id == kUnaryMinus || id == kNot ||
         id == kComplement;
}

struct Instruction {
  int id = kNone;
  int cls = kStartEnd;
  int precedence = kNone;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::uint8_t opcode = 0;
  std::uint8_t operand[8] = {};
  std::uint8_t operandLength = 0;

  std::uint32_t Size() const { return 1u + operandLength; }
};

void PutU32(Instruction& instruction, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) instruction.operand[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  instruction.operandLength = 4;
}

}  // namespace

class COVScriptCompiler::Pass {
 public:
  Pass() {
    for (const TokenRow& row : kTokens) keywords_.emplace(row.text, row);
  }

  void Compile(const char* name, IOVStream& source, COVScriptCollection& scripts) {
    sourceName_ = name ? name : "";
    source_ = &source;
    scripts_ = &scripts;
    length_ = position_ = 0;
    counted_ = 0;
    absolute_ = 0;
    ended_ = false;
    previous_ = 0;
    line_ = 1;
    column_ = tokenColumn_ = 0;
    tokenLine_ = 1;
    pushedBack_ = false;
    pushed_.reset();
    net::StreamUse use(source, OPEN_MODE_READ);
    SkipBOM();
    while (CompileFunction()) {
    }
    ClearFunction();
  }

 private:
  struct Token {
    std::string text;
    TokenRow row{"", 0, kNone, kStartEnd};
  };
  struct Parenthesis {
    int arguments = 0;
    bool call = false;
  };
  using Breaks = std::vector<std::size_t>;

  [[noreturn]] void Fail(Error code) const {
    throw new EOVScriptCompileException("OVScript", "OVScriptCompiler", __builtin_LINE(), sourceName_.c_str(), line_,
                                        tokenColumn_, code);
  }

  // Reading. Line and column are counted the first time a position is looked at.
  bool Peek(char& c) {
    if (position_ >= length_) {
      if (ended_) return false;
      length_ = static_cast<std::size_t>(std::max(source_->Read(buffer_, sizeof buffer_), 0));
      position_ = 0;
      if (length_ == 0) {
        ended_ = true;
        return false;
      }
    }
    c = static_cast<char>(buffer_[position_]);
    if (absolute_ + position_ >= counted_) {
      counted_ = absolute_ + position_ + 1;
      if (c == '\r' || (c == '\n' && previous_ != '\r')) {
        ++line_;
        column_ = 0;
      } else if (c != '\n') {
        ++column_;
      }
      previous_ = c;
    }
    return true;
  }
  void Advance() {
    ++position_;
    if (position_ >= length_) {
      absolute_ += length_;
      position_ = length_ = 0;
    }
  }

  void SkipBOM() {
    static constexpr unsigned char kBOM[] = {0xEF, 0xBB, 0xBF};
    char c;
    if (!Peek(c)) return;
    // The block holds the first bytes; a mark is skipped without being counted.
    if (length_ >= 3 && std::memcmp(buffer_, kBOM, 3) == 0) {
      position_ = 3;
      counted_ = 3;
      line_ = 1;
      column_ = 0;
      previous_ = 0;
      if (position_ >= length_) {
        absolute_ += length_;
        position_ = length_ = 0;
      }
    }
  }

  void SkipLine() {
    char c;
    while (Peek(c) && c != '\r' && c != '\n') Advance();
  }

  // One token, or false at the end of the text.
  bool GetToken(Token& token) {
    char c;
    while (Peek(c) && In(kBlanks, c)) Advance();
    if (!Peek(c)) return false;
    tokenColumn_ = column_;
    tokenLine_ = line_;
    std::string text;
    bool inString = false;
    bool closed = false;
    while (Peek(c)) {
      if (inString) {
        if (c == '\r' || c == '\n') break;
        text += c;
        Advance();
        if (c == '"' && text.size() > 1 && text[text.size() - 2] != '\\') {
          closed = true;
          break;
        }
        continue;
      }
      if (c == '"') {
        if (!text.empty()) break;
        inString = true;
        text += c;
        Advance();
        continue;
      }
      if (In(kBlanks, c)) break;
      if (In(kSeparators, c)) {
        if (!text.empty()) break;
        text += c;
        Advance();
        char next;
        if (Peek(next)) {
          const std::string pair{c, next};
          for (std::string_view candidate : kPairs) {
            if (candidate == pair) {
              text += next;
              Advance();
              break;
            }
          }
        }
        break;
      }
      text += c;
      Advance();
    }
    if (inString && !closed) Fail(EOVScriptCompileException::NOT_DOUBLE_QUOTATION_ERROR);
    token.text = text;
    Classify(token);
    return true;
  }

  void Classify(Token& token) const {
    const std::string& text = token.text;
    if (const auto keyword = keywords_.find(text); keyword != keywords_.end()) {
      token.row = keyword->second;
      return;
    }
    if (text.size() > 1 && text[0] == '"') {
      token.text = text.substr(1, text.size() - 2);
      token.row = {"", 0x63, kStringConstant, kConstant};
      return;
    }
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0 &&
        text.find_first_not_of(kHexDigits, 2) == std::string::npos) {
      token.row = {"", 0x61, kHexConstant, kConstant};
      return;
    }
    const std::size_t dots = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.'));
    bool digits = !text.empty();
    for (const char c : text) digits = digits && (c == '.' || In(kDigits, c));
    if (digits && dots <= 1 && text != ".") {
      token.row =
          dots == 0 ? TokenRow{"", 0x60, kIntegerConstant, kConstant} : TokenRow{"", 0x62, kFloatConstant, kConstant};
      return;
    }
    token.row = {"", 0x67, kVariable, kName};
  }

  // The next token that is no comment. At the end of the text: `error` when `must`, else false.
  bool NextToken(bool must, Error error) {
    if (pushedBack_) {
      pushedBack_ = false;
      token_ = std::move(*pushed_);
      pushed_.reset();
      return true;
    }
    for (;;) {
      if (!GetToken(token_)) {
        if (must) Fail(error);
        return false;
      }
      if (token_.row.id != kComment) return true;
      SkipLine();
    }
  }
  void PushBack() {
    pushed_ = token_;
    pushedBack_ = true;
  }

  bool CheckNextToken(int cls, int id, Error error, bool must) {
    if (!NextToken(must, error)) return false;
    const bool accepted = (id != kNone && token_.row.id == id) || (cls != kStartEnd && token_.row.cls == cls);
    if (!accepted) Fail(error);
    return true;
  }

  // Per function.
  void ClearFunction() {
    returnType_ = 0;
    functionName_.clear();
    sourceNameOffset_ = 0;
    parameters_.clear();
    names_.clear();
    code_.clear();
    codeSize_ = 0;
    strings_.clear();
    stringArea_.clear();
  }

  std::uint32_t AddString(const std::string& text) {
    if (const auto found = strings_.find(text); found != strings_.end()) return found->second;
    const auto offset = static_cast<std::uint32_t>(stringArea_.size());
    strings_.emplace(text, offset);
    stringArea_.insert(stringArea_.end(), text.begin(), text.end());
    stringArea_.push_back(0);
    return offset;
  }

  Instruction Record() const {
    Instruction record;
    record.line = tokenLine_;  // A look past the token may have counted the next line already.
    record.column = tokenColumn_;
    return record;
  }
  std::size_t Emit(const Instruction& instruction) {
    code_.push_back(instruction);
    codeSize_ += instruction.Size();
    return code_.size() - 1;
  }
  std::size_t EmitControl(std::uint8_t opcode) {
    Instruction record = Record();
    record.opcode = opcode;
    return Emit(record);
  }
  std::size_t EmitGoto(std::uint8_t opcode, std::uint32_t target = 0) {
    Instruction record = Record();
    record.opcode = opcode;
    PutU32(record, target);
    return Emit(record);
  }
  void SetJump(std::size_t index, std::uint32_t target) { PutU32(code_[index], target); }

  Instruction TokenToCode() {
    Instruction record = Record();
    record.id = token_.row.id;
    record.cls = token_.row.cls;
    record.precedence = Precedence(record.id);
    record.opcode = token_.row.opcode;
    const COVString text(token_.text.c_str());
    switch (record.id) {
      case kIntegerConstant: PutU32(record, static_cast<std::uint32_t>(text.ToInt32(0))); break;
      case kHexConstant: {
        std::uint32_t value = 0;
        COVString(token_.text.substr(2).c_str()).HexStringToUInt32(value);
        PutU32(record, value);
        break;
      }
      case kFloatConstant: {
        const auto bits = std::bit_cast<std::uint64_t>(text.ToDouble(0));
        for (int i = 0; i < 8; ++i) record.operand[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        record.operandLength = 8;
        break;
      }
      case kStringConstant: {
        std::string inverted = token_.text;
        for (char& c : inverted) c = static_cast<char>(~static_cast<unsigned char>(c));
        PutU32(record, AddString(inverted));
        break;
      }
      case kVariable: PutU32(record, AddString(token_.text)); break;
      default: break;
    }
    return record;
  }

  bool CompileFunction() {
    ClearFunction();
    if (!NextToken(false, EOVScriptCompileException::NOT_VARIABLE_ERROR)) return false;
    if (token_.row.cls != kType && token_.row.id != kVoid) Fail(EOVScriptCompileException::NOT_VARIABLE_ERROR);
    returnType_ = static_cast<std::uint8_t>(token_.row.cls == kType ? token_.row.id : 0);
    NextToken(true, EOVScriptCompileException::NOT_FUNCTION_NAME_ERROR);
    if (token_.row.cls != kName) Fail(EOVScriptCompileException::NOT_FUNCTION_NAME_ERROR);
    functionName_ = token_.text;
    AddString(functionName_);
    // The source's name is always the second string, even when it equals the function's.
    sourceNameOffset_ = static_cast<std::uint32_t>(stringArea_.size());
    stringArea_.insert(stringArea_.end(), sourceName_.begin(), sourceName_.end());
    stringArea_.push_back(0);
    CheckNextToken(kStartEnd, kOpen, EOVScriptCompileException::NOT_START_PER_ERROR, true);
    for (bool first = true; CompileParameter(first); first = false) {
    }
    CheckNextToken(kStartEnd, kClose, EOVScriptCompileException::NOT_END_PER_ERROR, true);
    CheckNextToken(kStartEnd, kOpenBlock, EOVScriptCompileException::NOT_START_BLOCK_ERROR, true);
    CompileBlock(nullptr, 1);
    if (returnType_ == 0) {
      EmitControl(0x0F);
    } else if (code_.empty() || code_.back().opcode != 0x0E) {
      Fail(EOVScriptCompileException::NOT_RETURN_ERROR);
    }
    COVScript* script = scripts_->GetAt(functionName_.c_str());
    if (!script) script = scripts_->Add(functionName_.c_str());
    CodeToBinary(*script);
    return true;
  }

  bool CompileParameter(bool first) {
    if (!NextToken(false, EOVScriptCompileException::NOT_VARIABLE_ERROR)) return false;
    if (token_.row.id == kClose) {
      PushBack();
      return false;
    }
    if (!first) {
      if (token_.row.id != kComma) Fail(EOVScriptCompileException::NOT_CONMA_ERROR);
      NextToken(true, EOVScriptCompileException::NOT_VARIABLE_ERROR);
    }
    if (token_.row.cls != kType) Fail(EOVScriptCompileException::NOT_VARIABLE_ERROR);
    const auto type = static_cast<std::uint8_t>(token_.row.id);
    NextToken(true, EOVScriptCompileException::NOT_PARAM_NAME_ERROR);
    if (token_.row.cls != kName) Fail(EOVScriptCompileException::NOT_PARAM_NAME_ERROR);
    Declare(token_.text);
    parameters_.push_back({type, AddString(token_.text)});
    return true;
  }

  void Declare(const std::string& name) {
    if (!names_.insert(name).second) Fail(EOVScriptCompileException::DOUBLE_NAME_ERROR);
  }

  void CompileBlock(Breaks* breaks, int depth) {
    if (depth > kMaxNesting) Fail(EOVScriptCompileException::SYNTAX_ERROR);
    for (;;) {
      NextToken(true, EOVScriptCompileException::NOT_END_BLOCK_ERROR);
      switch (token_.row.id) {
        case kBreak: CompileBreak(breaks); continue;
        case kOpenBlock: CompileBlock(breaks, depth + 1); continue;
        case kCloseBlock: return;
        case kReturn: CompileReturn(); continue;
        case kIf: CompileIfElse(breaks, depth); continue;
        case kFor: CompileFor(depth); continue;
        default: break;
      }
      if (token_.row.cls == kType) {
        CompileVariable();
        continue;
      }
      PushBack();
      CompileExpression(kSemicolon);
    }
  }

  void CompileVariable() {
    const auto type = static_cast<std::uint8_t>(token_.row.id);
    NextToken(true, EOVScriptCompileException::NOT_VARIABLE_NAME_ERROR);
    if (token_.row.cls != kName) Fail(EOVScriptCompileException::NOT_VARIABLE_NAME_ERROR);
    Declare(token_.text);
    Instruction record = Record();
    record.opcode = 0x01;
    PutU32(record, AddString(token_.text));
    record.operand[4] = type;
    record.operandLength = 5;
    Emit(record);
    CheckNextToken(kStartEnd, kSemicolon, EOVScriptCompileException::NOT_SEMICOLON_ERROR, true);
  }

  void CompileIf(Breaks* breaks, int depth, Breaks& ends) {
    CheckNextToken(kStartEnd, kOpen, EOVScriptCompileException::NOT_START_PER_ERROR, true);
    CompileExpression(kClose);
    const std::size_t test = EmitGoto(0x03);
    CheckNextToken(kStartEnd, kOpenBlock, EOVScriptCompileException::NOT_START_BLOCK_ERROR, true);
    CompileBlock(breaks, depth + 1);
    ends.push_back(EmitGoto(0x02));
    SetJump(test, codeSize_);
  }

  void CompileIfElse(Breaks* breaks, int depth) {
    if (depth + 1 > kMaxNesting) Fail(EOVScriptCompileException::SYNTAX_ERROR);
    Breaks ends;
    CompileIf(breaks, depth, ends);
    bool plainElse = false;
    for (;;) {
      NextToken(true, EOVScriptCompileException::NOT_END_BLOCK_ERROR);
      if (token_.row.id != kElse) {
        PushBack();
        break;
      }
      if (plainElse) Fail(EOVScriptCompileException::DOUBLE_ELSE_ERROR);
      NextToken(true, EOVScriptCompileException::NOT_END_BLOCK_ERROR);
      if (token_.row.id == kIf) {
        CompileIf(breaks, depth, ends);
      } else if (token_.row.id == kOpenBlock) {
        CompileBlock(breaks, depth + 1);
        ends.push_back(EmitGoto(0x02));
        plainElse = true;
      } else {
        Fail(EOVScriptCompileException::SYNTAX_ERROR);
      }
    }
    for (const std::size_t end : ends) SetJump(end, codeSize_);
  }

  void CompileFor(int depth) {
    if (depth + 1 > kMaxNesting) Fail(EOVScriptCompileException::SYNTAX_ERROR);
    Breaks breaks;
    CheckNextToken(kStartEnd, kOpen, EOVScriptCompileException::NOT_START_PER_ERROR, true);
    CompileExpression(kSemicolon);
    const std::uint32_t condition = codeSize_;
    const std::size_t before = code_.size();
    CompileExpression(kSemicolon);
    const bool hasCondition = code_.size() > before;
    const std::size_t exit = hasCondition ? EmitGoto(0x03) : 0;
    const std::size_t toBody = EmitGoto(0x02);
    const std::uint32_t step = codeSize_;
    CompileExpression(kClose);
    if (hasCondition) EmitGoto(0x02, condition);
    CheckNextToken(kStartEnd, kOpenBlock, EOVScriptCompileException::NOT_START_BLOCK_ERROR, true);
    SetJump(toBody, codeSize_);
    CompileBlock(&breaks, depth + 1);
    EmitGoto(0x02, step);
    if (hasCondition) SetJump(exit, codeSize_);
    for (const std::size_t jump : breaks) SetJump(jump, codeSize_);
  }

  void CompileBreak(Breaks* breaks) {
    if (!breaks) Fail(EOVScriptCompileException::BAD_BREAK_ERROR);
    CheckNextToken(kStartEnd, kSemicolon, EOVScriptCompileException::SYNTAX_ERROR, true);
    breaks->push_back(EmitGoto(0x02));
  }

  void CompileReturn() {
    if (returnType_ == 0) {
      CheckNextToken(kStartEnd, kSemicolon, EOVScriptCompileException::SYNTAX_ERROR, true);
      EmitControl(0x0F);
      return;
    }
    const std::size_t before = code_.size();
    CompileExpression(kSemicolon);
    if (code_.size() == before) Fail(EOVScriptCompileException::NOT_RETURN_VALUE_ERROR);
    EmitControl(0x0E);
  }

  bool Forbidden(int id, int previousId, int previousClass) const {
    static const std::set<int> kBeforeOpen = {kConstant,   kClose,    kSeparator,    kUnary,        kBinary,
                                              kAssignment, kStartEnd, kPreIncrement, kPreDecrement, kOpen};
    static const std::set<int> kBeforeComma = {kSeparator, kUnary,        kBinary,       kAssignment,
                                               kStartEnd,  kPreIncrement, kPreDecrement, kOpen};
    const std::set<int>* forbidden = id == kOpen ? &kBeforeOpen : id == kComma ? &kBeforeComma : nullptr;
    return forbidden && (forbidden->contains(previousId) || forbidden->contains(previousClass));
  }

  void CompileExpression(int end) {
    std::vector<Instruction> operators;
    std::vector<Parenthesis> parentheses;
    int previousId = kNone;
    int previousClass = kStartEnd;
    for (;;) {
      NextToken(true, EOVScriptCompileException::SYNTAX_ERROR);
      const int id = token_.row.id;
      // Statements' words have no place inside an expression.
      if (token_.row.cls == kKeyword || token_.row.cls == kType || token_.row.cls == kBrace) {
        Fail(EOVScriptCompileException::SYNTAX_ERROR);
      }
      if (id == kOpen) parentheses.push_back({0, previousId == kFunctionCall});
      if (id == kClose) {
        if (parentheses.empty()) {
          if (end == kClose) break;
          Fail(EOVScriptCompileException::PER_COUNT_ERROR);
        }
      }
      if (id == kComma && !parentheses.empty()) ++parentheses.back().arguments;
      if (id == end && end == kSemicolon) {
        if (!parentheses.empty()) Fail(EOVScriptCompileException::PER_COUNT_ERROR);
        break;
      }
      Instruction record = TokenToCode();
      if (id == kVariable) {
        const Token name = token_;
        if (NextToken(false, EOVScriptCompileException::SYNTAX_ERROR)) {
          const bool call = token_.row.id == kOpen;
          PushBack();
          if (call) {
            record.id = record.precedence = kFunctionCall;
            record.opcode = 0x68;
          }
        }
        token_ = name;
      } else if ((id == kPlus || id == kMinus) &&
                 (previousId == kOpen || previousId == kNone || previousClass == kSeparator ||
                  previousClass == kUnary || previousClass == kBinary || previousClass == kAssignment)) {
        record.id = record.precedence = id == kPlus ? kUnaryPlus : kUnaryMinus;
        record.opcode = id == kPlus ? 0x50 : 0x51;
      } else if ((id == kPreIncrement || id == kPreDecrement) && previousId == kVariable) {
        record.id = record.precedence = id == kPreIncrement ? kPostIncrement : kPostDecrement;
        record.opcode = id == kPreIncrement ? 0x52 : 0x53;
      }
      if (Forbidden(record.id, previousId, previousClass)) Fail(EOVScriptCompileException::SYNTAX_ERROR);
      std::size_t emitted = 0;
      if (!IsPrefix(record.id)) {
        while (!operators.empty() && operators.back().id != kOpen && operators.back().precedence <= record.precedence) {
          Emit(operators.back());
          operators.pop_back();
          ++emitted;
        }
      }
      if (record.id == kClose) {
        operators.pop_back();  // The "(" that this closes.
        const Parenthesis closed = parentheses.back();
        parentheses.pop_back();
        if (closed.call && emitted > 0) EmitControl(0x0B);
      } else if (record.id == kComma) {
        Emit(record);
      } else {
        if (record.id == kOpen && parentheses.back().call) EmitControl(0x0A);
        operators.push_back(record);
      }
      previousId = record.id;
      previousClass = record.cls;
    }
    while (!operators.empty()) {
      Emit(operators.back());
      operators.pop_back();
    }
  }

  void CodeToBinary(COVScript& script) {
    std::uint32_t lineEntries = 0;
    std::int32_t previousLine = 0;
    for (const Instruction& instruction : code_) {
      if (instruction.line != previousLine) ++lineEntries;
      previousLine = instruction.line;
    }
    const auto stringSize = static_cast<std::uint32_t>(stringArea_.size());
    const auto parameterSize = static_cast<std::uint32_t>(parameters_.size() * 5);
    const std::uint32_t lineSize = 4 + 8 * lineEntries;
    const std::uint32_t size = 58 + stringSize + parameterSize + codeSize_ + lineSize;
    platform::ByteWriter out;
    out.Text("OVSCRIPT").U8(1).U32(size).U8(returnType_);
    out.U32(58).U32(58 + stringSize).U32(58 + stringSize + parameterSize);
    out.U32(58 + stringSize + parameterSize + codeSize_).Fill(28);
    out.Put(stringArea_);
    for (const auto& [type, name] : parameters_) out.U8(type).U32(name);
    platform::ByteWriter lines;
    lines.U32(sourceNameOffset_);
    std::uint32_t offset = 0;
    previousLine = 0;
    for (const Instruction& instruction : code_) {
      if (instruction.line != previousLine) lines.U32(offset).U32(static_cast<std::uint32_t>(instruction.line));
      previousLine = instruction.line;
      out.U8(instruction.opcode).Put({instruction.operand, instruction.operandLength});
      offset += instruction.Size();
    }
    out.Put(lines.Written());
    const platform::ByteSpan written = out.Written();
    auto* code = new std::uint8_t[written.size()];
    std::memcpy(code, written.data(), written.size());
    script.SetBinaryCode(code, static_cast<std::uint32_t>(written.size()), false);
  }

  std::map<std::string, TokenRow> keywords_;
  std::string sourceName_;
  IOVStream* source_ = nullptr;
  COVScriptCollection* scripts_ = nullptr;
  std::uint8_t buffer_[1024] = {};
  std::size_t length_ = 0;
  std::size_t position_ = 0;
  std::size_t absolute_ = 0;  // Of the block's first byte.
  std::size_t counted_ = 0;   // Positions before this have been counted.
  bool ended_ = false;
  char previous_ = 0;
  std::int32_t line_ = 1;
  std::int32_t column_ = 0;
  std::int32_t tokenColumn_ = 0;
  std::int32_t tokenLine_ = 1;
  Token token_;
  std::optional<Token> pushed_;
  bool pushedBack_ = false;

  std::uint8_t returnType_ = 0;
  std::string functionName_;
  std::uint32_t sourceNameOffset_ = 0;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> parameters_;
  std::set<std::string> names_;
  std::vector<Instruction> code_;
  std::uint32_t codeSize_ = 0;
  std::map<std::string, std::uint32_t> strings_;
  std::vector<std::uint8_t> stringArea_;
};

COVScriptCompiler::COVScriptCompiler() : pass_(std::make_unique<Pass>()) {}
COVScriptCompiler::~COVScriptCompiler() = default;

void COVScriptCompiler::Compile(const char* name, IOVStream& source, COVScriptCollection& scripts) {
  pass_->Compile(name, source, scripts);
}
