/*
 * Installs two shared callbacks on dialog items and leads each call back to the C++ object behind
 * the item. Installing goes from the object to its platform control; a callback goes the other way
 * through GetCControlFromControlRef, so no list of controls is kept here.
 */
#include "imaging/tone/widgets/subclass_manager.h"

#include "imaging/tone/widgets/control.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/paint_ctrl.h"

namespace tone {

void CSubclassManager::InitializeUPP() {
  if (!m_ActionUPP) m_ActionUPP = &ControlActionProc;
  if (!m_DrawUPP) m_DrawUPP = &ControlUserPaneDrawProc;
}

int CSubclassManager::SubClassControlAction(CControl* control) {
  platform::ControlRef ref = control ? control->GetControlRef() : nullptr;
  if (!m_ActionUPP || !ref) return 0;
  return ref->SetActionProc(m_ActionUPP) == platform::kNoErr ? 1 : 0;
}

int CSubclassManager::UnSubClassControlAction(CControl* control) {
  platform::ControlRef ref = control ? control->GetControlRef() : nullptr;
  if (!ref) return 0;
  // An empty procedure takes the callback off. The result is 1 for a bound control, whether or not
  // one was installed.
  ref->SetActionProc({});
  return 1;
}

int CSubclassManager::SubClassUserPane(CPaintCtrl* pane) {
  platform::ControlRef ref = pane ? pane->GetControlRef() : nullptr;
  CDialog* dialog = pane ? pane->GetParentDialog() : nullptr;
  if (!ref || !dialog || !dialog->Dialog() || !m_DrawUPP) return 0;
  // Drawing is registered with the dialog by item number, not on the control, so the pane needs
  // its dialog too.
  dialog->Dialog()->SetDrawProc(pane->GetCtrlID(), m_DrawUPP);
  return 1;
}

void CSubclassManager::ControlActionProc(platform::ControlRef control, std::int16_t part) {
  if (CControl* object = CControl::GetCControlFromControlRef(control)) object->OnControlAction(part);
}

void CSubclassManager::ControlUserPaneDrawProc(platform::DialogRef dialog, std::int16_t item) {
  CControl* object = dialog ? CControl::GetCControlFromControlRef(dialog->Item(item)) : nullptr;
  // Only panes are given this callback, so the object of the item is a pane.
  if (auto* pane = dynamic_cast<CPaintCtrl*>(object)) pane->OnUserPaneDraw(0);
}

}  // namespace tone
