// The standard paper sizes that a scanner's sensors tell apart.
#pragma once

#include <cstdint>
#include <optional>

#include "scan/driver/api/records.h"
#include "scan/driver/protocol/protocol.h"

namespace PMDD {

struct PaperSize {
  std::uint32_t code;
  std::uint32_t width, height;  // thousandths of an inch

  DETECTED_PAPER_SIZE InPixels(std::uint32_t resolution) const;
};

// Nothing when the sensors see no standard size.
std::optional<PaperSize> SensedPaper(SizeSensors sensors);

// The sensed size in pixels at `resolution`, or else `maximum` with kPaperCodeUnknown.
DETECTED_PAPER_SIZE DetectedSize(SizeSensors sensors, std::uint32_t resolution, Area maximum);

// A shorter size of the same width, which sensors that feel only the width cannot tell from `paper`.
std::optional<PaperSize> ShorterPaper(const PaperSize& paper);

// Whether text recognition must be told of the size: most of these lie across.
bool IsOCRPaper(SizeSensors sensors);

}  // namespace PMDD
