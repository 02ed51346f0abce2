// Small routines on NUL-terminated UTF-16 arrays and byte strings, shaped like the familiar C ones, which the
// setup-script reader walks its compiled text with. An absent pointer reads as an empty string wherever a length is
// taken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace install::script {

// Encoding numbers of the byte-string forms. Byte strings on this platform are UTF-8, so the system's default
// C-string encoding is UTF-8 as well.
inline constexpr std::uint32_t kEncodingUtf8 = 4;
inline constexpr std::uint32_t kDefaultCStringEncoding = kEncodingUtf8;

std::size_t wcslen(const char16_t* s);
char16_t* wcscat(char16_t* dst, const char16_t* src);  // the new terminator's position
char16_t* wcscpy(char16_t* dst, const char16_t* src);
char16_t* wcsncpy(char16_t* dst, const char16_t* src, std::size_t n);  // writes no terminator
char16_t* wmemcpy(char16_t* dst, const char16_t* src, std::size_t n);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsicmp(const char16_t* a, const char16_t* b);
// The first n units of a (all of a when shorter) against the whole of b, without regard to case.
int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t n);  // NOLINT(bugprone-reserved-identifier)

const char16_t* CharNextW(const char16_t* p);
const char16_t* CharPrevW(const char16_t* start, const char16_t* p);
const char* AnsiNext(const char* p);
const char* AnsiPrev(const char* start, const char* p);
// With UTF-8 a lead byte steps over its whole sequence; every other byte, and every byte of other encodings, is one.
const char* CharNextExA(std::uint32_t codePage, const char* p, std::uint32_t flags);

}  // namespace install::script
