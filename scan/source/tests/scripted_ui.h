// Between the tests and the UI.bundle that stands in for the real one.
#pragma once

#include "scan/source/api/scan_ui.h"

// The bundle's UIConnectUI hands out what this export was last given, and fails for null.
using SetScanUIProc = void (*)(IScanUI* ui);
