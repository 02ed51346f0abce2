// The plain wrappers over dialog items that the dialogs' own controls build on: an edit box that hands each key to
// its object, a slider, buttons and radio buttons, and a button or static item that shows a picture of the
// plug-in's resources.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/tone/widgets/control.h"

namespace tone {

class CEditBox : public CControl {
 public:
  // Binds and puts the object's key filter on the box.
  bool RelationControlByID(CDialog* dialog, std::int16_t item);
  void ClearingUp() override;
  std::string GetText() const;
  OSErr SetText(std::string_view text);
  std::int32_t GetTextLength() const;
  OSErr SetEditTextSelection(std::int16_t start, std::int16_t end);
  void GetEditTextSelection(std::int16_t* start, std::int16_t* end) const;
  // Every key the box is about to take: 1 lets it in, 0 keeps it out.
  virtual int OnKeyFilter(std::uint8_t /*keyCode*/, std::uint8_t /*character*/, std::uint16_t /*modifiers*/) {
    return 1;
  }
};

class CSliderCtrl : public CControl {
 public:
  virtual void SetRange(std::int32_t minimum, std::int32_t maximum, int /*redraw*/ = 0);
  virtual std::int32_t GetPos() const { return GetControlValue(); }
  virtual void SetPos(std::int32_t position) { SetControlValue(position); }
  virtual int SetPageSize(std::int32_t page) {
    m_nPage = page;
    return 0;
  }
  virtual std::int32_t GetPageSize() const { return m_nPage; }
  // The arrows move a slider by one; there is no line size to keep.
  virtual int SetLineSize(std::int32_t) { return 0; }
  virtual int GetLineSize() const { return 0; }

 protected:
  std::int32_t m_nPage = 1;
};

class CButton : public CControl {};

class CRadioButton : public CControl {
 public:
  void SetCheck(int check) { SetControlValue(check); }
  int GetCheck() const { return GetControlValue(); }
};

// Shows a colour icon of the plug-in's resources.
class CImageButton : public CButton {
 public:
  // False, and the button as it was, when there is no such icon.
  bool SetIconImage(std::int16_t iconId);
};

// Shows a picture of the plug-in's resources; mostly a wrapper of a moment between Attach and Detach.
class CImageStatic : public CControl {
 public:
  // False, and the item as it was, when there is no such picture.
  bool SetBitmapImage(std::int16_t pictureId);
  std::int16_t GetBitmapImage() const { return m_nPicture; }
  void ClearingUp() override;

 private:
  std::int16_t m_nPicture = 0;
};

}  // namespace tone
