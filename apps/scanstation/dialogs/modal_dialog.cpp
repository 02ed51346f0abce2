#include "apps/scanstation/dialogs/modal_dialog.h"

#include "apps/scanstation/dialogs/windows.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/port.h"

using namespace platform;

CSplashDialog* g_pCSplashDialog = nullptr;

namespace {

constexpr std::int16_t kPictureItem = 1, kVersionItem = 2, kLogoItem = 3;

}  // namespace

CModalDialog::CModalDialog(const ModalDialogInfo* info)
    : dialogID_(info ? info->dialogID : 0), fontID_(info ? info->fontID : 0), fontSize_(info ? info->fontSize : 0) {}

CModalDialog::CModalDialog(std::int16_t dialogID) : dialogID_(dialogID), fontID_(0), fontSize_(0) {}

CModalDialog::~CModalDialog() {
  if (dialog_) CModalDialog::Close();
}

OSErr CModalDialog::Open() {
  const ResFileGuard resources(g_MyRefNum);
  dialog_ = GetCenteredDialog(dialogID_, fontID_, fontSize_, nullptr);
  if (!dialog_) return kOutOfMemory;
  OSErr error = kNoErr;
  {
    const PortScope port(dialog_->GetPort());
    error = InstallDialogProc();
    if (error == kNoErr) {
      dialog_->Show();
      dialog_->Draw();
    }
  }
  if (error != kNoErr) Close();
  return error;
}

OSErr CModalDialog::Close() {
  if (dialog_) MyDisposeDialog(std::exchange(dialog_, nullptr), true);
  UninstallDialogProc();
  return kNoErr;
}

OSErr CModalDialog::Run(std::int16_t* item) {
  if (!dialog_) return kBadParameter;
  const PortScope port(dialog_->GetPort());
  const std::int16_t hit = dialog_->RunModal(DialogFilter);
  if (item) *item = hit;
  return kNoErr;
}

bool CModalDialog::DialogFilter(DialogRef dialog, EventRecord* event, std::int16_t* item) {
  if (!dialog || !event) return false;
  if (event->what == kMouseDown || event->what == kMouseUp) {
    if (event->dialog == dialog) {
      if (item) *item = dialog->ItemAt(event->where);
    } else {
      Beep();
    }
  }
  return false;
}

CSplashDialog::CSplashDialog(const ModalDialogInfo* info) : CModalDialog(info) {
  m_bAllowTimeOut = false;
  g_pCSplashDialog = this;
}

CSplashDialog::~CSplashDialog() {
  if (dialog_) CSplashDialog::Close();
  if (g_pCSplashDialog == this) g_pCSplashDialog = nullptr;
}

OSErr CSplashDialog::Open(SplashParmInfo* parameters) {
  if (!parameters) return kBadParameter;
  m_bAllowTimeOut = parameters->allowTimeOut;
  if (m_bAllowTimeOut) m_lTicksToFinish = TickCount() + kTimeOutTicks;
  pictureID_ = parameters->pictureID;
  logoID_ = parameters->logoID;
  showLogo_ = parameters->showLogo;
  label_ = parameters->label;
  version_ = parameters->version;
  return CModalDialog::Open();
}

OSErr CSplashDialog::Close() {
  CModalDialog::Close();
  return kNoErr;
}

OSErr CSplashDialog::Run(std::int16_t* item) {
  if (!dialog_) return kBadParameter;
  const PortScope port(dialog_->GetPort());
  const std::int16_t hit = dialog_->RunModal(SplashDialogFilter);
  if (item) *item = hit;
  return kNoErr;
}

OSErr CSplashDialog::InstallDialogProc() {
  m_bProcsInstalled = true;
  if (!dialog_) return kNoErr;
  dialog_->SetDrawProc(kPictureItem, DrawSplashPicture);
  dialog_->SetDrawProc(kVersionItem, DrawSplashVersion);
  if (showLogo_ == 1) dialog_->SetDrawProc(kLogoItem, DrawSplashDICELogo);
  return kNoErr;
}

void CSplashDialog::UninstallDialogProc() { m_bProcsInstalled = false; }

bool CSplashDialog::SplashDialogFilter(DialogRef, EventRecord* event, std::int16_t*) {
  if (event && (event->what == kMouseDown || event->what == kKeyDown)) return true;
  // Unsigned, so that the tick count may wrap.
  return m_bAllowTimeOut && static_cast<std::int32_t>(TickCount() - m_lTicksToFinish) > 0;
}

void CSplashDialog::GetTitleString(unsigned char* label, unsigned char* version) const {
  if (label) std::copy_n(label_.data(), label_.size() + 1, label);
  if (version) std::copy_n(version_.data(), version_.size() + 1, version);
}

void CSplashDialog::DrawPicture(DialogRef dialog, std::int16_t item, std::int16_t pictureID) {
  const ControlRef control = dialog ? dialog->Item(item) : nullptr;
  if (!control) return;
  const ResFileGuard resources(g_MyRefNum);
  if (const auto picture = Picture::Load(pictureID)) dialog->GetPort().DrawPicture(*picture, control->Bounds());
}

void CSplashDialog::DrawSplashPicture(DialogRef dialog, std::int16_t item) {
  if (g_pCSplashDialog) DrawPicture(dialog, item, g_pCSplashDialog->GetPictureResID());
}

void CSplashDialog::DrawSplashDICELogo(DialogRef dialog, std::int16_t item) {
  if (g_pCSplashDialog) DrawPicture(dialog, item, g_pCSplashDialog->GetDICELogoResID());
}

void CSplashDialog::DrawSplashVersion(DialogRef dialog, std::int16_t item) {
  const ControlRef control = dialog ? dialog->Item(item) : nullptr;
  if (!control || !g_pCSplashDialog) return;
  const ResFileGuard resources(g_MyRefNum);
  Port& port = dialog->GetPort();
  const Font saved = port.state.font;
  const Rect r = control->Bounds();
  const FontInfo metrics = port.GetFontInfo();
  const auto& self = *g_pCSplashDialog;
  const int width = port.StringWidth(self.label_.View()) + port.StringWidth(self.version_.View());
  port.state.pen = {static_cast<std::int16_t>(r.bottom - metrics.descent - 1),
                    static_cast<std::int16_t>(r.right - width - 2)};
  port.DrawString(self.label_.View());
  port.state.pen.h = static_cast<std::int16_t>(port.state.pen.h + 2);
  port.DrawString(self.version_.View());
  port.state.font = saved;
}
