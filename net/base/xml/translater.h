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

  // A double-byte code is its lead byte times 256 plus its trail byte.
  static char16_t shiftJIStoUnicodeChar(std::uint16_t code);
  static std::uint16_t eucJPtoUnicodeChar(std::uint16_t code);  // Gives the Shift_JIS code, or kUnmapped.

 private:
  PXP_Encoding encoding_ = PXP_ENCODING_UTF8;  // Translates nothing.
};
