// A sheet-fed scanner with a contact image sensor, driven through its chips' registers. sim/sheet/README.md says how it
// behaves, and what it expects of the register settings.
//
// The reply filter sees the control reads, named "registers NN" (the first one, in hexadecimal), "memory NN", "keys",
// "speed" and "status". Emptying a reply stalls the request.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/datasource/models/api/usb_products.h"
#include "sim/common/api/model.h"
#include "sim/wire/api/usb_device.h"

namespace sim {

struct SheetScannerConfig {
  std::uint16_t usbProduct = models::kSheetUsbProduct;
  // The flash holds the factory's shading for all four modes, with which a sheet is read exactly. Otherwise it is
  // erased, and the calibration status all zero.
  bool calibrated = true;
  // 0 or 1: where the factory put the shading.
  int flashBank = 0;
  // The 16 bytes at address 112, padded with zeros.
  std::string serialNumber = "#SIM0000042";
  bool highSpeed = true;
  // What the sensor sees beside and before the sheet is white, unless this is set. After the sheet it is always white.
  bool darkBacking = false;
};

// One start of the sensor, for calibration or for a picture.
struct SheetScan {
  std::uint32_t resolution = 0, feedResolution = 0;
  // In elements of the sensor. The sheet starts at 126 (300 dpi) or 150 (600 dpi).
  std::uint32_t firstPixel = 0, pixels = 0, lines = 0;
  int depth = 8;
  bool color = false;
  // 0 to 2, or 3 for grey from all three lights.
  int channel = 0;
  bool moving = false, lit = false, shaded = false, gamma = false;
  std::array<std::uint32_t, 3> lightTimes{};
  std::array<std::uint8_t, 3> offsets{}, gains{};
};

struct SheetRecord {
  std::vector<SheetScan> scans;
  // Feed moves in 1/600 inch; backwards is negative.
  std::vector<int> moves;
  int sheetsEjected = 0;
  std::size_t flashBytesRead = 0, flashBytesWritten = 0;
  std::vector<std::uint32_t> flashSectorsErased;
  // The four-byte transfers that even out the pipes' data toggles, and the reads that were given up.
  int dummyReads = 0, dummyWrites = 0, abortedReads = 0;
};

enum class FlashFault {
  kNone,
  kUnidentified,  // its identification is all zero
  kAlwaysBusy,    // an erase never ends
  kSilent,        // the controller never finishes a transfer
};

class SheetScanner : public UsbDevice {
 public:
  explicit SheetScanner(const SheetScannerConfig& config = {});

  // The slot takes one sheet at a time; this one replaces what is in it.
  void InsertSheet(Page sheet);
  // Also ends a jam.
  void RemoveSheet();
  // 1, 2, or 3 for both. They are reported once.
  void PressKeys(std::uint8_t keys);

  // The next sheet to be scanned sticks at this line.
  void JamAt(std::uint32_t line);
  // Moves never end.
  void StallMotor(bool stalled = true);
  // The lights' strength, where 1 is that of a new device.
  void SetBrightness(float brightness);
  void SetFlashFault(FlashFault fault);

  SheetRecord Recorded() const;
  void ClearRecord();
  bool HasSheet() const;
  bool Scanning() const;
  std::uint8_t Register(std::uint8_t number) const;
  std::uint16_t FrontEndRegister(std::uint8_t number) const;
  std::array<std::uint16_t, 256> GammaTable(int channel) const;
  // The 128 non-volatile bytes, and the 512 KiB of flash.
  Bytes Memory() const;
  void SetMemory(std::uint8_t address, const Bytes& bytes);
  Bytes Flash() const;
};

// The even light grey that the calibration's target levels are meant for: (218, 220, 225), wider than the sensor.
Page CalibrationSheet();

// The first page is in the slot.
Model SheetModel();

}  // namespace sim
