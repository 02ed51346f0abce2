/*
 * Turns millisecond waits into platform ticks and tick counts into milliseconds, widening to 64
 * bits before multiplying by 1000.
 */
#include "interpreters/sheet/shims.h"

#include <algorithm>

#include "interpreters/frame/api/timing.h"

namespace sheet {

void Sleep(std::uint32_t milliseconds) { interpreter::Delay2(std::max<std::uint32_t>(1, milliseconds / 16), nullptr); }

std::uint32_t GetTickCount() {
  return static_cast<std::uint32_t>(std::uint64_t{interpreter::TickCount2()} * 1000 / 60);
}

}  // namespace sheet
