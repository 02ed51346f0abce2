// The office model: a flatbed with a duplex feeder on USB, which the data source "Sim Office" drives.
#pragma once

#include "sim/common/api/model.h"
#include "sim/scanner/api/scanner.h"

namespace sim {

Model OfficeModel();

// Lays the first page on the glass and all of them in the feeder, and arms the fault. Models that put the same scanner
// behind another connection use it too.
void PrepareOfficeScanner(Scanner& scanner, const ModelOptions& options);
// Takes out a jammed sheet and closes the feeder's cover.
void PutOfficeScannerRight(Scanner& scanner);

}  // namespace sim
