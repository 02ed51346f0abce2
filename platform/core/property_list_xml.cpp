#include "platform/core/property_list_xml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

namespace platform {
namespace {

using Array = PropertyList::Array;
using Date = PropertyList::Date;
using Dictionary = PropertyList::Dictionary;
using Value = PropertyList::Value;

constexpr std::string_view kBlanks = " \t\r\n";
// "&#x10FFFF;" and its kind are the longest references that XML names.
constexpr std::size_t kLongestReference = 10;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Whole, or nothing: std::from_chars that must take every character.
template <class T, class... Format>
std::optional<T> Whole(std::string_view text, Format... format) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format...);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Blanks around it, an optional sign, and decimal digits, or hexadecimal ones after "0x"; within 64 signed bits.
std::optional<Value> Integer(std::string_view text) {
  text = Trimmed(text);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  // An unsigned reading takes no sign of its own, so "--5" and "+-5" are no numbers.
  const std::optional<std::uint64_t> magnitude = Whole<std::uint64_t>(text, base);
  if (!magnitude) return std::nullopt;
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (*magnitude > kMost) return std::nullopt;
    return static_cast<std::int64_t>(*magnitude);
  }
  if (*magnitude > kMost + 1) return std::nullopt;
  return *magnitude == kMost + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*magnitude);
}

// A decimal number, "infinity" or "nan", in the C locale whatever the program's; one past a double's range is none.
std::optional<Value> Real(std::string_view text) {
  text = Trimmed(text);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  const std::optional<double> number = Whole<double>(text, std::chars_format::general);
  if (!number) return std::nullopt;
  return *number;
}

// "YYYY-MM-DDTHH:MM:SSZ" naming a real moment, within the seconds that a date holds.
std::optional<Value> DateValue(std::string_view text) {
  text = Trimmed(text);
  constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  const auto field = [&](std::size_t at, std::size_t length) { return *Whole<unsigned>(text.substr(at, length)); };
  using namespace std::chrono;
  const year_month_day date{year(static_cast<int>(field(0, 4))), month(field(5, 2)), day(field(8, 2))};
  const unsigned hours = field(11, 2), minutes = field(14, 2), seconds = field(17, 2);
  if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  constexpr sys_days kOrigin = 2001y / January / 1;
  const std::int64_t since = duration_cast<std::chrono::seconds>(sys_days(date) - kOrigin).count() +
                             std::int64_t{hours} * 3600 + minutes * 60 + seconds;
  if (since < std::numeric_limits<std::int32_t>::min() || since > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return Date{static_cast<std::int32_t>(since)};
}

// Base64 in lines: blanks anywhere are left out, the rest is whole groups of four, "=" only as their padding.
std::optional<Value> Data(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (kBlanks.find(c) == std::string_view::npos) digits += c;
  }
  if (digits.size() % 4 != 0) return std::nullopt;
  const auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  Bytes bytes;
  for (std::size_t at = 0; at < digits.size(); at += 4) {
    const bool last = at + 4 == digits.size();
    const std::size_t padding = !last ? 0 : digits[at + 3] != '=' ? 0 : digits[at + 2] != '=' ? 1 : 2;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int value = i < 4 - padding ? sextet(digits[at + i]) : 0;
      if (value < 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    for (std::size_t i = 0; i < 3 - padding; ++i) bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * i)));
  }
  return bytes;
}

// A code point as UTF-8; false for one that no text may hold.
bool AppendCodePoint(std::uint32_t code, std::string& out) {
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
  const auto put = [&](std::uint32_t bits) { out += static_cast<char>(bits); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | code >> 6), put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | code >> 12), put(0x80 | (code >> 6 & 0x3F)), put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | code >> 18), put(0x80 | (code >> 12 & 0x3F)), put(0x80 | (code >> 6 & 0x3F)), put(0x80 | (code & 0x3F));
  }
  return true;
}

struct Tag {
  std::string_view name;
  bool closing = false;
  bool empty = false;  // "<name/>"
};

class Reader {
 public:
  Reader(std::string_view text, int deepestNesting) : text_(text), deepest_(deepestNesting) {}

  // An optional declaration, comments and instructions, an optional document type without declarations of its own,
  // then the plist element holding one value, or that value alone; nothing but comments and blanks after it.
  std::optional<Value> Document() {
    if (!SkipMisc()) return std::nullopt;
    if (Rest().starts_with("<!DOCTYPE")) {
      // The declarations of a document type could name entities of their own; no list has any.
      const std::size_t end = EndOfTag(at_);
      if (end == std::string_view::npos || text_.substr(at_, end - at_).find('[') != std::string_view::npos) {
        return std::nullopt;
      }
      at_ = end;
      if (!SkipMisc()) return std::nullopt;
    }
    const std::optional<Tag> root = StartTag();
    if (!root) return std::nullopt;
    std::optional<Value> value;
    if (root->name == "plist") {
      if (root->empty || !SkipMisc()) return std::nullopt;
      const std::optional<Tag> tag = StartTag();
      if (!tag || !(value = Element(*tag, 0)) || !SkipMisc() || !EndTag("plist")) return std::nullopt;
    } else if (!(value = Element(*root, 0))) {
      return std::nullopt;
    }
    if (!SkipMisc() || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  std::string_view Rest() const { return text_.substr(at_); }

  // Moves past `closing`, which must follow; false when it does not.
  bool SkipPast(std::string_view closing) {
    const std::size_t found = text_.find(closing, at_);
    if (found == std::string_view::npos) return false;
    at_ = found + closing.size();
    return true;
  }

  // Past the instruction at the reader; false for one not closed or without a target ("<?>"), or for a declaration of
  // an encoding in which the text cannot be read as it stands. Text is read as UTF-8, which a document in another
  // encoding is only while it keeps to ASCII: past that, its "é" in Latin-1 would come back as a byte that is no
  // character.
  bool SkipInstruction() {
    const std::size_t begin = at_ += 2;
    if (!SkipPast("?>")) return false;
    const std::string_view inside = text_.substr(begin, at_ - 2 - begin);
    const std::string_view target = inside.substr(0, inside.find_first_of(kBlanks));
    if (target.empty() || target.find('>') != std::string_view::npos) return false;
    if (target != "xml" || DeclaresUtf8(inside.substr(target.size()))) return true;
    if (!ascii_) ascii_ = std::ranges::all_of(text_, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return *ascii_;
  }

  // Whether a declaration's pseudo-attributes name UTF-8 as the encoding, or name none.
  static bool DeclaresUtf8(std::string_view attributes) {
    const std::size_t name = attributes.find("encoding");
    if (name == std::string_view::npos) return true;
    std::string_view rest = Trimmed(attributes.substr(name + 8));
    if (!rest.starts_with('=')) return false;
    rest = Trimmed(rest.substr(1));
    if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return false;
    const std::size_t end = rest.find(rest[0], 1);
    if (end == std::string_view::npos) return false;
    std::string named(rest.substr(1, end - 1));
    for (char& c : named) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return named == "utf-8" || named == "utf8";
  }

  // Blanks, comments and instructions (the declaration among them); false for one not closed.
  bool SkipMisc() {
    for (;;) {
      at_ = std::min(text_.find_first_not_of(kBlanks, at_), text_.size());
      if (Rest().starts_with("<!--")) {
        at_ += 4;
        if (!SkipPast("-->")) return false;
      } else if (Rest().starts_with("<?")) {
        if (!SkipInstruction()) return false;
      } else {
        return true;
      }
    }
  }

  // Past the ">" of the tag that begins at `at`, outside quoted values; npos when there is none, or when a "<" comes
  // first, which no tag holds, quoted or not: "<plist v<!--x>" is no tag with a comment in it.
  std::size_t EndOfTag(std::size_t at) const {
    for (char quote = 0; ++at < text_.size();) {
      const char c = text_[at];
      if (c == '<') return std::string_view::npos;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return at + 1;
      }
    }
    return std::string_view::npos;
  }

  // The tag at the reader, start or end; its attributes are of no account.
  std::optional<Tag> NextTag() {
    if (!Rest().starts_with('<') || Rest().starts_with("<!") || Rest().starts_with("<?")) return std::nullopt;
    const std::size_t end = EndOfTag(at_);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view inside = text_.substr(at_ + 1, end - at_ - 2);
    at_ = end;
    Tag tag;
    tag.closing = inside.starts_with('/');
    if (tag.closing) inside.remove_prefix(1);
    tag.empty = !tag.closing && inside.ends_with('/');
    if (tag.empty) inside.remove_suffix(1);
    tag.name = inside.substr(0, inside.find_first_of(kBlanks));
    if (tag.name.empty() || (tag.closing && !Trimmed(inside.substr(tag.name.size())).empty())) return std::nullopt;
    return tag;
  }

  std::optional<Tag> StartTag() {
    const std::optional<Tag> tag = NextTag();
    return tag && !tag->closing ? tag : std::nullopt;
  }

  bool EndTag(std::string_view name) {
    const std::optional<Tag> tag = NextTag();
    return tag && tag->closing && tag->name == name;
  }

  // "&...;" at the reader, added to `out` as the character that it names.
  bool Reference(std::string& out) {
    const std::size_t end = text_.find(';', at_);
    if (end == std::string_view::npos || end - at_ > kLongestReference) return false;
    const std::string_view name = text_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {
        {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}}};
    for (const auto& [named, character] : kNamed) {
      if (name == named) {
        out += character;
        return true;
      }
    }
    if (!name.starts_with('#')) return false;
    const bool hex = name.starts_with("#x");
    const std::optional<std::uint32_t> code = Whole<std::uint32_t>(name.substr(hex ? 2 : 1), hex ? 16 : 10);
    return code && AppendCodePoint(*code, out);
  }

  // The whole text of a leaf element up to its end tag: references resolved, CDATA sections taken as they stand, and
  // the text on both sides of a comment or an instruction joined. An element inside is no text: nothing.
  std::optional<std::string> Text(const Tag& tag) {
    std::string text;
    if (tag.empty) return text;
    for (;;) {
      const std::size_t next = text_.find_first_of("<&", at_);
      if (next == std::string_view::npos) return std::nullopt;
      text += text_.substr(at_, next - at_);
      at_ = next;
      if (Rest().starts_with('&')) {
        if (!Reference(text)) return std::nullopt;
      } else if (Rest().starts_with("<!--")) {
        at_ += 4;
        if (!SkipPast("-->")) return std::nullopt;
      } else if (Rest().starts_with("<![CDATA[")) {
        const std::size_t begin = at_ + 9;
        if (!SkipPast("]]>")) return std::nullopt;
        text += text_.substr(begin, at_ - 3 - begin);
      } else if (Rest().starts_with("<?")) {
        if (!SkipInstruction()) return std::nullopt;
      } else {
        // No text holds a zero, in a CDATA section no more than outside one: what follows it would be lost on the way.
        if (text.find('\0') != std::string::npos || !EndTag(tag.name)) return std::nullopt;
        return text;
      }
    }
  }

  // Whether the container's end tag comes next (after blanks and comments); false too for a malformed one.
  bool AtEnd(std::string_view name, bool& malformed) {
    malformed = !SkipMisc();
    if (malformed || !Rest().starts_with("</")) return false;
    malformed = !EndTag(name);
    return !malformed;
  }

  std::optional<Value> Dict(const Tag& tag, int depth) {
    Dictionary dictionary;
    if (tag.empty) return dictionary;
    std::unordered_set<std::string> keys;
    for (bool malformed = false; !AtEnd(tag.name, malformed);) {
      if (malformed) return std::nullopt;
      const std::optional<Tag> keyTag = StartTag();
      if (!keyTag || keyTag->name != "key") return std::nullopt;
      std::optional<std::string> key = Text(*keyTag);
      if (!key || !SkipMisc()) return std::nullopt;
      // A key without its value, or one that came before, makes the dictionary something it is not.
      const std::optional<Tag> valueTag = StartTag();
      if (!valueTag || !keys.insert(*key).second) return std::nullopt;
      std::optional<Value> value = Element(*valueTag, depth + 1);
      if (!value) return std::nullopt;
      dictionary.emplace_back(std::move(*key), PropertyList(std::move(*value)));
    }
    return dictionary;
  }

  std::optional<Value> ArrayOf(const Tag& tag, int depth) {
    Array array;
    if (tag.empty) return array;
    for (bool malformed = false; !AtEnd(tag.name, malformed);) {
      const std::optional<Tag> valueTag = malformed ? std::nullopt : StartTag();
      std::optional<Value> value = valueTag ? Element(*valueTag, depth + 1) : std::nullopt;
      if (!value) return std::nullopt;
      array.emplace_back(std::move(*value));
    }
    return array;
  }

  // The value of the element whose start tag was just read.
  std::optional<Value> Element(const Tag& tag, int depth) {
    if (depth > deepest_) return std::nullopt;
    if (tag.name == "dict") return Dict(tag, depth);
    if (tag.name == "array") return ArrayOf(tag, depth);
    if (tag.name == "true" || tag.name == "false") {
      const std::optional<std::string> text = Text(tag);
      if (!text || !Trimmed(*text).empty()) return std::nullopt;
      return tag.name == "true";
    }
    // A key outside a dictionary is a string, as libplist's reader had it.
    using Convert = std::optional<Value> (*)(std::string_view);
    static constexpr std::array<std::pair<std::string_view, Convert>, 6> kLeaves = {{
        {"string", [](std::string_view text) { return std::optional<Value>(std::string(text)); }},
        {"key", [](std::string_view text) { return std::optional<Value>(std::string(text)); }},
        {"integer", Integer},
        {"real", Real},
        {"date", DateValue},
        {"data", Data},
    }};
    for (const auto& [name, convert] : kLeaves) {
      if (tag.name == name) {
        const std::optional<std::string> text = Text(tag);
        return text ? convert(*text) : std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int deepest_;
  std::optional<bool> ascii_;  // Whether the text keeps to ASCII, once asked.
};

}  // namespace

std::optional<PropertyList::Value> ReadXmlPropertyList(std::string_view text, int deepestNesting) {
  return Reader(text, deepestNesting).Document();
}

}  // namespace platform
