// The colour palette dialog: a target colour for a point of the host's preview, chosen on the wheel, typed, or
// taken from the store of nine, for which the host adjusts its colour parameters.
#pragma once

#include "imaging/tone/widgets/color_palette.h"
#include "imaging/tone/widgets/dialog_base.h"

namespace tone {

class CColorPaletteDialog : public CDialog {
 public:
  CColorPaletteDialog();

  bool CreateModelessDialog(tagPOINT position) override;
  void CloseDialog() override;
  int ChangeColorPalette(const RGB& rgb, int adjust);
  int OnColorPaletteChanged(const RGB& rgb) { return ChangeColorPalette(rgb, 1); }
  // A press on the wheel or on the store, where the last event says.
  int OnWheelClicked();
  int OnStoreClicked();
  void OnIndicatorValueChanged() { ChangeColorPalette(m_Indicator.GetCurrentValue(), 1); }
  void SetResetButtonStauts(int active) { SetItemActive(kResetItem, active == 1); }
  bool SetStringsByID();
  CColorPalette& Palette() { return m_Palette; }
  CColorStore& Store() { return m_Store; }

  static constexpr std::int16_t kResetItem = 31;

 protected:
  bool OnInitDialog() override;
  bool DoControlRelation() override;
  bool InitializeControl() override;
  bool DoDataExchange(int save) override;
  void ClearingUp() override;
  int OnBNClicked(std::int16_t item) override;

 private:
  bool OnPaint();
  int OnSave();
  int OnLoad();
  int OnGetByPipette();
  int OnSetByPipette();
  int OnResetPalette();

  CPaletteIndicator m_Indicator;
  CColorPalette m_Palette;
  CColorStore m_Store;
};

}  // namespace tone
