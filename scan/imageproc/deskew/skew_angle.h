// Measures the tilt of a page: from its characters, or where it has too few, from its thin lines.
// Angles are tenths of a degree, positive when the lines descend to the right.
#pragma once

#include <optional>

#include "scan/imageproc/deskew/frames.h"

namespace deskew {

// 0 when nothing can be measured, and for a single tenth.
int GetDeskewAngle(const Workspace& workspace);

// None for a page of fewer than 20 characters.
std::optional<int> DetectAngleByImage(const Workspace& workspace);
int DetectAngleFromPart(const tagIMGHEAD& page, const FrameTable& frames);

using tagCHARRECT = Region;

// Finds the angle along which the boxes' shadows on a side of the page are sharpest.
class CDetectAngle {
 public:
  CDetectAngle(std::span<const tagCHARRECT> boxes, std::int32_t width, std::int32_t height)
      : boxes_(boxes), alongWidth_(width), alongHeight_(height) {}

  int DetectAngle();

 private:
  struct Best {
    int angle = 0;
    std::uint32_t sharpness = 0;
  };

  Best ScanAngle(int first, int last, int step);
  void MakeProjection(double slope);
  static std::uint32_t GetSharpValue(std::span<const std::uint16_t> profile);

  std::span<const tagCHARRECT> boxes_;
  std::vector<std::uint16_t> alongWidth_, alongHeight_;
};

// What counts as a line, and how it is looked for.
struct LineSearch {
  std::int32_t span;     // Lines are followed over half of this.
  bool black;            // Their colour.
  std::int32_t maxRun;   // Their greatest thickness.
  std::int32_t samples;  // At how many places that is tested.
};

struct LineAngle {
  int hundredths;  // Of a degree, positive when the lines rise to the right.
  int confidence;  // 0 to 100.
};

// The most frequent slope of the page's lines. None for a tiny page, or a search with a zero in it.
std::optional<LineAngle> CalSkewAngle(const tagIMGHEAD& page, const LineSearch& search);

// Whether a thin line joins two points, which come in rising order along its longer axis.
bool CheckBWRunLength(const tagIMGHEAD& page, int x0, int y0, int x1, int y1, const LineSearch& search);

// The top of the hill on whose side `start` lies; `start` itself in a valley or an empty bin.
std::size_t SearchHistPeak(std::span<const std::uint32_t> histogram, std::size_t start);

}  // namespace deskew
