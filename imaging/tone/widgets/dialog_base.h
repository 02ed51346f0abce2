// The base of the plug-in's four modeless dialogs: made from a dialog resource of the plug-in at the host's position,
// closed by the host alone, loaded from and stored into the plug-in data, with OK, Reset and Help reported to the
// host as its events.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/widgets/wnd.h"
#include "platform/ui/api/dialog.h"

namespace tone {

// The host events of one dialog; no reset event for a dialog without one.
struct DialogEvents {
  std::uint32_t ok, help;
  std::optional<std::uint32_t> reset;
};

class CDialog : public CWnd, public CPlugInDialog {
 public:
  CDialog(std::int16_t dialogId, DialogEvents events) : m_nDialogID(dialogId), m_Events(events) {}
  ~CDialog() override = default;

  platform::DialogRef Window() const override { return m_pDialog.get(); }
  bool IsValidWindowPtr() override { return CWnd::IsValidWindowPtr(); }
  void* GetWindowRef() override { return CWnd::GetWindowRef(); }
  bool CreateModelessDialog(tagPOINT position) override;
  void CloseDialog() override;
  void DisposeWindow() override { CloseDialog(); }
  bool UpdateData(int save) override;
  void* GetDialogRef() override { return m_pDialog.get(); }
  bool HandleEvent(const platform::EventRecord& event) override;
  void OnNullEvent() override {}
  void OnIdle() override {}
  // For a host that hands in no events: the plug-in takes them from the queue itself while the dialog is open.
  void InstallEventHandler() override;

  platform::Dialog* Dialog() const { return m_pDialog.get(); }
  platform::ControlRef Item(std::int16_t item) const { return m_pDialog ? m_pDialog->Item(item) : nullptr; }
  // Activates or deactivates an item, if the dialog has it.
  void SetItemActive(std::int16_t item, bool active);
  void SetItemTitle(std::int16_t item, std::int16_t list, int index);
  // Help tags: for each item, the string of the list with its number. False at the first that fails.
  bool InstallHelpTips(std::int16_t list, std::initializer_list<std::int16_t> items);

  // Thin wrappers of the dialog. While it is closed each does nothing and gives the value named.
  std::int16_t CountDITL() const;                                                        // 0
  OSErr GetDialogItemAsControl(std::int16_t item, platform::ControlRef* control) const;  // kUnknownControl
  OSErr SetDialogDefaultItem(std::int16_t item);                                         // kUnknownControl
  // The button that Escape presses.
  OSErr SetDialogCancelItem(std::int16_t item);  // kUnknownControl
  std::int16_t GetDialogDefaultItem() const;     // 0
  std::int16_t GetDialogCancelItem() const;      // 0
  // The item under a point of the window, counted from 0; -1 for none.
  std::int16_t FindDialogItem(Point local) const;
  // An item's type code, its control and its rectangle; what it cannot give stays as it was.
  void GetDialogItem(std::int16_t item, std::int16_t* type, platform::ControlRef* control, Rect* bounds) const;
  // Draws again every item that meets the region, as far as the window shows.
  void UpdateDialog(const platform::Region& region);
  // The dialog's fields keep their own text, with no text-edit record to hand out.
  void* GetDialogTextEditHandle() const { return nullptr; }
  static constexpr OSErr kUnknownControl = -30584;

 protected:
  virtual bool OnInitDialog();
  virtual bool DoControlRelation() = 0;
  virtual bool InitializeControl() = 0;
  virtual bool DoDataExchange(int save) = 0;
  // Every item's bound object lets go of what it holds.
  void ClearingUp() override;
  // Items 1, 2 and 3 are OK, Reset and Help; the others are the dialog's. 1 when handled.
  int OnBNClicked(std::int16_t item) override;
  virtual void OnOK();
  // Reports the dialog's reset event, where it has one, and shows what the host then holds.
  virtual void OnReset();
  virtual void OnHelp();
  // The close button and command-W only report OK: the host closes the dialog.
  int OnClose() override {
    OnOK();
    return 1;
  }
  // The window coming to the front gives the focus back to the control that had it, and going behind takes it, as a
  // click elsewhere would: a number typed and not yet committed takes effect.
  int OnActivate() override;
  int OnDeActivate() override;
  // A box that lost or gained the focus is told through its object.
  virtual void OnKillFocus(std::int16_t item);
  virtual void OnSetFocus(std::int16_t item);
  // The clicked item's object, when it has one, learns of the click.
  int Set_ImageSettingFlag(std::int16_t item, int flag);

  std::int16_t m_nDialogID;

 private:
  // The item whose control has the keyboard focus, else the item last clicked.
  std::int16_t ActiveItem() const;

  DialogEvents m_Events;
  std::unique_ptr<platform::Dialog> m_pDialog;
  bool m_bHandler = false;
};

// What the window handler answers an event: 0 when the plug-in took it, else kEventNotHandled. While the host runs a
// pipette, keys and clicks pass through untouched.
inline constexpr OSStatus kEventNotHandled = -9874;
OSStatus MainWindowEventHandler(const platform::EventRecord& event);

}  // namespace tone
