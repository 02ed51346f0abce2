// What the command engine still asks of the device side beyond film::device::Device: the scan set-up that ties the
// engine to the device programming, and the lamp test.
//
// The command engine owns the scan state (cScanner: ESC_CMD, Scan, buffers, the flags) and the Device with its
// channel. Each operation returns false when a device transfer fails or the device answers wrongly, and leaves the
// reason where the engine's conventions say (the USB error word, gInterpreterErrorCode, Fatal_Flag, Holder_Error).
#pragma once

#include <cstdint>
#include <span>

namespace film {
class cScanner;
}

namespace film::device {

// Prepares a complete scan for ESC G (prefix 0x1B) or FS G (0x1C) from scanner.ESC_CMD. On success it has filled
// scanner.ESC_G_Scan_Param and the scan's sizes and switches in scanner.Scan (the geometry: Calculate_Pixel and
// Calculate_Line), planned the transfer (scanner.CalculateTransferParam) and started the device
// (channel.start_scan), unless the lamp turned out to be warming up: then it returns true without starting anything
// and leaves Warmup_Flag set. The engine has reset End_Of_Scan, Abort_Flag and the block counters before.
bool Init_Scanning(cScanner& scanner, std::uint8_t prefix);

// One plane of the lamp-test commands ESC CB, D1, E5 and E6 (`command`); `step` is 1, 0, then 2. Fills `plane`,
// which is at least as long as the header promised.
bool Lamp_Test(cScanner& scanner, std::uint8_t command, int step, std::span<std::uint8_t> plane);

}  // namespace film::device
