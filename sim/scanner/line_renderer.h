// Turns a page into the lines that the sensor delivers for one scan.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "sim/scanner/api/scanner.h"
#include "sim/scanner/settings.h"

namespace sim {

class LineRenderer {
 public:
  // The settings must be ones that the scanner accepts. The tables count only when the gamma mode asks for them.
  LineRenderer(const ScannerConfig& config, const ScanSettings& settings, const ToneTables& tables, Page page);

  // `out` is one line long.
  void Render(std::uint32_t line, std::span<std::uint8_t> out);

 private:
  void FillWhite();
  void RenderStaggered(std::int64_t y, std::span<std::uint8_t> out);
  // The line at `y` of the scan's grid, with a byte for each pixel of a 1-bit scan. It is valid until the next call.
  std::span<const std::uint8_t> Sample(std::int64_t y);
  // The row of the page in the scan's pixel format.
  const std::uint8_t* ConvertRow(std::uint32_t row);
  template <int kDepth>
  void Convert(const std::uint8_t* source);
  template <std::size_t kPixelBytes>
  void Gather(const std::uint8_t* source);

  ScanSettings settings_;
  std::optional<ToneTables> tables_;
  Page page_;
  std::size_t sampleBytes_;
  std::size_t pixelBytes_;
  std::uint32_t gap_ = 0;
  std::uint8_t rowOrder_ = 0;

  // The page's column for each pixel from `firstOnPage_` on; the pixels on either side of those are white.
  std::vector<std::uint32_t> columns_;
  std::size_t firstOnPage_ = 0;
  bool columnsAreConsecutive_;

  Bytes converted_;
  // One pixel of white as the tables make it; without tables, white is all ones.
  Bytes white_;
  Bytes line_;
  std::int64_t rowInLine_ = -1;
};

}  // namespace sim
