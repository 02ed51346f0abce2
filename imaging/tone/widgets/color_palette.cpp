/*
 * Draws a wheel of hexagons and a store of rectangular cells, and links three number fields to one
 * colour. Both cell controls have to be initialised before setting, hitting or drawing has any
 * effect, and ClearingUp makes them ready for another dialog. Presses are handed to the dialog
 * without coordinates; HitCell turns a window point into a cell index. A changed number travels
 * from CRGBEditBox through CPaletteIndicator to the dialog.
 */
#include "imaging/tone/widgets/color_palette.h"

#include <algorithm>
#include <cmath>

#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/dialogs/color_palette_dialog.h"
#include "imaging/tone/widgets/draw_guards.h"
#include "platform/ui/api/desktop.h"

namespace tone {
namespace {

constexpr RGB kFrameOrange = {250, 80, 0};

}  // namespace

// A null dialog skips the binding and still builds the cells. If a cell fails after the binding,
// the control stays bound, and Attach refuses a second binding until ClearingUp has run.
bool CColorPalette::Initialize(CDialog* dialog, std::int16_t item, const Rect& bounds, const RGB& rgb) {
  if (m_bInitialized) return true;
  if (dialog && !RelationControlByID(dialog, item)) return false;
  m_rcBounds = bounds;
  for (int cell = 0; cell < kHexagonCells; ++cell) {
    if (!m_HexagonCells[cell].Initialize(HexagonCorners(m_astColorBoxVertex[cell]), rgb)) return false;
  }
  for (int cell = 0; cell < kTriangleCells; ++cell) {
    const TriangleCell& triangle = m_astTryangleVertex[cell];
    if (!m_TryangleCells[cell].Initialize(triangle.corners, triangle.colour)) return false;
  }
  m_bInitialized = true;
  return true;
}

// The flag has to drop together with the binding: left set, the next Initialize would return true
// at once without binding to the new dialog.
void CColorPalette::ClearingUp() {
  for (CHexagonCell& cell : m_HexagonCells) cell.ClearingUp();
  for (CTryangleCell& cell : m_TryangleCells) cell.ClearingUp();
  m_bInitialized = false;
  CControl::ClearingUp();
}

// The cast relies on the bound dialog being a CColorPaletteDialog, although Initialize accepts any
// CDialog.
int CColorPalette::OnMouseDown(int, int) {
  return m_pDialog ? static_cast<CColorPaletteDialog*>(m_pDialog)->OnWheelClicked() : 1;
}

bool CColorPalette::SetColor(const RGB& rgb) {
  if (!m_bInitialized) return false;
  // The gamma is in tenths, so 18 stands in as 1.8 when there is no plug-in data.
  const std::array<RGB, kHexagonCells> colours =
      WheelColors(rgb, g_lpPlugInData ? g_lpPlugInData->GetDisplayGamma() : 18);
  for (int cell = 0; cell < kHexagonCells; ++cell) m_HexagonCells[cell].SetColor(colours[cell]);
  return true;
}

// An index outside the wheel gives black, {0, 0, 0}, which a caller can't tell from a black cell.
RGB CColorPalette::CellColor(int cell) const {
  RGB rgb{};
  if (cell >= 0 && cell < kHexagonCells) m_HexagonCells[cell].GetColor(&rgb);
  return rgb;
}

int CColorPalette::HitCell(Point where) const {
  for (int cell = 0; m_bInitialized && cell < kHexagonCells; ++cell) {
    if (m_HexagonCells[cell].HitTest(where)) return cell;
  }
  return -1;
}

bool CColorPalette::Draw(platform::Port& port) {
  if (!m_bInitialized) return false;
  for (const CHexagonCell& cell : m_HexagonCells) {
    if (!cell.Draw(port)) return false;
  }
  for (const CTryangleCell& cell : m_TryangleCells) {
    if (!cell.Draw(port)) return false;
  }
  // Cells 0 and 1 both hold the chosen colour itself. Their frames lie inside the hexagons, so
  // they have to come after the cells' own painting, which would cover them.
  if (!m_HexagonCells[0].DrawFrame(port, kFrameOrange) || !m_HexagonCells[1].DrawFrame(port, kFrameOrange)) {
    return false;
  }
  // The palette's own frame: grey, and white one pixel inside it.
  CAutoSetPenState pen(port);
  pen.PenNormal();
  CAutoSetColor colours(port);
  colours.SetColor({0x9999, 0x9999, 0x9999}, port.state.backColor);
  port.FrameRect(m_rcBounds);
  colours.SetColor(platform::kWhite, port.state.backColor);
  port.FrameRect({static_cast<std::int16_t>(m_rcBounds.top + 1), static_cast<std::int16_t>(m_rcBounds.left + 1),
                  static_cast<std::int16_t>(m_rcBounds.bottom - 1), static_cast<std::int16_t>(m_rcBounds.right - 1)});
  return true;
}

bool CColorStore::Initialize(CDialog* dialog, std::int16_t item, const std::array<Rect, kCells>& cells,
                             const RGB& rgb) {
  if (m_bInitialized) return true;
  if (dialog && !RelationControlByID(dialog, item)) return false;
  for (int cell = 0; cell < kCells; ++cell) {
    const Rect& r = cells[cell];
    const tagPOINT corners[] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    if (!m_Cells[cell].Initialize(corners, rgb)) return false;
  }
  m_bInitialized = true;
  return true;
}

void CColorStore::ClearingUp() {
  for (CRectangleCell& cell : m_Cells) cell.ClearingUp();
  m_bInitialized = false;
  CControl::ClearingUp();
}

int CColorStore::OnMouseDown(int, int) {
  return m_pDialog ? static_cast<CColorPaletteDialog*>(m_pDialog)->OnStoreClicked() : 1;
}

platform::Port* CColorStore::PortOfDialog() const {
  return m_pDialog && m_pDialog->Dialog() ? &m_pDialog->Dialog()->GetPort() : nullptr;
}

// Without an open dialog the index is just recorded, and the next Draw puts the frame there. With
// one, the selection moves only if Reframe succeeds.
bool CColorStore::SelectColor(int cell) {
  if (!m_bInitialized || cell < 0 || cell >= kCells) return false;
  if (platform::Port* port = PortOfDialog()) return Reframe(*port, cell);
  m_nSelected = cell;
  return true;
}

// Expects `cell` in range, as both callers ensure. It may equal the selected cell: Draw uses that
// to put the frame back after repainting.
bool CColorStore::Reframe(platform::Port& port, int cell) {
  if (m_nSelected >= 0 && m_nSelected < kCells) {
    // The frame covers pixels on both sides of the cell's edge, so erasing it is followed by a
    // redraw of the cell to bring back its bevel.
    m_Cells[m_nSelected].EraseFrame(port);
    if (!m_Cells[m_nSelected].Draw(port)) return false;
  }
  if (!m_Cells[cell].DrawFrame(port, kFrameOrange)) return false;
  // Recorded last, so a failed draw leaves the former selection in place.
  m_nSelected = cell;
  return true;
}

bool CColorStore::SetColor(int cell, const RGB& rgb) {
  return m_bInitialized && cell >= 0 && cell < kCells && m_Cells[cell].SetColor(rgb);
}

bool CColorStore::GetColor(int cell, RGB* rgb) const {
  return m_bInitialized && cell >= 0 && cell < kCells && m_Cells[cell].GetColor(rgb);
}

int CColorStore::HitCell(Point where) const {
  for (int cell = 0; m_bInitialized && cell < kCells; ++cell) {
    if (m_Cells[cell].HitTest(where)) return cell;
  }
  return -1;
}

bool CColorStore::Draw(platform::Port& port) {
  if (!m_bInitialized) return false;
  for (const CRectangleCell& cell : m_Cells) {
    if (!cell.Draw(port)) return false;
  }
  // The frame reaches outside its cell, so it is drawn once all the cells are painted.
  return m_nSelected < 0 || Reframe(port, m_nSelected);
}

void CRGBEditBox::SetValue(std::int32_t value) {
  CIndicatorEditBox::SetValue(value);
  // The value is stored before the indicator hears of it, so a handler that reads GetCurrentValue
  // gets the new one. Setting 200 over a stored 200 refreshes the box and tells nobody, which also
  // ends any echo from a handler that sets the same value again.
  if (value != m_lStored) {
    m_lStored = value;
    if (m_pIndicator) m_pIndicator->OnValueChanged(static_cast<std::uint32_t>(m_nID), value);
  }
}

// A value out of range beeps and leaves both the box and the stored value alone.
bool CRGBEditBox::OnValueChanged(std::int32_t value) {
  if (value < 0 || value > 255) {
    platform::Beep();
    return false;
  }
  SetValue(value);
  return true;
}

// Takes up what was typed, or puts back the last good value. With 120 stored, an empty box or 300
// shows 120 again and reports nothing, while 80 is stored and reported.
void CRGBEditBox::OnRGBKillFocus() {
  const std::string text = Text();
  const std::int32_t value = GetValue();
  SetValue(!text.empty() && value >= 0 && value <= 255 ? value : m_lStored);
}

// Steps from the number now in the box, not from the stored one. Up at 255 asks for 256, which
// OnValueChanged refuses with a beep. Other characters change nothing here and wait for
// OnRGBKillFocus.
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

// The flag silences the boxes while they change one by one. Without it, going from {10, 20, 30} to
// {40, 50, 60} would report after the first box, when the fields read {40, 20, 30}. The dialog is
// not told of a colour set this way.
void CPaletteIndicator::SetCurrentValue(const RGB& rgb) {
  m_bBusy = true;
  for (int c = 0; c < 3; ++c) m_Boxes[c].SetValue(rgb[c]);
  m_bBusy = false;
}

// Reads what the boxes hold now, which can differ from their stored values while a number is being
// typed.
RGB CPaletteIndicator::GetCurrentValue() const {
  return {m_Boxes[0].GetValue(), m_Boxes[1].GetValue(), m_Boxes[2].GetValue()};
}

void CPaletteIndicator::OnValueChanged(std::uint32_t, std::int32_t) {
  if (!m_bBusy && m_pDialog) m_pDialog->OnIndicatorValueChanged();
}

// The pointer leads into m_Boxes, so it stays owned by the indicator; null means that none of the
// three has this item number.
CRGBEditBox* CPaletteIndicator::BoxOf(std::int16_t item) {
  for (CRGBEditBox& box : m_Boxes) {
    if (box.ItemId() == item) return &box;
  }
  return nullptr;
}

}  // namespace tone
