/*
 * Converts text between character sets in two iconv passes with UTF-8 in between. ConvertString
 * deals with empty input and equal sets, then Converted runs ToUtf8, adjusts the UTF-8 text and
 * runs the second pass. Inside, a failure is an empty optional; callers of ConvertString see it as
 * an empty string marked OV_CHARSET_UNKNOWN.
 */
#include <algorithm>
#include <cerrno>

#include "net/base/api/exception.h"
#include "net/base/api/iconv_wrapper.h"
#include "net/base/text/charsets.h"
#include "net/base/text/converter.h"

namespace net {

std::optional<std::string> Converter::Convert(std::string_view text, std::size_t skip) {
  if (!IsOpen()) return std::nullopt;

  std::string result;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  // The last round, with no input left, passes a null input so that iconv writes its closing shift
  // sequence. Empty text goes straight to it.
  for (bool flushed = false; !flushed;) {
    char chunk[1024];
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    flushed = inLeft == 0;
    const bool failed = iconv(descriptor_, flushed ? nullptr : &in, &inLeft, &out, &outLeft) == SIZE_MAX;
    // E2BIG only means that the chunk is full; the next round carries on with an empty one.
    const bool invalid = failed && errno != E2BIG;
    // Comes before the error check, since iconv may have converted good text ahead of the bad
    // bytes.
    result.append(chunk, out);

    if (!invalid) continue;
    if (skip == 0) return std::nullopt;
    // The tail can be shorter than `skip`: with 3 bytes left and a skip of 4, 3 are dropped.
    const std::size_t dropped = std::min(skip, inLeft);
    in += dropped;
    inLeft -= dropped;
  }
  return result;
}

}  // namespace net

namespace {

constexpr net::Module kModule{"OVStd", "OVIconvWrapper"};

constexpr char kOverline[] = "\xE2\x80\xBE";
constexpr char kYenSign[] = "\xC2\xA5";

// Shift_JIS has the overline and the yen sign where ASCII has the tilde and the backslash. Devices mean the latter.
void SwapLookalikes(std::string& utf8, bool towardsShiftJis) {
  COVString text{std::string_view(utf8)};
  for (const auto& [ascii, japanese] : {std::pair<const char*, const char*>{"~", kOverline}, {"\\", kYenSign}}) {
    towardsShiftJis ? text.Replace(ascii, japanese) : text.Replace(japanese, ascii);
  }
  utf8 = text.View();
}

std::optional<std::string> ToUtf8(OV_CHARSET from, std::string_view text, bool discardInvalid) {
  const std::size_t unit = COVIconvWrapper::GetCharSize(from);
  std::string name = net::IconvName(from);
  if (net::IsOrderedByMark(from)) {
    using namespace std::string_view_literals;
    // With a unit of 2 the marks are FF FE and FE FF; with 4 they are FF FE 00 00 and 00 00 FE FF.
    const bool little = text.starts_with("\xFF\xFE\0\0"sv.substr(0, unit));
    if (little || text.starts_with("\0\0\xFE\xFF"sv.substr(4 - unit))) text.remove_prefix(unit);
    if (little) name.replace(name.size() - 2, 2, "LE");
  }
  // Dropping a whole unit keeps the rest of the input aligned.
  return net::Converter(name.c_str(), "UTF-8").Convert(text, discardInvalid ? unit : 0);
}

// Goes by way of UTF-8, where dropping single bytes drops a whole character and never uncovers another.
std::optional<std::string> Converted(OV_CHARSET from, std::string_view text, OV_CHARSET to, bool discardInvalid) {
  if (!*net::IconvName(from) || !*net::IconvName(to)) return std::nullopt;

  std::optional<std::string> utf8 = ToUtf8(from, text, discardInvalid);
  if (!utf8) return std::nullopt;
  // Goes by the exact enum values, so neither CP932 nor OV_CHARSET_SYSTEM triggers the swap.
  if (from == OV_CHARSET_UTF8 && to == OV_CHARSET_SHIFT_JIS) SwapLookalikes(*utf8, true);
  if (from == OV_CHARSET_SHIFT_JIS && to == OV_CHARSET_UTF8) SwapLookalikes(*utf8, false);
  if (to == OV_CHARSET_UTF8) return utf8;

  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  // Otherwise the mark would be converted as a character and lead the wide text.
  if (COVIconvWrapper::GetCharSize(to) > 1 && utf8->starts_with(kMark)) utf8->erase(0, kMark.size());
  return net::Converter("UTF-8", net::IconvName(to)).Convert(*utf8, discardInvalid ? 1 : 0);
}

}  // namespace

// Only two bytes are examined, so FF FE 00 00 also reports little-endian.
int COVIconvWrapper::CheckBOM(const char* data, std::int32_t length) {
  if (!data || length < 2) return -1;
  const std::string_view start(data, 2);
  if (start == "\xFF\xFE") return OV_BYTE_ORDER_LITTLE_ENDIAN;
  return start == "\xFE\xFF" ? OV_BYTE_ORDER_BIG_ENDIAN : -1;
}

COVString COVIconvWrapper::ConvertString(OV_CHARSET from, const char* data, std::int32_t length, OV_CHARSET to,
                                         bool discardInvalid) try {
  if (!data || length <= 0) return COVString(to);

  COVString result;
  // Comparing names makes the system value equal to the set it stands for. The bytes are then
  // copied without being checked.
  if (CharsetEnumToString(from) == CharsetEnumToString(to)) {
    result.Assign(data, length, from);
    return result;
  }
  const auto converted = Converted(from, std::string_view(data, length), to, discardInvalid);
  return converted ? COVString(*converted, to) : COVString(OV_CHARSET_UNKNOWN);
} catch (...) {
  net::ConvertAtBorder(kModule);
}
