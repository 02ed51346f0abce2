// Allocations that fail on demand, to see what an exception leaves behind. The test program replaces the global
// allocation functions; until a thread asks for a failure they only pass on to malloc and free.
#pragma once

namespace platform::usb {

// The calling thread's allocation after `count` more that succeed throws std::bad_alloc, once; negative for none.
void FailAllocationAfter(int count);

}  // namespace platform::usb
