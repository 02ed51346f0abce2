// The base of the plug-in's four modeless dialogs: made from a dialog resource of the plug-in at the host's position,
// closed by the host alone, loaded from and stored into the plug-in data, with OK, Reset and Help reported to the
// host as its events.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "imaging/tone/core/controller.h"
#include "platform/ui/api/dialog.h"

namespace tone {

// The host events of one dialog; no reset event for a dialog without one.
struct DialogEvents {
  std::uint32_t ok, help;
  std::optional<std::uint32_t> reset;
};

class CDialog : public CPlugInDialog {
 public:
  CDialog(std::int16_t dialogId, DialogEvents events) : m_nDialogID(dialogId), m_Events(events) {}
  ~CDialog() override = default;

  bool IsValidWindowPtr() override;
  bool CreateModelessDialog(tagPOINT position) override;
  void CloseDialog() override;
  bool UpdateData(int save) override;
  void* GetDialogRef() override { return m_pDialog.get(); }
  void* GetWindowRef() override;
  bool HandleEvent(const platform::EventRecord& event) override;
  // For a host that hands in no events: the plug-in takes them from the queue itself while the dialog is open.
  void InstallEventHandler() override;

  platform::Dialog* Dialog() const { return m_pDialog.get(); }
  platform::ControlRef Item(std::int16_t item) const { return m_pDialog ? m_pDialog->Item(item) : nullptr; }
  std::int16_t GetFocusControlID() const { return m_nFocusItem; }
  const platform::EventRecord& GetMsg() const { return m_Msg; }
  void SetMsg(const platform::EventRecord& event) { m_Msg = event; }
  // Activates or deactivates an item, if the dialog has it.
  void SetItemActive(std::int16_t item, bool active);
  void SetItemTitle(std::int16_t item, std::int16_t list, int index);
  // Help tags: for each item, the string of the list with its number. False at the first that fails.
  bool InstallHelpTips(std::int16_t list, std::initializer_list<std::int16_t> items);

  // Thin wrappers of the window. While the dialog is closed each does nothing and gives the value named.
  bool IsWindowHilited() const;                                 // false; the front one of the program's windows
  bool IsShadeWindow() const;                                   // false; collapsed to the dock
  void SelectWindow();                                          // brings it in front unless it is there
  platform::Port* GetWindowPort() const;                        // null
  void MoveWindow(std::int16_t h, std::int16_t v, bool front);  // and shows it
  void DrawControls();
  std::int16_t CountDITL() const;                                                        // 0
  OSErr GetDialogItemAsControl(std::int16_t item, platform::ControlRef* control) const;  // kUnknownControl
  OSErr SetDialogDefaultItem(std::int16_t item);                                         // kUnknownControl
  std::int16_t GetDialogDefaultItem() const;                                             // 0
  std::int16_t GetDialogCancelItem() const;                                              // 0
  // The item under a point of the window, counted from 0; -1 for none.
  std::int16_t FindDialogItem(Point local) const;
  platform::ControlRef FindControlUnderMouse(Point local) const;  // null
  // The desktop reports the close button once the mouse was let go on it, so there is nothing left to follow.
  bool TrackGoAway(Point where) const;  // false
  void SetPortWindowPort();
  // Between the two, drawing into the port keeps to what of the window shows.
  void BeginUpdate();
  void EndUpdate();
  // What of the window's contents shows, in its own coordinates: all of it, or nothing while it is collapsed or
  // hidden. Null, and the region left alone, while the dialog is closed.
  platform::Region* GetPortVisibleRegion(platform::Region* region) const;
  // The keyboard focus moves among the items that take keys: edit fields that show and are active.
  OSErr AdvanceKeyboardFocus();                                 // 0
  OSErr ReverseKeyboardFocus();                                 // 0
  OSErr ClearKeyboardFocus();                                   // 0
  OSErr GetKeyboardFocus(platform::ControlRef* control) const;  // 0; null when no item has it
  // Part 0 takes the focus away from the control; any other part gives it to the control.
  OSErr SetKeyboardFocus(platform::ControlRef control, std::int16_t part);  // 0
  // An item's type code, its control and its rectangle; what it cannot give stays as it was.
  void GetDialogItem(std::int16_t item, std::int16_t* type, platform::ControlRef* control, Rect* bounds) const;
  // Draws again every item that meets the region, as far as the window shows.
  void UpdateDialog(const platform::Region& region);
  // The dialog's fields keep their own text, with no text-edit record to hand out.
  void* GetDialogTextEditHandle() const { return nullptr; }
  static constexpr OSErr kUnknownControl = -30584;

 protected:
  virtual void InitializeVariable() {}
  virtual bool OnInitDialog();
  // A press or a release in the window's contents reaches the object of the control under the mouse first.
  int OnContent(int down);
  virtual bool DoControlRelation() = 0;
  virtual bool InitializeControl() = 0;
  virtual bool DoDataExchange(int save) = 0;
  // Every item's bound object lets go of what it holds.
  virtual void ClearingUp();
  // Items 1, 2 and 3 are OK, Reset and Help; the others are the dialog's. 1 when handled.
  virtual int OnBNClicked(std::int16_t item);
  virtual void OnOK();
  virtual void OnReset();
  virtual void OnHelp();
  // The close button and command-W only report OK: the host closes the dialog.
  virtual void OnGoAway() { OnOK(); }
  // A key that the dialog has not used goes to the object of the item with the keyboard focus, and a box that lost
  // the focus is told through its object.
  virtual void OnKeyDown(const platform::EventRecord& event);
  virtual void OnKillFocus(std::int16_t item);
  virtual void OnSetFocus(std::int16_t item);
  // The clicked item's object, when it has one, learns of the click.
  int Set_ImageSettingFlag(std::int16_t item, int flag);

  std::int16_t m_nDialogID;

 private:
  std::int16_t FocusedItem() const;

  DialogEvents m_Events;
  std::unique_ptr<platform::Dialog> m_pDialog;
  platform::EventRecord m_Msg{};
  std::int16_t m_nFocusItem = 0;
  bool m_bHandler = false;
  std::optional<std::optional<platform::Region>> m_UpdateClip;  // the port's clip while an update runs
};

// Which port is current, for one scope. It switches once: a second switch while one is in force changes nothing, and
// the port that was current before the first comes back.
class CAutoSetPort {
 public:
  CAutoSetPort() = default;
  explicit CAutoSetPort(platform::Port* port) { SetPort(port); }
  explicit CAutoSetPort(const CDialog* window) { SetWindowPort(window); }
  CAutoSetPort(const CAutoSetPort&) = delete;
  CAutoSetPort& operator=(const CAutoSetPort&) = delete;
  ~CAutoSetPort() { RestorePort(); }

  void SetPort(platform::Port* port) {
    if (m_bSaved) return;
    m_pSaved = platform::Port::Current();
    m_bSaved = true;
    platform::Port::SetCurrent(port);
  }
  // Nothing while the window is closed.
  void SetWindowPort(const CDialog* window) {
    if (window && window->GetWindowPort()) SetPort(window->GetWindowPort());
  }
  void RestorePort() {
    if (!m_bSaved) return;
    platform::Port::SetCurrent(m_pSaved);
    m_bSaved = false;
  }

 private:
  platform::Port* m_pSaved = nullptr;
  bool m_bSaved = false;
};

// What the window handler answers an event: 0 when the plug-in took it, else kEventNotHandled. While the host runs a
// pipette, keys and clicks pass through untouched.
inline constexpr OSStatus kEventNotHandled = -9874;
OSStatus MainWindowEventHandler(const platform::EventRecord& event);

}  // namespace tone
