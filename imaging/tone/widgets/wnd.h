// One window of the plug-in as an object: it keeps the last event given to it and the item that last took a click,
// turns the events that reach it into handlers by kind and by the part of the window they hit, and wraps the
// window's own calls. A wrapper does nothing, and gives the value named beside it, while there is no living window.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/tone/api/tone_studio.h"
#include "imaging/tone/widgets/draw_guards.h"
#include "platform/ui/api/dialog.h"

namespace tone {

class CWnd {
 public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  virtual ~CWnd() = default;

  // The window the object stands for: one it was given to wrap (it owns none), or a dialog's own.
  virtual platform::DialogRef Window() const { return m_pWindow; }
  void SetWindow(platform::DialogRef window) { m_pWindow = window; }
  virtual bool IsValidWindowPtr();
  virtual void* GetWindowRef();

  bool IsShadeWindow() const;    // false; collapsed to the dock
  bool IsWindowHilited() const;  // false; the front one of the program's windows
  void SelectWindow();           // brings it in front unless it is there
  platform::Port* GetGrafPort() const { return GetWindowPort(); }
  platform::Port* GetWindowPort() const;  // null
  std::int16_t GetFocusControlID() const { return m_nFocusItem; }
  // The desktop reports the close button once the mouse was let go on it, so there is nothing left to follow.
  bool TrackGoAway(Point where) const;                          // false
  void MoveWindow(std::int16_t h, std::int16_t v, bool front);  // and shows it
  void MoveWindow(Point where, bool front) { MoveWindow(where.h, where.v, front); }
  void SetPortWindowPort();
  // Between the two, drawing into the port keeps to what of the window shows.
  void BeginUpdate();
  void EndUpdate();
  // What of the window's contents shows, in its own coordinates: all of it, or nothing while it is collapsed or
  // hidden. Null, and the region left alone, without a window.
  platform::Region* GetPortVisibleRegion(platform::Region* region) const;
  // The keyboard focus moves among the items that take keys: edit fields that show and are active.
  OSErr AdvanceKeyboardFocus();                                 // 0
  OSErr ReverseKeyboardFocus();                                 // 0
  OSErr ClearKeyboardFocus();                                   // 0
  OSErr GetKeyboardFocus(platform::ControlRef* control) const;  // 0; null when no item has it
  // A part code of 0 takes the focus away from the control; any other gives it to the control.
  OSErr SetKeyboardFocus(platform::ControlRef control, std::int16_t part);  // 0
  // The control under a point of the window; the part is the control's own, 0 when it has none to tell.
  platform::ControlRef FindControlUnderMouse(Point local, std::int16_t* part) const;  // null
  platform::ControlRef FindControlUnderMouse(Point local) const { return FindControlUnderMouse(local, nullptr); }
  void DrawControls();
  // The part of the program's windows at a point of the screen (the window system's hit codes) and the window there;
  // it needs no window of its own.
  static std::int16_t FindWindow(Point where, platform::WindowRef* window);

  void SetMsg(const platform::EventRecord& event) { m_Msg = event; }
  const platform::EventRecord& GetMsg() const { return m_Msg; }

  // Hands one event of this window to the handlers below. False for another window's event, and for kinds that
  // have no handler.
  virtual bool HandleEvent(const platform::EventRecord& event);

  // What reaches the window. Each answers 1.
  virtual int OnBNClicked(std::int16_t /*item*/) { return 0; }
  // By the part of the window that was hit: the contents go to the control under the mouse, the frame drags the
  // window, the close box goes away.
  virtual int OnMouseDown(std::int16_t part);
  virtual int OnMouseUp(std::int16_t part);
  virtual int OnMenuBarClicked() { return 1; }
  virtual int OnSysWindowClicked() { return 1; }
  virtual int OnDragWindow();
  virtual int OnGoAway();
  virtual int OnClose() { return 1; }
  virtual int OnUpdate() { return 1; }
  virtual void OnNullEvent() {}
  virtual int OnActivate() { return 1; }
  virtual int OnDeActivate() { return 1; }
  virtual void OnIdle() {}
  // Keys go to the object of the control with the keyboard focus; command-W closes, as the close box does.
  virtual int OnKeyDown(std::uint8_t character, std::uint16_t modifiers);
  virtual int OnKeyUp(std::uint8_t character, std::uint16_t modifiers);
  virtual int OnChar(char character);
  // A press (or, with 0, a release) in the contents reaches the object of the control under the mouse, at the
  // point relative to the control's top left corner.
  virtual int OnContent(int down);
  virtual void DisposeWindow() = 0;

 protected:
  // A dialog clears its own state here; the window's (focus item, last event) is cleared with it.
  virtual void InitializeVariable() {}
  virtual void ClearingUp();
  // The item of the control with the keyboard focus, 0 for none.
  std::int16_t FocusedItem() const;

  std::int16_t m_nFocusItem = 0;

 private:
  platform::DialogRef m_pWindow = nullptr;
  platform::EventRecord m_Msg{};
  std::optional<std::optional<platform::Region>> m_UpdateClip;  // the port's clip while an update runs
};

// The drawing guard's switch of the current port, aimed at a window's port. Nothing while the window is closed.
class CAutoSetPort : public CAutoSetGWorld {
 public:
  CAutoSetPort() = default;
  explicit CAutoSetPort(platform::Port* port) : CAutoSetGWorld(port) {}
  explicit CAutoSetPort(const CWnd* window) { SetWindowPort(window); }

  void SetPort(platform::Port* port) { SetGWorld(port); }
  void SetWindowPort(const CWnd* window) {
    if (window && window->GetWindowPort()) SetPort(window->GetWindowPort());
  }
  void RestorePort() { RestoreGWorld(); }
};

}  // namespace tone
