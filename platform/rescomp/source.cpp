#include "platform/rescomp/source.h"

#include <algorithm>
#include <charconv>

#include "platform/core/api/bytes.h"

namespace rescomp {
namespace {

using Token = Line::Token;

// True when all of `text` is the number.
template <class Number, class... Base>
bool ParseNumber(std::string_view text, Number& number, Base... base) {
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number, base...);
  return failure == std::errc() && end == text.data() + text.size();
}

class Scanner {
 public:
  Scanner(const std::string& name, std::string_view text) : name_(name), rest_(text) {}

  std::vector<Line> Lines() {
    std::vector<Line> lines;
    for (; !rest_.empty(); ++lineNumber_) {
      std::string place = Place();
      if (std::vector<Token> tokens = Tokens(); !tokens.empty())
        lines.emplace_back(std::move(place), std::move(tokens));
    }
    return lines;
  }

 private:
  std::string Place() const { return name_ + ':' + std::to_string(lineNumber_); }
  [[noreturn]] void Fail(const std::string& message) const { throw Error(Place() + ": " + message); }

  std::string_view Take(std::size_t count) {
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(taken.size());
    return taken;
  }

  bool Accept(std::string_view text) { return rest_.starts_with(text) && !Take(text.size()).empty(); }

  std::vector<Token> Tokens() {
    std::vector<Token> tokens;
    while (!rest_.empty() && !Accept("\n")) {
      if (Accept(" ") || Accept("\t") || Accept("\r")) continue;
      if (Accept("\\\n") || Accept("\\\r\n")) {
        ++lineNumber_;
      } else if (Accept("#")) {
        Take(rest_.find('\n'));
      } else if (Accept("\"")) {
        tokens.push_back({Token::kText, Quoted("\"")});
      } else if (Accept("'")) {
        tokens.push_back({Token::kCode, Quoted("'")});
      } else {
        tokens.push_back({Token::kWord, std::string(Take(rest_.find_first_of(" \t\r\n#\"'")))});
      }
    }
    return tokens;
  }

  std::string Quoted(std::string_view quote) {
    std::string text;
    while (!Accept(quote)) {
      if (rest_.empty() || rest_.starts_with('\n')) Fail("the closing quote is missing");
      text += Accept("\\") ? Escaped() : Take(1).front();
    }
    return text;
  }

  char Escaped() {
    if (Accept("n")) return '\n';
    if (Accept("r")) return '\r';
    if (Accept("t")) return '\t';
    if (rest_.find_first_of("\\\"'") == 0) return Take(1).front();
    std::uint8_t byte = 0;
    if (!Accept("x") || !ParseNumber(Take(2), byte, 16)) Fail("unknown escape");
    return static_cast<char>(byte);
  }

  const std::string& name_;
  std::string_view rest_;
  int lineNumber_ = 1;
};

}  // namespace

void Line::Fail(const std::string& message) const { throw Error(place_ + ": " + message); }

const Token& Line::Take(Token::Kind kind, const std::string& expected) {
  if (AtEnd()) Fail("expected " + expected);
  if (tokens_[next_].kind != kind) Fail("expected " + expected + ", not \"" + tokens_[next_].text + '"');
  return tokens_[next_++];
}

void Line::ExpectEnd() const {
  if (!AtEnd()) Fail("unexpected \"" + tokens_[next_].text + '"');
}

bool Line::Accept(std::string_view word) {
  const bool next = !AtEnd() && tokens_[next_].kind == Token::kWord && tokens_[next_].text == word;
  if (next) ++next_;
  return next;
}

void Line::Expect(std::string_view word) {
  if (!Accept(word)) Fail("expected \"" + std::string(word) + '"');
}

std::string Line::Word() { return Take(Token::kWord, "a word").text; }

std::string Line::Text(std::size_t longest) {
  const std::string& text = Take(Token::kText, "a text").text;
  if (text.size() > longest) Fail("the text is longer than " + std::to_string(longest) + " bytes");
  return text;
}

std::string Line::JoinedText(std::size_t longest) {
  std::string text = Text(longest);
  while (AtText()) text += Text(longest);
  if (text.size() > longest) Fail("the text is longer than " + std::to_string(longest) + " bytes");
  return text;
}

std::int64_t Line::Integer(std::int64_t minimum, std::int64_t maximum) {
  const bool isCode = !AtEnd() && tokens_[next_].kind == Token::kCode;
  const std::string& text = Take(isCode ? Token::kCode : Token::kWord, "a number").text;
  std::int64_t value = 0;
  if (isCode) {
    if (text.size() != 4) Fail('\'' + text + "' is not four characters");
    value = platform::ByteReader(platform::AsBytes(text)).U32();
  } else if (!(text.starts_with("0x") ? ParseNumber(text.substr(2), value, 16) : ParseNumber(text, value, 10))) {
    Fail("expected a number, not \"" + text + '"');
  }
  if (value < minimum || value > maximum) {
    Fail(text + " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
  }
  return value;
}

double Line::Real() {
  const std::string& text = Take(Token::kWord, "a number").text;
  double value = 0;
  if (!ParseNumber(text, value)) Fail("expected a number, not \"" + text + '"');
  return value;
}

std::vector<Line> SplitLines(const std::string& name, std::string_view text) { return Scanner(name, text).Lines(); }

}  // namespace rescomp
