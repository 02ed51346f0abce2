// Turns grey and colour bitmaps into black and white, by way of 16 levels of grey. In a result a set bit is white.
// Each function answers an empty bitmap for a bit count that it does not serve.
#pragma once

#include <array>

#include "scan/imageproc/deskew/bitmap.h"

namespace deskew {

enum class BinaryMode : std::uint32_t {
  kAutomatic = 0,  // One threshold from the histogram, plus `value`.
  kFixed = 1,      // The threshold `value`, from 1 to 15.
  kDefault = 2,    // Thresholds that follow the background, with edge emphasis.
  kFixedWithEdges = 3,
};

// From a palette of greys, of 4 or 8 bits.
Dib GrayToBinaryBitmapEx(DibView gray, BinaryMode mode, std::uint32_t value, const EventPump& pump = {});
inline Dib GrayToBinary(DibView gray, const EventPump& pump = {}) {
  return GrayToBinaryBitmapEx(gray, BinaryMode::kDefault, 0, pump);
}

// From 4, 8 or 24 bits, compressed or not.
Dib CreateGray16Handle(DibView dib);
Dib ColorToBinary(DibView dib, const EventPump& pump = {});

// The same in one of the first three modes, keeping the resolution. A bitmap of one bit is copied.
Dib MakeBinaryImage(DibView dib, BinaryMode mode, std::uint32_t value);

// The nearest of the 16 levels.
unsigned GraySelect(tagRGBQUAD color);
// Whether a colour counts as black.
bool BinSelect(tagRGBQUAD color, std::int32_t threshold);

class CGray2bin {
 public:
  CGray2bin(BinaryMode mode, std::uint32_t value, EventPump pump);

  Dib GrayToBinaryBitmap(DibView gray);

 private:
  static constexpr int kLevels = 16, kBlockSize = 64, kMaxColumns = 64;
  static constexpr int kNoContrast = 255;

  using Histogram = std::array<std::uint32_t, kLevels>;
  using BlockRow = std::array<int, kMaxColumns>;
  enum class RowKind { kFirst, kMiddle, kLast };

  bool ChangeBitmap(DibView gray);
  void SimpleBinary();
  void RemoveBackground();
  Histogram MakeFrequency(const Region& area) const;
  static int GetEvaluateFunction(const Histogram& counts, double pixels);
  void GetBorder(int column, int columns, RowKind kind);
  void GrayBitsToBinaryBits(const Region& area, int threshold);

  const std::uint8_t* Row(std::int64_t y) const { return &levels_[y * stride_]; }

  bool removesBackground_ = true, emphasizesEdges_ = true;
  int fixedThreshold_ = 0, thresholdOffset_ = 0;
  EventPump pump_;

  std::int32_t width_ = 0, height_ = 0;
  std::int64_t stride_ = 0;
  std::vector<std::uint8_t> levels_;  // Two pixels to a byte.
  Dib result_;

  // The threshold that each block would choose by itself, for this block row and its neighbours.
  BlockRow current_{}, next_{}, previous_{};
  BlockRow thresholds_{}, previousThresholds_{};
};

}  // namespace deskew
