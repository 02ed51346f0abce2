// A duplex document scanner that takes 16-byte command blocks. sim/feeder/README.md says how it behaves.
//
// The record and the reply filter name a block by its opcode and sub-code in decimal: "18/2", "40/4". The filter sees a
// block's status and its data one after the other, and the status before each packet of lines as "packet".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/datasource/models/api/usb_products.h"
#include "sim/common/api/model.h"
#include "sim/wire/api/usb_device.h"

namespace sim {

struct FeederScannerConfig {
  std::uint16_t usbProduct = models::kFeederUsbProduct;
  // Six characters.
  std::string modelCode = "SIMFDR";
  std::uint32_t firmwareVersion = 123;
  // How many lines (up to 255) the host has to drain when it aborts a scan.
  int linesPendingAtAbort = 0;
};

// Each has the value of the error code that the device sends in place of a packet.
enum class FeederFault : std::uint32_t {
  kFatal = 33,  // lasts
  kMisfeed = 49,
  kJam = 54,  // lasts
  kPaperOut = 264,
  kDoubleFeed = 270,  // lasts
  kStopKey = 291,
  kCoverOpened = 292,  // lasts
};

// One start of the device, which in a continuous batch covers many sheets.
struct FeederScan {
  bool duplex = false, continuous = false;
  std::uint32_t resolutionX = 0, resolutionY = 0;
  std::uint32_t left = 0, width = 0, pageLines = 0, lineBytes = 0;
  // 1, 8 or 24.
  std::uint32_t bitsPerPixel = 0;
  std::uint32_t threshold = 0;
  // The whole block that the above come from.
  std::array<std::uint32_t, 45> values{};
};

struct FeederRecord {
  // A block that found the device busy is there each time that it was sent.
  std::vector<std::string> commands;
  std::vector<FeederScan> scans;
  // The last of each, as sent. Only the grey parameters change the picture.
  Bytes gammaTables, colorMatrix, greyParameters;
  int sheetsFed = 0;
};

class FeederScanner : public UsbDevice {
 public:
  explicit FeederScanner(const FeederScannerConfig& config = {});

  // Adds to the stack. A one-sided scan takes each page for a sheet; a duplex scan takes them in pairs, front and back,
  // and finds a missing last back blank. Pages run along the left edge, and all around them is white.
  void LoadFeeder(const std::vector<Page>& pages);
  void EmptyFeeder();
  // It is reported once.
  void PressButton();

  // Strikes once, after `afterSheets` good sheets and `line` lines of the next one's front, or else before its last.
  // The sheet is lost.
  void Inject(FeederFault fault, int afterSheets = 0, std::uint32_t line = 0);
  // Brings about one of the lasting faults at once, outside a scan.
  void SetFault(FeederFault fault);
  // The person at the scanner puts a lasting fault right.
  void ClearFault();
  // Turns away the next so many blocks, or kForever; 0 ends it.
  void StayBusy(int blocks);
  // An abort is never reported as finished.
  void HangAtAbort(bool hangs = true);

  FeederRecord Recorded() const;
  void ClearRecord();
  std::size_t PagesInFeeder() const;  // those not yet drawn in
  bool Scanning() const;
  // The 192 non-volatile bytes, and the 256 of working memory.
  Bytes Memory() const;
  Bytes WorkingMemory() const;
};

// All pages are in the feeder.
Model FeederModel();

}  // namespace sim
