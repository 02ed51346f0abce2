// What the driver sessions of the fuzz targets share: the page they scan first, and the reading of a page that checks
// each band against what the driver promises its caller.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scan/driver/commands/general_cmd.h"

namespace fuzz {

// A few pixels of colour or line art at 75 dpi, from the glass or the feeder.
inline PMScanParameter SmallPage(bool lineArt, bool feeder) {
  return {.lOffsetX = 3,
          .lWidth = 5,
          .lHeight = 7,
          .lResolutionX = 75,
          .lResolutionY = 75,
          .lScaleX = 100,
          .lScaleY = 100,
          .dwMonochrome = lineArt,
          .dwBitDepth = lineArt ? kPMDepth1 : kPMDepth8,
          .dwColorCorrection = 1,
          .eOptionType = feeder ? OptionType::kFeeder : OptionType::kFlatbed,
          .dwADFType = 1};
}

// Reads a page in bands of three lines; false when the driver fails it. Aborts when the driver breaks a promise: a
// failure that leaves no error, or a band that is empty, holds more lines than the buffer or the rest of the page,
// or is not whole lines.
inline bool ReadPage(PMDD::GeneralCmd& scanner, PMScanParameter request) {
  constexpr std::int64_t kBandLines = 3;
  if (!scanner.InitAcquire(&request, nullptr)) return false;
  const std::uint32_t lineBytes = request.dwMonochrome ? (request.lWidth + 7) / 8 : 3 * request.lWidth;
  std::vector<std::uint8_t> band(kBandLines * lineBytes);
  for (std::int64_t left = request.lHeight; left > 0;) {
    PMImageInfo read{};
    if (!scanner.AcquireImage(band.data(), static_cast<std::uint32_t>(band.size()), &read)) {
      if (scanner.GetLastError() == kPMNoError) std::abort();
      return false;
    }
    if (read.dwLines == 0 || read.dwLines > std::min(left, kBandLines) || read.dwBytes != read.dwLines * lineBytes)
      std::abort();
    left -= read.dwLines;
  }
  return true;
}

}  // namespace fuzz
