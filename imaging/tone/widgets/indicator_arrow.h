// The arrow strips under the levels dialog's histogram: panes of two arrows (shadow and highlight) or three (and the
// gamma between them), each arrow an icon of the plug-in's resources. A press takes the arrow under it, or brings the
// nearer arrow to the pointer and takes that; while the button is held the arrow follows the pointer. The strip only
// tells its owner where the user wants an arrow; the owner decides where it goes and sets it there.
#pragma once

#include <cstdint>

#include "imaging/tone/widgets/image.h"
#include "imaging/tone/widgets/indicators.h"
#include "imaging/tone/widgets/paint_ctrl.h"

namespace tone {

class CIndicatorArrow2 : public CPaintCtrl {
 public:
  enum Arrow : std::int32_t { kLeft = 0, kCentre = 1, kRight = 2 };

  ~CIndicatorArrow2() override = default;
  // A strip is bound only with its owner and the rectangle it runs under.
  bool RelationControlByID(CDialog*, std::int16_t) { return false; }
  // Binds the strip, loads its arrows and lays it under `rect` of the dialog: the arrows' middles over the
  // rectangle's columns, one pixel below it. The dialog's pixels under the strip become its background.
  virtual bool RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* owner, Rect rect);
  virtual std::int32_t GetLeftArrowPos() const { return m_lLeft; }
  // The outer arrows keep at least 4 pixels apart; each comes back to where it was asked to be once the other
  // leaves room.
  virtual void SetLeftArrowPos(std::int32_t position);
  virtual std::int32_t GetRightArrowPos() const { return m_lRight; }
  virtual void SetRightArrowPos(std::int32_t position);
  // The arrow last pressed or dragged.
  std::int32_t GetChangedArrow() const { return m_lChanged; }
  // Paints the background and the arrows into the strip's image; the screen shows it at the next drawing of the pane.
  virtual void DrawArrow();

  int OnMouseDown(int x, int y) override;
  int OnMouseUp(int x, int y) override;
  int OnMouseMove(int x, int y) override;
  void ClearingUp() override;

 protected:
  // Both outer arrows are the size of the shadow arrow's icon.
  std::int32_t IconWidth() const { return m_LeftArrow.GetImageWidth(); }
  std::int32_t IconHeight() const { return m_LeftArrow.GetImageHeight(); }
  // Places the strip and captures its background; false when the strip is not bound.
  bool Lay(const Rect& rect);
  // What lay under the strip when it was bound; white when that could not be had.
  void PaintBackground(CImage& image) const;
  void DrawIcon(const CImage& icon, const CImage& held, bool dragged, std::int32_t position, std::int32_t width,
                std::int32_t height);
  bool Hits(std::int32_t position, std::int32_t width, std::int32_t height, int x, int y) const {
    return x >= position && x < position + width && y >= 0 && y < height;
  }
  // Starts following the arrow: it shows held, and the pointer's distance from its left edge is kept.
  int Take(std::int32_t* dragging, std::int32_t position, int x);
  void Notify(CIndicator* owner, std::int32_t value);

  CImage m_LeftArrow, m_LeftArrowPressed, m_RightArrow, m_RightArrowPressed, m_Background;
  std::int32_t m_bLeftDragging = 0, m_bRightDragging = 0;
  std::int32_t m_lLeft = 0, m_lRight = 0, m_lWantLeft = 0, m_lWantRight = 0;
  std::uint16_t m_nDragOffset = 0;
  CIndicator* m_pOwner = nullptr;
  std::int32_t m_lChanged = kLeft;
};

class CIndicatorArrow3 : public CIndicatorArrow2 {
 public:
  bool RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* owner, Rect rect) override;
  // The gamma arrow keeps 2 pixels inside the outer ones.
  std::int32_t GetCenterArrowPos() const { return m_lCentre; }
  void SetCenterArrowPos(std::int32_t position);
  // Where the pointer has taken the gamma arrow while it is dragged.
  std::int32_t GetChangedCenterArrowPos() const { return m_lCentreDrag; }
  std::int32_t GetIconWidth() const { return IconWidth(); }
  void DrawArrow() override;

  int OnMouseDown(int x, int y) override;
  int OnMouseUp(int x, int y) override;
  int OnMouseMove(int x, int y) override;
  void ClearingUp() override;

 private:
  std::int32_t CentreDragOf(int x) const;

  CImage m_CenterArrow, m_CenterArrowPressed;
  std::int32_t m_bCenterDragging = 0;
  std::int32_t m_lCentre = 100, m_lWantCentre = 100, m_lCentreDrag = 100;
  CIndicator* m_pOwner3 = nullptr;
};

}  // namespace tone
