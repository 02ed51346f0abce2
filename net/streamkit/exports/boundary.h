// The edge between the bundle and its C clients: no exception may cross it, since a C caller cannot catch one (its
// process would end). Every export runs its work through Guarded, which turns what escapes into a result.
#pragma once

#include <new>
#include <type_traits>

#include "net/base/api/exception.h"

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

template <class Work>
auto Guarded(Work&& work) noexcept -> decltype(work()) {
  using Result = decltype(work());
  try {
    return work();
  } catch (EOVException* thrown) {
    const ExceptionPtr error(thrown);
    return FailedBoundary<Result>(false);
  } catch (const std::bad_alloc&) {
    return FailedBoundary<Result>(true);
  } catch (...) {
    return FailedBoundary<Result>(false);
  }
}

}  // namespace net
