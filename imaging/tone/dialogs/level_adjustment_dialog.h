// The levels dialog: per channel the input shadow, gamma and highlight and the output shadow and highlight, on the
// histogram of the host's preview, with pipettes, a grey balance and the host's lookup tables.
#pragma once

#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/image.h"
#include "imaging/tone/widgets/indicators.h"
#include "imaging/tone/widgets/level_panel.h"
#include "imaging/tone/widgets/output_image_button.h"
#include "imaging/tone/widgets/paint_ctrl.h"
#include "imaging/tone/widgets/tone_curve_button.h"

namespace tone {

class CLevelAdjustmentDialog : public CDialog {
 public:
  CLevelAdjustmentDialog();

  bool CreateModelessDialog(tagPOINT position) override;
  enumRGBChannel GetRGBChannel() const { return m_eChannel; }
  void OnIndicatorValueChanged();
  void OnGrayBalanceChanged(std::int32_t value);
  void OnGammaCurveChange();
  int OnIDC_BUTTON_OUTPUT_IMAGELButtonDown();
  int OnIDC_BUTTON_OUTPUT_IMAGELButtonUp();
  bool SetStringsByID();
  CHistogramInIndicator& Input() { return m_Histogram.Input(); }
  CHistogramOutIndicator& Output() { return m_Histogram.Output(); }
  CGrayBalanceIndicator& GrayBalance() { return m_GrayBalance; }
  const CImage& HistogramImage() { return m_Histogram.GetHistogramViewCtrl().GetImage(); }
  const CImage& LookupImage() const { return m_LookupView.GetImage(); }
  bool IsOutputImage() const { return m_bOutputImage != 0; }
  // Item 32's button chooses the first curve type, item 31's the second.
  const CToneCurveButton& CurveButton(std::int16_t item) const { return item == 31 ? m_Curve2 : m_Curve1; }

 protected:
  void InitializeVariable() override;
  bool DoControlRelation() override;
  bool InitializeControl() override;
  bool DoDataExchange(int save) override;
  void ClearingUp() override;
  int OnBNClicked(std::int16_t item) override;
  void OnReset() override;

 private:
  void UpdateRGBChannel();
  void UpdateHistogram(int recompute, bool output);
  void UpdateHistogramValue();
  void UpdateLookupTable(bool output);
  void UpdateGrayBalance();
  void UpdateGammaPipette();
  void DrawStrips();
  void SelectChannel(enumRGBChannel channel);
  int Pick(std::int16_t pipette);
  void Redraw(std::int16_t item);

  CHistogram m_Histogram;
  CGrayBalanceIndicator m_GrayBalance;
  CToneCurveButton m_Curve1, m_Curve2;
  COutputImageButton m_OutputButton;
  enumRGBChannel m_eChannel = kMaster;
  std::int32_t m_bOutputImage = 0;
  CPaintCtrl m_LookupView;
};

}  // namespace tone
