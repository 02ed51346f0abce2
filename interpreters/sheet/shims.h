// The timing services the interpreter was written against, on the platform clock.
#pragma once

#include <cstdint>

namespace sheet {

// Waits in whole ticks of a sixtieth of a second: a sixteenth of the milliseconds, and at least one.
void Sleep(std::uint32_t milliseconds);
std::uint32_t GetTickCount();

}  // namespace sheet
