// The C library's string functions for pointers that may be null.
#pragma once

#include <cstdlib>
#include <cstring>

// Turns null pointers into harmless cases: a copy with a null on either side does nothing, and
// null text reads as 0.0.
inline double _TConvertChartoDouble(const char* text) { return text ? std::atof(text) : 0.0; }

inline void _TStrConvertMemcpy(void* to, const void* from, std::size_t count) {
  if (to && from) std::memcpy(to, from, count);
}

inline void _TStrConvertCpy(char* to, const char* from) {
  if (to && from) std::strcpy(to, from);
}

inline void _TlStrConvertCpy(char* to, const char* from) { _TStrConvertCpy(to, from); }

// Like strncpy, writes no closing zero when `from` has `count` characters or more.
inline void _TStrConvertNCpy(char* to, const char* from, std::size_t count) {
  if (to && from) std::strncpy(to, from, count);
}
