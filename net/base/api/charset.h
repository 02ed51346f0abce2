#pragma once

#include <cstdint>

// The character set of a text. Every value from 0 to 109 stands for one; those that code refers to are named here,
// and COVIconvWrapper knows them all.
enum OV_CHARSET : std::int32_t {
  OV_CHARSET_UNKNOWN = -2,  // Also the tag of a failed conversion. As an argument of Assign(): keep the present tag.
  OV_CHARSET_SYSTEM = -1,
  OV_CHARSET_ASCII = 0,
  OV_CHARSET_ISO_8859_1 = 1,
  OV_CHARSET_EUC_JP = 41,
  OV_CHARSET_SHIFT_JIS = 42,
  OV_CHARSET_CP932 = 43,
  OV_CHARSET_UTF8 = 72,
  OV_CHARSET_UTF16 = 79,  // Big-endian.
  OV_CHARSET_UTF16BE = 80,
  OV_CHARSET_UTF16LE = 81,
};
