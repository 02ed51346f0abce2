// The colour wheel's arithmetic and geometry: 44 hexagon cells around a chosen colour, and eight fixed triangles.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "imaging/tone/api/tone_studio.h"
#include "platform/ui/api/port.h"

namespace tone {

using RGB = std::array<std::int32_t, 3>;

inline constexpr int kHexagonCells = 44;
inline constexpr int kTriangleCells = 8;

struct HexagonPlace {
  std::int32_t x0, yc;  // the left corner and the middle row, in the dialog's window
};
extern const HexagonPlace m_astColorBoxVertex[kHexagonCells];

struct TriangleCell {
  tagPOINT corners[3];
  RGB colour;
};
extern const TriangleCell m_astTryangleVertex[kTriangleCells];

// The six corners of a cell, from its left corner clockwise.
std::array<tagPOINT, 6> HexagonCorners(const HexagonPlace& place);

// Mode 0 clamps each component to 0..255; any other mode scales all three down when one exceeds 255.
RGB CheckColor(RGB rgb, int mode);

// The colours of the 44 cells around `rgb`, for a display gamma in tenths.
std::array<RGB, kHexagonCells> WheelColors(const RGB& rgb, std::int32_t displayGamma);

// The region traced from the first corner through the others and back, in window coordinates. Points on its right
// and bottom edges lie outside.
platform::Region CreatePolygonRgn(std::span<const tagPOINT> corners);

}  // namespace tone
