/*
 * Turns version texts into numbers, splits separated lists that may hold quotes, and sorts and
 * searches string arrays. The functions share no state. Splitting relies on the parity of the
 * quotation marks in each piece, and the default sort order compares paths without their
 * extensions before it looks at the whole text. A null array gives no value or -1 instead of being
 * read.
 */
#include <algorithm>
#include <cctype>

#include "install/actions/api/process_util.h"
#include "install/actions/api/util.h"
#include "install/script/api/inf_walk.h"

namespace install::actions {
namespace {

std::int64_t Number(std::string_view text) { return script::CInfWalkInfo::hatol(script::Utf16(text)); }

// Only a dot in the last path component counts: "/a.b/tool" stays whole, while "/a.b/tool.app"
// loses ".app".
std::string_view WithoutExtension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return path;
  if (dot == (slash == std::string_view::npos ? 0 : slash + 1)) return path;  // a leading dot names, not extends
  return path.substr(0, dot);
}

int Ordered(int difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

bool SameCaseless(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts keep negative char values away from std::tolower, which is undefined for them.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Packs major, minor and third number as (major + 6) * 256 + minor * 16 + third: "10.8.5" gives
// 4096 + 128 + 5 = 4229, or 0x1085. The fields are not bounded, so a minor of 16 carries over:
// "10.16" equals "11", both 0x1100.
std::int32_t CStringUtil::ConvertStrVerToLongVer(const std::string& text, bool* hasThird) {
  if (hasThird) *hasThird = false;
  const std::int32_t dot = GetVersionDelimiterPos(text, ".");
  if (dot < 0) return static_cast<std::int32_t>((Number(text) + 6) * 256);
  std::int64_t result = (Number(std::string_view(text).substr(0, static_cast<std::size_t>(dot))) + 6) * 256;
  if (dot == 0) return static_cast<std::int32_t>(result);
  const std::string_view rest = std::string_view(text).substr(static_cast<std::size_t>(dot) + 1);
  const std::size_t second = rest.find('.');
  result += Number(rest.substr(0, second)) * 16;
  // A third number needs text on both sides of the second dot, so "10.8." and "10..5" leave
  // hasThird false.
  if (second != std::string_view::npos && second != 0 && second + 1 < rest.size()) {
    if (hasThird) *hasThird = true;
    result += Number(rest.substr(second + 1));
  }
  return static_cast<std::int32_t>(result);
}

std::int32_t CStringUtil::GetVersionDelimiterPos(const std::string& text, std::string_view delimiter) {
  if (delimiter.size() != 1) return -1;
  const std::size_t at = text.find(delimiter[0]);
  return at == std::string::npos ? -1 : static_cast<std::int32_t>(at);
}

std::optional<Strings> CStringUtil::ComponentsSeparatedByString(const std::string& text, const std::string& separator,
                                                                bool removeQuotes, bool plain) {
  if (separator.empty()) return std::nullopt;
  Strings pieces;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  // The plain form keeps empty pieces, so positions hold: "a,,b" gives three pieces here but two
  // fields below.
  if (plain) return pieces;
  Strings fields;
  for (std::size_t i = 0; i < pieces.size();) {
    std::string field = pieces[i];
    // An odd number of quotation marks means that the separator fell inside quotes. Pieces are
    // joined again, separator included, up to the next odd one: a,"b,c",d splits into four pieces
    // and ends as three fields. A quote that is never closed takes in all the rest.
    bool inside = GetQuotationCount(&pieces[i]) % 2 == 1;
    for (++i; inside && i < pieces.size(); ++i) {
      field += separator;
      field += pieces[i];
      if (GetQuotationCount(&pieces[i]) % 2 == 1) inside = false;
    }
    // Quotes go before the test for emptiness, so a field of just "" is dropped when they are
    // removed and kept otherwise.
    if (removeQuotes) RemoveDoubleQuotation(field);
    if (!field.empty()) fields.push_back(std::move(field));
  }
  return fields;
}

std::size_t CStringUtil::GetQuotationCount(const std::string* text) {
  return text ? static_cast<std::size_t>(std::count(text->begin(), text->end(), '"')) : 0;
}

void CStringUtil::RemoveDoubleQuotation(std::string& text) { std::erase(text, '"'); }

bool CStringUtil::IsLangRegionCodeStr(const std::string& text) {
  return text.size() >= 2 && text[0] >= '0' && text[0] <= '9';
}

std::optional<Strings> CStringUtil::SortedArrayUsingSelector(const Strings* array, bool plain) {
  if (!array || array->empty()) return std::nullopt;
  Strings sorted = *array;
  if (plain) {
    std::sort(sorted.begin(), sorted.end());
  } else {
    // Without extensions "a.pkg" sorts before "a-b.pkg"; the plain order puts it after, since '-'
    // is less than '.'.
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareExceptExtension(a, b) < 0; });
  }
  return sorted;
}

int CStringUtil::CompareExceptExtension(const std::string& a, const std::string& b) {
  const int bases = Ordered(WithoutExtension(a).compare(WithoutExtension(b)));
  // Equal bases fall back to the whole text, so 0 means identical strings and "a.app" and "a.pkg"
  // still have a fixed order.
  return bases != 0 ? bases : Ordered(a.compare(b));
}

std::int32_t CStringUtil::CompareArraySting(const std::string* text, const Strings* array, bool caseless,
                                            bool applicationPath) {
  if (!text || !array) return -1;
  for (std::size_t i = 0; i < array->size(); ++i) {
    const std::string& element = (*array)[i];
    // Both tests run on an element before the next is looked at, so the lowest index that matches
    // either way wins, not the first path match.
    if (applicationPath && CProcessUtil::CompareAppPath(*text, element)) return static_cast<std::int32_t>(i);
    if (caseless ? SameCaseless(*text, element) : *text == element) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace install::actions
