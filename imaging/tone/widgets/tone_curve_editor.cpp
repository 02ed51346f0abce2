/*
 * Turns mouse events on the curve picture into edits of the current curve's points. A press
 * selects or inserts a point and records the range it may move in; moves then shift, remove or
 * reinsert it while m_bTracking is set, and the release ends the drag. Without a drag, moves only
 * set the cursor and report the levels under the mouse. Points are stored as levels but found by
 * pixel, so Pixel and Level convert between the two.
 */
#include "imaging/tone/widgets/tone_curve_editor.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_globals.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/cursor.h"

namespace tone {
namespace {

constexpr int kMaxPoints = 16;
constexpr std::int16_t kPointCursor = 2000;

// The last place the mouse rested at, shared by every editor.
int oldx = -1, oldy = -1;

void PointCursor() {
  const platform::ResFileGuard plugInResources(g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle()
                                                                   : g_hResFile);
  platform::SetCursor(kPointCursor);
}

tagPOINT Pixel(const tagPOINT& level) {
  tagPOINT pixel{};
  CToneCurve::ConvertToCtrlCoordinates(&pixel, level.x, level.y);
  return pixel;
}

tagPOINT Level(int x, int y) {
  tagPOINT level{};
  CToneCurve::ConvertToOriginCoordinates(&level, x, y);
  return level;
}

}  // namespace

bool CToneCurvePaintCtrl::Relate(CDialog* dialog, std::int16_t item, ToneEditorOwner* owner) {
  m_pOwner = owner;
  m_bTracking = 0;
  m_nHitIndex = -1;
  return RelationControlByID(dialog, item, kEditorSize, kEditorSize);
}

Glimra3_TONE* CToneCurvePaintCtrl::Table() { return m_pOwner ? m_pOwner->Curves().GetCurrentGlimra3Tone() : nullptr; }

int CToneCurvePaintCtrl::GetFixedPointIndexFromXAxis(int x) {
  const Glimra3_TONE* table = Table();
  for (int i = 0; table && i < std::min<int>(table->nCount, kMaxPoints); ++i) {
    const tagPOINT c = Pixel(table->Point[i]);
    // A point at pixel 50 is hit by x from 39 to 58. Height plays no part, and where two ranges
    // overlap the lower index wins.
    if (c.x - 10 <= x + 1 && x + 1 < c.x + 10) return i;
  }
  return -1;
}

int CToneCurvePaintCtrl::GetNearestFixedPointIndexFromXAxis(int x) {
  const Glimra3_TONE* table = Table();
  if (!table) return -1;
  const int count = std::min<int>(table->nCount, kMaxPoints);
  // The last point is the answer until a nearer one is found, and an empty table gives -1. On a
  // tie the lower index stays.
  int nearest = count - 1, best = 171;
  for (int i = 0; i < count; ++i) {
    const int distance = std::abs(Pixel(table->Point[i]).x - x);
    if (distance < best) {
      nearest = i;
      best = distance;
    }
  }
  return nearest;
}

int CToneCurvePaintCtrl::GetToInsertFixedPointIndexFromXAxis(int x) {
  const Glimra3_TONE* table = Table();
  if (!table) return 0;
  const int count = std::min<int>(table->nCount, kMaxPoints);
  for (int i = 0; i < count; ++i) {
    // Inserting before the first point to the right keeps the points in ascending order: with
    // points at 20, 80 and 150, x = 100 gives 2 and x = 160 gives 3, the end.
    if (Pixel(table->Point[i]).x > x) return i;
  }
  return count;
}

void CToneCurvePaintCtrl::SetCursorByPos(int x) {
  const Glimra3_TONE* table = Table();
  if (GetFixedPointIndexFromXAxis(x) >= 0 || (table && table->nCount >= kMaxPoints)) {
    PointCursor();
  } else {
    platform::SetCursor(platform::CursorKind::kCross);
  }
}

void CToneCurvePaintCtrl::OnHover(int x, int y) {
  // Idle turns bring the same position again and again; an unmoved mouse does no work.
  if (x == oldx && y == oldy) return;
  oldx = x;
  oldy = y;
  const bool showPoint = m_pOwner && m_pOwner->Curves().IsShowPoint();
  if (x >= 0 && x < kEditorSize && y >= 0 && y < kEditorSize) {
    SetCursorByPos(x);
    if (showPoint) {
      const tagPOINT levels = Level(x, y);
      m_pOwner->ShowHoverLevels(&levels);
    }
  } else {
    platform::SetCursor(platform::CursorKind::kArrow);
    if (showPoint) m_pOwner->ShowHoverLevels(nullptr);
  }
}

int CToneCurvePaintCtrl::OnMouseDown(int x, int y) {
  BeginDrag(x, y);
  return m_bTracking ? SetCapture() : 1;
}

void CToneCurvePaintCtrl::BeginDrag(int x, int y) {
  PointCursor();
  if (!m_pOwner || !m_pOwner->IsInFront()) return;
  CToneCurve& curves = m_pOwner->Curves();
  const tagPOINT p = Level(x, y);
  if (m_pOwner->IsWorkingCopyFixed()) m_pOwner->OnAddUserSetting();
  // Fetched only after OnAddUserSetting, which may change the curve that is current.
  Glimra3_TONE* table = Table();
  if (!table) return;
  m_nHitIndex = GetFixedPointIndexFromXAxis(x);
  if (table->nCount >= kMaxPoints) {
    // A full table takes no new point, so the press grabs the nearest one, however far away, and
    // moves it to the mouse.
    m_nHitIndex = GetNearestFixedPointIndexFromXAxis(x);
  } else if (m_nHitIndex < 0) {
    m_nHitIndex = GetToInsertFixedPointIndexFromXAxis(x);
    curves.InsertFixedPointToCurrent(&m_nHitIndex, p.x, p.y);
  }
  curves.SetCurrentFixedPointIndex(m_nHitIndex);
  curves.SetCurrentFixedPoint(p.x, p.y);
  // Taken once per press; the moves of the whole drag are measured against this range.
  curves.GetCurrentFixedPointSurvivalRect(&m_rcSurvival);
  m_pOwner->ActivateLevelFields(true);
  m_pOwner->OnFixedPointPosChanged();
  // Set only with a point in hand, since OnMouseDown captures the mouse by this flag.
  m_bTracking = 1;
}

int CToneCurvePaintCtrl::OnMouseMove(int x, int y) {
  if (!m_bTracking) {
    OnHover(x, y);
    return 1;
  }
  if (!m_pOwner) return 1;
  CToneCurve& curves = m_pOwner->Curves();
  Glimra3_TONE* table = Table();
  if (!table) return 1;
  // A captured mouse can leave the picture; x = -5 then counts as 0.
  x = std::clamp(x, 0, kEditorSize - 1);
  y = std::clamp(y, 0, kEditorSize - 1);
  const tagPOINT p = Level(x, y);
  if (m_rcSurvival.left <= p.x && p.x <= m_rcSurvival.right) {
    // A negative index means that this drag has removed the point. Back within its range, it
    // returns at its old index; the insertion gets a copy, so m_nHitIndex cannot change.
    if (curves.GetCurrentFixedPointIndex() < 0) {
      std::int32_t place = m_nHitIndex;
      curves.InsertFixedPointToCurrent(&place, p.x, p.y);
      curves.SetCurrentFixedPointIndex(m_nHitIndex);
    }
    curves.SetCurrentFixedPoint(p.x, p.y);
    m_pOwner->OnFixedPointPosChanged();
  } else if (table->nCount > 2 && curves.GetCurrentFixedPointIndex() >= 0) {
    if (curves.RemoveFixedPointFromCurrent(m_nHitIndex)) {
      curves.SetCurrentFixedPointIndex(-1);
      m_pOwner->OnFixedPointPosChanged();
    }
  } else {
    const tagPOINT edge = Level(0, y);
    // With two points left, the dragged one stops at the limit of its range and still follows the
    // mouse vertically. Point 1 is stopped on the left and point 0 on the right, where the other
    // point lies.
    if (p.x < m_rcSurvival.left && curves.GetCurrentFixedPointIndex() == 1) {
      curves.SetCurrentFixedPoint(m_rcSurvival.left, edge.y);
      m_pOwner->OnFixedPointPosChanged();
    } else if (p.x > m_rcSurvival.right && curves.GetCurrentFixedPointIndex() == 0) {
      curves.SetCurrentFixedPoint(m_rcSurvival.right, edge.y);
      m_pOwner->OnFixedPointPosChanged();
    }
  }
  return 1;
}

int CToneCurvePaintCtrl::OnMouseUp(int, int) {
  // Letting go while the point is out makes the removal final, and point 0 becomes the current
  // one.
  if (m_pOwner && m_bTracking && m_pOwner->Curves().GetCurrentFixedPointIndex() < 0) {
    m_pOwner->Curves().SetCurrentFixedPointIndex(0);
    m_pOwner->OnFixedPointPosChanged();
  }
  m_bTracking = 0;
  return 1;
}

}  // namespace tone
