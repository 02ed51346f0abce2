#include "imaging/tone/widgets/control.h"

#include "imaging/tone/widgets/dialog_base.h"

namespace tone {

bool CControl::RelationControlByID(CDialog* dialog, std::int16_t item) {
  if (m_pDialog || m_nID != 0) return false;
  platform::ControlRef control = nullptr;
  if (!dialog || !dialog->IsValidWindowPtr() || dialog->GetDialogItemAsControl(item, &control) != platform::kNoErr) {
    return false;
  }
  m_pDialog = dialog;
  m_nID = item;
  control->owner = this;
  return true;
}

CControl* CControl::GetCControlFromControlRef(platform::ControlRef control) {
  return control ? static_cast<CControl*>(control->owner) : nullptr;
}

platform::ControlRef CControl::GetControlRef() const { return m_pDialog ? m_pDialog->Item(m_nID) : nullptr; }

void CControl::ClearingUp() {
  if (platform::ControlRef control = GetControlRef(); control && control->owner == this) control->owner = nullptr;
  m_pDialog = nullptr;
  m_nID = 0;
}

}  // namespace tone
