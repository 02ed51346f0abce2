#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace PMDD {

struct tagIMAGECONSTRUCTINFO {
  std::uint32_t dwPixels = 0;
  std::uint16_t wBitsPerPixel = 24;  // 24, or 36, 42 or 48 in 16-bit samples
  std::uint16_t wLineGap = 0;        // lines between two neighbouring colour rows
  bool bReverseGap = false;          // the first row trails instead of leading
  std::uint32_t dwLevel = 0;         // 0 to 5: the order of the colours among the rows
  std::uint32_t dwOutputOrder = 0;   // 0, or 5 to reverse each pixel's samples
};

// The three colour rows of a D1 sensor look at different lines of the document. This remembers the recent lines and
// puts the samples of one document line back together, so the first two gaps' worth of lines give no output.
class ImageConstruct {
 public:
  enum class Status : std::uint16_t { kReady = 0, kNeedsMoreLines = 2, kBadParameter = 3 };

  explicit ImageConstruct(const tagIMAGECONSTRUCTINFO& info);

  Status GetStatus() const { return status_; }

  // Stores one received line; true when GetData now has a line to give.
  bool SetDataByte(std::span<const std::uint8_t> line);
  bool GetData(std::span<std::uint8_t> out);

 private:
  std::size_t Depth() const { return 2 * std::size_t{info_.wLineGap} + 1; }
  std::span<std::uint8_t> Slot(std::uint64_t lineNumber);

  tagIMAGECONSTRUCTINFO info_;
  std::size_t sampleBytes_;
  std::size_t lineBytes_;
  std::vector<std::uint8_t> history_;
  std::uint64_t linesIn_ = 0;
  Status status_ = Status::kReady;
};

}  // namespace PMDD
