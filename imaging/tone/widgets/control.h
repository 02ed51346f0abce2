// A dialog item driven as an object. Binding writes the object into its item's owner field: that is the whole
// registry, through which the dialog and the installed callbacks find an item's object, and through which the dialog,
// when it closes, lets every bound object go.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/tone/api/tone_studio.h"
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
  // Binds for a moment, to act on an item the caller does not own: the item's owner field stays as it is.
  bool Attach(CDialog* dialog, std::int16_t item);
  // False when the object was not bound to a living item.
  bool Detach();
  // The object bound to a control, or null.
  static CControl* GetCControlFromControlRef(platform::ControlRef control);
  std::int16_t GetCtrlID() const { return m_nID; }
  CDialog* GetParentDialog() const { return m_pDialog; }
  // Null while the object is not bound, and once its dialog has closed.
  platform::ControlRef GetControlRef() const;
  bool IsValidControlHandle() const { return GetControlRef() != nullptr; }
  // The control's rectangle on its window, and its top left corner; nothing while unbound.
  void GetWindowRectOnParent(Rect* rect) const;
  void GetPosOnParent(tagPOINT* position) const;
  // A point of the screen relative to the control's top left corner; (0, 0) while unbound.
  void GlobalToCtrlLocal(Point* point) const;
  void GetPointFromCurrentMousePos(tagPOINT* point) const;
  // While the button stays down, each position of the mouse goes to OnMouseMove; then, once at least, to OnMouseUp,
  // whose answer this is.
  int SetCapture();
  // While the control is tracked, its parts go to OnControlAction.
  int SubClassControlAction();
  int UnSubClassControlAction();

  // The item itself. Each tolerates an unbound object: getters give 0, false or nothing, setters do nothing, and
  // what answers a status answers CDialog::kUnknownControl.
  std::string GetControlTitle() const;
  void SetControlTitle(std::string_view title);
  void SetSize(std::int16_t width, std::int16_t height);
  void SetPosition(std::int16_t x, std::int16_t y);
  void GetControlBounds(Rect* bounds) const { GetWindowRectOnParent(bounds); }
  std::int16_t GetClientWidth() const;
  std::int16_t GetClientHeight() const;
  std::int16_t GetWindowWidth() const { return GetClientWidth(); }
  std::int16_t GetWindowHeight() const { return GetClientHeight(); }
  void HiliteControl(std::int16_t part);
  bool IsControlActive() const;
  OSErr ActivateControl();
  OSErr DeactivateControl();
  std::int32_t GetControlMinimum() const;
  std::int32_t GetControlMaximum() const;
  std::int32_t GetControlValue() const;
  void SetControlMinimum(std::int32_t minimum);
  void SetControlMaximum(std::int32_t maximum);
  void SetControlValue(std::int32_t value);
  // The item is drawn again at once.
  void Draw1Control();

  // Which of a user pane's procedures the subclass manager installs for this object; all are on at first.
  void SetUsePaneFocus(bool use) { m_bUsePane[kPaneFocus] = use; }
  bool IsUsePaneDraw() const { return m_bUsePane[kPaneDraw]; }
  bool IsUsePaneHitTest() const { return m_bUsePane[kPaneHitTest]; }
  bool IsUsePaneTracking() const { return m_bUsePane[kPaneTracking]; }
  bool IsUsePaneIdle() const { return m_bUsePane[kPaneIdle]; }
  bool IsUsePaneKeyDown() const { return m_bUsePane[kPaneKeyDown]; }
  bool IsUsePaneActivate() const { return m_bUsePane[kPaneActivate]; }
  bool IsUsePaneFocus() const { return m_bUsePane[kPaneFocus]; }
  bool IsUsePaneBackground() const { return m_bUsePane[kPaneBackground]; }

  // What reaches the object. Mouse positions are relative to the control's top left corner. Each answers 1 unless a
  // subclass says otherwise.
  virtual int OnKillFocus() { return 1; }
  virtual int OnSetFocus() { return 1; }
  virtual int OnChar(char) { return 1; }
  virtual int OnKeyDown(std::uint8_t /*character*/, std::uint16_t /*modifiers*/) { return 1; }
  virtual int OnKeyUp(std::uint8_t, std::uint16_t) { return 1; }
  virtual int OnMouseDown(int /*x*/, int /*y*/) { return 1; }
  virtual int OnMouseUp(int, int) { return 1; }
  virtual int OnMouseMove(int, int) { return 1; }
  virtual int OnControlAction(std::int16_t /*part*/) { return 1; }
  // The dialog closes: the object lets go of what it holds.
  virtual int OnDestroy() {
    ClearingUp();
    return 1;
  }
  virtual int Set_NowImageStettings(int) { return 1; }
  // Unbinds; a subclass lets go of its own things first.
  virtual void ClearingUp();

 protected:
  CDialog* m_pDialog = nullptr;
  std::int16_t m_nID = 0;

 private:
  enum PaneProc {
    kPaneDraw,
    kPaneHitTest,
    kPaneTracking,
    kPaneIdle,
    kPaneKeyDown,
    kPaneActivate,
    kPaneFocus,
    kPaneBackground,
    kPaneProcs
  };
  std::array<bool, kPaneProcs> m_bUsePane{true, true, true, true, true, true, true, true};
};

}  // namespace tone
