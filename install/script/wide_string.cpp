/*
 * Works on NUL-terminated char16_t text and steps through byte text. Lengths, copies and
 * comparisons accept a null source, which counts as empty or copies nothing. The copying functions
 * take no destination size, so the caller must provide the room. Comparisons answer -1, 0 or 1,
 * and the caseless ones meet in _wcsnicmp, which folds ASCII letters only.
 */
#include "install/script/api/wide_string.h"

namespace install::script {
namespace {

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

int Sign(int difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

}  // namespace

std::size_t wcslen(const char16_t* s) {
  if (!s) return 0;
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

char16_t* wcscat(char16_t* dst, const char16_t* src) {
  if (!dst || !src) return nullptr;
  char16_t* end = dst + wcslen(dst);
  while ((*end = *src++)) ++end;
  // Points at the new terminator and not at dst, so a further append can start there without a
  // rescan.
  return end;
}

char16_t* wcscpy(char16_t* dst, const char16_t* src) {
  char16_t* out = dst;
  if (src) {
    while ((*out++ = *src++)) {
    }
  } else {
    *out = 0;
  }
  return dst;
}

// Writes neither terminator nor padding: XYZ with n = 2 over abcd leaves XYcd.
char16_t* wcsncpy(char16_t* dst, const char16_t* src, std::size_t n) {
  const std::size_t count = wcslen(src) < n ? wcslen(src) : n;
  for (std::size_t i = 0; i < count; ++i) dst[i] = src[i];
  return dst;
}

char16_t* wmemcpy(char16_t* dst, const char16_t* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  return dst;
}

int wcscmp(const char16_t* a, const char16_t* b) {
  static constexpr char16_t kEmpty[] = u"";
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  while (*a && *a == *b) ++a, ++b;
  return Sign(static_cast<int>(*a) - static_cast<int>(*b));
}

// The largest size_t serves as no limit.
int wcsicmp(const char16_t* a, const char16_t* b) { return _wcsnicmp(a, b, static_cast<std::size_t>(-1)); }

int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t n) {  // NOLINT(bugprone-reserved-identifier)
  static constexpr char16_t kEmpty[] = u"";
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  // The first n units of a, all of a when shorter, against the whole of b.
  std::size_t i = 0;
  for (; i < n && a[i]; ++i) {
    const int difference = static_cast<int>(Folded(a[i])) - static_cast<int>(Folded(b[i]));
    if (difference != 0) return Sign(difference);
  }
  // Units left in b make a the smaller. A shorter b has already returned 1 in the loop, at its
  // terminator.
  return b[i] ? -1 : 0;
}

const char16_t* CharNextW(const char16_t* p) { return p + 1; }
const char16_t* CharPrevW(const char16_t* start, const char16_t* p) { return p <= start ? start : p - 1; }
const char* AnsiNext(const char* p) { return p + 1; }
const char* AnsiPrev(const char* start, const char* p) { return p <= start ? start : p - 1; }

// The step follows from the lead byte alone: C3 moves by 2, a stray 80 by 1.
const char* CharNextExA(std::uint32_t codePage, const char* p, std::uint32_t /*flags*/) {
  if (codePage != kEncodingUtf8) return p + 1;
  const auto lead = static_cast<unsigned char>(*p);
  if ((lead & 0xE0) == 0xC0) return p + 2;
  if ((lead & 0xF0) == 0xE0) return p + 3;
  if ((lead & 0xF8) == 0xF0) return p + 4;
  return p + 1;
}

}  // namespace install::script
