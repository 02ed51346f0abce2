// The level dialog's panel: the input arrows (shadow, gamma, highlight) under the histogram, the output arrows, their
// number boxes, and the rules that keep the values in range and apart; and the grey balance with its gradient.
#pragma once

#include <cstdint>

#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/widgets/image.h"
#include "imaging/tone/widgets/indicator_arrow.h"
#include "imaging/tone/widgets/indicators.h"
#include "imaging/tone/widgets/paint_ctrl.h"
#include "platform/ui/api/port.h"

namespace tone {

class CLevelAdjustmentDialog;

// The gamma * 100, shown with two decimals.
class CGammaEditBox : public CIndicatorEditBox {
 public:
  void SetValue(std::int32_t gamma) override;
  std::int32_t GetValue() const override;
};

// The input side: the histogram view, and under it shadow, gamma and highlight.
class CHistogramInIndicator : public CIndicator {
 public:
  // Binds the view at 237 by 107 and lays the arrow strip under it.
  bool RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t view, std::int16_t strip,
                           std::int16_t shadowBox, std::int16_t highlightBox, std::int16_t gammaBox);
  void ClearingUp();
  void OnValueChanged(std::uint32_t id, std::int32_t value) override;
  std::int32_t GetShadowValue() const { return m_lShadow; }
  std::int32_t GetHighlightValue() const { return m_lHighlight; }
  std::int32_t GetGammaValue() const { return m_lGamma; }
  void SetShadowValue(std::int32_t value);
  void SetHighlightValue(std::int32_t value, enumRGBChannel channel);
  void SetGammaValue(std::int32_t gamma);
  std::int32_t CalculateGamma(int mode, std::int32_t value) const;
  void InitializeValue();
  CIndicatorArrow3& Arrows() { return m_Arrows; }
  CPaintCtrl& GetHistogramViewCtrl() { return m_HistogramView; }
  CIndicatorEditBox* BoxOf(std::int16_t item);

 private:
  CLevelAdjustmentDialog* m_pDialog = nullptr;
  CPaintCtrl m_HistogramView;
  CIndicatorArrow3 m_Arrows;
  CIndicatorEditBox m_ShadowBox, m_HighlightBox;
  CGammaEditBox m_GammaBox;
  std::int32_t m_lShadow = 16 * 257, m_lHighlight = 245 * 257, m_lGamma = 100, m_lGammaPos = 0;
  bool m_bDrag = false;
};

// The output side: shadow and highlight, over the output strip's gradient, which lines up with the histogram.
class CHistogramOutIndicator : public CIndicator {
 public:
  bool RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t view, std::int16_t outputStrip,
                           std::int16_t strip, std::int16_t shadowBox, std::int16_t highlightBox);
  void ClearingUp();
  void OnValueChanged(std::uint32_t id, std::int32_t value) override;
  std::int32_t GetShadowValue() const { return m_lShadow; }
  std::int32_t GetHighlightValue() const { return m_lHighlight; }
  void SetShadowValue(std::int32_t value);
  void SetHighlightValue(std::int32_t value, enumRGBChannel channel);
  void InitializeValue();
  CIndicatorArrow2& Arrows() { return m_Arrows; }
  CIndicatorEditBox* BoxOf(std::int16_t item);

 private:
  CLevelAdjustmentDialog* m_pDialog = nullptr;
  CControl m_OutputStrip;
  CIndicatorArrow2 m_Arrows;
  CIndicatorEditBox m_ShadowBox, m_HighlightBox;
  std::int32_t m_lShadow = 16 * 257, m_lHighlight = 245 * 257;
};

// The histogram panel as one: the input side over the view and the output side under it.
class CHistogram {
 public:
  // The view; the input arrow strip and its shadow, highlight and gamma boxes; the output gradient, its arrow strip and
  // its shadow and highlight boxes.
  bool RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t view, std::int16_t inStrip,
                           std::int16_t inShadow, std::int16_t inHighlight, std::int16_t gamma,
                           std::int16_t outputStrip, std::int16_t outStrip, std::int16_t outShadow,
                           std::int16_t outHighlight);
  void ClearingUp();
  std::int32_t GetInputShadowValue() const { return m_In.GetShadowValue(); }
  void SetInputShadowValue(std::int32_t value) { m_In.SetShadowValue(value); }
  std::int32_t GetInputHighlightValue() const { return m_In.GetHighlightValue(); }
  void SetInputHighlightValue(std::int32_t value, enumRGBChannel channel) { m_In.SetHighlightValue(value, channel); }
  std::int32_t GetGammaValue() const { return m_In.GetGammaValue(); }
  void SetGammaValue(std::int32_t gamma) { m_In.SetGammaValue(gamma); }
  std::int32_t GetOutputShadowValue() const { return m_Out.GetShadowValue(); }
  void SetOutputShadowValue(std::int32_t value) { m_Out.SetShadowValue(value); }
  std::int32_t GetOutputHighlightValue() const { return m_Out.GetHighlightValue(); }
  void SetOutputHighlightValue(std::int32_t value, enumRGBChannel channel) { m_Out.SetHighlightValue(value, channel); }
  void InitializeValue();
  CPaintCtrl& GetHistogramViewCtrl() { return m_In.GetHistogramViewCtrl(); }
  CHistogramInIndicator& Input() { return m_In; }
  CHistogramOutIndicator& Output() { return m_Out; }

 private:
  CHistogramInIndicator m_In;
  CHistogramOutIndicator m_Out;
};

// The grey balance: a slider of 0..100, its number box, and the gradient above the slider's track.
class CGrayBalanceIndicator : public CIndicator {
 public:
  // True only when the slider, the box and the gradient were all bound.
  bool RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t gradient, std::int16_t bitmap,
                           std::int16_t slider, std::int16_t box);
  void ClearingUp();
  void OnValueChanged(std::uint32_t id, std::int32_t value) override;
  void SetCurrentValue(std::int32_t value);
  std::int32_t GetCurrentValue() const { return m_lValue; }
  CIndicatorSliderCtrl& Slider() { return m_Slider; }
  CIndicatorEditBox& Box() { return m_Box; }
  CPaintCtrl& Gradient() { return m_Gradient; }

 private:
  CLevelAdjustmentDialog* m_pDialog = nullptr;
  CIndicatorSliderCtrl m_Slider;
  CIndicatorEditBox m_Box;
  CPaintCtrl m_Gradient;
  std::int32_t m_lValue = 100;
};

}  // namespace tone
