// The colour palette's wheel of hexagons and its store of nine colours, drawn into the dialog's port in window
// coordinates, and its three number fields.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/tone/widgets/color_cell.h"
#include "imaging/tone/widgets/color_wheel.h"
#include "imaging/tone/widgets/indicators.h"
#include "platform/ui/api/port.h"

namespace tone {

class CColorPaletteDialog;

class CColorPalette : public CControl {
 public:
  // Binds the palette to its pane, when there is a dialog, and gives the cells `rgb`; the palette's frame follows the
  // bounds. The cells themselves stand at fixed places of the dialog's window.
  bool Initialize(CDialog* dialog, std::int16_t item, const Rect& bounds, const RGB& rgb);
  bool IsInitialized() const { return m_bInitialized; }
  void ClearingUp() override;
  // A press picks the cell under it.
  int OnMouseDown(int x, int y) override;
  // Recomputes the 44 cells around `rgb`, without drawing.
  bool SetColor(const RGB& rgb);
  RGB GetColor() const { return CellColor(0); }
  RGB CellColor(int cell) const;
  // The first hexagon that holds a point of the window; -1 for none.
  int HitCell(Point where) const;
  bool Draw(platform::Port& port);

 private:
  bool m_bInitialized = false;
  Rect m_rcBounds{};
  std::array<CHexagonCell, kHexagonCells> m_HexagonCells;
  std::array<CTryangleCell, kTriangleCells> m_TryangleCells;
};

class CColorStore : public CControl {
 public:
  static constexpr int kCells = 9;
  // Binds the store to its pane, when there is a dialog, and gives its cells, at the given rectangles of the window,
  // `rgb`.
  bool Initialize(CDialog* dialog, std::int16_t item, const std::array<Rect, kCells>& cells, const RGB& rgb);
  bool IsInitialized() const { return m_bInitialized; }
  // The selection stays for the next opening.
  void ClearingUp() override;
  // A press selects the cell under it.
  int OnMouseDown(int x, int y) override;
  // Moves the orange frame onto the cell, drawing at once where the dialog is open.
  bool SelectColor(int cell);
  // The next cell, from the last back to the first.
  bool SelectColor() { return SelectColor(m_nSelected < 0 || m_nSelected >= kCells - 1 ? 0 : m_nSelected + 1); }
  int Selected() const { return m_nSelected; }
  bool SetColor(int cell, const RGB& rgb);
  bool GetColor(int cell, RGB* rgb) const;
  int HitCell(Point where) const;
  bool Draw(platform::Port& port);

 private:
  platform::Port* PortOfDialog() const;
  // Takes the frame off the selected cell, redrawing it, and frames `cell`, which becomes the selected one.
  bool Reframe(platform::Port& port, int cell);

  bool m_bInitialized = false;
  std::array<CRectangleCell, kCells> m_Cells;
  int m_nSelected = -1;
};

// One colour component 0..255 in an edit box.
class CRGBEditBox : public CIndicatorEditBox {
 public:
  bool RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* indicator) {
    return CIndicatorEditBox::RelationControlByID(dialog, item, indicator, BoxKind::kRGB);
  }
  std::int32_t GetCurrentValue() const { return m_lStored; }
  void SetCurrentValue(std::int32_t value) { SetValue(value); }
  // Shows the value; a value that differs from the stored one is stored and told to the indicator.
  void SetValue(std::int32_t value) override;
  bool OnValueChanged(std::int32_t value);
  void OnRGBKillFocus();
  void OnRGBKeyDown(std::uint8_t character);
  int OnKillFocus() override {
    OnRGBKillFocus();
    return 1;
  }
  int OnKeyDown(std::uint8_t character, std::uint16_t) override {
    OnRGBKeyDown(character);
    return 1;
  }

 private:
  std::int32_t m_lStored = 0;
};

class CPaletteIndicator : public CIndicator {
 public:
  bool RelationControlByID(CColorPaletteDialog* dialog, std::int16_t red, std::int16_t green, std::int16_t blue);
  void ClearingUp();
  void SetCurrentValue(const RGB& rgb);
  RGB GetCurrentValue() const;
  void OnValueChanged(std::uint32_t id, std::int32_t value) override;
  CRGBEditBox* BoxOf(std::int16_t item);

 private:
  CColorPaletteDialog* m_pDialog = nullptr;
  std::array<CRGBEditBox, 3> m_Boxes;
  bool m_bBusy = false;
};

}  // namespace tone
