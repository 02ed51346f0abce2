// The scan set-up of ESC G and FS G: what the device side does itself, and what it asks of the command engine.
#pragma once

#include <cstdint>

#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {

// The command engine's share of a set-up. Each answers false when a device transfer or an allocation failed.
class SetupHost : public SetupHostTable {
 public:
  // Resets the engine's block counters and fills `p` from the parameter table, with the scan-type flags.
  virtual void PrepareWorkingParameters(stScanning_Param& p) = 0;
  // Reads the device status (bit 3 becomes the status value) and decides the preview switches into `scan`.
  virtual bool ReadStatusAndPreview(DeviceScanState& scan) = 0;
  // The curves to the device, then every line size and switch of the scan. The flatbed origin record has been read
  // into the device's Or_param just before.
  virtual bool Determine_Gamma() = 0;
  virtual bool Calculate_Pixel(stScanning_Param& p) = 0;
  // Line counts, and in `scan` the lines to read and the steps from the carriage to the first line.
  virtual bool Calculate_Line(const stScanning_Param& p, DeviceScanState& scan) = 0;
  // Reordering, dust removal and transfer plan; fills the lines per read of `scan`.
  virtual bool SetUpLineProcessing(const stScanning_Param& p, DeviceScanState& scan) = 0;
  // A dual-light second stream retained from an earlier scan, to be delivered without the device.
  virtual bool RetainedStreamSizes(stScanning_Param& p) = 0;
};

// Checks the working parameters as the parameter commands would have, before the device is touched: a table that
// came from the device or was left inconsistent by a sequence of commands is not trusted.
bool CheckWorkingParameters(const stScanning_Param& p, std::uint8_t optionType);

// Prepares and starts one scan. True when the device scan started, or when the scan ends before starting in a way
// that the host learns from its first block header (warming-up lamp, holder error, reported fatal error).
bool Init_Scanning(Device& device, SetupHost& host, std::uint8_t request);

}  // namespace film::device
