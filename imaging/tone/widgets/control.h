// A dialog item driven as an object. Binding writes the object into its item's owner field: that is the whole
// registry, through which the dialog finds an item's object and, when it closes, lets every bound object go.
#pragma once

#include <cstdint>

#include "platform/ui/api/control.h"

namespace tone {

class CDialog;

class CControl {
 public:
  CControl() = default;
  CControl(const CControl&) = delete;
  CControl& operator=(const CControl&) = delete;
  virtual ~CControl() = default;

  // Refuses an object that is bound already; false too when the dialog is closed or has no such item.
  bool RelationControlByID(CDialog* dialog, std::int16_t item);
  // The object bound to a control, or null.
  static CControl* GetCControlFromControlRef(platform::ControlRef control);
  std::int16_t GetCtrlID() const { return m_nID; }
  // Null while the object is not bound, and once its dialog has closed.
  platform::ControlRef GetControlRef() const;
  bool IsValidControlHandle() const { return GetControlRef() != nullptr; }
  // The dialog closes: the object lets go of what it holds.
  virtual int OnDestroy() {
    ClearingUp();
    return 1;
  }
  // Unbinds; a subclass lets go of its own things first.
  virtual void ClearingUp();

 protected:
  CDialog* m_pDialog = nullptr;
  std::int16_t m_nID = 0;
};

}  // namespace tone
