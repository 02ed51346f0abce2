// Waits and time stamps, on the platform clock.
#pragma once

#include <cstdint>

namespace interpreter {

void Sleep(std::uint32_t milliseconds);

// Sixtieths of a second since the first call.
std::uint32_t TickCount2();

// Waits, and stores TickCount2() in `out` unless that is null.
void Delay2(std::uint32_t ticks, std::uint32_t* out);

}  // namespace interpreter
