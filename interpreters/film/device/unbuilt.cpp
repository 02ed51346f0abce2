// The film unit's and the dual-light scans' calibrations that are not built yet. Each fails, so that the scan set-up
// fails instead of scanning with a device that nobody calibrated.
#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {

bool Device::TPU_DICE_HoleScan_Run(std::uint32_t, std::uint32_t) { return false; }
bool Device::IR_calibrate(const stScanning_Param&) { return false; }
bool Device::IR_Shading_Correction(const stScanning_Param&) { return false; }

}  // namespace film::device
