/*
 * Draws coloured cells shaped as triangles, rectangles and hexagons, with edges and selection
 * frames for the last two. Initialize has the subclass build its region through MakeShape and then
 * stores the colour; until that succeeds, drawing and colour calls return false. Drawing goes
 * through guards that restore the port's pen and colours. ClearingUp drops the regions and the
 * flag, after which a cell can be initialized again.
 */
#include "imaging/tone/widgets/color_cell.h"

#include <algorithm>
#include <initializer_list>

#include "imaging/tone/widgets/draw_guards.h"

namespace tone {
namespace {

// Multiplying by 257 spreads an 8-bit level over 16 bits: 255 becomes 65535 and 128 becomes 32896.
platform::RGBColor QuickDrawColor(const RGB& rgb) {
  return {static_cast<std::uint16_t>(rgb[0] * 257), static_cast<std::uint16_t>(rgb[1] * 257),
          static_cast<std::uint16_t>(rgb[2] * 257)};
}

constexpr platform::RGBColor kEdgeGrey{0xA000, 0xA000, 0xA000}, kBevelGrey{0x8888, 0x8888, 0x8888};

// Lines from the first point through the others, with the normal pen.
void Lines(platform::Port& port, platform::RGBColor colour, std::initializer_list<tagPOINT> points) {
  port.state.foreColor = colour;
  bool first = true;
  for (const tagPOINT& point : points) {
    // Point takes the vertical coordinate first, so y goes before x.
    const Point at{static_cast<std::int16_t>(point.y), static_cast<std::int16_t>(point.x)};
    if (first) {
      // The first point only places the pen; drawing starts with the second.
      port.state.pen = at;
    } else {
      port.LineTo(at);
    }
    first = false;
  }
}

// With a pen four by four; the pen and the colours are put back afterwards.
void FrameWide(platform::Port& port, const platform::Region& region, const RGB& rgb) {
  CAutoSetColor colours(port);
  CAutoSetPenState pen(port);
  PenState wide{};
  wide.pnSize = {4, 4};
  pen.SetPenState(&wide);
  colours.SetColor(QuickDrawColor(rgb), port.state.backColor);
  port.FrameRegion(region);
}

// A cell draws with the normal pen, and leaves the port's colours and pen as it found them.
class CellDrawing {
 public:
  explicit CellDrawing(platform::Port& port) : m_Colours(port), m_Pen(port) {
    m_Pen.PenNormal();
    m_Colours.SetColor(port.state.foreColor, port.state.backColor);
  }

 private:
  CAutoSetColor m_Colours;
  CAutoSetPenState m_Pen;
};

}  // namespace

bool CColorCell::Initialize(std::span<const tagPOINT> points, const RGB& rgb) {
  // A repeated call succeeds but ignores the new points and colour; call ClearingUp first to
  // change the shape.
  if (m_bInitialized) return true;
  if (!MakeShape(points)) return false;
  // Must be set before SetColor, which refuses an uninitialized cell.
  m_bInitialized = true;
  return SetColor(rgb);
}

bool CColorCell::SetColor(const RGB& rgb) {
  if (!m_bInitialized) return false;
  m_Color = rgb;
  return true;
}

bool CColorCell::GetColor(RGB* rgb) const {
  if (!m_bInitialized || !rgb) return false;
  *rgb = m_Color;
  return true;
}

void CColorCell::ClearingUp() { m_bInitialized = false; }

bool CTryangleCell::MakeShape(std::span<const tagPOINT> points) {
  if (points.size() != 3) return false;
  m_hRgn = CreatePolygonRgn(points);
  return true;
}

bool CTryangleCell::Draw(platform::Port& port) const {
  // The region is tested as well as the flag, since MakeShape checks only the number of points.
  if (!IsInitialized() || !m_hRgn) return false;
  const CellDrawing drawing(port);
  port.state.foreColor = QuickDrawColor(m_Color);
  port.PaintRegion(*m_hRgn);
  return true;
}

void CTryangleCell::ClearingUp() {
  m_hRgn.reset();
  CColorCell::ClearingUp();
}

bool CRectangleCell::MakeShape(std::span<const tagPOINT> points) {
  if (points.size() != 4) return false;
  std::ranges::copy(points, m_Points.begin());
  m_hRgn = CreatePolygonRgn(points);
  return true;
}

bool CRectangleCell::Draw(platform::Port& port) const {
  if (!IsInitialized() || !m_hRgn) return false;
  const CellDrawing drawing(port);
  port.state.foreColor = QuickDrawColor(m_Color);
  port.PaintRegion(*m_hRgn);
  // The names fix the order callers must pass: left top, right top, right bottom, left bottom.
  const auto& [lt, rt, rb, lb] = m_Points;
  // Sunken, two pixels deep: dark above and to the left, light below and to the right.
  Lines(port, kBevelGrey, {{lb.x, lb.y - 1}, lt, rt});
  // The inner line runs one pixel inside the outer. With corners (10,10), (30,10), (30,20) and
  // (10,20), the outer dark line goes (10,19), (10,10), (30,10) and this one (11,18), (11,11),
  // (29,11).
  Lines(port, kBevelGrey, {{lb.x + 1, lb.y - 2}, {lt.x + 1, lt.y + 1}, {rt.x - 1, rt.y + 1}});
  Lines(port, platform::kWhite, {{rt.x, rt.y + 1}, rb, lb});
  Lines(port, platform::kWhite, {{rt.x - 1, rt.y + 2}, {rb.x - 1, rb.y - 1}, {lb.x + 1, lb.y - 1}});
  return true;
}

bool CRectangleCell::DrawFrame(platform::Port& port, const RGB& rgb) {
  if (!IsInitialized() || !m_hRgn) return false;
  // A negative inset grows the region by two pixels on each side, so the frame reaches beyond the
  // cell. The grown region is kept for EraseFrame.
  m_hFrameRgn = m_hRgn->Inset(-2, -2);
  FrameWide(port, *m_hFrameRgn, rgb);
  return true;
}

void CRectangleCell::EraseFrame(platform::Port& port) {
  // Without a frame there is nothing to erase, so a second call in a row has no effect.
  if (!m_hFrameRgn) return;
  // This clears the whole grown region, not just its outline, so the cell must be drawn again
  // afterwards.
  port.ClearRegion(*m_hFrameRgn);
  m_hFrameRgn.reset();
}

void CRectangleCell::ClearingUp() {
  m_hRgn.reset();
  m_hFrameRgn.reset();
  CColorCell::ClearingUp();
}

bool CHexagonCell::MakeShape(std::span<const tagPOINT> points) {
  if (points.size() != 6) return false;
  std::ranges::copy(points, m_Points.begin());
  m_hRgn = CreatePolygonRgn(points);
  return true;
}

bool CHexagonCell::Draw(platform::Port& port) const {
  if (!IsInitialized() || !m_hRgn) return false;
  const CellDrawing drawing(port);
  port.state.foreColor = QuickDrawColor(m_Color);
  port.PaintRegion(*m_hRgn);
  const auto& c = m_Points;
  // The grey and white halves meet at corners 2 and 5 and together close the outline.
  Lines(port, kEdgeGrey, {c[2], c[3], c[4], c[5]});
  Lines(port, platform::kWhite, {c[5], c[0], c[1], c[2]});
  return true;
}

bool CHexagonCell::DrawFrame(platform::Port& port, const RGB& rgb) {
  if (!IsInitialized() || !m_hRgn) return false;
  // Unlike the rectangle's, this frame follows the cell's own region without growing it.
  m_hFrameRgn = *m_hRgn;
  FrameWide(port, *m_hFrameRgn, rgb);
  return true;
}

void CHexagonCell::ClearingUp() {
  m_hRgn.reset();
  m_hFrameRgn.reset();
  CColorCell::ClearingUp();
}

}  // namespace tone
