// Inside PageMerger a failure travels as an exception that carries its code, and is turned back into a code where
// an operation, the save or the export ends.
#pragma once

#include <cstdint>

namespace pages {

inline constexpr std::int32_t kNilPointer = 'nilP';

struct Failure {
  std::int32_t code;
};

[[noreturn]] inline void Throw(std::int32_t code) { throw Failure{code}; }

inline void ThrowIfError(std::int32_t code) {
  if (code != 0) Throw(code);
}

template <class Pointer>
Pointer* ThrowIfNull(Pointer* pointer) {
  if (!pointer) Throw(kNilPointer);
  return pointer;
}

}  // namespace pages
