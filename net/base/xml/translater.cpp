/*
 * Decodes UTF-16, Shift_JIS and EUC-JP and writes UTF-8, along two routes. The streaming translate
 * decodes one character at a time straight into the output and leaves a cut one for the next call,
 * while the zero-terminated one goes through an array of UTF-16 units. EUC-JP has no table of its
 * own: its codes are first turned into Shift_JIS codes, which share one lookup table. A character
 * that cannot be mapped travels as the ordinary value kUnmapped and is written like any other, as
 * EF BF BE.
 */
#include "net/base/xml/translater.h"

#include <array>
#include <initializer_list>

#include "net/base/text/converter.h"
#include "platform/core/api/bytes.h"

namespace {

constexpr char16_t kUnmapped = PXP_EncodeTranslater::kUnmapped;
constexpr std::uint8_t kEucKatakana = 0x8E;
constexpr std::uint8_t kEucThreeBytes = 0x8F;

struct CodeRange {
  std::uint16_t first, last;
  bool Holds(unsigned code) const { return code >= first && code <= last; }
};

constexpr CodeRange kKatakana{0xA1, 0xDF};
constexpr CodeRange kEucByte{0xA1, 0xFE};
constexpr CodeRange kDoubleByte{0x8140, 0xEAA4};
constexpr CodeRange kNecRow{0x8740, 0x879C};
constexpr CodeRange kSmallRomanNumerals{0xFA40, 0xFA49};
constexpr CodeRange kHighSurrogates{0xD800, 0xDBFF};
constexpr CodeRange kLowSurrogates{0xDC00, 0xDFFF};

bool IsShiftJisLead(unsigned byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// JIS X 0208 and the NEC special characters, as the C library maps them.
class DoubleByteTable {
 public:
  // The order matters: Fill writes every code of its range, unmapped ones included, so the NEC row
  // must follow the wide range that contains it, and the two single entries must come last.
  DoubleByteTable() {
    Fill(kDoubleByte, "SHIFT_JIS");
    Fill(kNecRow, "CP932");
    At(0x815F) = 0xFF3C;
    At(0x879C) = 0x22C3;
  }

  // Unchecked: the code must lie in kDoubleByte, which shiftJIStoUnicodeChar tests first.
  char16_t operator[](std::uint16_t code) const { return units_[code - kDoubleByte.first]; }

 private:
  char16_t& At(unsigned code) { return units_[code - kDoubleByte.first]; }

  void Fill(CodeRange range, const char* charset) {
    net::Converter converter(charset, "UTF-16BE");
    for (unsigned code = range.first; code <= range.last; ++code) {
      const char bytes[] = {static_cast<char>(code >> 8), static_cast<char>(code)};
      // The range also runs over codes whose high byte is no lead byte, such as 0xA000; these
      // become unmapped without asking the converter. So does a result that is not exactly one
      // UTF-16 unit.
      const auto unit = IsShiftJisLead(code >> 8) ? converter.Convert({bytes, 2}) : std::nullopt;
      At(code) = unit && unit->size() == 2 ? platform::ByteReader(platform::AsBytes(*unit)).U16() : kUnmapped;
    }
  }

  std::array<char16_t, kDoubleByte.last - kDoubleByte.first + 1> units_;
};

// The decoders read one character. One that is cut overruns the reader.

char32_t DecodeUtf16(platform::ByteReader& in) {
  const char16_t first = in.U16();
  if (!kHighSurrogates.Holds(first)) return kLowSurrogates.Holds(first) ? kUnmapped : first;

  const std::size_t next = in.Position();
  const char16_t second = in.U16();
  // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
  if (kLowSurrogates.Holds(second)) return 0x10000 + ((first & 0x3FF) << 10) + (second & 0x3FF);
  // The unit after an unpaired high surrogate is a character of its own, so it is given back.
  // After an overrun the reader is left as it is, for the caller to see that the pair was cut.
  if (!in.Overran()) in.Seek(next);
  return kUnmapped;
}

char32_t DecodeShiftJis(platform::ByteReader& in) {
  const std::uint8_t first = in.U8();
  return PXP_EncodeTranslater::shiftJIStoUnicodeChar(IsShiftJisLead(first) ? first << 8 | in.U8() : first);
}

char32_t DecodeEucJp(platform::ByteReader& in) {
  const std::uint8_t first = in.U8();
  // A three-byte character is consumed whole, and its code stays the bare 0x8F, which maps to
  // nothing: it yields one kUnmapped rather than three.
  if (first == kEucThreeBytes) in.Skip(2);
  const std::uint16_t code = first == kEucKatakana || kEucByte.Holds(first) ? first << 8 | in.U8() : first;
  return PXP_EncodeTranslater::shiftJIStoUnicodeChar(PXP_EncodeTranslater::eucJPtoUnicodeChar(code));
}

}  // namespace

// U+3042 has two following bytes and becomes E3 81 82. The range is not checked and a surrogate
// would be encoded as it stands, so the callers here replace unpaired ones beforehand.
char* pxp::WriteUtf8(char32_t character, char* out) {
  constexpr std::uint8_t kLeads[] = {0x00, 0xC0, 0xE0, 0xF0};
  const int following = (character >= 0x80) + (character >= 0x800) + (character >= 0x10000);
  *out++ = static_cast<char>(kLeads[following] | character >> 6 * following);
  for (int i = following - 1; i >= 0; --i) *out++ = static_cast<char>(0x80 | (character >> 6 * i & 0x3F));
  return out;
}

char16_t PXP_EncodeTranslater::shiftJIStoUnicodeChar(std::uint16_t code) {
  if (code < 0x80) return code;
  if (kKatakana.Holds(code)) return 0xFF61 + (code - kKatakana.first);
  // These codes lie beyond kDoubleByte, so they must be handled before the range test below
  // rejects them.
  if (kSmallRomanNumerals.Holds(code)) return 0x2170 + (code - kSmallRomanNumerals.first);
  if (!kDoubleByte.Holds(code)) return kUnmapped;
  // Built on the first lookup that gets this far, and once only, even with several threads.
  static const DoubleByteTable kTable;
  return kTable[code];
}

std::uint16_t PXP_EncodeTranslater::eucJPtoUnicodeChar(std::uint16_t code) {
  const unsigned first = code >> 8, second = code & 0xFF;
  if (code < 0x80) return code;
  // Half-width katakana lose their prefix: 8E B1 becomes the single-byte Shift_JIS code B1.
  if (first == kEucKatakana && kKatakana.Holds(second)) return second;
  if (!kEucByte.Holds(first) || !kEucByte.Holds(second)) return kUnmapped;

  // Shift_JIS folds two rows of 94 cells into one lead byte, and steps over 0x7F and the katakana.
  const unsigned row = first - kEucByte.first, cell = row % 2 * 94 + (second - kEucByte.first);
  // A4 A2 is row 3 and cell 94 + 1 = 95, giving lead 1 + 0x81 = 0x82 and trail 95 + 0x41 = 0xA0,
  // so 0x82A0. From row 62 on, the lead continues at 0xE0, past the single-byte katakana.
  return (row / 2 + (row < 62 ? 0x81 : 0xC1)) << 8 | (cell + (cell < 63 ? 0x40 : 0x41));
}

namespace {

// Decodes a zero-terminated text into units; `decode` reads one character, of which the terminator cuts none.
template <class Decode>
std::size_t DecodeUnits(std::string_view in, std::endian order, char16_t* out, std::size_t capacity, Decode decode) {
  // Without room for the terminator nothing is written at all.
  if (capacity == 0) return 0;
  platform::ByteReader reader(platform::AsBytes(in), order);
  std::size_t count = 0;
  // One unit is held back for the terminator: a capacity of 4 takes three units, and the text
  // after them is left undecoded.
  while (!reader.AtEnd() && count + 1 < capacity) {
    const char32_t character = decode(reader);
    if (reader.Overran()) {
      out[count++] = kUnmapped;
      break;
    }
    // The cast loses nothing as long as `decode` yields single units. DecodeUtf16 would not do
    // here, since it joins pairs into values above 0xFFFF.
    out[count++] = static_cast<char16_t>(character);
  }
  out[count] = 0;
  return count;
}

// Looks at whole units, so two zero bytes that belong to different units, as in 41 00 00 30, do
// not end the text.
std::string_view ZeroTerminatedUnits(const char* in) {
  std::size_t size = 0;
  while (in[size] != 0 || in[size + 1] != 0) size += 2;
  return {in, size};
}

// UTF-16 passes through unit by unit: the surrogates are paired when UTF-8 is written.
char32_t TakeUnit(platform::ByteReader& in) { return in.U16(); }

}  // namespace

std::size_t PXP_EncodeTranslater::utf16LEtoUnicode(const char* in, char16_t* out, std::size_t capacity) {
  return DecodeUnits(ZeroTerminatedUnits(in), std::endian::little, out, capacity, TakeUnit);
}

std::size_t PXP_EncodeTranslater::utf16BEtoUnicode(const char* in, char16_t* out, std::size_t capacity) {
  return DecodeUnits(ZeroTerminatedUnits(in), std::endian::big, out, capacity, TakeUnit);
}

std::size_t PXP_EncodeTranslater::shiftJIStoUnicode(const char* in, char16_t* out, std::size_t capacity) {
  return DecodeUnits(in, std::endian::big, out, capacity, DecodeShiftJis);
}

std::size_t PXP_EncodeTranslater::eucJPtoUnicode(const char* in, char16_t* out, std::size_t capacity) {
  return DecodeUnits(in, std::endian::big, out, capacity, DecodeEucJp);
}

// `out` needs up to three bytes for each unit, plus one for the terminator; a surrogate pair takes
// four bytes for its two units.
char* PXP_EncodeTranslater::translateUnicodetoUTF8(const char16_t* in, char* out) {
  for (; *in != 0; ++in) {
    char32_t character = *in;
    if (kHighSurrogates.Holds(*in)) {
      // in[1] can be read even at the end, where it is the terminator. A high surrogate without a
      // low one becomes kUnmapped, and the next unit is then handled by itself.
      character = kLowSurrogates.Holds(in[1]) ? 0x10000 + ((*in & 0x3FF) << 10) + (in[1] & 0x3FF) : kUnmapped;
      if (character != kUnmapped) ++in;
    } else if (kLowSurrogates.Holds(*in)) {
      character = kUnmapped;
    }
    out = pxp::WriteUtf8(character, out);
  }
  *out = '\0';
  return out;
}

void PXP_EncodeTranslater::translate(const char* in, char* out) const {
  std::array<char16_t, kWorkUnits> units;
  switch (encoding_) {
    case PXP_ENCODING_UTF16LE: utf16LEtoUnicode(in, units.data(), units.size()); break;
    case PXP_ENCODING_UTF16BE: utf16BEtoUnicode(in, units.data(), units.size()); break;
    case PXP_ENCODING_SHIFT_JIS: shiftJIStoUnicode(in, units.data(), units.size()); break;
    case PXP_ENCODING_EUC_JP: eucJPtoUnicode(in, units.data(), units.size()); break;
    // `out` is left untouched here, without even a terminator.
    default: return;
  }
  translateUnicodetoUTF8(units.data(), out);
}

// `out` must have room for kMaxGrowth bytes per input byte: a single-byte Shift_JIS katakana
// already becomes three.
char* PXP_EncodeTranslater::translate(std::string_view& in, char* out, bool last) const {
  // For any other encoding `in` is left whole, so the caller cannot take an unshortened `in` for a
  // cut character.
  if (encoding_ < PXP_ENCODING_UTF16LE || encoding_ > PXP_ENCODING_EUC_JP) return out;
  const auto decode = encoding_ == PXP_ENCODING_SHIFT_JIS ? DecodeShiftJis
                      : encoding_ == PXP_ENCODING_EUC_JP  ? DecodeEucJp
                                                          : DecodeUtf16;
  platform::ByteReader reader(platform::AsBytes(in),
                              encoding_ == PXP_ENCODING_UTF16LE ? std::endian::little : std::endian::big);
  std::size_t done = 0;
  while (!reader.AtEnd()) {
    const char32_t character = decode(reader);
    if (reader.Overran()) break;
    out = pxp::WriteUtf8(character, out);
    // Moves on only after a complete character, so the bytes of a cut one stay in `in` for the
    // next call to complete.
    done = reader.Position();
  }
  in.remove_prefix(done);
  // On the last call the remainder can no longer be completed: it counts as one unmapped
  // character, however many bytes it has, and `in` ends up empty.
  if (!last || in.empty()) return out;

  // The end marker is a single byte even after UTF-16, and no character.
  if (in != std::string_view(&pxp::kEndMarker, 1)) out = pxp::WriteUtf8(kUnmapped, out);
  in = {};
  return out;
}
