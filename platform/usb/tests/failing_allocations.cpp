#include "platform/usb/tests/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations still to succeed on this thread before one fails; negative for none.
thread_local int untilFailure = -1;

void* Allocate(std::size_t size) {
  if (untilFailure >= 0 && untilFailure-- == 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void platform::usb::FailAllocationAfter(int count) { untilFailure = count; }

// These forms pair with each other; the array and aligned forms pair among themselves, whether or not they call these.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
