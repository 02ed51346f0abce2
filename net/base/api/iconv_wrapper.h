// Character sets by name, and conversion between them. May be used from any thread.
#pragma once

#include "net/base/api/string.h"

class COVIconvWrapper {
 public:
  static std::int32_t GetCharSize(OV_CHARSET charset);  // Bytes in one code unit.
  static OV_CHARSET GetOSCharset();                     // That of the user's locale.

  // Names are exact: "UTF-8", not "utf-8". "MBCS" stands for the system's set.
  static COVString CharsetEnumToString(OV_CHARSET charset);
  static OV_CHARSET CharsetStringToEnum(const char* name);

  // The OV_BYTE_ORDER that a leading UTF-16 mark announces, or -1.
  static int CheckBOM(const char* data, std::int32_t length);

  // The result is tagged `to`, or `from` when both name one set. It is empty and tagged OV_CHARSET_UNKNOWN when the C
  // library lacks either set, or when the text is invalid or does not fit `to` and `discardInvalid` is false.
  static COVString ConvertString(OV_CHARSET from, const char* data, std::int32_t length, OV_CHARSET to,
                                 bool discardInvalid);
};
