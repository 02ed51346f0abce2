/*
 * Links the host to four modeless dialogs. Requests to open, close or refresh a dialog arrive
 * through a thin interface object that finds the controller by a global pointer, and events arrive
 * through CheckDialogMessage. Calls the other way use the host pointer set by SetHostInterface;
 * until then the wrappers report false. Event routing runs with the plug-in's resource file
 * current, and a global flag holds back the idle pass while a dialog is being closed.
 */
#include "imaging/tone/core/controller.h"

#include "imaging/tone/core/plugin_globals.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/api/event_record.h"

namespace tone {

// Must be set before a controller is built, because the constructor copies it into m_hResFile.
platform::ResFileRef g_hResFile = platform::kNoResFile;
std::uint8_t g_bCloseDialog = 0;
// 1 from just before the host's pick starts until the input queued meanwhile has been dropped.
std::uint8_t g_bDoPipette = 0;
CPlugInControler* g_lpPlugInControler = nullptr;
CPlugInData* g_lpPlugInData = nullptr;
CSubclassManager* g_lpSubclassManager = nullptr;
std::int32_t m_ImageSettingsFlag = 0;

namespace {

// Holds the plug-in's resource file current for one routed event.
class ResourceSwitch {
 public:
  explicit ResourceSwitch(CPlugInControler& controller) : controller_(controller) { controller_.UsePlugInResource(); }
  ResourceSwitch(const ResourceSwitch&) = delete;
  ResourceSwitch& operator=(const ResourceSwitch&) = delete;
  ~ResourceSwitch() { controller_.RestoreResource(); }

 private:
  CPlugInControler& controller_;
};

// Raises g_bCloseDialog for a scope and lowers it on every way out. The flag is 0 or 1, not a
// count, so the end of an inner scope also lowers it for an outer one.
class CloseFlag {
 public:
  CloseFlag() { g_bCloseDialog = 1; }
  CloseFlag(const CloseFlag&) = delete;
  CloseFlag& operator=(const CloseFlag&) = delete;
  ~CloseFlag() { g_bCloseDialog = 0; }
};

}  // namespace

// The factory runs inside the constructor, before the entry point has stored the new controller in
// g_lpPlugInControler, so dialogs can't reach it through that global while they are being made.
// With an empty factory all four dialogs stay null, which the methods below allow for.
CPlugInControler::CPlugInControler(const DialogFactory& factory)
    : m_hResFile(g_hResFile), m_pInterface(std::make_unique<CPlugInInterfaceImpl>()) {
  if (factory) m_Dialogs = factory();
}

CPlugInControler::~CPlugInControler() = default;

bool CPlugInControler::InitializePlugIn() {
  // 0 stands for "no switch active", the state that UsePlugInResource needs before it will switch.
  m_hSavedResFile = 0;
  return true;
}

bool CPlugInControler::FinalizePlugIn() {
  const CloseFlag closing;
  for (CPlugInDialog* dialog :
       {GetLevelAdjustmentDialog(), GetToneCorrectionDialog(), GetImageControlDialog(), GetColorPaletteDialog()}) {
    // This only closes windows; the dialog objects live on until the controller is destroyed.
    if (dialog && dialog->IsValidWindowPtr()) dialog->CloseDialog();
  }
  return true;
}

std::int32_t CPlugInControler::UpdateData() {
  for (CPlugInDialog* dialog :
       {GetLevelAdjustmentDialog(), GetImageControlDialog(), GetToneCorrectionDialog(), GetColorPaletteDialog()}) {
    if (dialog) dialog->UpdateData(0);
  }
  return kOk;
}

// Null also means a known dialog that the factory did not supply. ShowDialog therefore checks the
// id first, to tell kNoSuchDialog from kFailed.
CPlugInDialog* CPlugInControler::DialogOfId(std::uint32_t id) const {
  switch (id) {
    case kToneCorrectionDialog: return GetToneCorrectionDialog();
    case kImageControlDialog: return GetImageControlDialog();
    case kLevelAdjustmentDialog: return GetLevelAdjustmentDialog();
    case kColorPaletteDialog: return GetColorPaletteDialog();
    default: return nullptr;
  }
}

std::int32_t CPlugInControler::ShowDialog(std::uint32_t id, void** out, tagPOINT* position,
                                          std::uint8_t installHandler) {
  // kColorPaletteDialog has to stay the highest id: anything above it is refused here, before the
  // lookup.
  if (id == 3 || id > kColorPaletteDialog) return kNoSuchDialog;
  CPlugInDialog* const dialog = DialogOfId(id);
  if (!dialog) return kFailed;
  // Read before the dialog is created, since afterwards the window is there in both cases. Showing
  // an open dialog again thus installs no second event handler.
  const bool wasOpen = dialog->IsValidWindowPtr();
  if (!dialog->CreateModelessDialog(position ? *position : tagPOINT{})) return kFailed;
  if (installHandler && !wasOpen) dialog->InstallEventHandler();
  if (out) *out = dialog->GetDialogRef();
  return kOk;
}

std::int32_t CPlugInControler::CloseDialog(std::uint32_t id) {
  const CloseFlag closing;
  if (id == 3 || id > kColorPaletteDialog) return kNoSuchDialog;
  if (CPlugInDialog* const dialog = DialogOfId(id)) dialog->CloseDialog();
  return kOk;
}

// Entries may be null, so callers test each one. The order decides who is offered an event first.
std::array<CPlugInDialog*, 4> CPlugInControler::InRoutingOrder() const {
  return {GetImageControlDialog(), GetLevelAdjustmentDialog(), GetToneCorrectionDialog(), GetColorPaletteDialog()};
}

CPlugInDialog* CPlugInControler::GetCDialogFromWindowRef(void* window) const {
  for (CPlugInDialog* dialog : InRoutingOrder()) {
    // A null argument matches nothing; otherwise it would find a dialog whose own reference is
    // still null.
    if (dialog && window && dialog->GetWindowRef() == window) return dialog;
  }
  return nullptr;
}

CPlugInDialog* CPlugInControler::GetCDialogFromDiarogRef(void* dialogRef) const {
  for (CPlugInDialog* dialog : InRoutingOrder()) {
    if (dialog && dialogRef && dialog->GetDialogRef() == dialogRef) return dialog;
  }
  return nullptr;
}

void CPlugInControler::SendNullEventToAllDialog() {
  for (CPlugInDialog* dialog : InRoutingOrder()) {
    // Validity is tested right before each call, so a dialog closed by an earlier one's handler is
    // passed over.
    if (dialog && dialog->IsValidWindowPtr()) dialog->OnNullEvent();
  }
}

void CPlugInControler::SendIdleEventToAllDialog() {
  for (CPlugInDialog* dialog : InRoutingOrder()) {
    if (dialog && dialog->IsValidWindowPtr()) dialog->OnIdle();
  }
}

// A null event goes to every open dialog and counts as unhandled. Another event stops at the first
// dialog that takes it: if level adjustment takes a key, image control has already declined it and
// tone correction never sees it. The idle pass follows in both cases.
bool CPlugInControler::CheckDialogMessage(const platform::EventRecord* event) {
  if (!event) return false;
  // Lives to the end of the function, so the idle pass also runs with the plug-in's resources.
  const ResourceSwitch plugInResources(*this);
  bool handled = false;
  if (event->what == platform::kNullEvent) {
    SendNullEventToAllDialog();
  } else {
    for (CPlugInDialog* dialog : InRoutingOrder()) {
      if (dialog && dialog->IsValidWindowPtr() && dialog->HandleEvent(*event)) {
        handled = true;
        break;
      }
    }
  }
  if (!g_bCloseDialog) SendIdleEventToAllDialog();
  return handled;
}

void CPlugInControler::UsePlugInResource() {
  // Keeps the host's file from being overwritten. With host file 5 and plug-in file 9, the first
  // call saves 5; a second would save 9, and the restore would then leave the plug-in's file
  // current.
  if (m_hSavedResFile != 0) return;
  m_hSavedResFile = platform::CurResFile();
  platform::UseResFile(m_hResFile);
}

void CPlugInControler::RestoreResource() {
  if (m_hSavedResFile == 0) return;
  platform::UseResFile(m_hSavedResFile);
  m_hSavedResFile = 0;
}

// A missing host and a refusal both give false, here and in the wrappers below.
bool CPlugInControler::GetParameter(std::uint32_t id, void* data) {
  return m_pHost && m_pHost->GetParameter(id, data) == 0;
}

bool CPlugInControler::SetParameter(std::uint32_t id, void* data) {
  return m_pHost && m_pHost->SetParameter(id, data) == 0;
}

bool CPlugInControler::NotifyEventToHost(std::uint32_t event, void* data) {
  return m_pHost && m_pHost->NotifyEventToHost(event, data) == 0;
}

bool CPlugInControler::GetImageData(Glimra3_BmpInfo** info, std::uint32_t image) {
  return m_pHost && m_pHost->GetImageData(info, image) == 0;
}

bool CPlugInControler::GetLUT(std::uint8_t* table, std::uint32_t image) {
  return m_pHost && m_pHost->GetLUT(table, image) == 0;
}

bool CPlugInControler::DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b) {
  if (!m_pHost) return false;
  g_bDoPipette = 1;
  // Kept in a variable because the queue has to be cleared before returning, whether or not the
  // pick succeeded.
  const std::int32_t result = m_pHost->DoPipette(rgb, a, b);
  // Input passes the dialogs by while a pipette runs, also what waits to reach them only once it has returned: a second
  // press of the pipette's button would start another pick as soon as the first had ended. The host's command keys
  // stay the host's.
  platform::DiscardEvents([this](const platform::EventRecord& event) {
    // Command-W counts as a dialog's key and is dropped too. Input whose dialog is not one of
    // these four stays queued.
    return IsDialogInput(event) && !IsHostsKey(event) && GetCDialogFromDiarogRef(event.dialog);
  });
  g_bDoPipette = 0;
  return result == 0;
}

bool CPlugInControler::ConvertPreviewRGB(const std::int32_t* in, std::int32_t* out, std::int32_t mode) {
  return m_pHost && m_pHost->ConvertPreviewRGB(in, out, mode) == 0;
}

bool CPlugInControler::AdjustColorPaletteParam(Glimra3_PARA* para, std::int32_t* pointRGB, std::int32_t* rgb,
                                               std::uint8_t* area4, std::uint8_t* area5, std::int32_t reserved) {
  return m_pHost && m_pHost->AdjustColorPaletteParam(para, pointRGB, rgb, area4, area5, reserved) == 0;
}

std::int32_t CPlugInInterfaceImpl::ShowDialog(std::uint32_t id, void*, void** dialog, tagPOINT* position,
                                              std::uint8_t installHandler) {
  return g_lpPlugInControler ? g_lpPlugInControler->ShowDialog(id, dialog, position, installHandler) : kFailed;
}

std::int32_t CPlugInInterfaceImpl::CloseDialog(std::uint32_t id) {
  return g_lpPlugInControler ? g_lpPlugInControler->CloseDialog(id) : kFailed;
}

std::int32_t CPlugInInterfaceImpl::UpdateData() {
  return g_lpPlugInControler ? g_lpPlugInControler->UpdateData() : kFailed;
}

// The pointer must be to a platform::EventRecord, as it is cast unchecked. The answer is 1 when a
// dialog took the event, else 0.
std::int32_t CPlugInInterfaceImpl::IsPlugInMessage(void* event) {
  return g_lpPlugInControler && g_lpPlugInControler->IsPlugInMessage(static_cast<const platform::EventRecord*>(event));
}

}  // namespace tone
