// How a bundle's entry points are written: each export is one call to ExportGuard, and the bundle's own resource file
// is opened once, when it is loaded, by OLVEX_BUNDLE_LIFETIME.
#pragma once

#include <concepts>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/core/api/resources.h"

// Marks an entry point of a bundle. It must also stand among the bundle's EXPORTS.
#define OLVEX_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform {

// Opens Contents/Resources/NAME.rsrc of the bundle whose code or data lies at `address`, leaving the current file as
// it was; kNoResFile for a binary that is no bundle or has no resource map.
ResFileRef OpenResourceMapAt(const void* address);

// Every binary that includes this header has one of its own.
[[gnu::visibility("hidden")]] inline ResFileRef ownResFile = kNoResFile;

// The resource file of the bundle into which the caller was linked, open from its load to its unload; kNoResFile in a
// program, a bundle without resources, or a bundle that does not name its lifetime.
[[gnu::visibility("hidden")]] inline ResFileRef BundleResFile() { return ownResFile; }

// What ExportGuard tells a failure that depends on what was thrown.
enum class Thrown { kNoMemory, kOther };

namespace detail {

template <class Result, class Failure>
Result FailureValue(Failure& failure, Thrown thrown) noexcept {
  if constexpr (std::is_void_v<Result>) {
    try {
      failure(thrown);
    } catch (...) {
      // Nothing is left to answer.
    }
  } else if constexpr (std::is_invocable_r_v<Result, Failure&, Thrown>) {
    try {
      return failure(thrown);
    } catch (...) {
      return Result{};
    }
  } else {
    return static_cast<Result>(failure);
  }
}

}  // namespace detail

// Runs the body of an export with the bundle's own resource file current, and puts the caller's back afterwards. An
// exception becomes `failure`: a value of the body's result type, or a function of Thrown that gives one. Such a
// function runs inside the handler, so it may rethrow the exception to release what it holds.
template <class Failure, std::invocable Body, class Result = std::invoke_result_t<Body&>>
Result ExportGuard(Failure failure, Body&& body) noexcept {
  try {
    const ResFileGuard resources(BundleResFile());
    return body();
  } catch (const std::bad_alloc&) {
    return detail::FailureValue<Result>(failure, Thrown::kNoMemory);
  } catch (...) {
    return detail::FailureValue<Result>(failure, Thrown::kOther);
  }
}

// An export without a result, where an exception simply ends the body.
template <std::invocable Body>
void ExportGuard(Body&& body) noexcept {
  static_assert(std::is_void_v<std::invoke_result_t<Body&>>, "an export with a result names its failure value");
  ExportGuard([](Thrown) {}, body);
}

// Says that an export's work is to change which resource file is current for its caller, so that the guard leaves
// the files as the body sets them and only turns an exception into nothing.
struct LeavesResFile {};

template <std::invocable Body>
void ExportGuard(LeavesResFile, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    // The caller's files stay as they were when the body gave up.
  }
}

}  // namespace platform

// Names the functions that run when a bundle or program is loaded, by whatever means, and when it is unloaded or the
// process exits. Write it once, beside the exports. The initialiser runs after all global objects have been
// constructed (the linker sorts its section behind theirs), and the terminator before they are destroyed. The bundle's
// own resource file is open around both.
#define OLVEX_BUNDLE_LIFETIME(initialiser, terminator)                                           \
  static void OlvexStartBundle() {                                                               \
    ::platform::ownResFile = ::platform::OpenResourceMapAt(&::platform::ownResFile);             \
    initialiser();                                                                               \
    static const struct Ending {                                                                 \
      ~Ending() {                                                                                \
        terminator();                                                                            \
        ::platform::CloseResFile(std::exchange(::platform::ownResFile, ::platform::kNoResFile)); \
      }                                                                                          \
    } ending;                                                                                    \
  }                                                                                              \
  [[gnu::used, gnu::section(".init_array.65537")]] static void (*olvexStartBundle)() = OlvexStartBundle
