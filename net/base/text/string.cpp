/*
 * Implements COVString, a run of bytes tagged with a character set and followed by zero padding,
 * so that it can be handed out as zero-terminated narrow or 16-bit text. Assigning, appending and
 * replacing end in Splice, which keeps the padding in place. Searches and comparisons work on raw
 * byte views through the free functions at the top, so lengths and positions are in bytes unless a
 * method speaks of letters. Conversions are left to COVIconvWrapper. A string that was never
 * written has no buffer, which differs from one that was emptied.
 */
#include "net/base/api/string.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "net/base/api/exception.h"
#include "net/base/api/iconv_wrapper.h"
#include "net/base/api/stream.h"

namespace {

constexpr net::Module kModule{"OVStd", "OVString"};

// Null data and a zero or negative length both give an empty view, which callers rely on instead
// of checking.
std::string_view BytesOf(const void* data, std::int32_t length) {
  return data && length > 0 ? std::string_view(static_cast<const char*>(data), length) : std::string_view();
}

std::string_view BytesOf(const char* text) { return text ? text : std::string_view(); }
std::string_view BytesOf(const std::uint16_t* text) { return BytesOf(text, 2 * COVString::StringLength(text)); }

// For two-byte units only a zero pair at an even offset ends the text: 61 00 62 00 00 00 gives 4
// bytes, where a search for a single zero would stop after 1.
std::string_view UpToZeroUnit(std::string_view bytes, std::int32_t charSize) {
  if (charSize != 2) return bytes.substr(0, bytes.find('\0'));
  std::size_t end = 0;
  while (end < bytes.size() && (bytes[end] != 0 || (end + 1 < bytes.size() && bytes[end + 1] != 0))) end += 2;
  // `end` may have stepped one past an odd last byte; substr cuts it back to the size.
  return bytes.substr(0, end);
}

std::int32_t Index(std::size_t position) {
  return position == std::string_view::npos ? -1 : static_cast<std::int32_t>(position);
}

// An empty pattern is never found, although std::string_view would report a hit. A negative start
// means 0, and one past the end finds nothing.
std::int32_t Search(std::string_view text, std::string_view pattern, std::int32_t start) {
  return pattern.empty() ? -1 : Index(text.find(pattern, std::max(start, 0)));
}

// `end` limits where a match may finish, not where it may begin: "abc" in "abcabc" is found at 0
// with an end of 5, and at 3 with a negative end, which means the whole text.
std::int32_t SearchBack(std::string_view text, std::string_view pattern, std::int32_t end) {
  return pattern.empty() ? -1 : Index((end < 0 ? text : text.substr(0, end)).rfind(pattern));
}

// Folds a unit of any width and byte order that stands for an ASCII letter.
char Folded(std::string_view unit, std::size_t index) {
  // True when exactly one byte of the unit is not zero. 00 61 qualifies and folds like 00 41; 04
  // 41 is left alone.
  const bool isAscii = std::ranges::count(unit, '\0') + 1 == std::ssize(unit);
  return isAscii ? COVString::ToUpper(unit[index]) : unit[index];
}

int CompareUnits(std::string_view a, std::string_view b, std::size_t unit, bool foldCase) {
  // Two empty texts are equal, and an empty one comes before any other.
  if (a.empty() || b.empty()) return !a.empty() - !b.empty();

  // Rounds down to whole units, so that Folded gets complete ones: sizes 5 and 8 with a unit of 2
  // give 4.
  const std::size_t common = std::min(a.size(), b.size()) / unit * unit;
  if (!foldCase) {
    if (const int order = std::memcmp(a.data(), b.data(), common)) return order;
  }
  for (std::size_t at = 0; foldCase && at < common; ++at) {
    // The place of the byte within its unit: with a unit of 2, byte 3 has index 1 in the unit that
    // starts at 2.
    const std::size_t index = at % unit;
    // Unsigned, so bytes from 0x80 up sort after ASCII, as they do with memcmp.
    const std::uint8_t left = Folded(a.substr(at - index, unit), index);
    const std::uint8_t right = Folded(b.substr(at - index, unit), index);
    if (left != right) return left - right;
  }
  // With an equal common part, the longer text is the greater.
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Needs the three UTF-16 values to be consecutive, as they are in the table that OV_CHARSET
// indexes.
bool IsUtf16(OV_CHARSET charset) { return charset >= OV_CHARSET_UTF16 && charset <= OV_CHARSET_UTF16LE; }

// Takes all ASCII control characters as space. The unsigned parameter keeps bytes from 0x80 up out
// of the first test.
bool IsSpace(std::uint8_t byte) { return byte <= 0x20 || byte == 0x7F; }

}  // namespace

COVString::COVString(const char* text, OV_CHARSET charset) : COVString(BytesOf(text), charset) {}

COVString::COVString(const char* text, std::int32_t length, OV_CHARSET charset)
    : COVString(BytesOf(text, length), charset) {}

COVString::COVString(char c, OV_CHARSET charset) : charset_(charset) { *this = c; }

// Assign cuts the text at its first zero unit, even though the view has an explicit length.
COVString::COVString(std::string_view text, OV_CHARSET charset) : charset_(charset) {
  Assign(text.data(), static_cast<std::int32_t>(text.size()));
}

// Replaces the text from `from` on. std::string allows `bytes` to lie inside it.
void COVString::Splice(std::size_t from, std::string_view bytes) try {
  // Lengths are handed out as 32-bit signed numbers. The exception goes to this function's own
  // handler.
  if (from + bytes.size() > INT32_MAX) throw std::bad_alloc();
  if (HasBuffer()) {
    // Replaces only up to the end of the text, so the padding behind it survives.
    bytes_.replace(from, GetLength() - from, bytes);
  } else {
    bytes_.reserve(bytes.size() + kPadding);
    bytes_.append(bytes).append(kPadding, '\0');
  }
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVString::Assign(const void* data, std::int32_t length, OV_CHARSET charset) {
  // Has to come first, because the character set decides whether one zero byte or two end the
  // text. OV_CHARSET_UNKNOWN keeps the current set.
  if (charset != OV_CHARSET_UNKNOWN) charset_ = charset;
  const std::string_view bytes = BytesOf(data, length);
  bytes.empty() ? Clear() : Splice(0, UpToZeroUnit(bytes, GetCharSize()));
}

void COVString::Assign(const void* data, std::int32_t length, const char* charsetName) {
  Assign(data, length, COVIconvWrapper::CharsetStringToEnum(charsetName));
}

// Takes over the character set as well, unlike the assignments from raw text, which keep the
// current one.
COVString& COVString::operator=(const COVString& other) {
  if (this == &other) return *this;
  charset_ = other.charset_;
  Assign(other.Bytes(), other.GetLength());
  return *this;
}

COVString& COVString::operator=(const char* text) {
  Assign(text, StringLength(text));
  return *this;
}

COVString& COVString::operator=(const std::uint16_t* text) {
  Assign(text, 2 * StringLength(text));
  return *this;
}

COVString& COVString::operator=(char c) {
  // A zero character empties the string.
  Assign(&c, c ? 1 : 0);
  return *this;
}

// Adds the bytes as they are: no conversion, and no cut at a zero unit as in Assign.
void COVString::Append(const void* data, std::int32_t length) {
  if (data && length > 0) Splice(GetLength(), BytesOf(data, length));
}

COVString& COVString::operator+=(const COVString& other) {
  Append(other.Bytes(), other.GetLength());
  return *this;
}

COVString& COVString::operator+=(const char* text) {
  Append(text, StringLength(text));
  return *this;
}

COVString& COVString::operator+=(const std::uint16_t* text) {
  Append(text, 2 * StringLength(text));
  return *this;
}

COVString& COVString::operator+=(char c) {
  Append(&c, c ? 1 : 0);
  return *this;
}

// An existing buffer is kept, and a string without one stays without.
void COVString::Clear() {
  if (HasBuffer()) bytes_.assign(kPadding, '\0');
}

// Counts UTF-16 units, so a character that needs a surrogate pair counts as two. A failed
// conversion gives 0.
std::int32_t COVString::GetLetterLength() const {
  return (IsUtf16(charset_) ? GetLength() : Convert(OV_CHARSET_UTF16, true).GetLength()) / 2;
}

std::int32_t COVString::GetCharSize() const { return IsPlain() ? 1 : COVIconvWrapper::GetCharSize(charset_); }

OV_CHARSET COVString::GetOSCharset() { return COVIconvWrapper::GetOSCharset(); }

COVString COVString::Convert(OV_CHARSET charset, bool discardInvalid) const {
  return COVIconvWrapper::ConvertString(charset_, *this, GetLength(), charset, discardInvalid);
}

COVString COVString::Convert(const char* charsetName, bool discardInvalid) const {
  return Convert(COVIconvWrapper::CharsetStringToEnum(charsetName), discardInvalid);
}

// Never null: without a buffer it points to a static zero unit. The units keep the byte order of
// the text.
const std::uint16_t* COVString::GetConstWCharPointer() const {
  static constexpr std::uint16_t kEmpty = 0;
  return HasBuffer() ? reinterpret_cast<const std::uint16_t*>(bytes_.data()) : &kEmpty;
}

// Both sides are read in this string's unit size; the other's character set is not considered.
int COVString::Compare(const COVString& other) const {
  return CompareUnits(View(), other.View(), GetCharSize(), false);
}
int COVString::Compare(const char* text) const { return CompareUnits(View(), BytesOf(text), GetCharSize(), false); }
int COVString::Compare(const std::uint16_t* text) const { return Compare(COVString(BytesOf(text), charset_)); }

int COVString::CompareNoCase(const COVString& other) const {
  return CompareUnits(View(), other.View(), GetCharSize(), true);
}
int COVString::CompareNoCase(const char* text) const { return CompareNoCase(COVString(text, charset_)); }
int COVString::CompareNoCase(const std::uint16_t* text) const {
  return CompareNoCase(COVString(BytesOf(text), charset_));
}

// A start outside the text gives a default string, while a negative count gives an empty one that
// keeps the character set.
COVString COVString::SubString(std::int32_t start, std::int32_t count) const {
  if (start < 0 || start >= GetLength()) return {};
  return COVString(View().substr(start, std::max(count, 0)), charset_);
}

COVString COVString::SubStringLetter(std::int32_t start, std::int32_t count) const {
  if (!IsUtf16(charset_)) {
    const COVString wide = Convert(OV_CHARSET_UTF16, true);
    // A failed conversion comes back as OV_CHARSET_UNKNOWN and is returned as it is. Otherwise the
    // inner call finds UTF-16 and recursion ends there.
    return IsUtf16(wide.charset_) ? wide.SubStringLetter(start, count).Convert(charset_, true) : wide;
  }
  // Halving the upper limit keeps the doubling from overflowing, and a negative number stays
  // negative, so SubString still rejects it. Letter 3 starts at byte 6.
  const auto toBytes = [](std::int32_t letters) { return 2 * std::clamp(letters, -1, INT32_MAX / 2); };
  return SubString(toBytes(start), toBytes(count));
}

std::int32_t COVString::Find(const COVString& pattern, std::int32_t start) const {
  return Search(View(), UpToZeroUnit(pattern.View(), pattern.GetCharSize()), start);
}
std::int32_t COVString::Find(const char* pattern, std::int32_t start) const {
  return Search(View(), BytesOf(pattern), start);
}
std::int32_t COVString::Find(char c, std::int32_t start) const { return Search(View(), BytesOf(&c, c ? 1 : 0), start); }
std::int32_t COVString::Find(const std::uint16_t* pattern, std::int32_t start) const {
  return Search(View(), BytesOf(pattern), start);
}
// Searches for the unit's two bytes in the machine's own order. Zero makes an empty pattern, which
// is not found.
std::int32_t COVString::Find(std::uint16_t unit, std::int32_t start) const {
  return Search(View(), BytesOf(&unit, unit ? 2 : 0), start);
}

std::int32_t COVString::RFind(const char* pattern, std::int32_t start) const {
  return SearchBack(View(), BytesOf(pattern), start);
}
std::int32_t COVString::RFind(char c, std::int32_t start) const {
  return SearchBack(View(), BytesOf(&c, c ? 1 : 0), start);
}
std::int32_t COVString::RFind(const std::uint16_t* pattern, std::int32_t start) const {
  return SearchBack(View(), BytesOf(pattern), start);
}
std::int32_t COVString::RFind(std::uint16_t unit, std::int32_t start) const {
  return SearchBack(View(), BytesOf(&unit, unit ? 2 : 0), start);
}

// Unlike with the pointer overloads, the lengths rule here, so zero bytes can be part of text and
// pattern.
std::int32_t COVString::FindString(const char* text, std::int32_t start, std::int32_t textLength, const char* pattern,
                                   std::int32_t patternLength) {
  return Search(BytesOf(text, textLength), BytesOf(pattern, patternLength), start);
}

std::int32_t COVString::RFindString(const char* text, std::int32_t start, std::int32_t textLength, const char* pattern,
                                    std::int32_t patternLength) {
  return SearchBack(BytesOf(text, textLength), BytesOf(pattern, patternLength), start);
}

COVString& COVString::SetPlainText(std::string_view text) {
  if (!IsPlain()) return *this = COVString(text).Convert(charset_, true);
  // `text` may be a view of this string's own buffer, as it is when TrimEnds calls; Splice copes
  // with that.
  Assign(text.data(), static_cast<std::int32_t>(text.size()));
  return *this;
}

COVString& COVString::TrimEnds(bool left, bool right) {
  // Held in a variable because `text` points into it. In UTF-8, the bytes of a longer character
  // are all 0x80 or more, so none passes for a space.
  const COVString converted = IsPlain() ? COVString() : Convert(OV_CHARSET_UTF8, true);
  std::string_view text = IsPlain() ? View() : converted.View();
  while (left && !text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (right && !text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return SetPlainText(text);
}

COVString COVString::MapBytes(char (*map)(char)) const {
  COVString mapped;
  // Appending a zero character does nothing, so a byte mapped to zero disappears.
  for (const char c : View()) mapped += map(c);
  return mapped;
}

// Scans the old text only, so replacements are not searched again: "a" to "ba" turns "aa" into
// "baba" and returns 2. A null replacement deletes the matches; an empty or null search changes
// nothing.
std::int32_t COVString::Replace(const char* search, const char* replacement) {
  const std::string_view text = View(), pattern = BytesOf(search);
  COVString result;
  std::int32_t count = 0, position = 0;
  for (std::int32_t hit; (hit = Search(text, pattern, position)) >= 0; ++count) {
    result.Append(text.data() + position, hit - position);
    result += replacement;
    position = hit + static_cast<std::int32_t>(pattern.size());
  }
  if (count == 0) return 0;

  result.Append(text.data() + position, GetLength() - position);
  // `text` views the buffer being overwritten, so this must follow its last use.
  Splice(0, result.View());
  return count;
}

void COVString::WriteStream(IOVStream& stream) const { net::WriteText(stream, View()); }

std::int32_t COVString::StringLength(const char* text) { return static_cast<std::int32_t>(BytesOf(text).size()); }

std::int32_t COVString::StringLength(const std::uint16_t* text) { return StringLength(text, OV_CHARSET_UTF16); }

// Counts units, not bytes, for two-byte sets: 61 00 62 00 00 00 gives 2, which callers double.
// Such text must end in two zero bytes.
std::int32_t COVString::StringLength(const void* text, OV_CHARSET charset) {
  const auto* bytes = static_cast<const char*>(text);
  if (!bytes || COVIconvWrapper::GetCharSize(charset) != 2) return StringLength(bytes);
  std::int32_t units = 0;
  for (; bytes[0] != 0 || bytes[1] != 0; bytes += 2) ++units;
  return units;
}
