/*
 * Wraps a platform dialog window: it sends events to handlers and control objects, moves the
 * keyboard focus, and manages the drawing port and its clip. HandleEvent stores an event with
 * SetMsg and calls the handler for its kind. Mouse handlers read the position back from the stored
 * message to find the control under it, while keys go to the object of the focused item. The
 * window is asked for through Window() at each use and may be null.
 */
#include "imaging/tone/widgets/wnd.h"

#include "imaging/tone/widgets/control.h"
#include "platform/ui/api/desktop.h"

namespace tone {
namespace {

constexpr std::int16_t kInMenuBar = 1, kInSysWindow = 2, kInGoAway = platform::kInGoAway;

bool TakesKeys(const platform::Dialog& dialog, std::int16_t item) {
  const platform::ControlRef control = dialog.Item(item);
  // The focus walks stop only at edit fields that are visible and active. The type is tested
  // first, so the control is not asked anything for other items.
  return dialog.TypeOfItem(item) == platform::kEditTextItemType && control->IsVisible() && control->IsActive();
}

}  // namespace

bool CWnd::IsValidWindowPtr() {
  platform::DialogRef window = Window();
  return window && platform::IsValidWindow(window->Window());
}

void* CWnd::GetWindowRef() {
  platform::DialogRef window = Window();
  return window ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->Window())) : nullptr;
}

void CWnd::ClearingUp() {
  m_nFocusItem = 0;
  m_Msg = {};
  InitializeVariable();
}

bool CWnd::IsWindowHilited() const {
  platform::DialogRef window = Window();
  return window && platform::IsValidWindow(window->Window()) && platform::FrontDialog() == window;
}

bool CWnd::IsShadeWindow() const {
  platform::Region shows;
  // A hidden window counts as shaded too, because its region is empty as well. Without a valid
  // window the answer is false.
  return GetPortVisibleRegion(&shows) && shows.Empty();
}

void CWnd::SelectWindow() {
  if (Window() && !IsWindowHilited()) Window()->Select();
}

platform::Port* CWnd::GetWindowPort() const { return Window() ? &Window()->GetPort() : nullptr; }

// The point plays no part: a click on the close box counts as completed while the window is valid.
bool CWnd::TrackGoAway(Point) const { return Window() && platform::IsValidWindow(Window()->Window()); }

void CWnd::MoveWindow(std::int16_t h, std::int16_t v, bool front) {
  platform::DialogRef window = Window();
  if (!window) return;
  // The platform's point takes the vertical value first.
  window->MoveTo({v, h});
  window->Show();
  if (front) window->Select();
}

void CWnd::SetPortWindowPort() {
  if (Window()) platform::Port::SetCurrent(&Window()->GetPort());
}

void CWnd::BeginUpdate() {
  platform::Region shows;
  // A saved clip means that an update is already open. Saving again would replace the original
  // clip with the narrowed one, and EndUpdate could not bring the original back.
  if (!GetPortVisibleRegion(&shows) || m_UpdateClip) return;
  platform::Port& port = Window()->GetPort();
  m_UpdateClip = port.state.clip;
  // Drawing is limited to what both the old clip and the visible region allow, or to the visible
  // region alone when there was no clip.
  port.state.clip = port.state.clip ? port.state.clip->Intersected(shows) : shows;
}

void CWnd::EndUpdate() {
  if (!Window() || !m_UpdateClip) return;
  Window()->GetPort().state.clip = *m_UpdateClip;
  m_UpdateClip.reset();
}

platform::Region* CWnd::GetPortVisibleRegion(platform::Region* region) const {
  platform::DialogRef window = Window();
  if (!region || !window || !platform::IsValidWindow(window->Window())) return nullptr;
  const Rect bounds = window->Bounds();
  // A hidden or collapsed window still gives a region, an empty one; null is kept for a missing
  // argument or window. The region starts at 0, 0: bounds with top 40, left 100, bottom 240 and
  // right 400 give a height of 200 and a width of 300.
  const bool shows = window->IsVisible() && !platform::IsWindowCollapsed(window->Window());
  *region = shows ? platform::Region(Rect{0, 0, static_cast<std::int16_t>(bounds.bottom - bounds.top),
                                          static_cast<std::int16_t>(bounds.right - bounds.left)})
                  : platform::Region();
  return region;
}

std::int16_t CWnd::FocusedItem() const {
  platform::DialogRef window = Window();
  for (std::int16_t item = 1; window && item <= window->ItemCount(); ++item) {
    if (window->Item(item)->HasFocus()) return item;
  }
  // Items count from 1, so 0 means that none has the focus.
  return 0;
}

OSErr CWnd::AdvanceKeyboardFocus() {
  platform::DialogRef window = Window();
  if (!window) return 0;
  const std::int16_t count = window->ItemCount(), from = FocusedItem();
  for (std::int16_t step = 1; step <= count; ++step) {
    // Walks the items as a ring from the one after the focus: with 5 items and the focus on 5, the
    // first step gives 1. With no focus it also starts at 1. The last step comes back to the
    // focused item, so a lone field keeps the focus.
    const auto item = static_cast<std::int16_t>((from + step - 1) % count + 1);
    if (TakesKeys(*window, item)) {
      window->Item(item)->Focus();
      break;
    }
  }
  return platform::kNoErr;
}

OSErr CWnd::ReverseKeyboardFocus() {
  platform::DialogRef window = Window();
  if (!window) return 0;
  // No focus counts as item 1, so that the backward walk starts at the last item.
  const std::int16_t count = window->ItemCount(), from = FocusedItem() == 0 ? 1 : FocusedItem();
  for (std::int16_t step = 1; step <= count; ++step) {
    // Adding count keeps the remainder from going negative: from item 1 of 5, the first step gives
    // -1, then 4, and so item 5.
    const auto item = static_cast<std::int16_t>(((from - 1 - step) % count + count) % count + 1);
    if (TakesKeys(*window, item)) {
      window->Item(item)->Focus();
      break;
    }
  }
  return platform::kNoErr;
}

OSErr CWnd::ClearKeyboardFocus() {
  if (Window()) Window()->Root().Focus();
  return platform::kNoErr;
}

OSErr CWnd::GetKeyboardFocus(platform::ControlRef* control) const {
  if (!Window()) return 0;
  if (control) *control = Window()->Item(FocusedItem());
  return platform::kNoErr;
}

OSErr CWnd::SetKeyboardFocus(platform::ControlRef control, std::int16_t part) {
  if (!Window() || !control) return 0;
  // Part 0 gives the focus up, but only if this control holds it; another control's focus is left
  // alone.
  if (part != 0) {
    control->Focus();
  } else if (control->HasFocus()) {
    ClearKeyboardFocus();
  }
  return platform::kNoErr;
}

platform::ControlRef CWnd::FindControlUnderMouse(Point local, std::int16_t* part) const {
  platform::DialogRef window = Window();
  if (part) *part = 0;
  if (!window) return nullptr;
  // ItemAt is given a global point, so the local one is converted first.
  return window->Item(window->ItemAt(window->GetPort().LocalToGlobal(local)));
}

void CWnd::DrawControls() {
  if (Window()) Window()->Draw();
}

std::int16_t CWnd::FindWindow(Point where, platform::WindowRef* window) { return platform::FindWindow(where, window); }

bool CWnd::HandleEvent(const platform::EventRecord& event) {
  platform::DialogRef window = Window();
  // Events of other dialogs are refused before anything is stored.
  if (!window || event.dialog != window) return false;
  switch (event.what) {
    case platform::kMouseDown:
    case platform::kMouseUp:
    case platform::kKeyDown:
    case platform::kAutoKey:
    case platform::kKeyUp:
    case platform::kUpdateEvent:
    // Stored before any handler runs, since OnGoAway and OnContent read the position from GetMsg.
    // A kind that is not handled returns first and leaves the previous message in place.
    case platform::kActivateEvent: SetMsg(event); break;
    default: return false;
  }
  // A close box part that came with the event is used as it is; otherwise the part is found from
  // the mouse position.
  const auto part = [&event] { return event.part == kInGoAway ? kInGoAway : FindWindow(event.where, nullptr); };
  switch (event.what) {
    case platform::kMouseDown:
      SelectWindow();
      OnMouseDown(part());
      return true;
    case platform::kMouseUp: OnMouseUp(part()); return true;
    case platform::kKeyDown:
    case platform::kAutoKey:
      // A key goes out twice, first as a plain character and then with its modifiers; a repeating
      // key does the same each time.
      OnChar(static_cast<char>(event.Character()));
      OnKeyDown(event.Character(), event.modifiers);
      return true;
    case platform::kKeyUp: OnKeyUp(event.Character(), event.modifiers & platform::kCommandKey); return true;
    case platform::kUpdateEvent: OnUpdate(); return true;
    case platform::kActivateEvent:
      // Activation and deactivation share one event kind, and this flag tells them apart.
      if (event.modifiers & platform::kActiveFlag) {
        OnActivate();
      } else {
        OnDeActivate();
      }
      return true;
    default: return false;
  }
}

int CWnd::OnMouseDown(std::int16_t part) {
  switch (part) {
    case kInMenuBar: return OnMenuBarClicked();
    case kInSysWindow: return OnSysWindowClicked();
    case platform::kInContent: return OnContent(1);
    case platform::kInDrag: return OnDragWindow();
    case kInGoAway: return OnGoAway();
    default: return 1;
  }
}

int CWnd::OnMouseUp(std::int16_t part) {
  switch (part) {
    case kInMenuBar: return OnMenuBarClicked();
    case kInSysWindow: return OnSysWindowClicked();
    case platform::kInContent: return OnContent(0);
    default: return 1;
  }
}

int CWnd::OnGoAway() {
  if (TrackGoAway(GetMsg().where)) OnClose();
  return 1;
}

int CWnd::OnDragWindow() {
  // The window system moves a window by its frame itself; what is left is to keep it in front.
  SelectWindow();
  return 1;
}

int CWnd::OnContent(int down) {
  platform::DialogRef window = Window();
  if (!window) return 1;
  const CAutoSetPort windowPort(this);
  const Point local = window->GetPort().GlobalToLocal(GetMsg().where);
  platform::ControlRef control = FindControlUnderMouse(local);
  CControl* object = CControl::GetCControlFromControlRef(control);
  if (!object) return 1;
  const Rect bounds = control->Bounds();
  // Objects get positions relative to their own top left corner: h = 130 in a control whose left
  // is 100 becomes x = 30.
  const int x = local.h - bounds.left, y = local.v - bounds.top;
  if (down) {
    object->OnMouseDown(x, y);
  } else {
    object->OnMouseUp(x, y);
  }
  return 1;
}

int CWnd::OnChar(char character) {
  if (CControl* object = CControl::GetCControlFromControlRef(Window() ? Window()->Item(FocusedItem()) : nullptr)) {
    object->OnChar(character);
  }
  return 1;
}

int CWnd::OnKeyDown(std::uint8_t character, std::uint16_t modifiers) {
  if (CControl* object = CControl::GetCControlFromControlRef(Window() ? Window()->Item(FocusedItem()) : nullptr)) {
    object->OnKeyDown(character, modifiers);
  }
  // Command-W closes the window, in either letter case. This comes after the focused control has
  // had the key, because closing may take the window and its controls away.
  if ((modifiers & platform::kCommandKey) && (character == 'w' || character == 'W')) OnClose();
  return 1;
}

int CWnd::OnKeyUp(std::uint8_t character, std::uint16_t modifiers) {
  if (CControl* object = CControl::GetCControlFromControlRef(Window() ? Window()->Item(FocusedItem()) : nullptr)) {
    object->OnKeyUp(character, modifiers);
  }
  return 1;
}

}  // namespace tone
