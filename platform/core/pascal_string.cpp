/*
 * Copies text into length-prefixed Pascal strings and compares UTF-8 names without regard to case.
 * The comparison takes one folded character at a time off both views, and a stray byte counts as a
 * character of its own.
 */
#include "platform/core/api/pascal_string.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwctype>

namespace platform {
namespace {

bool IsContinuation(char byte) { return (byte & 0xC0) == 0x80; }

// Takes the first character off `text` and gives it in lower case.
std::wint_t TakeFolded(std::string_view& text) {
  // Not the user's locale: two names must match alike for everybody.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  constexpr std::wint_t kBeyondUnicode = 0x110000;

  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length == 1 || length > text.size() || !std::ranges::all_of(text.substr(1, length - 1), IsContinuation)) {
    text.remove_prefix(1);
    if (lead >= 0x80) return kBeyondUnicode + lead;  // A stray byte equals only itself.
    return lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead;
  }
  std::wint_t character = lead & (0x7F >> length);
  for (const char byte : text.substr(1, length - 1)) character = character << 6 | (byte & 0x3F);
  text.remove_prefix(length);
  return unicode ? towlower_l(character, unicode) : character;
}

}  // namespace

// `out` needs room for capacity + 1 bytes, as the length goes first. False means that the text was
// cut.
bool CopyToPascal(std::string_view text, unsigned char* out, std::size_t capacity) {
  std::size_t length = std::min({text.size(), capacity, std::size_t{255}});
  const bool whole = length == text.size();
  // text[length] is the first byte left out: while it is a continuation byte, the cut lies inside
  // a character and moves back. A two-byte character with a capacity of 1 thus leaves length 0.
  for (int back = 0; !whole && back < 3 && length > 0 && IsContinuation(text[length]); ++back) --length;
  if (length > 0) std::memmove(out + 1, text.data(), length);
  out[0] = static_cast<unsigned char>(length);
  return whole;
}

// The sizes are not compared first, since a letter's two cases may take different numbers of
// bytes.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    if (TakeFolded(a) != TakeFolded(b)) return false;
  }
  return a.empty() && b.empty();
}

}  // namespace platform
