// The tone correction dialog: a named curve chosen from the presets and the user's own, edited per channel with the
// mouse or by typing a point's levels, sent to the host at every change, and saved, renamed or deleted.
#pragma once

#include <string>

#include "imaging/tone/widgets/combo_box.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/indicators.h"
#include "imaging/tone/widgets/tone_curve_editor.h"

namespace tone {

class CToneCorrectionDialog;

// One level field, 0..255.
class CToneIndicator : public CIndicator {
 public:
  bool RelationControlByID(CToneCorrectionDialog* dialog, std::int16_t item);
  void ClearingUp();
  void SetCurrentValue(std::int32_t value);
  std::int32_t GetCurrentValue() const { return m_lValue; }
  void OnValueChanged(std::uint32_t id, std::int32_t value) override;
  void SetActive(bool active);
  void SetWindowText(const std::string& text);
  CIndicatorEditBox& EditBox() { return m_EditBox; }

 private:
  CToneCorrectionDialog* m_pDialog = nullptr;
  CIndicatorEditBox m_EditBox;
  std::int32_t m_lValue = 0;
};

class CToneCorrectionDialog : public CDialog, public ToneEditorOwner {
 public:
  static constexpr int kCurveLimit = 30;

  CToneCorrectionDialog();

  bool CreateModelessDialog(tagPOINT position) override;
  void CloseDialog() override;
  void OnIdle() override;

  void OnToneEditValueChanged(std::uint32_t id, std::int32_t value);
  void OnAddUserSetting() override;
  bool IsWorkingCopyFixed() override;
  void OnFixedPointPosChanged() override;
  void ActivateLevelFields(bool active) override { UpdateEditBox(nullptr, active); }
  bool IsInFront() override;
  void ShowHoverLevels(const tagPOINT* levels) override { UpdateEditBox(levels, false); }
  CToneCurve& Curves() override;
  CToneCurvePaintCtrl& Editor() { return m_ToneCurvePaint; }
  int OnIDC_SAVEClicked(int fromOK);
  int OnIDC_DELClicked();
  std::string NameFieldText() const;

 protected:
  void InitializeVariable() override;
  bool OnInitDialog() override;
  bool DoControlRelation() override;
  bool InitializeControl() override;
  bool DoDataExchange(int save) override;
  void ClearingUp() override;
  int OnBNClicked(std::int16_t item) override;
  void OnOK() override;
  void OnReset() override;
  void OnKillFocus(std::int16_t item) override;

 private:
  bool SetStringsByID();
  void CheckHostToneCurveInfo();
  void UpdateEditBox(const tagPOINT* point, bool active);
  void UpdateEditBox();
  void UpdateToneCurvePaint();
  void UpdateRGBChannel();
  void UpdateSaveDeleteButton(const std::string* name);
  void SelectChannel(int channel);
  void OnNameSelChange(int index);
  void OnNameEditChange();
  void FieldsForPresets();
  int SaveToneCurve();
  int CheckSave();
  // The combo box: its list follows the curves; the entry shown is the working copy's.
  void FillNames();
  void SelectName(int index);
  void SetNameField(const std::string& text);
  void RemoveNamed(const std::string& name);
  bool Exists(const std::string& name) const;
  int OwnCurveCount() const;
  bool CanSaveToneName(const std::string& name) const;
  bool CanSaveButton(const std::string& name) const;
  bool CanDeleteToneName(const std::string& name) const;
  bool CanOKButton(const std::string& name) const;

  std::int32_t m_nChannel = 0;
  CToneCurvePaintCtrl m_ToneCurvePaint;
  CComboBox m_NameCombo;
  CToneIndicator m_InputIndicator, m_OutputIndicator;
  std::int32_t m_bOKEnabled = 1;
  std::int32_t m_bSaveEnabled = 0;
  std::int32_t m_bOpen = 0;
  // Set while a reset asked for by the host's mark reloads the dialog.
  bool m_bResettingForMark = false;
  std::string m_LastNameText;
  std::string m_Host, m_UserDefined, m_Marked;  // the texts of names 1100, 1101 and 1102
};

}  // namespace tone
