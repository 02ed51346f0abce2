/*
 * Returns at once for any site, so callers simply carry on.
 */
#include "apps/scanprefs/windows/allocation_probe.h"

void ProbeAllocation(std::string_view) {}
