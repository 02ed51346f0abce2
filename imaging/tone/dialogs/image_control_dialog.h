// The image control dialog: six values of -100..100, each sent to the host as soon as it changes, and buttons that
// ask the host to open the other dialogs.
#pragma once

#include <array>

#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/indicators.h"

namespace tone {

class CImageControlDialog : public CDialog {
 public:
  CImageControlDialog();

  bool CreateModelessDialog(tagPOINT position) override;
  void OnIndicatorValueChanged();
  void ChangeControlView(bool gray);
  bool SetStringsByID();
  // The indicator of value 1 to 6.
  CColorIndicator& Indicator(int value) { return m_Indicators[kIndicatorOfValue[value - 1]]; }

 protected:
  bool DoControlRelation() override;
  bool InitializeControl() override { return true; }
  bool DoDataExchange(int save) override;
  void ClearingUp() override;
  int OnBNClicked(std::int16_t item) override;

 private:
  // Declared in the order of values 1, 4, 5, 6, 2, 3.
  static constexpr int kIndicatorOfValue[6] = {0, 4, 5, 1, 2, 3};
  std::array<CColorIndicator, 6> m_Indicators;
};

}  // namespace tone
