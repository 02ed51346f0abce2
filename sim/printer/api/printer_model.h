// The remote-request printers of olvex-sim: "olvex-sim --model printer" (plain bytes on USB) and "printer-d4"
// (packet mode), with --listen also on TCP.
#pragma once

#include "sim/common/api/model.h"

namespace sim {

Model PrinterModel();
Model PrinterD4Model();

}  // namespace sim
