// The line processing between the line store and the output conversions: reordering, clamping, sharpening, dust
// removal, software averaging and sub-scan averaging, in that order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "interpreters/film/line_filters.h"
#include "interpreters/film/reorder.h"
#include "interpreters/frame/api/dust_remover.h"
#include "interpreters/frame/api/frame.h"

namespace film {

class cScanner;

struct LineProcessing {
  LineReorder reorder;
  std::unique_ptr<interpreter::DustRemover> dust;
  std::uint32_t dustLineIndex = 0;
  platform::Bytes lineBuffer;                   // the assembled line
  std::array<platform::Bytes, 3> averageLines;  // the lines before, for sub-scan averaging
  // Without reordering, the lines before the last colour row reaches the area are dropped.
  bool skipPending = false;
  std::uint32_t skipLines = 0;
  // The distance of the colour rows in lines at 1600 dpi, and whether the device's own value is in use.
  double colourShift = 40.0;
  bool deviceShiftValid = false;
  // A dual-light scan's second stream, and each stream's line before for the interpolation between them.
  std::unique_ptr<interpreter::DustRemover> subDust;
  std::uint32_t dustSubLineIndex = 0;
  platform::Bytes subLine, prevMainLine, prevSubLine;
  SharpenScratch sharpen;
  bool mainStarted = false, subStarted = false;
  bool ready = false;
};

// The device reports the colour-row distance in hundredths of a line; only a value from 39 to 41 lines, fraction and
// all, is trusted.
std::optional<double> DeviceColourShift(std::uint32_t hundredths);

// Sets up the reordering of the scan in scanner.ESC_G_Scan_Param and scanner.Scan; false when the device's
// colour-row value cannot be read.
bool L2L_Calculate(cScanner& scanner);
// One finished line of the scan into `line`, which holds at least a device line.
bool ProcessLine(cScanner& scanner, interpreter::MutableBytes line);
// Forgets the processing state of the scan that ended.
void ReleaseLineProcessing(cScanner& scanner);

}  // namespace film
