#include "imaging/tone/widgets/tone_curve_editor.h"

#include <algorithm>
#include <cstdlib>

namespace tone {
namespace {

constexpr int kMaxPoints = 16;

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

void CToneCurvePaintCtrl::Relate(ToneEditorOwner* owner) {
  m_pOwner = owner;
  m_bTracking = 0;
  m_nHitIndex = -1;
  m_Image.CreateImage(kEditorSize, kEditorSize);
}

Glimra3_TONE* CToneCurvePaintCtrl::Table() { return m_pOwner ? m_pOwner->Curves().GetCurrentGlimra3Tone() : nullptr; }

int CToneCurvePaintCtrl::GetFixedPointIndexFromXAxis(int x) {
  const Glimra3_TONE* table = Table();
  for (int i = 0; table && i < std::min<int>(table->nCount, kMaxPoints); ++i) {
    const tagPOINT c = Pixel(table->Point[i]);
    if (c.x - 10 <= x + 1 && x + 1 < c.x + 10) return i;
  }
  return -1;
}

int CToneCurvePaintCtrl::GetNearestFixedPointIndexFromXAxis(int x) {
  const Glimra3_TONE* table = Table();
  if (!table) return -1;
  const int count = std::min<int>(table->nCount, kMaxPoints);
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
    if (Pixel(table->Point[i]).x > x) return i;
  }
  return count;
}

void CToneCurvePaintCtrl::OnMouseDown(int x, int y) {
  if (!m_pOwner) return;
  CToneCurve& curves = m_pOwner->Curves();
  const tagPOINT p = Level(x, y);
  if (m_pOwner->IsWorkingCopyFixed()) m_pOwner->OnAddUserSetting();
  Glimra3_TONE* table = Table();
  if (!table) return;
  m_nHitIndex = GetFixedPointIndexFromXAxis(x);
  if (table->nCount >= kMaxPoints) {
    m_nHitIndex = GetNearestFixedPointIndexFromXAxis(x);
  } else if (m_nHitIndex < 0) {
    m_nHitIndex = GetToInsertFixedPointIndexFromXAxis(x);
    curves.InsertFixedPointToCurrent(&m_nHitIndex, p.x, p.y);
  }
  curves.SetCurrentFixedPointIndex(m_nHitIndex);
  curves.SetCurrentFixedPoint(p.x, p.y);
  curves.GetCurrentFixedPointSurvivalRect(&m_rcSurvival);
  m_pOwner->ActivateLevelFields(true);
  m_pOwner->OnFixedPointPosChanged();
  m_bTracking = 1;
}

void CToneCurvePaintCtrl::OnMouseMove(int x, int y) {
  if (!m_bTracking || !m_pOwner) return;
  CToneCurve& curves = m_pOwner->Curves();
  Glimra3_TONE* table = Table();
  if (!table) return;
  x = std::clamp(x, 0, kEditorSize - 1);
  y = std::clamp(y, 0, kEditorSize - 1);
  const tagPOINT p = Level(x, y);
  if (m_rcSurvival.left <= p.x && p.x <= m_rcSurvival.right) {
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
    if (p.x < m_rcSurvival.left && curves.GetCurrentFixedPointIndex() == 1) {
      curves.SetCurrentFixedPoint(m_rcSurvival.left, edge.y);
      m_pOwner->OnFixedPointPosChanged();
    } else if (p.x > m_rcSurvival.right && curves.GetCurrentFixedPointIndex() == 0) {
      curves.SetCurrentFixedPoint(m_rcSurvival.right, edge.y);
      m_pOwner->OnFixedPointPosChanged();
    }
  }
}

void CToneCurvePaintCtrl::OnMouseUp(int, int) {
  if (m_pOwner && m_bTracking && m_pOwner->Curves().GetCurrentFixedPointIndex() < 0) {
    m_pOwner->Curves().SetCurrentFixedPointIndex(0);
    m_pOwner->OnFixedPointPosChanged();
  }
  m_bTracking = 0;
}

}  // namespace tone
