// The tone curve editor: on a picture of 172 x 172 pixels a click selects the point under it or adds one, a drag
// moves it within its neighbours, and dragging it past a neighbour takes it away until it comes back.
#pragma once

#include <cstdint>

#include "imaging/tone/core/tone_curve.h"
#include "imaging/tone/widgets/paint_ctrl.h"
#include "platform/core/api/types.h"

namespace tone {

// What the editor asks of the dialog that holds it.
class ToneEditorOwner {
 public:
  virtual ~ToneEditorOwner() = default;
  // Before the first change of a preset or of the host's unmatched curve: the curve becomes the user's own.
  virtual void OnAddUserSetting() = 0;
  virtual bool IsWorkingCopyFixed() = 0;
  virtual void OnFixedPointPosChanged() = 0;
  virtual void ActivateLevelFields(bool active) = 0;
  // While the mouse rests over an unchanged preset, the inactive level fields show the levels under it; null empties
  // them.
  virtual void ShowHoverLevels(const tagPOINT* levels) = 0;
  virtual CToneCurve& Curves() = 0;
  // Whether the editor's window is the one in front; a click elsewhere only sets the cursor.
  virtual bool IsInFront() = 0;
};

class CToneCurvePaintCtrl : public CPaintCtrl {
 public:
  // Binds the editor to its pane of the owner's window; its picture is drawn into the pane's image.
  bool Relate(CDialog* dialog, std::int16_t item, ToneEditorOwner* owner);
  int GetFixedPointIndexFromXAxis(int x);
  int GetNearestFixedPointIndexFromXAxis(int x);
  int GetToInsertFixedPointIndexFromXAxis(int x);
  // Coordinates relative to the picture's top left.
  // A press selects or adds a point and follows the mouse until the button is let go.
  int OnMouseDown(int x, int y) override;
  // The first step of a press: the point is selected or added, and the editor follows the mouse from now on.
  void BeginDrag(int x, int y);
  int OnMouseMove(int x, int y) override;
  int OnMouseUp(int x, int y) override;
  // Each idle turn, with the mouse as it lies relative to the picture.
  void OnIdle(int x, int y) { OnMouseMove(x, y); }
  // Over a point, or anywhere once there are 16, the point cursor; elsewhere the cross, since a click adds a point.
  void SetCursorByPos(int x);
  bool IsTracking() const { return m_bTracking != 0; }
  CImage& Image() { return GetImage(); }

 private:
  Glimra3_TONE* Table();
  void OnHover(int x, int y);

  ToneEditorOwner* m_pOwner = nullptr;
  std::int32_t m_bTracking = 0;
  std::int32_t m_nHitIndex = -1;
  Rect m_rcSurvival{};
};

}  // namespace tone
