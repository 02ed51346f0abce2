/*
 * Wraps one item of a dialog, known by the dialog's pointer and the item's number. The platform
 * control is looked up anew for each operation instead of being kept, and an operation that finds
 * none does nothing or returns a neutral value. Attach makes the binding, RelationControlByID also
 * makes this object the control's owner, and ClearingUp undoes both.
 */
#include "imaging/tone/widgets/control.h"

#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/subclass_manager.h"
#include "platform/ui/api/event_queue.h"

namespace tone {

bool CControl::Attach(CDialog* dialog, std::int16_t item) {
  // One binding at a time: a bound object has to be released before it can take another item.
  if (m_pDialog || m_nID != 0) return false;
  platform::ControlRef control = nullptr;
  // The control is fetched just to prove that the item exists; the pointer is not kept.
  if (!dialog || !dialog->IsValidWindowPtr() || dialog->GetDialogItemAsControl(item, &control) != platform::kNoErr) {
    return false;
  }
  m_pDialog = dialog;
  m_nID = item;
  return true;
}

bool CControl::RelationControlByID(CDialog* dialog, std::int16_t item) {
  if (!Attach(dialog, item)) return false;
  // This is the way back from a platform control to its wrapper. The pointer is a plain one, so
  // ClearingUp has to run before this object goes away.
  GetControlRef()->owner = this;
  return true;
}

// Drops the binding but leaves the control's owner as it is; resetting that is the work of
// ClearingUp.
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

// Leaves the rectangle untouched when there is no control, which is why GetPosOnParent starts from
// a zeroed one.
void CControl::GetWindowRectOnParent(Rect* rect) const {
  if (platform::ControlRef control = GetControlRef(); control && rect) *rect = control->Bounds();
}

void CControl::GetPosOnParent(tagPOINT* position) const {
  Rect bounds{};
  GetWindowRectOnParent(&bounds);
  if (position) *position = {bounds.left, bounds.top};
}

// Converts in two steps, from screen to window and from window to control. A window point of h 90,
// v 120 over a control at left 50, top 100 becomes h 40, v 20. Without a dialog the point becomes
// {0, 0}.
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

// Follows the mouse in a loop of its own and returns only once the button is up or the control is
// gone. This object has to outlive the loop, even if OnMouseMove closes the dialog. The result is
// that of OnMouseUp, or 0 when the control went.
int CControl::SetCapture() {
  tagPOINT at{};
  GetPointFromCurrentMousePos(&at);
  while (platform::StillDown()) {
    // The dialog may go while the button is held: then nothing is left to follow.
    if (!IsValidControlHandle()) return 0;
    tagPOINT now{};
    GetPointFromCurrentMousePos(&now);
    // The loop turns without waiting, so a move is passed on only when the position has changed.
    if (now.x != at.x || now.y != at.y) {
      at = now;
      OnMouseMove(at.x, at.y);
    }
  }
  // Read again so that OnMouseUp gets the place of the release, which may differ from the last
  // move.
  GetPointFromCurrentMousePos(&at);
  return OnMouseUp(at.x, at.y);
}

int CControl::SubClassControlAction() {
  return g_lpSubclassManager ? g_lpSubclassManager->SubClassControlAction(this) : 0;
}

int CControl::UnSubClassControlAction() {
  return g_lpSubclassManager ? g_lpSubclassManager->UnSubClassControlAction(this) : 0;
}

std::string CControl::GetControlTitle() const {
  platform::ControlRef control = GetControlRef();
  return control ? control->Title() : std::string();
}

void CControl::SetControlTitle(std::string_view title) {
  if (platform::ControlRef control = GetControlRef()) control->SetTitle(title);
}

void CControl::SetSize(std::int16_t width, std::int16_t height) {
  platform::ControlRef control = GetControlRef();
  if (!control) return;
  Rect bounds = control->Bounds();
  // The left-top corner stays; only the right and bottom edges move.
  bounds.right = static_cast<std::int16_t>(bounds.left + width);
  bounds.bottom = static_cast<std::int16_t>(bounds.top + height);
  control->SetBounds(bounds);
}

void CControl::SetPosition(std::int16_t x, std::int16_t y) {
  platform::ControlRef control = GetControlRef();
  if (!control) return;
  const Rect old = control->Bounds();
  // Keeps the size. Rect lists top, left, bottom, right, so bounds of {10, 20, 30, 80} moved to x
  // 5, y 40 become {40, 5, 60, 65}.
  control->SetBounds(
      {y, x, static_cast<std::int16_t>(y + old.bottom - old.top), static_cast<std::int16_t>(x + old.right - old.left)});
}

std::int16_t CControl::GetClientWidth() const {
  platform::ControlRef control = GetControlRef();
  return control ? static_cast<std::int16_t>(control->Bounds().right - control->Bounds().left) : 0;
}

std::int16_t CControl::GetClientHeight() const {
  platform::ControlRef control = GetControlRef();
  return control ? static_cast<std::int16_t>(control->Bounds().bottom - control->Bounds().top) : 0;
}

void CControl::HiliteControl(std::int16_t part) {
  // The part is narrowed to 8 bits, so values above 255 wrap.
  if (platform::ControlRef control = GetControlRef()) control->SetHighlight(static_cast<std::uint8_t>(part));
}

bool CControl::IsControlActive() const {
  platform::ControlRef control = GetControlRef();
  return control && control->IsActive();
}

OSErr CControl::ActivateControl() {
  platform::ControlRef control = GetControlRef();
  if (!control) return CDialog::kUnknownControl;
  // A control that is active already is left alone, with the same success code.
  if (!control->IsActive()) control->SetActive(true);
  return platform::kNoErr;
}

OSErr CControl::DeactivateControl() {
  platform::ControlRef control = GetControlRef();
  if (!control) return CDialog::kUnknownControl;
  control->SetActive(false);
  return platform::kNoErr;
}

// This getter and the two after it answer 0 without a control, which looks the same as a real 0.
std::int32_t CControl::GetControlMinimum() const {
  platform::ControlRef control = GetControlRef();
  return control ? control->Minimum() : 0;
}

std::int32_t CControl::GetControlMaximum() const {
  platform::ControlRef control = GetControlRef();
  return control ? control->Maximum() : 0;
}

std::int32_t CControl::GetControlValue() const {
  platform::ControlRef control = GetControlRef();
  return control ? control->Value() : 0;
}

void CControl::SetControlMinimum(std::int32_t minimum) {
  // The range is set as a pair, so the other end is read back and passed along unchanged.
  if (platform::ControlRef control = GetControlRef()) control->SetRange(minimum, control->Maximum());
}

void CControl::SetControlMaximum(std::int32_t maximum) {
  if (platform::ControlRef control = GetControlRef()) control->SetRange(control->Minimum(), maximum);
}

void CControl::SetControlValue(std::int32_t value) {
  if (platform::ControlRef control = GetControlRef()) control->SetValue(value);
}

void CControl::Draw1Control() {
  // The check comes first because m_pDialog is dereferenced right after it.
  if (IsValidControlHandle() && m_pDialog->Dialog()) m_pDialog->Dialog()->DrawItem(m_nID);
}

void CControl::ClearingUp() {
  // The owner is cleared only if it is this object: a control bound through Attach alone may
  // belong to another wrapper. The fields below are reset even when the control is gone, so that
  // Attach accepts a new item.
  if (platform::ControlRef control = GetControlRef(); control && control->owner == this) control->owner = nullptr;
  m_pDialog = nullptr;
  m_nID = 0;
}

}  // namespace tone
