/*
 * Runs the level dialog's controls: input shadow, highlight and gamma, output shadow and
 * highlight, and the grey balance. Arrows, boxes and the slider report to OnValueChanged, which
 * turns a position or typed number into a stored value, passes it to a setter and tells the dialog
 * if something changed. The setters clamp first and then write the result to box and arrow or
 * slider alike, without telling the dialog. Levels are stored as the box level times 257, so 255
 * is 65535, and gamma in hundredths. InitializeValue changes stored values alone, so the setters
 * have to run before the controls show them.
 */
#include "imaging/tone/widgets/level_panel.h"

#include <algorithm>

#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/dialogs/level_adjustment_dialog.h"
#include "imaging/tone/widgets/level_scale.h"

namespace tone {
namespace {

constexpr std::int16_t kViewWidth = 237, kViewHeight = 107;

std::int32_t ShownLevel(std::int32_t stored) { return CPlugInData::ConvBittypeValue_IntoPut(0, stored); }

}  // namespace

// Overridden together with GetValue so that the base class's focus and arrow key handling works in
// hundredths: 125 is shown as "1.25", and one step up makes it "1.26".
void CGammaEditBox::SetValue(std::int32_t gamma) {
  m_lLastValue = gamma;
  const std::string text = GammaText(gamma);
  if (Text() != text) SetText(text);
  m_strText = text;
}

std::int32_t CGammaEditBox::GetValue() const { return GammaOfText(Text()); }

bool CHistogramInIndicator::RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t view, std::int16_t strip,
                                                std::int16_t shadowBox, std::int16_t highlightBox,
                                                std::int16_t gammaBox) {
  m_pDialog = dialog;
  m_HistogramView.RelationControlByID(dialog, view, kViewWidth, kViewHeight);
  // Sized before its rectangle is read below, as the strip is laid out from that rectangle.
  m_HistogramView.SetSize(kViewWidth, kViewHeight);
  // The strip runs under the view's columns, one pixel to the right.
  Rect under{};
  m_HistogramView.GetWindowRectOnParent(&under);
  ++under.left;
  ++under.right;
  m_Arrows.RelationControlByID(dialog, strip, this, under);
  m_ShadowBox.RelationControlByID(dialog, shadowBox, this);
  m_HighlightBox.RelationControlByID(dialog, highlightBox, this);
  m_GammaBox.RelationControlByID(dialog, gammaBox, this, BoxKind::kGamma);
  return true;
}

void CHistogramInIndicator::ClearingUp() {
  m_HistogramView.ClearingUp();
  m_Arrows.ClearingUp();
  m_ShadowBox.ClearingUp();
  m_HighlightBox.ClearingUp();
  m_GammaBox.ClearingUp();
  m_pDialog = nullptr;
}

CIndicatorEditBox* CHistogramInIndicator::BoxOf(std::int16_t item) {
  // The casts give the braced list one element type, which the loop needs; the gamma box is of a
  // derived class.
  for (CIndicatorEditBox* box :
       {static_cast<CIndicatorEditBox*>(&m_ShadowBox), &m_HighlightBox, static_cast<CIndicatorEditBox*>(&m_GammaBox)}) {
    if (box->ItemId() == item) return box;
  }
  return nullptr;
}

void CHistogramInIndicator::SetShadowValue(std::int32_t value) {
  // Clamped against the highlight held now; unlike SetHighlightValue, this reads no channel
  // record. When another channel is loaded the highlight goes first, or the shadow is held to the
  // previous channel's highlight.
  m_lShadow = ClampInputShadow(value, m_lHighlight);
  const std::int32_t shown = ShownLevel(m_lShadow);
  m_ShadowBox.SetValue(shown);
  m_Arrows.SetLeftArrowPos(ArrowPosOfLevel(shown));
  // The centre arrow lies between the outer two, so outside a drag this places it again for the
  // same gamma. It must follow the left arrow's move, which the calculation reads.
  SetGammaValue(m_lGamma);
}

void CHistogramInIndicator::SetHighlightValue(std::int32_t value, enumRGBChannel channel) {
  if (g_lpPlugInData) {
    UILevelAdjData& levels = g_lpPlugInData->LevelAdj();
    const UILevelChannel* records[] = {&levels.Master, &levels.Red, &levels.Green, &levels.Blue};
    // The shadow comes from the channel's record, 0 to 3 for master, red, green and blue, so the
    // highlight is clamped against that channel and not the one shown before. Another channel
    // number keeps the present shadow.
    if (channel >= 0 && channel <= 3) m_lShadow = records[channel]->lInShadow;
  }
  m_lHighlight = ClampInputHighlight(value, m_lShadow);
  const std::int32_t shown = ShownLevel(m_lHighlight);
  m_HighlightBox.SetValue(shown);
  m_Arrows.SetRightArrowPos(ArrowPosOfLevel(shown));
  SetGammaValue(m_lGamma);
}

std::int32_t CHistogramInIndicator::CalculateGamma(int mode, std::int32_t value) const {
  // The qualifier is needed because the member's name hides the free function. Mode 0 turns a
  // position into a gamma, another mode a gamma into a position.
  return tone::CalculateGamma(mode, value, m_Arrows.GetLeftArrowPos(), m_Arrows.GetRightArrowPos());
}

void CHistogramInIndicator::SetGammaValue(std::int32_t gamma) {
  gamma = ClampGamma(gamma);
  // In a drag the arrow stays where it was put: gamma is rounded to whole hundredths, and placing
  // the arrow from it again could shift it.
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
  // The numbers above are box levels: 30 is stored as 7710 and 160 as 41120.
  m_lShadow = shadow * 257;
  m_lHighlight = highlight * 257;
  m_lGamma = 100;
}

void CHistogramInIndicator::OnValueChanged(std::uint32_t id, std::int32_t value) {
  // Cleared first, so that a box or an outer arrow has the centre arrow placed by calculation. The
  // centre branch sets it again, and it stays set until the next report or InitializeValue.
  m_bDrag = false;
  if (!m_pDialog) return;
  const enumRGBChannel channel = m_pDialog->GetRGBChannel();
  // All three are compared, as a setter can change more than its own value: SetHighlightValue also
  // reloads the shadow.
  const std::int32_t before[] = {m_lShadow, m_lHighlight, m_lGamma};
  if (id == static_cast<std::uint32_t>(m_Arrows.GetCtrlID())) {
    if (m_Arrows.GetChangedArrow() == CIndicatorArrow2::kCentre) {
      m_lGammaPos = value;
      const std::int32_t gamma = CalculateGamma(0, value);
      m_bDrag = true;
      SetGammaValue(gamma);
    } else {
      // An arrow reports a position on the strip and a box reports a level, so only the arrow's
      // value is converted before the scaling; level 16 becomes 4112.
      const std::int32_t level = LevelOfArrowPos(value) * 257;
      if (m_Arrows.GetChangedArrow() == CIndicatorArrow2::kRight) {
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

bool CHistogramOutIndicator::RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t view,
                                                 std::int16_t outputStrip, std::int16_t strip, std::int16_t shadowBox,
                                                 std::int16_t highlightBox) {
  m_pDialog = dialog;
  Rect shown{};
  CControl histogram;
  // Attached just long enough to read its place, then detached, so that this local control lets go
  // of the view the input side works with. If attaching fails, shown stays zero and the layout
  // starts from 0.
  if (histogram.Attach(dialog, view)) {
    histogram.GetWindowRectOnParent(&shown);
    histogram.Detach();
  }
  // The gradient starts one pixel right of the view, and the strip runs under it.
  Rect gradient{};
  m_OutputStrip.RelationControlByID(dialog, outputStrip);
  m_OutputStrip.GetWindowRectOnParent(&gradient);
  m_OutputStrip.SetPosition(static_cast<std::int16_t>(shown.left + 1), gradient.top);
  // The rectangle is given as top, left, bottom, right. The gradient was measured before it moved
  // sideways, which leaves the top and bottom used here valid.
  m_Arrows.RelationControlByID(
      dialog, strip, this,
      Rect{gradient.top, shown.left, gradient.bottom, static_cast<std::int16_t>(shown.left + kStripWidth)});
  m_ShadowBox.RelationControlByID(dialog, shadowBox, this);
  m_HighlightBox.RelationControlByID(dialog, highlightBox, this);
  return true;
}

void CHistogramOutIndicator::ClearingUp() {
  m_OutputStrip.ClearingUp();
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
    // As on the input side, but from the record's output shadow, so the gap is kept to the channel
    // being edited.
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
  if (id == static_cast<std::uint32_t>(m_Arrows.GetCtrlID())) {
    level = LevelOfArrowPos(value);
    shadowSide = m_Arrows.GetChangedArrow() == CIndicatorArrow2::kLeft;
  } else {
    // A number that comes neither from the strip nor from the shadow box is taken as the
    // highlight's.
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

bool CHistogram::RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t view, std::int16_t inStrip,
                                     std::int16_t inShadow, std::int16_t inHighlight, std::int16_t gamma,
                                     std::int16_t outputStrip, std::int16_t outStrip, std::int16_t outShadow,
                                     std::int16_t outHighlight) {
  // Both sides take the same view: the input side binds and sizes it, the output side borrows it
  // to read its left edge.
  m_In.RelationControlByID(dialog, view, inStrip, inShadow, inHighlight, gamma);
  m_Out.RelationControlByID(dialog, view, outputStrip, outStrip, outShadow, outHighlight);
  return true;
}

void CHistogram::ClearingUp() {
  m_In.ClearingUp();
  m_Out.ClearingUp();
}

void CHistogram::InitializeValue() {
  m_In.InitializeValue();
  m_Out.InitializeValue();
}

bool CGrayBalanceIndicator::RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t gradient,
                                                std::int16_t bitmap, std::int16_t slider, std::int16_t box) {
  m_pDialog = dialog;
  // The three bindings are tried before their results are combined, so a failure of one does not
  // keep the others from being bound.
  const bool sliderBound = m_Slider.RelationControlByID(dialog, slider, this);
  const bool boxBound = m_Box.RelationControlByID(dialog, box, this);
  const bool gradientBound = m_Gradient.RelationControlByID(dialog, gradient);
  if (gradientBound) {
    // The gradient runs over the slider's track, eight pixels in from either end, stretched to that width.
    m_Gradient.GetImage().LoadBitmapFromResource(bitmap);
    Rect track{}, own{};
    m_Slider.GetWindowRectOnParent(&track);
    m_Gradient.GetWindowRectOnParent(&own);
    // A slider from 30 to 246 gives a gradient 200 wide, placed at 38.
    m_Gradient.SetSize(static_cast<std::int16_t>(track.right - track.left - 16),
                       static_cast<std::int16_t>(m_Gradient.GetImage().GetImageHeight()));
    m_Gradient.SetPosition(static_cast<std::int16_t>(track.left + 8), own.top);
    m_Gradient.SetAutoStretchMode(1);
    m_Gradient.Draw1Control();
  }
  m_Slider.SetRange(0, 100);
  m_Slider.SetPageSize(5);
  return sliderBound && boxBound && gradientBound;
}

void CGrayBalanceIndicator::ClearingUp() {
  m_Slider.ClearingUp();
  m_Box.ClearingUp();
  m_Gradient.ClearingUp();
  m_pDialog = nullptr;
}

void CGrayBalanceIndicator::SetCurrentValue(std::int32_t value) {
  // The slider runs over the same 0 to 100, so position and value are one number and
  // OnValueChanged can ignore the id.
  m_lValue = std::clamp(value, 0, 100);
  m_Box.SetValue(m_lValue);
  m_Slider.SetPos(m_lValue);
}

void CGrayBalanceIndicator::OnValueChanged(std::uint32_t, std::int32_t value) {
  const std::int32_t before = m_lValue;
  SetCurrentValue(value);
  // 150 typed over 60 reaches the dialog as 100. Typed over 100, it has the box corrected and the
  // dialog hears nothing.
  if (m_lValue != before && m_pDialog) m_pDialog->OnGrayBalanceChanged(m_lValue);
}

}  // namespace tone
