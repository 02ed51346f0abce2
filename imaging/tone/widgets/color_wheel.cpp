/*
 * Computes the colours of the wheel's cells from one chosen colour and supplies the shapes they
 * are drawn in. WheelColors sets the centre first, then a column of lighter and darker shades,
 * then six spokes, and last fills the gaps between the spokes by interpolation. Cell indices tie
 * the parts together: the place at an index in the table is painted with the colour at the same
 * index, so neither order can change alone.
 */
#include "imaging/tone/widgets/color_wheel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tone {

// Cell 0 is the wheel's centre and cells 8 to 25 are its six spokes. Cells 1 to 7 form the
// separate column at x0 = 279, with cell 1 in its middle.
const HexagonPlace m_astColorBoxVertex[kHexagonCells] = {
    {129, 231}, {279, 231}, {279, 147}, {279, 175}, {279, 203}, {279, 259}, {279, 287}, {279, 315}, {129, 147},
    {129, 175}, {129, 203}, {129, 259}, {129, 287}, {129, 315}, {213, 189}, {185, 203}, {157, 217}, {101, 245},
    {73, 259},  {45, 273},  {45, 189},  {73, 203},  {101, 217}, {157, 245}, {185, 259}, {213, 273}, {157, 161},
    {185, 175}, {157, 189}, {213, 217}, {213, 245}, {185, 231}, {185, 287}, {157, 301}, {157, 273}, {101, 301},
    {73, 287},  {101, 273}, {45, 245},  {45, 217},  {73, 231},  {73, 175},  {101, 161}, {101, 189},
};

// The first six triangles show the hue towards which each spoke leads; the white and black ones
// stand above and below the column of shades.
const TriangleCell m_astTryangleVertex[kTriangleCells] = {
    {{{138, 133}, {147, 120}, {156, 133}}, {255, 255, 0}},   {{{241, 175}, {259, 175}, {250, 188}}, {255, 0, 0}},
    {{{250, 274}, {259, 287}, {241, 287}}, {255, 0, 255}},   {{{156, 330}, {147, 343}, {138, 330}}, {0, 0, 255}},
    {{{53, 287}, {35, 287}, {44, 274}}, {0, 255, 255}},      {{{44, 188}, {35, 175}, {53, 175}}, {0, 255, 0}},
    {{{288, 133}, {297, 120}, {306, 133}}, {255, 255, 255}}, {{{306, 330}, {297, 343}, {288, 330}}, {0, 0, 0}},
};

std::array<tagPOINT, 6> HexagonCorners(const HexagonPlace& place) {
  const std::int32_t x0 = place.x0, yc = place.yc;
  // For {129, 231} the corners run from (129, 231) over (138, 218), (156, 218), (165, 231) and
  // (156, 244) to (138, 244): 36 wide and 26 high.
  return {{{x0, yc}, {x0 + 9, yc - 13}, {x0 + 27, yc - 13}, {x0 + 36, yc}, {x0 + 27, yc + 13}, {x0 + 9, yc + 13}}};
}

RGB CheckColor(RGB rgb, int mode) {
  if (mode == 0) {
    for (std::int32_t& c : rgb) c = std::clamp(c, 0, 255);
    return rgb;
  }
  const std::int32_t largest = *std::max_element(rgb.begin(), rgb.end());
  if (largest > 255) {
    // Scaling keeps the proportions: {510, 100, 0} becomes {255, 50, 0}. Negative components stay
    // negative in this mode.
    for (std::int32_t& c : rgb) c = c * 255 / largest;
  }
  return rgb;
}

std::array<RGB, kHexagonCells> WheelColors(const RGB& rgb, std::int32_t displayGamma) {
  std::array<RGB, kHexagonCells> cells{};
  const double g = displayGamma / 10.0;
  const double f = std::pow(0.96, g / 1.8);
  // A weighted brightness with green counted three times. The limits keep the steps visible around
  // dark colours and moderate around bright ones: grey 128 gives 125, black gives 67.
  const std::int32_t lightness = std::clamp((rgb[0] + 3 * rgb[1] + rgb[2]) / 5, 67, 125);
  cells[0] = cells[1] = rgb;

  RGB step = rgb;
  // Each shade starts from the rounded and clamped one before it, so the order of the cells
  // matters. From 128 the cells 4, 3, 2 get 131, 134, 137, and the loop below gives cells 5, 6, 7
  // the values 125, 122, 119.
  for (const int cell : {4, 3, 2}) {
    for (std::int32_t& c : step) c = static_cast<std::int32_t>((c + 25) / 0.98 - 25 + 0.5);
    cells[cell] = step = CheckColor(step, 0);
  }
  step = rgb;
  for (const int cell : {5, 6, 7}) {
    for (std::int32_t& c : step) c = static_cast<std::int32_t>((c + 25) * 0.98 - 25 + 0.5);
    cells[cell] = step = CheckColor(step, 0);
  }

  // The strength is worked in double as it stands: cell 20 of grey 128 is 105 only because it comes out a hair
  // above 5.
  const double k = lightness * (1 - f);
  struct Direction {
    int cells[3];  // d = 1, 3, 6
    double m[3];
  };
  static constexpr Direction kDirections[] = {
      {{10, 9, 8}, {0.25, 0.25, -1}},   {{11, 12, 13}, {-0.25, -0.25, 1}},   {{16, 15, 14}, {1, -0.25, -0.25}},
      {{17, 18, 19}, {-1, 0.25, 0.25}}, {{22, 21, 20}, {-0.75, 0.5, -0.75}}, {{23, 24, 25}, {0.75, -0.5, 0.75}},
  };
  static constexpr int kDistances[] = {1, 3, 6};
  // For grey 128 at gamma 18, k is about 5, so cell 8 at distance 6 becomes {136, 136, 98}: more
  // red and green, less blue.
  for (const Direction& direction : kDirections) {
    for (int i = 0; i < 3; ++i) {
      RGB colour{};
      for (int c = 0; c < 3; ++c) {
        colour[c] = static_cast<std::int32_t>(std::trunc(rgb[c] + direction.m[c] * kDistances[i] * k + 0.5));
      }
      cells[direction.cells[i]] = CheckColor(colour, 0);
    }
  }

  // The helpers read finished spoke cells, so they have to run after the loop above. Division
  // truncates towards zero: with red 136 in cell 8 and 158 in cell 14, cell 26 gets 136 + 22 / 3 =
  // 143 and cell 27 gets 136 + 44 / 3 = 150.
  const auto third = [&](int from, int to) {
    RGB out{};
    for (int c = 0; c < 3; ++c) out[c] = cells[from][c] + (cells[to][c] - cells[from][c]) / 3;
    return out;
  };
  const auto twoThirds = [&](int from, int to) {
    RGB out{};
    for (int c = 0; c < 3; ++c) out[c] = cells[from][c] + 2 * (cells[to][c] - cells[from][c]) / 3;
    return out;
  };
  const auto half = [&](int a, int b) {
    RGB out{};
    for (int c = 0; c < 3; ++c) out[c] = (cells[a][c] + cells[b][c]) / 2;
    return out;
  };
  cells[26] = third(8, 14);
  cells[27] = twoThirds(8, 14);
  cells[28] = half(15, 9);
  cells[29] = twoThirds(25, 14);
  cells[30] = third(25, 14);
  cells[31] = half(15, 24);
  cells[32] = third(25, 13);
  cells[33] = twoThirds(25, 13);
  cells[34] = half(12, 24);
  cells[35] = twoThirds(19, 13);
  cells[36] = third(19, 13);
  cells[37] = half(12, 18);
  cells[38] = third(19, 20);
  cells[39] = twoThirds(19, 20);
  cells[40] = half(21, 18);
  cells[41] = twoThirds(8, 20);
  cells[42] = third(8, 20);
  cells[43] = half(21, 9);
  return cells;
}

platform::Region CreatePolygonRgn(std::span<const tagPOINT> corners) {
  std::vector<Point> points;
  points.reserve(corners.size());
  for (const tagPOINT& corner : corners) {
    // Point takes the vertical coordinate first, so y and x change places here.
    points.push_back({static_cast<std::int16_t>(corner.y), static_cast<std::int16_t>(corner.x)});
  }
  return platform::Region::Polygon(points);
}

}  // namespace tone
