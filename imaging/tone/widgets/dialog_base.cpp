#include "imaging/tone/widgets/dialog_base.h"

#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/control.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/api/help_tags.h"

namespace tone {
namespace {

bool IsInput(const platform::EventRecord& event) {
  return event.what == platform::kMouseDown || event.what == platform::kMouseUp || event.what == platform::kKeyDown ||
         event.what == platform::kKeyUp || event.what == platform::kAutoKey;
}

}  // namespace

OSStatus MainWindowEventHandler(const platform::EventRecord& event) {
  if (g_bDoPipette && IsInput(event)) return kEventNotHandled;
  if (!g_lpPlugInControler) return kEventNotHandled;
  return g_lpPlugInControler->IsPlugInMessage(&event) ? 0 : kEventNotHandled;
}

void CDialog::InstallEventHandler() {
  if (m_bHandler || !m_pDialog) return;
  m_bHandler = true;
  m_pDialog->SetEventHandler([](const platform::EventRecord& event) { return MainWindowEventHandler(event) == 0; });
}

bool CDialog::IsValidWindowPtr() { return m_pDialog && platform::IsValidWindow(m_pDialog->Window()); }

void* CDialog::GetWindowRef() {
  return m_pDialog ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_pDialog->Window())) : nullptr;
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
  if (!DoControlRelation() || !InitializeControl()) return false;
  UpdateData(0);
  return true;
}

void CDialog::CloseDialog() {
  // The handler goes with the window.
  m_bHandler = false;
  ClearingUp();
  m_pDialog.reset();
  m_nFocusItem = 0;
}

void CDialog::ClearingUp() {
  for (std::int16_t item = 1; item <= CountDITL(); ++item) {
    if (CControl* control = CControl::GetCControlFromControlRef(Item(item))) control->OnDestroy();
  }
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

bool CDialog::IsWindowHilited() const {
  return m_pDialog && platform::IsValidWindow(m_pDialog->Window()) && platform::FrontDialog() == m_pDialog.get();
}

bool CDialog::IsShadeWindow() const {
  platform::Region shows;
  return GetPortVisibleRegion(&shows) && shows.Empty();
}

void CDialog::SelectWindow() {
  if (m_pDialog && !IsWindowHilited()) m_pDialog->Select();
}

platform::Port* CDialog::GetWindowPort() const { return m_pDialog ? &m_pDialog->GetPort() : nullptr; }

void CDialog::MoveWindow(std::int16_t h, std::int16_t v, bool front) {
  if (!m_pDialog) return;
  m_pDialog->MoveTo({v, h});
  m_pDialog->Show();
  if (front) m_pDialog->Select();
}

void CDialog::DrawControls() {
  if (m_pDialog) m_pDialog->Draw();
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

std::int16_t CDialog::GetDialogCancelItem() const { return m_pDialog ? m_pDialog->CancellingItem() : 0; }

std::int16_t CDialog::FindDialogItem(Point local) const {
  if (!m_pDialog) return -1;
  return static_cast<std::int16_t>(m_pDialog->ItemAt(m_pDialog->GetPort().LocalToGlobal(local)) - 1);
}

platform::ControlRef CDialog::FindControlUnderMouse(Point local) const {
  const std::int16_t item = FindDialogItem(local);
  return item >= 0 ? Item(static_cast<std::int16_t>(item + 1)) : nullptr;
}

bool CDialog::TrackGoAway(Point) const { return m_pDialog && platform::IsValidWindow(m_pDialog->Window()); }

void CDialog::SetPortWindowPort() {
  if (m_pDialog) platform::Port::SetCurrent(&m_pDialog->GetPort());
}

void CDialog::BeginUpdate() {
  platform::Region shows;
  if (!GetPortVisibleRegion(&shows) || m_UpdateClip) return;
  platform::Port& port = m_pDialog->GetPort();
  m_UpdateClip = port.state.clip;
  port.state.clip = port.state.clip ? port.state.clip->Intersected(shows) : shows;
}

void CDialog::EndUpdate() {
  if (!m_pDialog || !m_UpdateClip) return;
  m_pDialog->GetPort().state.clip = *m_UpdateClip;
  m_UpdateClip.reset();
}

platform::Region* CDialog::GetPortVisibleRegion(platform::Region* region) const {
  if (!region || !m_pDialog || !platform::IsValidWindow(m_pDialog->Window())) return nullptr;
  const Rect bounds = m_pDialog->Bounds();
  const bool shows = m_pDialog->IsVisible() && !platform::IsWindowCollapsed(m_pDialog->Window());
  *region = shows ? platform::Region(Rect{0, 0, static_cast<std::int16_t>(bounds.bottom - bounds.top),
                                          static_cast<std::int16_t>(bounds.right - bounds.left)})
                  : platform::Region();
  return region;
}

namespace {

bool TakesKeys(const platform::Dialog& dialog, std::int16_t item) {
  const platform::ControlRef control = dialog.Item(item);
  return dialog.TypeOfItem(item) == platform::kEditTextItemType && control->IsVisible() && control->IsActive();
}

}  // namespace

OSErr CDialog::AdvanceKeyboardFocus() {
  if (!m_pDialog) return 0;
  const std::int16_t count = m_pDialog->ItemCount(), from = FocusedItem();
  for (std::int16_t step = 1; step <= count; ++step) {
    const auto item = static_cast<std::int16_t>((from + step - 1) % count + 1);
    if (TakesKeys(*m_pDialog, item)) {
      m_pDialog->Item(item)->Focus();
      break;
    }
  }
  return platform::kNoErr;
}

OSErr CDialog::ReverseKeyboardFocus() {
  if (!m_pDialog) return 0;
  const std::int16_t count = m_pDialog->ItemCount(), from = FocusedItem() == 0 ? 1 : FocusedItem();
  for (std::int16_t step = 1; step <= count; ++step) {
    const auto item = static_cast<std::int16_t>(((from - 1 - step) % count + count) % count + 1);
    if (TakesKeys(*m_pDialog, item)) {
      m_pDialog->Item(item)->Focus();
      break;
    }
  }
  return platform::kNoErr;
}

OSErr CDialog::ClearKeyboardFocus() {
  if (m_pDialog) m_pDialog->Root().Focus();
  return platform::kNoErr;
}

OSErr CDialog::GetKeyboardFocus(platform::ControlRef* control) const {
  if (!m_pDialog) return 0;
  if (control) *control = Item(FocusedItem());
  return platform::kNoErr;
}

OSErr CDialog::SetKeyboardFocus(platform::ControlRef control, std::int16_t part) {
  if (!m_pDialog || !control) return 0;
  if (part != 0) {
    control->Focus();
  } else if (control->HasFocus()) {
    ClearKeyboardFocus();
  }
  return platform::kNoErr;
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

std::int16_t CDialog::FocusedItem() const {
  for (std::int16_t item = 1; m_pDialog && item <= m_pDialog->ItemCount(); ++item) {
    if (m_pDialog->Item(item)->HasFocus()) return item;
  }
  return 0;
}

bool CDialog::HandleEvent(const platform::EventRecord& event) {
  if (!m_pDialog || event.dialog != m_pDialog.get()) return false;
  SetMsg(event);
  // A click brings the window in front before anything in it acts on the click.
  if (event.what == platform::kMouseDown) SelectWindow();
  if (event.what == platform::kMouseDown && event.part == platform::kInGoAway) {
    if (TrackGoAway(event.where)) OnGoAway();
    return true;
  }
  if (event.IsKeyPress() && (event.modifiers & platform::kCommandKey) &&
      (event.Character() == 'w' || event.Character() == 'W')) {
    OnGoAway();
    return true;
  }
  // A window that goes behind another takes the focus from its box as a click elsewhere would: a number typed and
  // not yet committed takes effect.
  if (event.what == platform::kActivateEvent && !(event.modifiers & platform::kActiveFlag)) {
    if (const std::int16_t focused = FocusedItem()) OnKillFocus(focused);
    return true;
  }
  const std::int16_t focusBefore = FocusedItem();
  if (event.what == platform::kMouseDown || event.what == platform::kMouseUp) {
    // A pane follows no press of its own: its object has the press and, as an event of its own, the release, and
    // the window never hears of either.
    const std::int16_t under = m_pDialog->ItemAt(event.where);
    const bool paneTakes = under != 0 && m_pDialog->TypeOfItem(under) == platform::kUserItemType &&
                           CControl::GetCControlFromControlRef(Item(under)) != nullptr;
    OnContent(event.what == platform::kMouseDown);
    // The host may have closed the dialog in answer to what the control did.
    if (!m_pDialog || paneTakes) return true;
  }
  const std::int16_t item = m_pDialog->HandleEvent(event);
  // The dialog may have been closed by the host meanwhile.
  if (!m_pDialog) return true;
  if (const std::int16_t focusNow = FocusedItem(); focusNow != focusBefore) {
    if (focusBefore != 0) OnKillFocus(focusBefore);
    if (m_pDialog && focusNow != 0) OnSetFocus(focusNow);
  }
  if (!m_pDialog) return true;
  if (item != 0) {
    if (event.what == platform::kMouseDown) m_nFocusItem = item;
    OnBNClicked(item);
  } else if (event.IsKeyPress()) {
    OnKeyDown(event);
  }
  return true;
}

int CDialog::OnContent(int down) {
  if (!m_pDialog) return 1;
  platform::Port& port = m_pDialog->GetPort();
  const CAutoSetPort windowPort(this);
  const Point local = port.GlobalToLocal(m_Msg.where);
  platform::ControlRef control = FindControlUnderMouse(local);
  CControl* object = CControl::GetCControlFromControlRef(control);
  if (!object) return 1;
  const Rect bounds = control->Bounds();
  const int x = local.h - bounds.left, y = local.v - bounds.top;
  if (down) {
    object->OnMouseDown(x, y);
  } else {
    object->OnMouseUp(x, y);
  }
  return 1;
}

void CDialog::OnKeyDown(const platform::EventRecord& event) {
  if (CControl* object = CControl::GetCControlFromControlRef(Item(FocusedItem()))) {
    object->OnKeyDown(event.Character(), event.modifiers);
  }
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
    case 2:
      if (!m_Events.reset) return 0;
      OnReset();
      return 1;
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
