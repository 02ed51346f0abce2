// The string of the network programs: bytes, tagged with their character set.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/base/api/byte_order.h"
#include "net/base/api/charset.h"

class IOVStream;

// Assigning, appending, comparing and searching take the bytes as they are. Only Convert() and the members that need
// to understand the text (letters, numbers, trimming) look at the tag. A null pointer counts as the empty text, and
// an argument may point into the string itself.
class COVString {
 public:
  COVString() = default;
  explicit COVString(OV_CHARSET charset) : charset_(charset) {}
  COVString(const char* text, OV_CHARSET charset = OV_CHARSET_UTF8);
  COVString(const char* text, std::int32_t length, OV_CHARSET charset);
  COVString(char c, OV_CHARSET charset);
  explicit COVString(std::string_view text, OV_CHARSET charset = OV_CHARSET_UTF8);
  COVString(const COVString& other) { *this = other; }
  COVString(COVString&&) noexcept = default;

  // The text ends at its first zero unit: 16 bits wide in the two-byte sets, a byte in all others.
  void Assign(const void* data, std::int32_t length, OV_CHARSET charset = OV_CHARSET_UNKNOWN);
  void Assign(const void* data, std::int32_t length, const char* charsetName);
  COVString& operator=(const COVString& other);  // Takes the other's tag; the forms below keep this string's.
  COVString& operator=(COVString&&) noexcept = default;
  COVString& operator=(const char* text);
  COVString& operator=(const std::uint16_t* text);
  COVString& operator=(char c);

  // Unlike Assign(), keeps zero bytes.
  void Append(const void* data, std::int32_t length);
  COVString& operator+=(const COVString& other);
  COVString& operator+=(const char* text);
  COVString& operator+=(const std::uint16_t* text);
  COVString& operator+=(char c);

  void Clear();

  std::int32_t GetLength() const { return HasBuffer() ? static_cast<std::int32_t>(bytes_.size() - kPadding) : 0; }
  std::int32_t GetLetterLength() const;  // In UTF-16 units.
  OV_CHARSET GetCharset() const { return charset_; }
  void SetCharset(OV_CHARSET charset) { charset_ = charset; }
  std::int32_t GetCharSize() const;
  static OV_CHARSET GetOSCharset();

  // A failed conversion gives the empty text, tagged OV_CHARSET_UNKNOWN.
  COVString Convert(OV_CHARSET charset, bool discardInvalid) const;
  COVString Convert(const char* charsetName, bool discardInvalid) const;

  operator const char*() const { return bytes_.c_str(); }
  const std::uint16_t* GetConstWCharPointer() const;
  std::string_view View() const { return {bytes_.data(), static_cast<std::size_t>(GetLength())}; }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }

  // 0 outside the text.
  char GetAt(std::int32_t index) const { return index >= 0 && index < GetLength() ? bytes_[index] : '\0'; }
  char operator[](std::int32_t index) const { return GetAt(index); }

  int Compare(const COVString& other) const;
  int Compare(const char* text) const;
  int Compare(const std::uint16_t* text) const;
  int CompareNoCase(const COVString& other) const;  // Folds ASCII letters only.
  int CompareNoCase(const char* text) const;
  int CompareNoCase(const std::uint16_t* text) const;
  bool operator==(const COVString& other) const { return Compare(other) == 0; }
  bool operator==(const char* text) const { return Compare(text) == 0; }
  std::strong_ordering operator<=>(const COVString& other) const { return Compare(other) <=> 0; }
  std::strong_ordering operator<=>(const char* text) const { return Compare(text) <=> 0; }

  // A start outside the text gives the empty UTF-8 string.
  COVString SubString(std::int32_t start, std::int32_t count = INT32_MAX) const;
  COVString SubStringLetter(std::int32_t start, std::int32_t count = INT32_MAX) const;

  // Byte positions; -1 for no match, and for an empty pattern. RFind() looks for a match that ends at or before
  // `start`.
  std::int32_t Find(const COVString& pattern, std::int32_t start = 0) const;
  std::int32_t Find(const char* pattern, std::int32_t start = 0) const;
  std::int32_t Find(char c, std::int32_t start = 0) const;
  std::int32_t Find(const std::uint16_t* pattern, std::int32_t start = 0) const;
  std::int32_t Find(std::uint16_t unit, std::int32_t start = 0) const;
  std::int32_t RFind(const char* pattern, std::int32_t start = -1) const;
  std::int32_t RFind(char c, std::int32_t start = -1) const;
  std::int32_t RFind(const std::uint16_t* pattern, std::int32_t start = -1) const;
  std::int32_t RFind(std::uint16_t unit, std::int32_t start = -1) const;

  // Only digits, '.' and ',' after an optional sign. An emptied string is numeric; one that never held text is not.
  bool IsNumeric() const;

  // The leading number of a numeric text, else the fallback. ToInt32() and ToUInt32() keep the low 32 bits of a larger
  // number; the others saturate.
  std::int32_t ToLong(std::int32_t fallback) const;
  std::int32_t ToInt(std::int32_t fallback) const { return ToLong(fallback); }
  std::uint32_t ToULong(std::uint32_t fallback) const;
  std::int32_t ToInt32(std::int32_t fallback) const { return static_cast<std::int32_t>(ToInt64(fallback)); }
  std::uint32_t ToUInt32(std::uint32_t fallback) const { return static_cast<std::uint32_t>(ToUInt64(fallback)); }
  std::int64_t ToInt64(std::int64_t fallback) const;
  std::uint64_t ToUInt64(std::uint64_t fallback) const;
  double ToDouble(double fallback) const;
  bool ToBoolean(bool fallback) const;  // "true", "false" or a number.

  // The number of bytes read; 0 when a character is no hexadecimal digit. "0x" and an odd number of digits are allowed.
  std::int32_t HexStringToByteArray(std::uint8_t* buffer, std::int32_t size) const;
  bool HexStringToByte(std::uint8_t& value) const { return HexStringToByteArray(&value, 1) > 0; }
  bool HexStringToULong(std::uint32_t& value) const;
  bool HexStringToUInt32(std::uint32_t& value) const { return HexStringToULong(value); }

  // Each of these replaces the text, in this string's character set, and returns the string.
  COVString& ByteArrayToHexString(const std::uint8_t* data, std::int32_t length, bool upperCase);
  COVString& ByteToHexString(std::uint8_t value, bool upperCase) { return ByteArrayToHexString(&value, 1, upperCase); }
  COVString& ULongToHexString(std::uint32_t value, OV_BYTE_ORDER order, bool upperCase);
  COVString& UInt32ToHexString(std::uint32_t value, OV_BYTE_ORDER order, bool upperCase) {
    return ULongToHexString(value, order, upperCase);
  }
  COVString& LongToString(std::int32_t value) { return Int64ToString(value); }
  COVString& ULongToString(std::uint32_t value) { return Int64ToString(value); }
  COVString& Int32ToString(std::int32_t value) { return Int64ToString(value); }
  COVString& UInt32ToString(std::uint32_t value) { return Int64ToString(value); }
  COVString& Int64ToString(std::int64_t value);
  COVString& UInt64ToString(std::uint64_t value);
  COVString& DoubleToString(double value);  // Six decimals, less trailing zeros: "2.0", "0.125".
  COVString& BooleanToString(bool value);

  // White space is the bytes 0x00 to 0x20, and 0x7F.
  COVString& TrimLeft() { return TrimEnds(true, false); }
  COVString& TrimRight() { return TrimEnds(false, true); }
  COVString& Trim() { return TrimEnds(true, true); }

  COVString GetAsciiToLower() const { return MapBytes(ToLower); }
  COVString GetAsciiToUpper() const { return MapBytes(ToUpper); }
  std::int32_t Replace(const char* search, const char* replacement);  // Returns how often.
  void WriteStream(IOVStream& stream) const;

  static std::int32_t StringLength(const char* text);
  static std::int32_t StringLength(const std::uint16_t* text);
  static std::int32_t StringLength(const void* text, OV_CHARSET charset);  // In units.
  static char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
  static char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  static std::int32_t FindString(const char* text, std::int32_t start, std::int32_t textLength, const char* pattern,
                                 std::int32_t patternLength);
  static std::int32_t RFindString(const char* text, std::int32_t start, std::int32_t textLength, const char* pattern,
                                  std::int32_t patternLength);

 private:
  // With std::string's own terminator, these make the widest zero unit.
  static constexpr std::size_t kPadding = 3;

  bool HasBuffer() const { return !bytes_.empty(); }
  bool IsPlain() const { return charset_ == OV_CHARSET_UTF8 || charset_ == OV_CHARSET_ASCII; }
  void Splice(std::size_t from, std::string_view bytes);
  COVString& SetPlainText(std::string_view text);
  COVString AsPlainText() const;
  COVString& TrimEnds(bool left, bool right);
  COVString MapBytes(char (*map)(char)) const;

  std::string bytes_;  // The text and kPadding zero bytes; empty until the string first holds text.
  OV_CHARSET charset_ = OV_CHARSET_UTF8;
};
