// How many blocks the calling thread has allocated with operator new since it started. The program that links
// allocation_count.cpp counts them through its replacement of the global operator new.
#pragma once

#include <cstdint>

namespace bench {

std::int64_t ThreadAllocations();

}  // namespace bench
