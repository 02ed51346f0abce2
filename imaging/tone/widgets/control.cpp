#include "imaging/tone/widgets/control.h"

#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/subclass_manager.h"
#include "platform/ui/api/event_queue.h"

namespace tone {

bool CControl::Attach(CDialog* dialog, std::int16_t item) {
  if (m_pDialog || m_nID != 0) return false;
  platform::ControlRef control = nullptr;
  if (!dialog || !dialog->IsValidWindowPtr() || dialog->GetDialogItemAsControl(item, &control) != platform::kNoErr) {
    return false;
  }
  m_pDialog = dialog;
  m_nID = item;
  return true;
}

bool CControl::RelationControlByID(CDialog* dialog, std::int16_t item) {
  if (!Attach(dialog, item)) return false;
  GetControlRef()->owner = this;
  return true;
}

bool CControl::Detach() {
  if (!IsValidControlHandle()) return false;
  m_pDialog = nullptr;
  m_nID = 0;
  return true;
}

CControl* CControl::GetCControlFromControlRef(platform::ControlRef control) {
  return control ? static_cast<CControl*>(control->owner) : nullptr;
}

platform::ControlRef CControl::GetControlRef() const { return m_pDialog ? m_pDialog->Item(m_nID) : nullptr; }

void CControl::GetWindowRectOnParent(Rect* rect) const {
  if (platform::ControlRef control = GetControlRef(); control && rect) *rect = control->Bounds();
}

void CControl::GetPosOnParent(tagPOINT* position) const {
  Rect bounds{};
  GetWindowRectOnParent(&bounds);
  if (position) *position = {bounds.left, bounds.top};
}

void CControl::GlobalToCtrlLocal(Point* point) const {
  if (!point) return;
  if (!m_pDialog || !m_pDialog->Dialog()) {
    *point = {0, 0};
    return;
  }
  const Point local = m_pDialog->Dialog()->GetPort().GlobalToLocal(*point);
  tagPOINT at{};
  GetPosOnParent(&at);
  *point = {static_cast<std::int16_t>(local.v - at.y), static_cast<std::int16_t>(local.h - at.x)};
}

void CControl::GetPointFromCurrentMousePos(tagPOINT* point) const {
  if (!point) return;
  Point where = platform::GetMouse();
  GlobalToCtrlLocal(&where);
  *point = {where.h, where.v};
}

int CControl::SetCapture() {
  tagPOINT at{};
  GetPointFromCurrentMousePos(&at);
  while (platform::StillDown()) {
    // The dialog may go while the button is held: then nothing is left to follow.
    if (!IsValidControlHandle()) return 0;
    tagPOINT now{};
    GetPointFromCurrentMousePos(&now);
    if (now.x != at.x || now.y != at.y) {
      at = now;
      OnMouseMove(at.x, at.y);
    }
  }
  GetPointFromCurrentMousePos(&at);
  return OnMouseUp(at.x, at.y);
}

int CControl::SubClassControlAction() {
  return g_lpSubclassManager ? g_lpSubclassManager->SubClassControlAction(this) : 0;
}

int CControl::UnSubClassControlAction() {
  return g_lpSubclassManager ? g_lpSubclassManager->UnSubClassControlAction(this) : 0;
}

void CControl::ClearingUp() {
  if (platform::ControlRef control = GetControlRef(); control && control->owner == this) control->owner = nullptr;
  m_pDialog = nullptr;
  m_nID = 0;
}

}  // namespace tone
