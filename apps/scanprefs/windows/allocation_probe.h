// The places of the window's dialogs where taking memory can fail. The program itself never fails there; a test build
// of it (tests/allocation_faults.cpp) fails the place that OLVEX_SCANPREFS_FAIL_ALLOCATION names, so that the tests can
// reach what the program does when memory runs out in a dialog.
#pragma once

#include <string_view>

// Throws std::bad_alloc in a test build told to fail at `site`; does nothing otherwise.
void ProbeAllocation(std::string_view site);
