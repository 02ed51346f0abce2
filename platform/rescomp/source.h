// Resource text, cut into lines and tokens.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rescomp {

// The message begins with the file and line.
struct Error : std::runtime_error {
  using runtime_error::runtime_error;
};

// One line's tokens, which are taken from left to right. Whatever is asked for and not there throws an Error.
class Line {
 public:
  struct Token {
    enum Kind { kWord, kText, kCode } kind;
    std::string text;
  };

  Line(std::string place, std::vector<Token> tokens) : place_(std::move(place)), tokens_(std::move(tokens)) {}

  [[noreturn]] void Fail(const std::string& message) const;

  bool AtEnd() const { return next_ == tokens_.size(); }
  bool AtText() const { return !AtEnd() && tokens_[next_].kind == Token::kText; }
  void ExpectEnd() const;

  // Takes the word if it is next.
  bool Accept(std::string_view word);
  void Expect(std::string_view word);
  std::string Word();

  // One quoted text, and all those that follow one another, joined.
  std::string Text(std::size_t longest);
  std::string JoinedText(std::size_t longest);
  std::string OptionalText(std::size_t longest) { return AtText() ? JoinedText(longest) : ""; }

  // A number or a four-character code.
  std::int64_t Integer(std::int64_t minimum, std::int64_t maximum);
  template <class T>
  T Integer() {
    return static_cast<T>(Integer(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  }
  double Real();

 private:
  const Token& Take(Token::Kind kind, const std::string& expected);

  std::string place_;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

// The lines that hold anything. `name` is for messages.
std::vector<Line> SplitLines(const std::string& name, std::string_view text);

}  // namespace rescomp
