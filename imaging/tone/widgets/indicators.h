// The numeric parts of the dialogs: an edit box and a slider that tell their indicator about a new value, and the
// image control dialog's indicator of a slider, an edit box and a colour bar.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/tone/widgets/basic_controls.h"
#include "imaging/tone/widgets/control.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/key_filter.h"
#include "imaging/tone/widgets/paint_ctrl.h"

namespace tone {

class CIndicator {
 public:
  virtual ~CIndicator() = default;
  virtual void OnValueChanged(std::uint32_t id, std::int32_t value) = 0;
};

// A number of up to four characters. A new number takes effect when the box loses the focus; the up and down
// arrows step it by one.
class CIndicatorEditBox : public CEditBox {
 public:
  bool RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* indicator, BoxKind kind = BoxKind::kNumber);
  void ClearingUp() override;
  std::int16_t ItemId() const { return m_nID; }
  virtual void SetValue(std::int32_t value);
  virtual std::int32_t GetValue() const;
  std::int32_t GetLastValue() const { return m_lLastValue; }
  // What the box does when it loses the focus, and with a key it did not use.
  int OnKillFocus() override;
  // A click on an item of the image control dialog arms the one minus sign that may stand before a number.
  int Set_NowImageStettings(int flag) override;
  int OnKeyDown(std::uint8_t character, std::uint16_t modifiers) override;
  // What the box's kind lets in; a key kept out may beep.
  int OnKeyFilter(std::uint8_t keyCode, std::uint8_t character, std::uint16_t modifiers) override;

 protected:
  std::string Text() const { return GetText(); }

  CIndicator* m_pIndicator = nullptr;
  BoxKind m_eKind = BoxKind::kNumber;
  std::string m_strText;
  std::int32_t m_lLastValue = 0;
  std::int32_t m_nStep = 1;
};

class CIndicatorSliderCtrl : public CSliderCtrl {
 public:
  bool RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* indicator);
  void ClearingUp() override;
  std::int16_t ItemId() const { return m_nID; }
  void SetPos(std::int32_t position) override;
  // The slider was moved to its present position.
  void OnTracked();
  // While it is followed: a page part moves it by the page size from where it was, the thumb to where it is.
  int OnControlAction(std::int16_t part) override;

 private:
  CIndicator* m_pIndicator = nullptr;
  std::int32_t m_nLastPos = 0;
};

// One value of -100..100: a slider at value + 100, an edit box and a colour bar.
class CColorIndicator : public CIndicator {
 public:
  using Changed = void (*)(CDialog*);
  // The bar shows its picture stretched over the thumb's travel, from 8 pixels inside the slider's left end to 8
  // inside its right, at the picture's height; the slider moves to 4 pixels below it. The slider runs to 201, one
  // past the value's top, and a thumb taken there is put back to 200.
  bool RelationControlByID(CDialog* dialog, std::int16_t barItem, std::int16_t pictureId, std::int16_t sliderItem,
                           std::int16_t editItem, Changed changed);
  void ClearingUp();
  void SetCurrentValue(std::int32_t value);
  std::int32_t GetCurrentValue() const { return m_lValue; }
  void OnValueChanged(std::uint32_t id, std::int32_t value) override;
  CIndicatorSliderCtrl& GetSliderCtrl() { return m_Slider; }
  CIndicatorEditBox& GetEditBox() { return m_EditBox; }
  CPaintCtrl& GetColorBar() { return m_Bar; }

 private:
  CDialog* m_pDialog = nullptr;
  Changed m_pChanged = nullptr;
  CPaintCtrl m_Bar;
  CIndicatorSliderCtrl m_Slider;
  CIndicatorEditBox m_EditBox;
  std::int32_t m_lValue = 0;
};

}  // namespace tone
