#include "platform/core/property_list_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace platform {
namespace {

using Array = PropertyList::Array;
using Date = PropertyList::Date;
using Dictionary = PropertyList::Dictionary;
using Value = PropertyList::Value;

// What XML calls white space; a reader has already made every line end a line feed.
constexpr std::string_view kBlanks = " \t\r\n";

// The first and last moments that a date is read and written as: the years 1 to 9999, four digits each.
constexpr std::chrono::sys_days kOrigin = std::chrono::year(2001) / std::chrono::January / 1;
constexpr std::chrono::sys_days kFirstDay = std::chrono::year(1) / std::chrono::January / 1;
constexpr std::chrono::sys_days kDayAfterLast = std::chrono::year(10000) / std::chrono::January / 1;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kEarliest = (kFirstDay - kOrigin).count() * kSecondsPerDay;
constexpr std::int64_t kLatest = (kDayAfterLast - kOrigin).count() * kSecondsPerDay - 1;

// The width of a line of base64 in what we write, as other writers have it.
constexpr std::size_t kBase64Line = 68;

// ----------------------------------------------------------------------------------------------------------------
// Values from their text.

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

// Blanks around it, an optional sign, and decimal digits, or hexadecimal ones after "0x"; from -2^63 to 2^64-1, the
// range that the binary form's integers hold.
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
    if (*magnitude > kMost) return *magnitude;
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

// "YYYY-MM-DDTHH:MM:SSZ" naming a real moment of the years 1 to 9999.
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
  if (date.year() < year(1) || !date.ok() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  return Date{(sys_days(date) - kOrigin).count() * kSecondsPerDay + std::int64_t{hours} * 3600 + minutes * 60 +
              seconds};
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

// ----------------------------------------------------------------------------------------------------------------
// The document, as libxml2 gives it.

// No document is read from anywhere but the bytes given: a reference to an outside entity or document type, which no
// option of the parser keeps from every path of its loading, finds nothing.
xmlParserInputPtr NoOutsideEntity(const char* /*url*/, const char* /*id*/, xmlParserCtxtPtr /*context*/) {
  return nullptr;
}

// A refused list is the caller's to report: libxml2 says nothing of it on standard error.
void Silent(void* /*context*/, const char* /*format*/, ...) {}
void SilentStructured(void* /*context*/, xmlErrorPtr /*error*/) {}

void PrepareLibxml() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(NoOutsideEntity);
    xmlThrDefSetGenericErrorFunc(nullptr, Silent);
    xmlThrDefSetStructuredErrorFunc(nullptr, SilentStructured);
  });
  // The handlers are kept per thread, and this one may be older than the defaults above.
  xmlSetGenericErrorFunc(nullptr, Silent);
  xmlSetStructuredErrorFunc(nullptr, SilentStructured);
}

std::string_view NameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }
std::string_view ContentOf(const xmlNode* node) {
  return node->content ? std::string_view(reinterpret_cast<const char*>(node->content)) : std::string_view();
}

// Comments and instructions stand anywhere and say nothing.
bool IsAside(const xmlNode* node) { return node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE; }

// Between the elements of a container, only blanks are text.
bool IsBlank(const xmlNode* node) {
  return node->type == XML_TEXT_NODE && ContentOf(node).find_first_not_of(kBlanks) == std::string_view::npos;
}

// The next element at or after `node` among its siblings; null at their end, or at anything else that is neither
// blank text, a comment nor an instruction, which `stray` then names.
const xmlNode* NextElement(const xmlNode* node, bool& stray) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) return node;
    if (!IsAside(node) && !IsBlank(node)) {
      stray = true;
      return nullptr;
    }
  }
  return nullptr;
}

class Reader {
 public:
  explicit Reader(int deepestNesting) : deepest_(deepestNesting) {}

  // The plist element holding one value, or that value alone, as the root.
  std::optional<Value> Document(const xmlDoc* document) {
    // A document type's own declarations could name entities; no list has any. One that only names an outside
    // definition is read without it.
    if (document->intSubset && document->intSubset->children) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(document);
    if (!root || !Plain(root)) return std::nullopt;
    if (NameOf(root) != "plist") return Element(root, 0);
    bool stray = false;
    const xmlNode* value = NextElement(root->children, stray);
    if (!value || NextElement(value->next, stray) || stray) return std::nullopt;
    return Element(value, 0);
  }

 private:
  // An element of no namespace: "<x:dict>" is none of ours.
  static bool Plain(const xmlNode* node) { return node->ns == nullptr; }

  // The whole text of a leaf element: text and CDATA sections joined across comments and instructions. An element
  // inside, or a reference to an entity that was not expanded, is no text: nothing.
  static std::optional<std::string> Text(const xmlNode* element) {
    std::string text;
    for (const xmlNode* node = element->children; node; node = node->next) {
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        text += ContentOf(node);
      } else if (!IsAside(node)) {
        return std::nullopt;
      }
    }
    return text;
  }

  std::optional<Value> Dict(const xmlNode* element, int depth) {
    Dictionary dictionary;
    std::unordered_set<std::string> keys;
    bool stray = false;
    for (const xmlNode* keyNode = NextElement(element->children, stray); keyNode;
         keyNode = NextElement(keyNode->next, stray)) {
      if (!Plain(keyNode) || NameOf(keyNode) != "key") return std::nullopt;
      std::optional<std::string> key = Text(keyNode);
      // A key without its value, or one that came before, makes the dictionary something it is not.
      const xmlNode* valueNode = NextElement(keyNode->next, stray);
      if (!key || !valueNode || !keys.insert(*key).second) return std::nullopt;
      std::optional<Value> value = Element(valueNode, depth + 1);
      if (!value) return std::nullopt;
      dictionary.emplace_back(std::move(*key), PropertyList(std::move(*value)));
      keyNode = valueNode;
    }
    if (stray) return std::nullopt;
    return dictionary;
  }

  std::optional<Value> ArrayOf(const xmlNode* element, int depth) {
    Array array;
    bool stray = false;
    for (const xmlNode* node = NextElement(element->children, stray); node; node = NextElement(node->next, stray)) {
      std::optional<Value> value = Element(node, depth + 1);
      if (!value) return std::nullopt;
      array.emplace_back(std::move(*value));
    }
    if (stray) return std::nullopt;
    return array;
  }

  std::optional<Value> Element(const xmlNode* element, int depth) {
    if (depth > deepest_ || !Plain(element)) return std::nullopt;
    const std::string_view name = NameOf(element);
    if (name == "dict") return Dict(element, depth);
    if (name == "array") return ArrayOf(element, depth);
    const std::optional<std::string> text = Text(element);
    if (!text) return std::nullopt;
    if (name == "true" || name == "false") {
      if (!Trimmed(*text).empty()) return std::nullopt;
      return name == "true";
    }
    // A key outside a dictionary is a string, as other readers have it.
    if (name == "string" || name == "key") return *text;
    using Convert = std::optional<Value> (*)(std::string_view);
    static constexpr std::array<std::pair<std::string_view, Convert>, 4> kLeaves = {{
        {"integer", Integer},
        {"real", Real},
        {"date", DateValue},
        {"data", Data},
    }};
    for (const auto& [leaf, convert] : kLeaves) {
      if (name == leaf) return convert(*text);
    }
    return std::nullopt;
  }

  int deepest_;
};

// ----------------------------------------------------------------------------------------------------------------
// Writing.

// The code point of the UTF-8 sequence at `at`, moving past it; nothing for bytes that are no UTF-8 (an overlong
// form, a surrogate, past U+10FFFF, cut off).
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length - 1 > text.size()) return std::nullopt;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (next & 0x3F);
  }
  constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return code;
}

// Whether XML 1.0 has the character: all but most control characters and U+FFFE and U+FFFF.
bool IsXmlCharacter(char32_t code) {
  if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
  return code != 0xFFFE && code != 0xFFFF;
}

bool IsWritableText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> code = NextCodePoint(text, at);
    if (!code || !IsXmlCharacter(*code)) return false;
  }
  return true;
}

// Text as the content of an element. A carriage return goes as a reference, as a reader makes every line end that
// stands in the text a line feed.
void PutText(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

std::string Base64(const Bytes& bytes) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) group = group << 8 | (i < count ? bytes[at + i] : 0);
    for (std::size_t i = 0; i < 4; ++i) out += i <= count ? kDigits[group >> (18 - 6 * i) & 0x3F] : '=';
  }
  return out;
}

std::string RealText(double number) {
  if (std::isnan(number)) return "nan";
  if (std::isinf(number)) return number > 0 ? "+infinity" : "-infinity";
  // The shortest text that reads back as the same double.
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), number);
  return {text.data(), result.ptr};
}

std::string DateText(Date date) {
  using namespace std::chrono;
  // A year or so either side of the range, for a date that no reader takes back, without overflowing the calendar.
  constexpr std::int64_t kMargin = 400 * kSecondsPerDay;
  const std::int64_t moment = std::clamp(date.secondsSince2001, kEarliest - kMargin, kLatest + kMargin);
  std::int64_t days = moment / kSecondsPerDay;
  if (moment % kSecondsPerDay < 0) --days;
  const std::int64_t seconds = moment - days * kSecondsPerDay;
  const year_month_day day{kOrigin + std::chrono::days(days)};
  std::array<char, 40> text{};
  const int length = std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ",
                                   static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                                   static_cast<unsigned>(day.day()), static_cast<int>(seconds / 3600),
                                   static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return {text.data(), static_cast<std::size_t>(std::max(length, 0))};
}

struct Writer {
  std::string& out;
  int depth = 0;

  void Line(std::string_view text) {
    out.append(static_cast<std::size_t>(depth), '\t');
    out += text;
    out += '\n';
  }
  void Leaf(std::string_view name, std::string_view text, bool escaped = false) {
    out.append(static_cast<std::size_t>(depth), '\t');
    out += '<', out += name, out += '>';
    if (escaped) {
      PutText(out, text);
    } else {
      out += text;
    }
    out += "</", out += name, out += ">\n";
  }

  void operator()(const Dictionary& dictionary) {
    if (dictionary.empty()) return Line("<dict/>");
    Line("<dict>");
    ++depth;
    for (const auto& [key, value] : dictionary) {
      Leaf("key", key, true);
      std::visit(*this, value.Get());
    }
    --depth;
    Line("</dict>");
  }
  void operator()(const Array& array) {
    if (array.empty()) return Line("<array/>");
    Line("<array>");
    ++depth;
    for (const PropertyList& value : array) std::visit(*this, value.Get());
    --depth;
    Line("</array>");
  }
  void operator()(const std::string& text) { Leaf("string", text, true); }
  void operator()(std::int64_t number) { Leaf("integer", std::to_string(number)); }
  void operator()(std::uint64_t number) { Leaf("integer", std::to_string(number)); }
  void operator()(double number) { Leaf("real", RealText(number)); }
  void operator()(bool truth) { Line(truth ? "<true/>" : "<false/>"); }
  void operator()(const Bytes& data) {
    if (data.empty()) return Leaf("data", "");
    Line("<data>");
    const std::string digits = Base64(data);
    for (std::size_t at = 0; at < digits.size(); at += kBase64Line)
      Line(std::string_view(digits).substr(at, kBase64Line));
    Line("</data>");
  }
  void operator()(Date date) { Leaf("date", DateText(date)); }
};

struct Writable {
  bool operator()(const Dictionary& dictionary) const {
    return std::ranges::all_of(dictionary, [&](const auto& entry) {
      return IsWritableText(entry.first) && std::visit(*this, entry.second.Get());
    });
  }
  bool operator()(const Array& array) const {
    return std::ranges::all_of(array, [&](const PropertyList& value) { return std::visit(*this, value.Get()); });
  }
  bool operator()(const std::string& text) const { return IsWritableText(text); }
  bool operator()(Date date) const { return date.secondsSince2001 >= kEarliest && date.secondsSince2001 <= kLatest; }
  template <class Scalar>
  bool operator()(const Scalar& /*value*/) const {
    return true;
  }
};

}  // namespace

std::optional<PropertyList::Value> ReadXmlPropertyList(std::string_view text, int deepestNesting) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  PrepareLibxml();
  const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!context) return std::nullopt;
  // No network, no outside document type, no entity expanded; the parser's own bounds on depth and sizes stay, and
  // nothing of a refused list goes to standard error.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
      xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr, kOptions),
      xmlFreeDoc);
  if (!document || !context->wellFormed || !context->nsWellFormed) return std::nullopt;
  return Reader(deepestNesting).Document(document.get());
}

std::string WriteXmlPropertyList(const PropertyList::Value& value) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  std::visit(Writer{out}, value);
  out += "</plist>\n";
  return out;
}

bool IsWritableAsXml(const PropertyList::Value& value) { return std::visit(Writable{}, value); }

}  // namespace platform
