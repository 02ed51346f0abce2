// The test build's allocation probe: the place that OLVEX_SCANPREFS_FAIL_ALLOCATION names runs out of memory, every
// time that it is reached.
#include <cstdlib>
#include <new>

#include "apps/scanprefs/windows/allocation_probe.h"

void ProbeAllocation(std::string_view site) {
  const char* failing = std::getenv("OLVEX_SCANPREFS_FAIL_ALLOCATION");
  if (failing && site == failing) throw std::bad_alloc();
}
