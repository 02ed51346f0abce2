#include "imaging/tone/widgets/level_panel.h"

#include <algorithm>

#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/dialogs/level_adjustment_dialog.h"
#include "imaging/tone/widgets/draw_guards.h"
#include "imaging/tone/widgets/level_scale.h"

namespace tone {
namespace {

constexpr std::int16_t kGammaArrow = 4009, kShadowArrow = 4010, kHighlightArrow = 4011, kHeldArrow = 4012;
// What lies under the strip while no dialog's pixels were taken.
constexpr std::uint32_t kPlainBackground = 0xECECEC, kArrowColour = 0x404040;

std::int32_t ShownLevel(std::int32_t stored) { return CPlugInData::ConvBittypeValue_IntoPut(0, stored); }

void RelateArrows(CLevelAdjustmentDialog* dialog, std::int16_t strip, CIndicatorArrow& arrows) {
  platform::ControlRef control = dialog ? dialog->Item(strip) : nullptr;
  if (!control) return;
  arrows.Relate(dialog->Dialog() ? &dialog->Dialog()->GetPort() : nullptr, control->Bounds());
}

}  // namespace

void CGammaEditBox::SetValue(std::int32_t gamma) {
  m_lLastValue = gamma;
  const std::string text = GammaText(gamma);
  if (Text() != text) SetText(text);
  m_strText = text;
}

std::int32_t CGammaEditBox::GetValue() const { return GammaOfText(Text()); }

bool CIndicatorArrow::Relate(const platform::Port* port, const Rect& strip) {
  bool loaded = m_LeftArrow.LoadIconFromResource(kShadowArrow) && m_LeftArrowPressed.LoadIconFromResource(kHeldArrow) &&
                m_RightArrow.LoadIconFromResource(kHighlightArrow) &&
                m_RightArrowPressed.LoadIconFromResource(kHeldArrow);
  if (m_bThree) {
    loaded = m_CenterArrow.LoadIconFromResource(kGammaArrow) && m_CenterArrowPressed.LoadIconFromResource(kHeldArrow) &&
             loaded;
  }
  const std::int32_t width = strip.right - strip.left, height = strip.bottom - strip.top;
  if (port && m_Background.CreateImage(width, height)) {
    m_Background.DrawFrom(*port, strip.left, strip.top, width, height, 0, 0);
  }
  return loaded;
}

void CIndicatorArrow::ClearingUp() {
  for (CImage* image : {&m_CenterArrow, &m_CenterArrowPressed, &m_LeftArrow, &m_LeftArrowPressed, &m_RightArrow,
                        &m_RightArrowPressed, &m_Background}) {
    image->DeleteImage();
  }
  m_bDragging = false;
}

std::int32_t CIndicatorArrow::IconWidthOf(Arrow arrow) const {
  const CImage& icon = arrow == kCentre ? m_CenterArrow : arrow == kRight ? m_RightArrow : m_LeftArrow;
  return icon.HasIcon() ? icon.GetImageWidth() : kIconWidth;
}

void CIndicatorArrow::SetLeftArrowPos(std::int32_t value) {
  m_lWantLeft = value;
  if (m_lRight - value < 4) value = m_lRight - 4;
  m_lLeft = value;
  if (m_lRight != m_lWantRight) SetRightArrowPos(m_lWantRight);
}

void CIndicatorArrow::SetRightArrowPos(std::int32_t value) {
  m_lWantRight = value;
  if (value - m_lLeft < 4) value = m_lLeft + 4;
  m_lRight = value;
  if (m_lLeft != m_lWantLeft) SetLeftArrowPos(m_lWantLeft);
}

void CIndicatorArrow::SetCenterArrowPos(std::int32_t value) {
  m_lWantCentre = value;
  if (value - 2 < m_lLeft) {
    value = m_lLeft + 2;
  } else if (value + 2 > m_lRight) {
    value = m_lRight - 2;
  }
  m_lCentre = value;
}

void CIndicatorArrow::OnMouseDown(std::int32_t x, const std::function<void(std::int32_t)>& moved) {
  const auto hits = [&](Arrow arrow, std::int32_t position) {
    return x >= position && x < position + IconWidthOf(arrow);
  };
  for (int press = 0; press < 2; ++press) {
    if (hits(kLeft, m_lLeft)) {
      m_lChanged = kLeft;
    } else if (m_bThree && hits(kCentre, m_lCentre)) {
      m_lChanged = kCentre;
    } else if (hits(kRight, m_lRight)) {
      m_lChanged = kRight;
    } else if (press == 0) {
      // The nearer arrow comes to the pointer, centred on it, and the press is handled once more.
      if (!m_bThree) {
        m_lChanged = x <= m_lLeft + (m_lRight - m_lLeft) / 2 ? kLeft : kRight;
      } else if (x <= m_lLeft + (m_lCentre - m_lLeft) / 2) {
        m_lChanged = kLeft;
      } else if (x >= m_lCentre + (m_lRight - m_lCentre) / 2) {
        m_lChanged = kRight;
      } else {
        m_lChanged = kCentre;
        m_lCentreDrag = std::clamp(x - m_nDragOffset, m_lLeft + 2, m_lRight + 2);
      }
      moved(x - IconWidthOf(static_cast<Arrow>(m_lChanged)) / 2);
      if (m_lChanged == kRight && x > 237) return;
      continue;
    } else {
      return;
    }
    m_bDragging = true;
    m_nDragOffset = x - (m_lChanged == kLeft ? m_lLeft : m_lChanged == kRight ? m_lRight : m_lCentre);
    return;
  }
}

void CIndicatorArrow::OnMouseMove(std::int32_t x, const std::function<void(std::int32_t)>& moved) {
  if (!m_bDragging) return;
  if (m_lChanged == kCentre) m_lCentreDrag = std::clamp(x - m_nDragOffset, m_lLeft + 2, m_lRight + 2);
  moved(x - m_nDragOffset);
}

void CIndicatorArrow::DrawArrow(CImage& image, const CImage& icon, const CImage& held, Arrow arrow,
                                std::int32_t position, const CImage& size) const {
  const CImage& shown = m_bDragging && m_lChanged == arrow ? held : icon;
  if (shown.HasIcon()) {
    shown.DrawIconEx(&image, position, 0, size.GetImageWidth(), size.GetImageHeight());
    return;
  }
  // Without its icon an arrow is a plain triangle, its tip at the middle of the top.
  for (std::int32_t row = 0; row < kIconHeight; ++row) {
    image.FillSolidRect(position + 4 - row / 2, row, 2 * (row / 2) + 1, 1, kArrowColour);
  }
}

void CIndicatorArrow::Draw(CImage& image) const {
  if (m_Background.HasWorld()) {
    image.StretchFrom(m_Background, 0, 0, image.GetImageWidth(), image.GetImageHeight());
  } else {
    image.FillSolidRect(0, 0, image.GetImageWidth(), image.GetImageHeight(), kPlainBackground);
  }
  // The outer arrows take the size of the shadow arrow's icon; the shadow arrow is drawn last and lies on top.
  DrawArrow(image, m_RightArrow, m_RightArrowPressed, kRight, m_lRight, m_LeftArrow);
  if (m_bThree) DrawArrow(image, m_CenterArrow, m_CenterArrowPressed, kCentre, m_lCentre, m_CenterArrow);
  DrawArrow(image, m_LeftArrow, m_LeftArrowPressed, kLeft, m_lLeft, m_LeftArrow);
}

bool CHistogramInIndicator::RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t strip,
                                                std::int16_t shadowBox, std::int16_t highlightBox,
                                                std::int16_t gammaBox) {
  m_pDialog = dialog;
  m_nStrip = strip;
  RelateArrows(dialog, strip, m_Arrows);
  m_ShadowBox.RelationControlByID(dialog, shadowBox, this);
  m_HighlightBox.RelationControlByID(dialog, highlightBox, this);
  m_GammaBox.RelationControlByID(dialog, gammaBox, this, BoxKind::kGamma);
  return true;
}

void CHistogramInIndicator::ClearingUp() {
  m_Arrows.ClearingUp();
  m_ShadowBox.ClearingUp();
  m_HighlightBox.ClearingUp();
  m_GammaBox.ClearingUp();
  m_pDialog = nullptr;
}

CIndicatorEditBox* CHistogramInIndicator::BoxOf(std::int16_t item) {
  for (CIndicatorEditBox* box :
       {static_cast<CIndicatorEditBox*>(&m_ShadowBox), &m_HighlightBox, static_cast<CIndicatorEditBox*>(&m_GammaBox)}) {
    if (box->ItemId() == item) return box;
  }
  return nullptr;
}

void CHistogramInIndicator::SetShadowValue(std::int32_t value) {
  m_lShadow = ClampInputShadow(value, m_lHighlight);
  const std::int32_t shown = ShownLevel(m_lShadow);
  m_ShadowBox.SetValue(shown);
  m_Arrows.SetLeftArrowPos(ArrowPosOfLevel(shown));
  SetGammaValue(m_lGamma);
}

void CHistogramInIndicator::SetHighlightValue(std::int32_t value, enumRGBChannel channel) {
  if (g_lpPlugInData) {
    UILevelAdjData& levels = g_lpPlugInData->LevelAdj();
    const UILevelChannel* records[] = {&levels.Master, &levels.Red, &levels.Green, &levels.Blue};
    if (channel >= 0 && channel <= 3) m_lShadow = records[channel]->lInShadow;
  }
  m_lHighlight = ClampInputHighlight(value, m_lShadow);
  const std::int32_t shown = ShownLevel(m_lHighlight);
  m_HighlightBox.SetValue(shown);
  m_Arrows.SetRightArrowPos(ArrowPosOfLevel(shown));
  SetGammaValue(m_lGamma);
}

std::int32_t CHistogramInIndicator::CalculateGamma(int mode, std::int32_t value) const {
  return tone::CalculateGamma(mode, value, m_Arrows.GetLeftArrowPos(), m_Arrows.GetRightArrowPos());
}

void CHistogramInIndicator::SetGammaValue(std::int32_t gamma) {
  gamma = ClampGamma(gamma);
  const std::int32_t position = m_bDrag ? m_Arrows.GetChangedCenterArrowPos() : CalculateGamma(1, gamma);
  m_lGammaPos = position;
  m_lGamma = gamma;
  m_Arrows.SetCenterArrowPos(position);
  // The box shows the gamma with two decimals; its number is the gamma * 100.
  m_GammaBox.SetValue(gamma);
}

void CHistogramInIndicator::InitializeValue() {
  m_bDrag = false;
  if (!g_lpPlugInData) return;
  const std::int16_t film = g_lpPlugInData->Film().nFilmType;
  const std::uint16_t code = g_lpPlugInData->GetFilmCode();
  std::int32_t shadow = 0, highlight = 0;
  if (film == 0) {
    shadow = 30, highlight = 160;
  } else if (film == 1 || code == 0 || code == 2) {
    shadow = 16, highlight = 245;
  } else if (code == 1) {
    shadow = 8, highlight = 255;
  } else {
    return;
  }
  m_lShadow = shadow * 257;
  m_lHighlight = highlight * 257;
  m_lGamma = 100;
}

void CHistogramInIndicator::OnValueChanged(std::uint32_t id, std::int32_t value) {
  m_bDrag = false;
  if (!m_pDialog) return;
  const enumRGBChannel channel = m_pDialog->GetRGBChannel();
  const std::int32_t before[] = {m_lShadow, m_lHighlight, m_lGamma};
  if (id == static_cast<std::uint32_t>(m_nStrip)) {
    if (m_Arrows.GetChangedArrow() == CIndicatorArrow::kCentre) {
      m_lGammaPos = value;
      const std::int32_t gamma = CalculateGamma(0, value);
      m_bDrag = true;
      SetGammaValue(gamma);
    } else {
      const std::int32_t level = LevelOfArrowPos(value) * 257;
      if (m_Arrows.GetChangedArrow() == CIndicatorArrow::kRight) {
        SetHighlightValue(level, channel);
      } else {
        SetShadowValue(level);
      }
    }
  } else if (id == static_cast<std::uint32_t>(m_ShadowBox.ItemId())) {
    SetShadowValue(value * 257);
  } else if (id == static_cast<std::uint32_t>(m_HighlightBox.ItemId())) {
    SetHighlightValue(value * 257, channel);
  } else {
    SetGammaValue(value);
  }
  const std::int32_t after[] = {m_lShadow, m_lHighlight, m_lGamma};
  if (std::equal(before, before + 3, after)) return;
  m_pDialog->OnIndicatorValueChanged();
}

bool CHistogramOutIndicator::RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t strip,
                                                 std::int16_t shadowBox, std::int16_t highlightBox) {
  m_pDialog = dialog;
  m_nStrip = strip;
  RelateArrows(dialog, strip, m_Arrows);
  m_ShadowBox.RelationControlByID(dialog, shadowBox, this);
  m_HighlightBox.RelationControlByID(dialog, highlightBox, this);
  return true;
}

void CHistogramOutIndicator::ClearingUp() {
  m_Arrows.ClearingUp();
  m_ShadowBox.ClearingUp();
  m_HighlightBox.ClearingUp();
  m_pDialog = nullptr;
}

CIndicatorEditBox* CHistogramOutIndicator::BoxOf(std::int16_t item) {
  for (CIndicatorEditBox* box : {&m_ShadowBox, &m_HighlightBox}) {
    if (box->ItemId() == item) return box;
  }
  return nullptr;
}

void CHistogramOutIndicator::SetShadowValue(std::int32_t value) {
  m_lShadow = ClampOutputShadow(value, m_lHighlight);
  const std::int32_t shown = ShownLevel(m_lShadow);
  m_ShadowBox.SetValue(shown);
  m_Arrows.SetLeftArrowPos(ArrowPosOfLevel(shown));
}

void CHistogramOutIndicator::SetHighlightValue(std::int32_t value, enumRGBChannel channel) {
  if (g_lpPlugInData) {
    UILevelAdjData& levels = g_lpPlugInData->LevelAdj();
    const UILevelChannel* records[] = {&levels.Master, &levels.Red, &levels.Green, &levels.Blue};
    if (channel >= 0 && channel <= 3) m_lShadow = records[channel]->lOutShadow;
  }
  m_lHighlight = ClampOutputHighlight(value, m_lShadow);
  const std::int32_t shown = ShownLevel(m_lHighlight);
  m_HighlightBox.SetValue(shown);
  m_Arrows.SetRightArrowPos(ArrowPosOfLevel(shown));
}

void CHistogramOutIndicator::InitializeValue() {
  if (!g_lpPlugInData) return;
  const std::int16_t film = g_lpPlugInData->Film().nFilmType;
  const std::uint16_t code = g_lpPlugInData->GetFilmCode();
  if (film == 0) {
    m_lShadow = 20 * 257, m_lHighlight = 200 * 257;
  } else if (film == 1 || code == 0 || code == 2) {
    m_lShadow = 16 * 257, m_lHighlight = 245 * 257;
  } else if (code == 1) {
    m_lShadow = 8 * 257, m_lHighlight = 255 * 257;
  }
}

void CHistogramOutIndicator::OnValueChanged(std::uint32_t id, std::int32_t value) {
  if (!m_pDialog) return;
  const enumRGBChannel channel = m_pDialog->GetRGBChannel();
  bool shadowSide = false;
  std::int32_t level = value;
  if (id == static_cast<std::uint32_t>(m_nStrip)) {
    level = LevelOfArrowPos(value);
    shadowSide = m_Arrows.GetChangedArrow() == CIndicatorArrow::kLeft;
  } else {
    shadowSide = id == static_cast<std::uint32_t>(m_ShadowBox.ItemId());
  }
  const std::int32_t before[] = {m_lShadow, m_lHighlight};
  if (shadowSide) {
    SetShadowValue(level * 257);
  } else {
    SetHighlightValue(level * 257, channel);
  }
  const std::int32_t after[] = {m_lShadow, m_lHighlight};
  if (std::equal(before, before + 2, after)) return;
  m_pDialog->OnIndicatorValueChanged();
}

void DrawImage(platform::Port& port, const CImage& image, Point at) {
  image.DrawTo(&port, at.h, at.v, image.GetImageWidth(), image.GetImageHeight(), 0, 0, srcCopy);
}

}  // namespace tone
