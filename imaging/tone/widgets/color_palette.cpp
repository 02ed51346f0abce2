#include "imaging/tone/widgets/color_palette.h"

#include <algorithm>
#include <cmath>

#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/dialogs/color_palette_dialog.h"
#include "platform/ui/api/desktop.h"

namespace tone {
namespace {

constexpr RGB kFrameOrange = {250, 80, 0};

platform::RGBColor QuickDrawColor(const RGB& rgb) {
  return {static_cast<std::uint16_t>(rgb[0] * 257), static_cast<std::uint16_t>(rgb[1] * 257),
          static_cast<std::uint16_t>(rgb[2] * 257)};
}

void PaintPolygon(platform::Port& port, std::span<const tagPOINT> corners, const RGB& rgb) {
  port.state.foreColor = QuickDrawColor(rgb);
  port.PaintRegion(CreatePolygonRgn(corners));
}

void Line(platform::Port& port, const RGB& rgb, std::initializer_list<tagPOINT> points) {
  port.state.foreColor = QuickDrawColor(rgb);
  const tagPOINT* previous = nullptr;
  for (const tagPOINT& point : points) {
    const Point at{static_cast<std::int16_t>(point.y), static_cast<std::int16_t>(point.x)};
    if (previous) {
      port.LineTo(at);
    } else {
      port.state.pen = at;
    }
    previous = &point;
  }
}

// A frame four pixels deep inside the region.
void FrameWide(platform::Port& port, const platform::Region& region, const RGB& rgb) {
  port.state.foreColor = QuickDrawColor(rgb);
  port.state.penSize = {4, 4};
  port.FrameRegion(region);
  port.state.penSize = {1, 1};
}

}  // namespace

bool CColorPalette::Initialize(CDialog* dialog, const RGB& rgb) {
  if (m_bInitialized) return true;
  m_pDialog = dialog;
  m_Cells.fill(rgb);
  m_bInitialized = true;
  return true;
}

bool CColorPalette::SetColor(const RGB& rgb) {
  if (!m_bInitialized) return false;
  m_Cells = WheelColors(rgb, g_lpPlugInData ? g_lpPlugInData->GetDisplayGamma() : 18);
  return true;
}

int CColorPalette::HitCell(Point where) const {
  if (!m_bInitialized) return -1;
  for (int cell = 0; cell < kHexagonCells; ++cell) {
    if (CreatePolygonRgn(HexagonCorners(m_astColorBoxVertex[cell])).Contains(where)) return cell;
  }
  return -1;
}

bool CColorPalette::Draw(platform::Port& port) const {
  if (!m_bInitialized) return false;
  const platform::DrawState saved = port.state;
  for (int cell = 0; cell < kHexagonCells; ++cell) {
    const std::array<tagPOINT, 6> c = HexagonCorners(m_astColorBoxVertex[cell]);
    PaintPolygon(port, c, m_Cells[cell]);
    Line(port, {0xA0, 0xA0, 0xA0}, {c[2], c[3], c[4], c[5]});
    Line(port, {255, 255, 255}, {c[5], c[0], c[1], c[2]});
  }
  for (const TriangleCell& triangle : m_astTryangleVertex) PaintPolygon(port, triangle.corners, triangle.colour);
  for (const int cell : {0, 1})
    FrameWide(port, CreatePolygonRgn(HexagonCorners(m_astColorBoxVertex[cell])), kFrameOrange);
  port.state = saved;
  return true;
}

bool CColorStore::Initialize(CDialog* dialog, const std::array<Rect, kCells>& cells, const RGB& rgb) {
  if (m_bInitialized) return true;
  m_pDialog = dialog;
  m_Rects = cells;
  m_Colors.fill(rgb);
  m_bInitialized = true;
  return true;
}

bool CColorStore::SelectColor(int cell) {
  if (!m_bInitialized || cell < 0 || cell >= kCells) return false;
  m_nSelected = cell;
  if (m_pDialog && m_pDialog->Dialog()) m_pDialog->Dialog()->Invalidate();
  return true;
}

bool CColorStore::SetColor(int cell, const RGB& rgb) {
  if (!m_bInitialized || cell < 0 || cell >= kCells) return false;
  m_Colors[cell] = rgb;
  return true;
}

bool CColorStore::GetColor(int cell, RGB* rgb) const {
  if (!m_bInitialized || cell < 0 || cell >= kCells || !rgb) return false;
  *rgb = m_Colors[cell];
  return true;
}

int CColorStore::HitCell(Point where) const {
  for (int cell = 0; m_bInitialized && cell < kCells; ++cell) {
    const Rect& r = m_Rects[cell];
    if (where.h >= r.left && where.h < r.right && where.v >= r.top && where.v < r.bottom) return cell;
  }
  return -1;
}

bool CColorStore::Draw(platform::Port& port) const {
  if (!m_bInitialized) return false;
  const platform::DrawState saved = port.state;
  for (int cell = 0; cell < kCells; ++cell) {
    const Rect& r = m_Rects[cell];
    port.state.foreColor = QuickDrawColor(m_Colors[cell]);
    port.PaintRect(r);
    const tagPOINT lt{r.left, r.top}, rt{r.right - 1, r.top}, rb{r.right - 1, r.bottom - 1}, lb{r.left, r.bottom - 1};
    Line(port, {0x88, 0x88, 0x88}, {{lb.x, lb.y - 1}, lt, rt});
    Line(port, {255, 255, 255}, {{rt.x, rt.y + 1}, rb, lb});
    // The pane is cleared before it is drawn, so a frame that moved on needs no erasing.
    if (cell == m_nSelected) FrameWide(port, platform::Region(r).Inset(-2, -2), kFrameOrange);
  }
  port.state = saved;
  return true;
}

void CRGBEditBox::SetValue(std::int32_t value) {
  CIndicatorEditBox::SetValue(value);
  if (value != m_lStored) {
    m_lStored = value;
    if (m_pIndicator) m_pIndicator->OnValueChanged(static_cast<std::uint32_t>(m_nID), value);
  }
}

bool CRGBEditBox::OnValueChanged(std::int32_t value) {
  if (value < 0 || value > 255) {
    platform::Beep();
    return false;
  }
  SetValue(value);
  return true;
}

void CRGBEditBox::OnRGBKillFocus() {
  const std::string text = Text();
  const std::int32_t value = GetValue();
  SetValue(!text.empty() && value >= 0 && value <= 255 ? value : m_lStored);
}

void CRGBEditBox::OnRGBKeyDown(std::uint8_t character) {
  if (character == platform::kUpArrowChar) OnValueChanged(GetValue() + 1);
  if (character == platform::kDownArrowChar) OnValueChanged(GetValue() - 1);
}

bool CPaletteIndicator::RelationControlByID(CColorPaletteDialog* dialog, std::int16_t red, std::int16_t green,
                                            std::int16_t blue) {
  m_pDialog = dialog;
  m_Boxes[0].RelationControlByID(dialog, red, this);
  m_Boxes[1].RelationControlByID(dialog, green, this);
  m_Boxes[2].RelationControlByID(dialog, blue, this);
  return true;
}

void CPaletteIndicator::ClearingUp() {
  for (CRGBEditBox& box : m_Boxes) box.ClearingUp();
  m_pDialog = nullptr;
}

void CPaletteIndicator::SetCurrentValue(const RGB& rgb) {
  m_bBusy = true;
  for (int c = 0; c < 3; ++c) m_Boxes[c].SetValue(rgb[c]);
  m_bBusy = false;
}

RGB CPaletteIndicator::GetCurrentValue() const {
  return {m_Boxes[0].GetValue(), m_Boxes[1].GetValue(), m_Boxes[2].GetValue()};
}

void CPaletteIndicator::OnValueChanged(std::uint32_t, std::int32_t) {
  if (!m_bBusy && m_pDialog) m_pDialog->OnIndicatorValueChanged();
}

CRGBEditBox* CPaletteIndicator::BoxOf(std::int16_t item) {
  for (CRGBEditBox& box : m_Boxes) {
    if (box.ItemId() == item) return &box;
  }
  return nullptr;
}

}  // namespace tone
