/*
 * Ties OV_CHARSET values to the names iconv understands, finds the character set of the
 * environment and measures how many bytes one code unit takes. The work rests on one table indexed
 * by the enum value: Lookup reads it by position, FindByName searches it by name.
 * OV_CHARSET_SYSTEM is replaced by the environment's set before the table is read. That set and
 * the measured unit sizes are worked out once, on first use, and kept in function-local statics.
 */
#include "net/base/text/charsets.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <iterator>

#include "net/base/api/iconv_wrapper.h"

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// A default-constructed entry, with an empty name and no iconvName, stands for a value outside the
// table.
struct Charset {
  const char* name = "";
  const char* iconvName = nullptr;  // Where it differs.
  // The iconv name of such an entry must end in "BE": that is the order assumed without a mark,
  // and ToUtf8 overwrites those two letters with "LE" when it finds a little-endian mark.
  bool orderedByMark = false;
};

// Indexed by OV_CHARSET.
// clang-format off
constexpr Charset kCharsets[] = {
    /*   0 */ {"ASCII"}, {"ISO-8859-1"}, {"ISO-8859-2"}, {"ISO-8859-3"}, {"ISO-8859-4"}, {"ISO-8859-5"}, {"ISO-8859-7"},
              {"ISO-8859-9"}, {"ISO-8859-10"}, {"ISO-8859-13"},
    /*  10 */ {"ISO-8859-14"}, {"ISO-8859-15"}, {"ISO-8859-16"}, {"KOI8-R"}, {"KOI8-U"}, {"KOI8-RU"}, {"CP1250"},
              {"CP1251"}, {"CP1252"}, {"CP1253"},
    /*  20 */ {"CP1254"}, {"CP1257"}, {"CP850"}, {"CP866"}, {"MacRoman", "MACINTOSH"},
              {"MacCentralEurope", "MAC-CENTRALEUROPE"}, {"MacIceland", "MAC-IS"}, {"MacCroatian"},
              {"MacRomania"}, {"MacCyrillic"},
    /*  30 */ {"MacUkraine", "MAC-UK"}, {"MacGreek"}, {"MacTurkish"}, {"Macintosh"}, {"ISO-8859-6"}, {"ISO-8859-8"},
              {"CP1255"}, {"CP1256"}, {"CP862"}, {"MacHebrew"},
    /*  40 */ {"MacArabic"}, {"EUC-JP"}, {"SHIFT_JIS"}, {"CP932"}, {"ISO-2022-JP"}, {"ISO-2022-JP-2"},
              {"ISO-2022-JP-1", "ISO-2022-JP-2"}, {"EUC-CN"}, {"HZ"}, {"GBK"},
    /*  50 */ {"GB18030"}, {"EUC-TW"}, {"BIG5"}, {"CP950"}, {"BIG5-HKSCS"}, {"ISO-2022-CN"}, {"ISO-2022-CN-EXT"},
              {"EUC-KR"}, {"CP949"}, {"ISO-2022-KR"},
    /*  60 */ {"JOHAB"}, {"ARMSCII-8"}, {"Georgian-Academy"}, {"Georgian-PS"}, {"KOI8-T"}, {"TIS-620"}, {"CP874"},
              {"MacThai"}, {"MuleLao-1"}, {"CP1133"},
    /*  70 */ {"HP-ROMAN8"}, {"NEXTSTEP"}, {"UTF-8"}, {"UCS-2", "UCS-2BE", true}, {"UCS-2BE"}, {"UCS-2LE"},
              {"UCS-4", "UCS-4BE", true}, {"UCS-4BE"}, {"UCS-4LE"}, {"UTF-16", "UTF-16BE", true},
    /*  80 */ {"UTF-16BE"}, {"UTF-16LE"}, {"UTF-32", "UTF-32BE", true}, {"UTF-32BE"}, {"UTF-32LE"},
              {"UTF-7"}, {"C99"}, {"JAVA"}, {"UCS-2-INTERNAL", kLittleEndian ? "UCS-2LE" : "UCS-2BE"},
              {"UCS-4-INTERNAL", kLittleEndian ? "UCS-4LE" : "UCS-4BE"},
    /*  90 */ {"CP437"}, {"CP737"}, {"CP775"}, {"CP852"}, {"CP853"}, {"CP855"}, {"CP857"}, {"CP858"}, {"CP860"},
              {"CP861"},
    /* 100 */ {"CP863"}, {"CP865"}, {"CP869"}, {"CP1125"}, {"CP864"}, {"EUC-JISX0213"}, {"Shift_JISX0213"},
              {"ISO-2022-JP-3"}, {"TDS565"}, {"RISCOS-LATIN1"},
};
// clang-format on

Charset Lookup(OV_CHARSET charset) {
  if (charset == OV_CHARSET_SYSTEM) charset = COVIconvWrapper::GetOSCharset();
  // The system set goes through the range check too, since the environment may name a set that the
  // table lacks.
  return charset >= 0 && charset < std::ssize(kCharsets) ? kCharsets[charset] : Charset();
}

// Compares exactly, case included, and only with `name`, not `iconvName`: "MacRoman" is found,
// "MACINTOSH" is not.
OV_CHARSET FindByName(std::string_view name) {
  for (std::int32_t i = 0; i < std::ssize(kCharsets); ++i) {
    if (name == kCharsets[i].name) return static_cast<OV_CHARSET>(i);
  }
  return OV_CHARSET_UNKNOWN;
}

// Asks the environment, since the program may never call setlocale(). A locale that is not installed means "C".
OV_CHARSET LocaleCharset() {
  // Codeset names that the table spells differently or that are to count as another entry: a
  // locale reporting KOI8-R ends up at KOI8-RU, index 15, not at index 13.
  constexpr std::pair<std::string_view, std::string_view> kLocaleNames[] = {
      {"ANSI_X3.4-1968", "ASCII"}, {"GB2312", "EUC-CN"}, {"KOI8-R", "KOI8-RU"}, {"GEORGIAN-PS", "Georgian-PS"}};

  const locale_t locale = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (!locale) return OV_CHARSET_ASCII;
  std::string_view name = nl_langinfo_l(CODESET, locale);
  for (const auto& [theirs, ours] : kLocaleNames) {
    if (name == theirs) name = ours;
  }
  const OV_CHARSET charset = FindByName(name);
  // `name` may still point into the locale's data, so the locale is freed only after the search.
  freelocale(locale);
  return charset;
}

// The position of ISO-2022-KR in kCharsets; it has to follow if entries move.
constexpr auto kIso2022Kr = static_cast<OV_CHARSET>(59);

// The bytes in which the C library writes "a": one code unit, less a leading byte-order mark. A set that the library
// cannot convert to, or that gives nothing, counts as one byte.
std::int32_t MeasureUnit(OV_CHARSET charset) {
  // It announces itself once at the start of a text, and its letters are single bytes.
  if (charset == kIso2022Kr) return 1;
  const iconv_t descriptor = iconv_open(net::IconvName(charset), "ASCII");
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return 1;
  char letter[] = "a";
  char unit[6];
  char* in = letter;
  char* out = unit;
  std::size_t inLeft = 1, outLeft = sizeof unit;
  const bool converted = iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(descriptor);
  // A failed conversion counts as nothing written, which the last line raises to 1.
  std::int32_t bytes = converted ? static_cast<std::int32_t>(out - unit) : 0;
  const std::string_view written(unit, static_cast<std::size_t>(bytes));
  // FF FE 61 00 is 4 bytes, less the mark 2. UTF-32LE writes 61 00 00 00 without a mark and stays
  // at 4.
  if (bytes > 1 && (written.starts_with("\xFF\xFE") || written.starts_with("\xFE\xFF"))) bytes -= 2;
  return std::max(bytes, 1);
}

// Measured once, on first use.
const std::array<std::int32_t, std::size(kCharsets)>& UnitSizes() {
  static const auto sizes = [] {
    std::array<std::int32_t, std::size(kCharsets)> measured{};
    // MeasureUnit must not call GetCharSize, because that would enter this static again while it
    // is being initialised.
    for (std::size_t i = 0; i < measured.size(); ++i) measured[i] = MeasureUnit(static_cast<OV_CHARSET>(i));
    return measured;
  }();
  return sizes;
}

}  // namespace

// The entry is a local copy, but its pointers lead to string literals, so the result stays valid.
const char* net::IconvName(OV_CHARSET charset) {
  const Charset entry = Lookup(charset);
  return entry.iconvName ? entry.iconvName : entry.name;
}

bool net::IsOrderedByMark(OV_CHARSET charset) { return Lookup(charset).orderedByMark; }

std::int32_t COVIconvWrapper::GetCharSize(OV_CHARSET charset) {
  // Resolved here because the sizes are indexed directly, without Lookup. A value outside the
  // table counts as one byte.
  if (charset == OV_CHARSET_SYSTEM) charset = GetOSCharset();
  return charset >= 0 && charset < std::ssize(kCharsets) ? UnitSizes()[static_cast<std::size_t>(charset)] : 1;
}

// A change to the environment after the first call has no effect.
OV_CHARSET COVIconvWrapper::GetOSCharset() {
  static const OV_CHARSET charset = LocaleCharset();
  return charset;
}

COVString COVIconvWrapper::CharsetEnumToString(OV_CHARSET charset) { return Lookup(charset).name; }

// "MBCS" is an alias for the environment's set and is not in the table.
OV_CHARSET COVIconvWrapper::CharsetStringToEnum(const char* name) {
  if (!name) return OV_CHARSET_UNKNOWN;
  return name == std::string_view("MBCS") ? GetOSCharset() : FindByName(name);
}
