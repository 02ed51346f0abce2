// Numbers to and from text. None of this depends on the program's locale.

#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdlib>

#include "net/base/api/string.h"

namespace {

// The length test is needed because IsNumeric accepts an emptied string.
bool HoldsNumber(const COVString& plain) { return plain.GetLength() > 0 && plain.IsNumeric(); }

int NibbleOf(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  digit = COVString::ToUpper(digit);
  return digit >= 'A' && digit <= 'F' ? digit - 'A' + 10 : -1;
}

}  // namespace

// Characters that ASCII lacks are dropped, not reported.
COVString COVString::AsPlainText() const { return IsPlain() ? *this : Convert(OV_CHARSET_ASCII, true); }

// Checks the characters, not the layout: after one optional sign, digits, points and commas may
// come in any order. A string that was never written is not numeric.
bool COVString::IsNumeric() const {
  const COVString plain = AsPlainText();
  std::string_view text = plain.View();
  if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
  return HasBuffer() && text.find_first_not_of("0123456789.,") == std::string_view::npos;
}

std::int64_t COVString::ToInt64(std::int64_t fallback) const {
  const COVString plain = AsPlainText();
  // Reading stops at the first point or comma, so "12.7" gives 12. Numbers out of range end at the
  // nearest 64-bit limit.
  return HoldsNumber(plain) ? std::strtoll(plain, nullptr, 10) : fallback;
}

std::uint64_t COVString::ToUInt64(std::uint64_t fallback) const {
  const COVString plain = AsPlainText();
  // strtoull negates in unsigned arithmetic, so "-1" gives the largest 64-bit value.
  return HoldsNumber(plain) ? std::strtoull(plain, nullptr, 10) : fallback;
}

std::int32_t COVString::ToLong(std::int32_t fallback) const {
  // Limits instead of wrapping: "3000000000" gives 2147483647.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(ToInt64(fallback), INT32_MIN, INT32_MAX));
}

// As a 32-bit strtoul: a negative number wraps, and a magnitude that does not fit gives the maximum.
std::uint32_t COVString::ToULong(std::uint32_t fallback) const {
  constexpr std::int64_t kLimit = UINT32_MAX;
  const std::int64_t value = ToInt64(fallback);
  // "-1" wraps to 4294967295, and "5000000000" gives the same number by way of the limit.
  return static_cast<std::uint32_t>(value < -kLimit || value > kLimit ? kLimit : value);
}

double COVString::ToDouble(double fallback) const {
  // In the "C" locale the decimal sign is the point: "1.5" gives 1.5, while "1,5" stops at the
  // comma and gives 1. The locale is made once and kept.
  static const locale_t kPlainLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const COVString plain = AsPlainText();
  return HoldsNumber(plain) ? strtod_l(plain, nullptr, kPlainLocale) : fallback;
}

bool COVString::ToBoolean(bool fallback) const {
  const COVString plain = AsPlainText();
  if (plain.CompareNoCase("true") == 0) return true;
  if (plain.CompareNoCase("false") == 0) return false;
  // Other text counts as a number, with the fallback as 0 or 1 if it is none: "2" is true, "0" is
  // false, "yes" gives the fallback.
  return plain.ToLong(fallback) != 0;
}

std::int32_t COVString::HexStringToByteArray(std::uint8_t* buffer, std::int32_t size) const {
  if (!buffer || size <= 0) return 0;
  // Clears the whole buffer, so bytes beyond the returned count are zero when parsing succeeds.
  std::fill_n(buffer, size, 0);

  const COVString plain = AsPlainText();
  std::string_view digits = plain.View();
  if (digits.starts_with("0x")) digits.remove_prefix(2);

  std::int32_t count = 0;
  // An odd number of digits gets a zero in front: "abc" becomes 0A BC.
  int high = digits.size() % 2 == 1 ? 0 : -1;  // -1: the next digit begins a byte.
  for (std::size_t i = 0; i < digits.size() && count < size; ++i) {
    const int nibble = NibbleOf(digits[i]);
    // Gives up on the whole text, though bytes stored before the bad digit stay in the buffer.
    if (nibble < 0) return 0;
    if (high >= 0) buffer[count++] = static_cast<std::uint8_t>(high << 4 | nibble);
    high = high < 0 ? nibble : -1;
  }
  return count;
}

bool COVString::HexStringToULong(std::uint32_t& value) const {
  std::uint8_t bytes[4];
  const std::int32_t count = HexStringToByteArray(bytes, sizeof bytes);
  value = 0;
  // The first byte ends up highest: "1234" gives 12 34 and so 0x1234. Digits after the eighth are
  // not read.
  for (std::int32_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return count > 0;
}

COVString& COVString::ByteArrayToHexString(const std::uint8_t* data, std::int32_t length, bool upperCase) {
  // Leaves the present text as it is instead of clearing it.
  if (!data || length <= 0) return *this;
  const char* const digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (std::int32_t i = 0; i < length; ++i) text += {digits[data[i] >> 4], digits[data[i] & 0x0F]};
  return SetPlainText(text);
}

// Leading zeros are kept, so there are eight digits, two for each byte in the order asked for.
COVString& COVString::ULongToHexString(std::uint32_t value, OV_BYTE_ORDER order, bool upperCase) {
  std::uint8_t bytes[sizeof value];
  COVByteOrder::ToBytes(value, order, bytes);
  return ByteArrayToHexString(bytes, sizeof bytes, upperCase);
}

COVString& COVString::Int64ToString(std::int64_t value) { return SetPlainText(std::to_string(value)); }

COVString& COVString::UInt64ToString(std::uint64_t value) { return SetPlainText(std::to_string(value)); }

COVString& COVString::DoubleToString(double value) {
  // The longest output is a sign, 309 digits, the point and 6 decimals, 317 characters in all; the
  // buffer has 324.
  char buffer[DBL_MAX_10_EXP + 16];
  // 1.5 is written as "1.500000" and trimmed to "1.5"; 2 keeps one zero and ends as "2.0". Smaller
  // fractions are rounded to six decimals.
  std::string_view text(buffer, std::to_chars(buffer, std::end(buffer), value, std::chars_format::fixed, 6).ptr);
  while (text.ends_with('0') && !text.ends_with(".0")) text.remove_suffix(1);
  return SetPlainText(text);
}

COVString& COVString::BooleanToString(bool value) { return SetPlainText(value ? "true" : "false"); }
