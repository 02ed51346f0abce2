#include "bench/netsetup/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::int64_t t_allocations = 0;

}  // namespace

namespace bench {

std::int64_t ThreadAllocations() { return t_allocations; }

}  // namespace bench

void* operator new(std::size_t size) {
  ++t_allocations;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
