// The edge between the bundle and its C clients: no exception may cross it, since a C caller cannot catch one (its
// process would end). Every export runs its work through platform::ExportGuard with Failed, which turns what escapes
// into a result.
#pragma once

#include <new>
#include <type_traits>

#include "net/base/api/exception.h"
#include "platform/core/api/export.h"

namespace net {

// The stream and MIME functions' codes for memory and for an unexpected failure; this header stays free of the
// exports' declarations, since the C++ names of the collection functions must not see them.
inline constexpr int kBoundaryNoMemory = -17;
inline constexpr int kBoundaryUnexpected = -101;

// What an export answers when its work throws: -17 for memory and -101 for anything else where it returns a code,
// false, null, or nothing at all.
template <class Result>
Result FailedBoundary(bool memory) noexcept {
  if constexpr (std::is_same_v<Result, bool>) {
    return false;
  } else if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else if constexpr (!std::is_void_v<Result>) {
    return static_cast<Result>(memory ? kBoundaryNoMemory : kBoundaryUnexpected);
  }
}

// What platform::ExportGuard answers for an export whose work throws. It runs inside the handler, and releases an
// exception that was thrown as a pointer.
struct BoundaryFailure {
  bool memory;

  template <class Result>
  operator Result() const noexcept {  // NOLINT(google-explicit-constructor): it stands for any export's result
    return FailedBoundary<Result>(memory);
  }
};

inline BoundaryFailure Failed(platform::Thrown thrown) noexcept {
  try {
    throw;
  } catch (EOVException* released) {
    const ExceptionPtr error(released);
  } catch (...) {
    // Nothing else is held.
  }
  return {thrown == platform::Thrown::kNoMemory};
}

}  // namespace net
