#include "imaging/tone/widgets/dialog_base.h"

#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/control.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/api/help_tags.h"

namespace tone {

OSStatus MainWindowEventHandler(const platform::EventRecord& event) {
  if (g_bDoPipette && IsDialogInput(event)) return kEventNotHandled;
  if (IsHostsKey(event)) return kEventNotHandled;
  if (!g_lpPlugInControler) return kEventNotHandled;
  return g_lpPlugInControler->IsPlugInMessage(&event) ? 0 : kEventNotHandled;
}

void CDialog::InstallEventHandler() {
  if (m_bHandler || !m_pDialog) return;
  m_bHandler = true;
  m_pDialog->SetEventHandler([](const platform::EventRecord& event) { return MainWindowEventHandler(event) == 0; });
}

bool CDialog::CreateModelessDialog(tagPOINT position) {
  if (IsValidWindowPtr()) {
    SelectWindow();
    return true;
  }
  {
    // The dialog, its texts and pictures are the plug-in's, whatever the host's current file is.
    const platform::ResFileGuard plugInResources(g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle()
                                                                     : g_hResFile);
    m_pDialog = platform::Dialog::Load(m_nDialogID, platform::WindowClass::kDocument);
    if (!m_pDialog) return false;
    {
      const CAutoSetPort dialogPort(this);
      FindAndSetFont(kDialogFont, false);
    }
    m_pDialog->SetCloseGoesAway(true);
    m_pDialog->MoveTo({static_cast<std::int16_t>(position.y), static_cast<std::int16_t>(position.x)});
    if (!OnInitDialog()) {
      ClearingUp();
      m_pDialog.reset();
      return false;
    }
  }
  MoveWindow(static_cast<std::int16_t>(position.x), static_cast<std::int16_t>(position.y), true);
  DrawControls();
  return true;
}

bool CDialog::OnInitDialog() {
  SetDialogDefaultItem(1);
  // The dialogs have no Cancel: what they change shows at once, and Escape closes them as OK does.
  SetDialogCancelItem(1);
  if (!DoControlRelation() || !InitializeControl()) return false;
  UpdateData(0);
  return true;
}

void CDialog::CloseDialog() {
  // The handler goes with the window.
  m_bHandler = false;
  ClearingUp();
  m_pDialog.reset();
}

void CDialog::ClearingUp() {
  for (std::int16_t item = 1; item <= CountDITL(); ++item) {
    if (CControl* control = CControl::GetCControlFromControlRef(Item(item))) control->OnDestroy();
  }
  CWnd::ClearingUp();
}

bool CDialog::UpdateData(int save) { return IsValidWindowPtr() && DoDataExchange(save); }

void CDialog::SetItemActive(std::int16_t item, bool active) {
  if (platform::ControlRef control = Item(item)) control->SetActive(active);
}

void CDialog::SetItemTitle(std::int16_t item, std::int16_t list, int index) {
  platform::ControlRef control = Item(item);
  if (!control) return;
  const platform::ResFileGuard plugInResources(g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle()
                                                                   : g_hResFile);
  if (const platform::Result<std::string> text = platform::GetIndString(list, index)) control->SetTitle(*text);
}

namespace {
constexpr std::int32_t kHelpTagDelay = 1000;  // milliseconds
}  // namespace

bool CDialog::InstallHelpTips(std::int16_t list, std::initializer_list<std::int16_t> items) {
  const platform::ResFileGuard plugInResources(g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle()
                                                                   : g_hResFile);
  for (const std::int16_t item : items) {
    platform::ControlRef control = Item(item);
    const platform::Result<std::string> text = platform::GetIndString(list, item);
    if (!control || !text) return false;
    control->SetHelpTag(*text);
  }
  // The tags wait a second, longer than the desktop's own, so that they keep out of the way of a quick hand.
  platform::HMSetTagDelay(kHelpTagDelay);
  return true;
}

std::int16_t CDialog::CountDITL() const { return m_pDialog ? m_pDialog->ItemCount() : 0; }

OSErr CDialog::GetDialogItemAsControl(std::int16_t item, platform::ControlRef* control) const {
  platform::ControlRef found = Item(item);
  if (control) *control = found;
  return found ? platform::kNoErr : kUnknownControl;
}

OSErr CDialog::SetDialogDefaultItem(std::int16_t item) {
  platform::ControlRef button = Item(item);
  if (!button) return kUnknownControl;
  const OSErr result = button->SetDefault(true);
  return result == platform::kDataNotSupported ? kUnknownControl : result;
}

std::int16_t CDialog::GetDialogDefaultItem() const { return m_pDialog ? m_pDialog->DefaultItem() : 0; }

OSErr CDialog::SetDialogCancelItem(std::int16_t item) {
  if (!m_pDialog) return kUnknownControl;
  m_pDialog->SetCancellingItem(item);
  return platform::kNoErr;
}

std::int16_t CDialog::GetDialogCancelItem() const { return m_pDialog ? m_pDialog->CancellingItem() : 0; }

std::int16_t CDialog::FindDialogItem(Point local) const {
  if (!m_pDialog) return -1;
  return static_cast<std::int16_t>(m_pDialog->ItemAt(m_pDialog->GetPort().LocalToGlobal(local)) - 1);
}

void CDialog::GetDialogItem(std::int16_t item, std::int16_t* type, platform::ControlRef* control, Rect* bounds) const {
  platform::ControlRef found = Item(item);
  if (!found) return;
  if (type) *type = m_pDialog->TypeOfItem(item);
  if (control) *control = found;
  if (bounds) *bounds = found->Bounds();
}

void CDialog::UpdateDialog(const platform::Region& region) {
  platform::Region shows;
  if (!GetPortVisibleRegion(&shows)) return;
  const platform::Region update = region.Intersected(shows);
  BeginUpdate();
  for (std::int16_t item = 1; item <= m_pDialog->ItemCount(); ++item) {
    if (!update.Intersected(platform::Region(Item(item)->Bounds())).Empty()) m_pDialog->DrawItem(item);
  }
  EndUpdate();
}

bool CDialog::HandleEvent(const platform::EventRecord& event) {
  if (!m_pDialog || event.dialog != m_pDialog.get()) return false;
  SetMsg(event);
  if (event.what == platform::kMouseDown) {
    // A click brings the window in front before anything in it acts on the click.
    SelectWindow();
    if (event.part == platform::kInGoAway) {
      OnMouseDown(platform::kInGoAway);
      return true;
    }
  }
  if (event.what == platform::kActivateEvent) return CWnd::HandleEvent(event);
  if (event.IsKeyPress() && (event.modifiers & platform::kCommandKey) &&
      (event.Character() == 'w' || event.Character() == 'W')) {
    CWnd::OnKeyDown(event.Character(), event.modifiers);
    return true;
  }
  // Escape presses the dialog's cancelling button, as in a modal dialog: the window of a modeless one does not.
  if (event.IsKeyPress() && event.Character() == platform::kEscapeChar && !(event.modifiers & platform::kCommandKey)) {
    if (const std::int16_t cancelling = m_pDialog->CancellingItem(); cancelling != 0) {
      OnBNClicked(cancelling);
      return true;
    }
  }
  const std::int16_t focusBefore = FocusedItem();
  if (event.what == platform::kMouseDown || event.what == platform::kMouseUp) {
    // A pane follows no press of its own: its object has the press and, as an event of its own, the release, and
    // the window never hears of either.
    const std::int16_t under = m_pDialog->ItemAt(event.where);
    const bool paneTakes = under != 0 && m_pDialog->TypeOfItem(under) == platform::kUserItemType &&
                           CControl::GetCControlFromControlRef(Item(under)) != nullptr;
    const std::int16_t part = FindWindow(event.where, nullptr);
    if (event.what == platform::kMouseDown) {
      OnMouseDown(part);
    } else {
      OnMouseUp(part);
    }
    // The host may have closed the dialog in answer to what the control did.
    if (!m_pDialog || paneTakes) return true;
  }
  const std::int16_t item = m_pDialog->HandleEvent(event);
  // The dialog may have been closed by the host meanwhile.
  if (!m_pDialog) return true;
  const std::int16_t focusNow = FocusedItem();
  if (focusNow != focusBefore) {
    if (focusBefore != 0) OnKillFocus(focusBefore);
    if (m_pDialog && focusNow != 0) OnSetFocus(focusNow);
  }
  if (!m_pDialog) return true;
  if (item != 0) {
    if (event.what == platform::kMouseDown) m_nFocusItem = item;
    OnBNClicked(item);
  } else if (event.IsKeyPress() && focusNow == focusBefore) {
    // Tab and Shift+Tab have done their work once the focus has moved: no control is to read them as typing.
    // A key that the dialog has not used goes to the object of the item with the keyboard focus.
    CWnd::OnChar(static_cast<char>(event.Character()));
    CWnd::OnKeyDown(event.Character(), event.modifiers);
  }
  return true;
}

std::int16_t CDialog::ActiveItem() const {
  const std::int16_t focused = FocusedItem();
  return focused != 0 ? focused : m_nFocusItem;
}

int CDialog::OnActivate() {
  if (const std::int16_t item = ActiveItem()) OnSetFocus(item);
  return 1;
}

int CDialog::OnDeActivate() {
  if (const std::int16_t item = ActiveItem()) OnKillFocus(item);
  return 1;
}

void CDialog::OnKillFocus(std::int16_t item) {
  if (CControl* object = CControl::GetCControlFromControlRef(Item(item))) object->OnKillFocus();
}

void CDialog::OnSetFocus(std::int16_t item) {
  if (CControl* object = CControl::GetCControlFromControlRef(Item(item))) object->OnSetFocus();
}

int CDialog::Set_ImageSettingFlag(std::int16_t item, int flag) {
  if (CControl* object = CControl::GetCControlFromControlRef(Item(item))) object->Set_NowImageStettings(flag);
  return 1;
}

int CDialog::OnBNClicked(std::int16_t item) {
  switch (item) {
    case 1: OnOK(); return 1;
    case 2: OnReset(); return 1;
    case 3: OnHelp(); return 1;
    default: return 0;
  }
}

void CDialog::OnOK() {
  if (g_lpPlugInControler) g_lpPlugInControler->NotifyEventToHost(m_Events.ok);
}

void CDialog::OnReset() {
  if (g_lpPlugInControler && m_Events.reset) g_lpPlugInControler->NotifyEventToHost(*m_Events.reset);
  UpdateData(0);
}

void CDialog::OnHelp() {
  if (g_lpPlugInControler) g_lpPlugInControler->NotifyEventToHost(m_Events.help);
}

}  // namespace tone
