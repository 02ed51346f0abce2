#pragma once

#include <cstdint>
#include <string_view>

#include "net/base/api/pxp_object.h"
#include "net/base/api/pxp_parser.h"

namespace pxp {

// Writes at most four bytes, and returns their end.
char* WriteUtf8(char32_t character, char* out);

}  // namespace pxp

// Turns UTF-16, Shift_JIS and EUC-JP into UTF-8. What stands for no character becomes U+FFFE.
class PXP_EncodeTranslater : public PXP_Object {
 public:
  static constexpr char16_t kUnmapped = 0xFFFE;
  static constexpr std::size_t kMaxGrowth = 3;  // Bytes of output for one byte of input.
  static constexpr std::size_t kMaxCutBytes = 3;

  PXP_EncodeTranslater() = default;
  explicit PXP_EncodeTranslater(PXP_Encoding encoding) : encoding_(encoding) {}

  void setEncoding(PXP_Encoding encoding) { encoding_ = encoding; }

  // Removes from `in` what it has translated, and returns the end of the output. A character that is cut stays in `in`
  // to be completed, unless these are the last bytes.
  char* translate(std::string_view& in, char* out, bool last) const;

  // The same for one zero-terminated piece of input that holds whole characters, through UTF-16 units: at most
  // kWorkUnits of them, the terminator included. Writes zero-terminated UTF-8, or nothing for an encoding that is not
  // translated.
  static constexpr std::size_t kWorkUnits = 8202;
  void translate(const char* in, char* out) const;

  // Each fills `out` with at most `capacity` units, the terminator included, and gives the count before it. A
  // character cut by the terminator becomes kUnmapped.
  static std::size_t utf16LEtoUnicode(const char* in, char16_t* out, std::size_t capacity);
  static std::size_t utf16BEtoUnicode(const char* in, char16_t* out, std::size_t capacity);
  static std::size_t shiftJIStoUnicode(const char* in, char16_t* out, std::size_t capacity);
  static std::size_t eucJPtoUnicode(const char* in, char16_t* out, std::size_t capacity);
  // A high surrogate takes the unit after it as its low half. Gives the end of the output, which is terminated.
  static char* translateUnicodetoUTF8(const char16_t* in, char* out);

  // A double-byte code is its lead byte times 256 plus its trail byte.
  static char16_t shiftJIStoUnicodeChar(std::uint16_t code);
  static std::uint16_t eucJPtoUnicodeChar(std::uint16_t code);  // Gives the Shift_JIS code, or kUnmapped.

 private:
  PXP_Encoding encoding_ = PXP_ENCODING_UTF8;  // Translates nothing.
};
