// Choosing the stretch of the scan line to ask for: scanners take only certain widths, and nothing beyond their edge.
// What is asked for in excess or left out here, the pixel converters drop or fill in again.
#pragma once

#include <cstdint>

#include "scan/driver/pixels/convert.h"

namespace PMDD {

// In pixels at the scan resolution.
struct LineSpan {
  std::int64_t left = 0;
  std::int64_t width = 0;

  std::int64_t Right() const { return left + width; }
  bool IsEmpty() const { return left < 0 || width <= 0; }
  bool operator==(const LineSpan&) const = default;
};

// Widens `wanted` to a multiple of `unit`: to the right, else to the left; narrows it when there is no room.
LineSpan PreScanParamProcess(LineSpan wanted, std::int64_t unit, std::int64_t limit);

// For the extended commands. `alignmentBytes` is what the model wants its lines to be a multiple of, or 0.
LineSpan FitExtendedSpan(LineSpan wanted, std::int64_t limit, PixelFormat format, bool mirror,
                         std::uint32_t alignmentBytes);

// For the standard commands, whose widths are multiples of 8.
LineSpan FitStandardSpan(LineSpan wanted, std::int64_t limit, PixelFormat format, bool mirror);

// How many pixels of each received line come before the wanted ones.
std::uint32_t LeadingExcess(LineSpan wanted, LineSpan scanned, bool mirroredByScanner);

}  // namespace PMDD
