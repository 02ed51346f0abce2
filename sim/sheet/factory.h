// What the factory leaves in a new device.
#pragma once

#include "sim/sheet/api/sheet_scanner.h"

namespace sim::sheet {

Bytes FactoryMemory(const SheetScannerConfig& config);
Bytes FactoryFlash(const SheetScannerConfig& config);

}  // namespace sim::sheet
