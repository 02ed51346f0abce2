/*
 * Paints a strip of two or three arrow icons and turns mouse presses and drags into values for an
 * owner. Binding loads the icons, sizes the strip from them and captures its background. The mouse
 * handlers then hit-test the stored positions and report through Notify, while the position
 * setters clamp an arrow against its neighbours and repaint. A position is the left edge of an
 * icon in strip coordinates, and painting, hit-testing and dragging all share it. DrawArrow
 * changes only the offscreen image, so taking and releasing an arrow follow it with Draw1Control.
 */
#include "imaging/tone/widgets/indicator_arrow.h"

#include <algorithm>

#include "imaging/tone/widgets/dialog_base.h"

namespace tone {
namespace {

constexpr std::int16_t kGammaArrow = 4009, kShadowArrow = 4010, kHighlightArrow = 4011, kHeldArrow = 4012;
// Right of this a press brings the highlight arrow to the pointer but does not take it.
constexpr int kLastTakingColumn = 237;
// The outer gap is twice the centre gap, so the gamma arrow has a legal position even when the
// outer arrows are as close as they can be: with 50 and 54, it sits at 52.
constexpr std::int32_t kOuterGap = 4, kCentreGap = 2;

}  // namespace

bool CIndicatorArrow2::RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* owner, Rect rect) {
  if (!CPaintCtrl::RelationControlByID(dialog, item)) return false;
  m_pOwner = owner;
  m_LeftArrow.LoadIconFromResource(kShadowArrow);
  m_LeftArrowPressed.LoadIconFromResource(kHeldArrow);
  m_RightArrow.LoadIconFromResource(kHighlightArrow);
  m_RightArrowPressed.LoadIconFromResource(kHeldArrow);
  // Lay needs the bound control and the size of the shadow icon, so it follows both; it also makes
  // the offscreen image that DrawArrow paints into.
  Lay(rect);
  DrawArrow();
  return true;
}

bool CIndicatorArrow2::Lay(const Rect& rect) {
  if (!IsValidControlHandle()) return false;
  const std::int32_t width = IconWidth(), height = IconHeight();
  // Starting half an icon left of the rectangle makes position p put the arrow's middle on column
  // p. With an icon 10 wide and rect.left 20, the strip starts at 15, and an arrow at 0 has its
  // middle at 20.
  SetPosition(static_cast<std::int16_t>(rect.left - width / 2), static_cast<std::int16_t>(rect.bottom + 1));
  SetSize(static_cast<std::int16_t>(rect.right - rect.left + width + 2), static_cast<std::int16_t>(height));
  const std::int32_t cx = GetClientWidth(), cy = GetClientHeight();
  CreateOffScreenBitmap(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
  tagPOINT at{};
  GetPosOnParent(&at);
  if (m_Background.CreateImage(cx, cy) && m_pDialog->Dialog()) {
    m_Background.DrawFrom(m_pDialog->Dialog()->GetPort(), at.x, at.y, cx, cy, 0, 0);
  }
  return true;
}

// The wish is stored apart from the clamped position. With the left arrow at 100, a right arrow
// asked to 102 stops at 104; when the left one later moves to 50, the call below puts the right
// one at 102.
void CIndicatorArrow2::SetLeftArrowPos(std::int32_t position) {
  m_lWantLeft = position;
  if (m_lRight - position < kOuterGap) position = m_lRight - kOuterGap;
  m_lLeft = position;
  if (m_lRight != m_lWantRight) SetRightArrowPos(m_lWantRight);
  DrawArrow();
}

void CIndicatorArrow2::SetRightArrowPos(std::int32_t position) {
  m_lWantRight = position;
  if (position - m_lLeft < kOuterGap) position = m_lLeft + kOuterGap;
  m_lRight = position;
  if (m_lLeft != m_lWantLeft) SetLeftArrowPos(m_lWantLeft);
  DrawArrow();
}

void CIndicatorArrow2::DrawIcon(const CImage& icon, const CImage& held, bool dragged, std::int32_t position,
                                std::int32_t width, std::int32_t height) {
  (dragged ? held : icon).DrawIconEx(&GetImage(), position, 0, width, height);
}

// Covers the whole image, which also wipes the arrows from their former positions before they are
// drawn again.
void CIndicatorArrow2::PaintBackground(CImage& image) const {
  const std::int32_t cx = image.GetImageWidth(), cy = image.GetImageHeight();
  if (!m_Background.DrawTo(&image, 0, 0, cx, cy, 0, 0, srcCopy)) image.FillSolidRect(0, 0, cx, cy, kWhite);
}

void CIndicatorArrow2::DrawArrow() {
  CImage& image = GetImage();
  if (!image.HasWorld()) return;
  PaintBackground(image);
  DrawIcon(m_RightArrow, m_RightArrowPressed, m_bRightDragging != 0, m_lRight, IconWidth(), IconHeight());
  // Drawn last, the left arrow lies on top where the two overlap; OnMouseDown tests it first, so a
  // press takes the arrow that is seen.
  DrawIcon(m_LeftArrow, m_LeftArrowPressed, m_bLeftDragging != 0, m_lLeft, IconWidth(), IconHeight());
}

int CIndicatorArrow2::Take(std::int32_t* dragging, std::int32_t position, int x) {
  *dragging = 1;
  // Callers have already passed Hits, so x is not left of position and the difference fits the
  // unsigned field. An arrow at 100 pressed at 104 keeps 4, and a move to 120 then reports 116,
  // without a jump.
  m_nDragOffset = static_cast<std::uint16_t>(x - position);
  DrawArrow();
  Draw1Control();
  return SetCapture();
}

// The call carries only the control's ID and the value, so m_lChanged must be set beforehand for
// GetChangedArrow to tell the owner which arrow is meant.
void CIndicatorArrow2::Notify(CIndicator* owner, std::int32_t value) {
  if (owner && IsValidControlHandle()) owner->OnValueChanged(static_cast<std::uint32_t>(GetCtrlID()), value);
}

int CIndicatorArrow2::OnMouseDown(int x, int y) {
  // The handle is checked before each pass because the owner's code runs inside Notify. The second
  // pass succeeds only if the owner has moved an arrow under the pointer by then.
  CControl::OnMouseDown(x, y);
  // A press beside the arrows brings the nearer one to the pointer; the press is then taken once more, by that arrow.
  for (int press = 0; press < 2 && IsValidControlHandle(); ++press) {
    if (Hits(m_lLeft, m_LeftArrow.GetImageWidth(), m_LeftArrow.GetImageHeight(), x, y)) {
      return Take(&m_bLeftDragging, m_lLeft, x);
    }
    if (Hits(m_lRight, m_RightArrow.GetImageWidth(), m_RightArrow.GetImageHeight(), x, y)) {
      return Take(&m_bRightDragging, m_lRight, x);
    }
    if (press == 1) break;
    // The midpoint itself belongs to the left arrow: with arrows at 50 and 200, a press at 125
    // calls the left one and 126 the right one.
    m_lChanged = x <= m_lLeft + (m_lRight - m_lLeft) / 2 ? kLeft : kRight;
    const CImage& icon = m_lChanged == kLeft ? m_LeftArrow : m_RightArrow;
    Notify(m_pOwner, x - icon.GetImageWidth() / 2);
    if (m_lChanged == kRight && x > kLastTakingColumn) break;
  }
  return 1;
}

int CIndicatorArrow2::OnMouseMove(int x, int) {
  if (m_bLeftDragging) {
    m_lChanged = kLeft;
    Notify(m_pOwner, x - m_nDragOffset);
  } else if (m_bRightDragging) {
    m_lChanged = kRight;
    Notify(m_pOwner, x - m_nDragOffset);
  }
  return 1;
}

int CIndicatorArrow2::OnMouseUp(int x, int y) {
  const int result = CControl::OnMouseUp(x, y);
  if (m_bLeftDragging || m_bRightDragging) {
    // The flags are cleared before painting, so the arrow returns to its ordinary icon.
    m_bLeftDragging = m_bRightDragging = 0;
    DrawArrow();
    Draw1Control();
  }
  return result;
}

void CIndicatorArrow2::ClearingUp() {
  for (CImage* image : {&m_LeftArrow, &m_LeftArrowPressed, &m_RightArrow, &m_RightArrowPressed, &m_Background}) {
    image->DeleteImage();
  }
  m_bLeftDragging = m_bRightDragging = 0;
  m_pOwner = nullptr;
  CPaintCtrl::ClearingUp();
}

bool CIndicatorArrow3::RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* owner, Rect rect) {
  if (!CPaintCtrl::RelationControlByID(dialog, item)) return false;
  // This class notifies through its own owner field; m_pOwner stays unset here.
  m_pOwner3 = owner;
  m_LeftArrow.LoadIconFromResource(kShadowArrow);
  m_LeftArrowPressed.LoadIconFromResource(kHeldArrow);
  m_RightArrow.LoadIconFromResource(kHighlightArrow);
  m_RightArrowPressed.LoadIconFromResource(kHeldArrow);
  m_CenterArrow.LoadIconFromResource(kGammaArrow);
  m_CenterArrowPressed.LoadIconFromResource(kHeldArrow);
  Lay(rect);
  DrawArrow();
  return true;
}

// Clamps against the outer arrows as they stand now, and their setters do not move this arrow, so
// set them first.
void CIndicatorArrow3::SetCenterArrowPos(std::int32_t position) {
  m_lWantCentre = position;
  if (position - kCentreGap < m_lLeft) {
    position = m_lLeft + kCentreGap;
  } else if (position + kCentreGap > m_lRight) {
    position = m_lRight - kCentreGap;
  }
  m_lCentre = position;
  DrawArrow();
}

void CIndicatorArrow3::DrawArrow() {
  CImage& image = GetImage();
  if (!image.HasWorld()) return;
  PaintBackground(image);
  // The shadow arrow is drawn last and lies on top.
  DrawIcon(m_RightArrow, m_RightArrowPressed, m_bRightDragging != 0, m_lRight, IconWidth(), IconHeight());
  DrawIcon(m_CenterArrow, m_CenterArrowPressed, m_bCenterDragging != 0, m_lCentre, m_CenterArrow.GetImageWidth(),
           m_CenterArrow.GetImageHeight());
  DrawIcon(m_LeftArrow, m_LeftArrowPressed, m_bLeftDragging != 0, m_lLeft, IconWidth(), IconHeight());
}

// Where the gamma arrow is taken, as the drag asks for it: as far as 2 pixels past the highlight arrow, which it is
// kept inside of when it is set.
std::int32_t CIndicatorArrow3::CentreDragOf(int x) const {
  // std::clamp needs a low bound no higher than the high one; the outer setters ensure it by
  // keeping right at least 4 above left. With 50, 200 and an offset of 4, a pointer at 210 gives
  // 206, cut to 202.
  return std::clamp<std::int32_t>(x - m_nDragOffset, m_lLeft + kCentreGap, m_lRight + kCentreGap);
}

int CIndicatorArrow3::OnMouseDown(int x, int y) {
  CControl::OnMouseDown(x, y);
  for (int press = 0; press < 2 && IsValidControlHandle(); ++press) {
    if (Hits(m_lLeft, m_LeftArrow.GetImageWidth(), m_LeftArrow.GetImageHeight(), x, y)) {
      return Take(&m_bLeftDragging, m_lLeft, x);
    }
    if (Hits(m_lCentre, m_CenterArrow.GetImageWidth(), m_CenterArrow.GetImageHeight(), x, y)) {
      return Take(&m_bCenterDragging, m_lCentre, x);
    }
    if (Hits(m_lRight, m_RightArrow.GetImageWidth(), m_RightArrow.GetImageHeight(), x, y)) {
      return Take(&m_bRightDragging, m_lRight, x);
    }
    if (press == 1) break;
    const CImage* icon = &m_CenterArrow;
    // Each arrow owns the strip up to halfway to its neighbour: with arrows at 50, 100 and 200,
    // presses up to 75 go left, from 150 right, and those between to the centre.
    if (x <= m_lLeft + (m_lCentre - m_lLeft) / 2) {
      m_lChanged = kLeft;
      icon = &m_LeftArrow;
    } else if (x >= m_lCentre + (m_lRight - m_lCentre) / 2) {
      m_lChanged = kRight;
      icon = &m_RightArrow;
    } else {
      // The gamma arrow goes where the last press on an arrow would have taken it; its gamma is worked out from the
      // pointer.
      m_lChanged = kCentre;
      m_lCentreDrag = CentreDragOf(x);
    }
    Notify(m_pOwner3, x - icon->GetImageWidth() / 2);
    if (m_lChanged == kRight && x > kLastTakingColumn) break;
  }
  return 1;
}

int CIndicatorArrow3::OnMouseMove(int x, int) {
  if (m_bLeftDragging) {
    m_lChanged = kLeft;
  } else if (m_bRightDragging) {
    m_lChanged = kRight;
  } else if (m_bCenterDragging) {
    m_lChanged = kCentre;
    // Stored before Notify, so the owner can read GetChangedCenterArrowPos during the call.
    m_lCentreDrag = CentreDragOf(x);
  } else {
    return 1;
  }
  Notify(m_pOwner3, x - m_nDragOffset);
  return 1;
}

int CIndicatorArrow3::OnMouseUp(int x, int y) {
  const int result = CControl::OnMouseUp(x, y);
  if (m_bLeftDragging || m_bRightDragging || m_bCenterDragging) {
    m_bLeftDragging = m_bRightDragging = m_bCenterDragging = 0;
    DrawArrow();
    Draw1Control();
  }
  return result;
}

void CIndicatorArrow3::ClearingUp() {
  m_CenterArrow.DeleteImage();
  m_CenterArrowPressed.DeleteImage();
  m_bCenterDragging = 0;
  m_pOwner3 = nullptr;
  CIndicatorArrow2::ClearingUp();
}

}  // namespace tone
