#include "net/base/text/charsets.h"

#include <langinfo.h>
#include <locale.h>

#include <iterator>

#include "net/base/api/iconv_wrapper.h"

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

struct Charset {
  const char* name = "";
  std::int32_t unitBytes = 1;
  const char* iconvName = nullptr;  // Where it differs.
  bool orderedByMark = false;
};

// Indexed by OV_CHARSET.
// clang-format off
constexpr Charset kCharsets[] = {
    /*   0 */ {"ASCII"}, {"ISO-8859-1"}, {"ISO-8859-2"}, {"ISO-8859-3"}, {"ISO-8859-4"}, {"ISO-8859-5"}, {"ISO-8859-7"},
              {"ISO-8859-9"}, {"ISO-8859-10"}, {"ISO-8859-13"},
    /*  10 */ {"ISO-8859-14"}, {"ISO-8859-15"}, {"ISO-8859-16"}, {"KOI8-R"}, {"KOI8-U"}, {"KOI8-RU"}, {"CP1250"},
              {"CP1251"}, {"CP1252"}, {"CP1253"},
    /*  20 */ {"CP1254"}, {"CP1257"}, {"CP850"}, {"CP866"}, {"MacRoman", 1, "MACINTOSH"},
              {"MacCentralEurope", 1, "MAC-CENTRALEUROPE"}, {"MacIceland", 1, "MAC-IS"}, {"MacCroatian"},
              {"MacRomania"}, {"MacCyrillic"},
    /*  30 */ {"MacUkraine", 1, "MAC-UK"}, {"MacGreek"}, {"MacTurkish"}, {"Macintosh"}, {"ISO-8859-6"}, {"ISO-8859-8"},
              {"CP1255"}, {"CP1256"}, {"CP862"}, {"MacHebrew"},
    /*  40 */ {"MacArabic"}, {"EUC-JP"}, {"SHIFT_JIS"}, {"CP932"}, {"ISO-2022-JP"}, {"ISO-2022-JP-2"},
              {"ISO-2022-JP-1", 1, "ISO-2022-JP-2"}, {"EUC-CN"}, {"HZ"}, {"GBK"},
    /*  50 */ {"GB18030"}, {"EUC-TW"}, {"BIG5"}, {"CP950"}, {"BIG5-HKSCS"}, {"ISO-2022-CN"}, {"ISO-2022-CN-EXT"},
              {"EUC-KR"}, {"CP949"}, {"ISO-2022-KR"},
    /*  60 */ {"JOHAB"}, {"ARMSCII-8"}, {"Georgian-Academy"}, {"Georgian-PS"}, {"KOI8-T"}, {"TIS-620"}, {"CP874"},
              {"MacThai"}, {"MuleLao-1"}, {"CP1133"},
    /*  70 */ {"HP-ROMAN8"}, {"NEXTSTEP"}, {"UTF-8"}, {"UCS-2", 2, "UCS-2BE", true}, {"UCS-2BE", 2}, {"UCS-2LE", 2},
              {"UCS-4", 4, "UCS-4BE", true}, {"UCS-4BE", 4}, {"UCS-4LE", 4}, {"UTF-16", 2, "UTF-16BE", true},
    /*  80 */ {"UTF-16BE", 2}, {"UTF-16LE", 2}, {"UTF-32", 4, "UTF-32BE", true}, {"UTF-32BE", 4}, {"UTF-32LE", 4},
              {"UTF-7"}, {"C99"}, {"JAVA"}, {"UCS-2-INTERNAL", 2, kLittleEndian ? "UCS-2LE" : "UCS-2BE"},
              {"UCS-4-INTERNAL", 4, kLittleEndian ? "UCS-4LE" : "UCS-4BE"},
    /*  90 */ {"CP437"}, {"CP737"}, {"CP775"}, {"CP852"}, {"CP853"}, {"CP855"}, {"CP857"}, {"CP858"}, {"CP860"},
              {"CP861"},
    /* 100 */ {"CP863"}, {"CP865"}, {"CP869"}, {"CP1125"}, {"CP864"}, {"EUC-JISX0213"}, {"Shift_JISX0213"},
              {"ISO-2022-JP-3"}, {"TDS565"}, {"RISCOS-LATIN1"},
};
// clang-format on

Charset Lookup(OV_CHARSET charset) {
  if (charset == OV_CHARSET_SYSTEM) charset = COVIconvWrapper::GetOSCharset();
  return charset >= 0 && charset < std::ssize(kCharsets) ? kCharsets[charset] : Charset();
}

OV_CHARSET FindByName(std::string_view name) {
  for (std::int32_t i = 0; i < std::ssize(kCharsets); ++i) {
    if (name == kCharsets[i].name) return static_cast<OV_CHARSET>(i);
  }
  return OV_CHARSET_UNKNOWN;
}

// Asks the environment, since the program may never call setlocale(). A locale that is not installed means "C".
OV_CHARSET LocaleCharset() {
  constexpr std::pair<std::string_view, std::string_view> kLocaleNames[] = {
      {"ANSI_X3.4-1968", "ASCII"}, {"GB2312", "EUC-CN"}, {"KOI8-R", "KOI8-RU"}, {"GEORGIAN-PS", "Georgian-PS"}};

  const locale_t locale = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (!locale) return OV_CHARSET_ASCII;
  std::string_view name = nl_langinfo_l(CODESET, locale);
  for (const auto& [theirs, ours] : kLocaleNames) {
    if (name == theirs) name = ours;
  }
  const OV_CHARSET charset = FindByName(name);
  freelocale(locale);
  return charset;
}

}  // namespace

const char* net::IconvName(OV_CHARSET charset) {
  const Charset entry = Lookup(charset);
  return entry.iconvName ? entry.iconvName : entry.name;
}

bool net::IsOrderedByMark(OV_CHARSET charset) { return Lookup(charset).orderedByMark; }

std::int32_t COVIconvWrapper::GetCharSize(OV_CHARSET charset) { return Lookup(charset).unitBytes; }

OV_CHARSET COVIconvWrapper::GetOSCharset() {
  static const OV_CHARSET charset = LocaleCharset();
  return charset;
}

COVString COVIconvWrapper::CharsetEnumToString(OV_CHARSET charset) { return Lookup(charset).name; }

OV_CHARSET COVIconvWrapper::CharsetStringToEnum(const char* name) {
  if (!name) return OV_CHARSET_UNKNOWN;
  return name == std::string_view("MBCS") ? GetOSCharset() : FindByName(name);
}
