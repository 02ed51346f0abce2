/*
 * Turns the text of a readable data file into a flat list of assignments that the compilers then
 * look up by name. Tokenize cuts one line at a time, ParseAssignments groups the tokens under the
 * latest target, and ParseTarget splits a name from its index. Values stay as text until a caller
 * asks for a number, a fraction or a string, because only the caller knows the width. Each token
 * keeps its line number, so that a late conversion error still points at its source line.
 */
#include "scan/shared/compiler/assignments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "scan/shared/compiler/api/compiler.h"

namespace hrd {
namespace {

constexpr std::string_view kBlanks = " \t\r";

// The whole text has to be consumed, so "12x" and an empty text both give no value instead of a
// partial one.
template <class Number, class... Base>
std::optional<Number> ParseWhole(std::string_view text, Base... base) {
  Number number{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number, base...);
  return error == std::errc() && stop == end ? std::optional(number) : std::nullopt;
}

// Splits a line into quoted texts, bare words and the marks = and ;.
Row Tokenize(std::string_view text, int line) {
  Row tokens;
  for (;;) {
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    if (text.empty() || text.front() == '#') return tokens;
    if (text.front() == '"') {
      const std::size_t close = text.find('"', 1);
      if (close == text.npos) throw CompileError(line, "the text has no closing quote");
      tokens.push_back({std::string(text.substr(1, close - 1)), true, line});
      text.remove_prefix(close + 1);
    } else {
      // Blanks, comments and quotes are handled above, so the search can stop at position 0 only
      // on = or ;. Raising the length to 1 makes that mark a token of its own and keeps the loop
      // moving: `a=3` gives `a`, `=` and `3`.
      const std::size_t length = std::clamp<std::size_t>(text.find_first_of(" \t\r=;#\""), 1, text.size());
      tokens.push_back({std::string(text.substr(0, length)), false, line});
      text.remove_prefix(length);
    }
  }
}

bool IsMark(const Value& token, std::string_view mark) { return !token.quoted && token.text == mark; }

// `gain[2..5]` gives the name `gain` and the range 2 to 5, both ends included. `gain[2]` gives 2
// to 2, and a plain `gain` leaves the range unset.
Assignment ParseTarget(const Value& token) {
  const std::size_t open = token.text.find('[');
  Assignment assignment{.name = token.text.substr(0, open), .line = token.line};
  if (open == token.text.npos) return assignment;

  if (token.text.back() != ']') assignment.Fail("the index has no closing bracket");
  const std::string_view index = std::string_view(token.text).substr(open + 1, token.text.size() - open - 2);
  const std::size_t dots = index.find("..");
  const auto first = ParseWhole<std::uint32_t>(index.substr(0, dots));
  const auto last = dots == index.npos ? first : ParseWhole<std::uint32_t>(index.substr(dots + 2));
  if (!first || !last || *first > *last) assignment.Fail("the index must be a number or FIRST..LAST");
  assignment.range = {*first, *last};
  return assignment;
}

}  // namespace

std::uint32_t Value::Integer(std::size_t bytes) const {
  const auto number = text.starts_with("0x") ? ParseWhole<std::int64_t>(std::string_view(text).substr(2), 16)
                                             : ParseWhole<std::int64_t>(text);
  // The accepted range joins the signed and unsigned ones. For 2 bytes the limit is 65536, so
  // -32768 to 65535 pass, and -1 and 65535 are stored as the same 16 bits.
  const std::int64_t limit = std::int64_t{1} << (8 * bytes);
  if (quoted || !number || *number >= limit || *number < -limit / 2) {
    throw CompileError(line, "'" + text + "' is not a " + std::to_string(8 * bytes) + "-bit number");
  }
  return static_cast<std::uint32_t>(*number);
}

std::int32_t Value::Scaled(double scale) const {
  const auto number = ParseWhole<double>(text);
  // The comparison is negated so that a NaN, which compares false with everything, is refused too.
  if (quoted || !number || !(std::abs(*number * scale) < std::numeric_limits<std::int32_t>::max())) {
    throw CompileError(line, "'" + text + "' is not a coefficient");
  }
  return static_cast<std::int32_t>(std::lround(*number * scale));
}

const std::string& Value::Text(std::size_t maxLength) const {
  if (!quoted || text.size() > maxLength) {
    throw CompileError(line, "'" + text + "' is not a quoted text of at most " + std::to_string(maxLength) + " bytes");
  }
  return text;
}

Row Assignment::Values(std::size_t count) const {
  Row values;
  for (const Row& row : rows) values.insert(values.end(), row.begin(), row.end());
  if (values.size() != count) Fail("takes " + std::to_string(count) + " values");
  return values;
}

const Value& Assignment::Single() const {
  if (rows.size() != 1 || rows.front().size() != 1) Fail("takes one value");
  return rows.front().front();
}

void Assignment::Fail(const std::string& message) const { throw CompileError(line, name + ": " + message); }

std::vector<Assignment> ParseAssignments(std::string_view text) {
  std::vector<Assignment> assignments;
  for (int line = 1; !text.empty(); ++line) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const Row tokens = Tokenize(text.substr(0, end), line);
    text.remove_prefix(std::min(end + 1, text.size()));

    // Starts afresh on every line, so a line end closes a row just as ; does, while the assignment
    // itself may run on over many lines.
    bool rowOpen = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      // A token is a target only if = follows it on the same line.
      if (i + 1 < tokens.size() && IsMark(tokens[i + 1], "=")) {
        assignments.push_back(ParseTarget(tokens[i++]));
        rowOpen = false;
      } else if (IsMark(tokens[i], ";")) {
        rowOpen = false;
      } else if (assignments.empty()) {
        throw CompileError(line, "expected NAME = VALUE");
      } else {
        // The row is added when its first value arrives, so stray ; marks make no empty rows and
        // every stored row has at least one value.
        if (!std::exchange(rowOpen, true)) assignments.back().rows.emplace_back();
        assignments.back().rows.back().push_back(tokens[i]);
      }
    }
  }
  return assignments;
}

}  // namespace hrd
