// Closing and quitting: the exit status, the question to a person who started the program, the framework's end
// before the window's, and the one alert of an unrecoverable framework error.
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/window/main_window_controller.h"
#include "netsetup/framework/api/ovefw.h"
#include "platform/ui/api/desktop.h"

namespace netsetup {
namespace {

constexpr int kPageComplete = 19;
constexpr int kPageFailed = 20;
constexpr char kUnrecoverableErrorMessage[] = "Unrecoverable error was occurred.\nQuit application.";
// Time for the question's sheet to have gone before the decision is carried out.
constexpr platform::Duration kConfirmDelay = std::chrono::milliseconds(500);

}  // namespace

bool OVMainWindowController::ShouldClose() {
  const COVEFW* core = GetOVEFW();
  if (core && !core->CanGoCancel() && !core->GetCompleteButtonStatus()) return false;
  return !HasAttachedSheet(m_window.get());
}

bool OVMainWindowController::IsWindowOnScreen() const {
  return m_window && (m_window->isVisible() || m_window->isMinimized());
}

void OVMainWindowController::QuitRequestWithApplicationDelegate(OVEasyAppDelegate&) {
  QuitRequestWithApplicationDelegate(true);
}

void OVMainWindowController::WindowShouldClose() {
  if (ShouldClose()) ActCancelBtn();
}

void OVMainWindowController::QuitRequested() { m_application.RequestTermination(); }

void OVMainWindowController::ActCancelBtn() { QuitRequestWithApplicationDelegate(false); }

void OVMainWindowController::QuitRequestWithApplicationDelegate(bool fromApplication) {
  const COVEFW* core = GetOVEFW();
  const int page = core ? core->GetCurrentPageID() : -1;
  if (page == kPageComplete) {
    SetExitStatus(0);
    m_bIsTerminateLater = fromApplication;
    TerminateVelvaneFramework();
    return;
  }
  SetExitStatus(page == kPageFailed && core->GetAppReturnCodeBySetupFailed() == -3 ? -3 : -1);
  // The installer started the program and waits for it: no question.
  if (!HasLocalStartingOptions()) {
    ConfirmCloseMessageEnded(kAlertFirstButtonReturn, fromApplication);
    return;
  }
  CallerStartAlertSheet(AlertStyle::kInformational, LocalizedString("MSG_QUESTION_QUIT"), {},
                        LocalizedString("BUTTON_OK"), LocalizedString("BUTTON_CANCEL"), {}, m_window.get(),
                        [this, fromApplication](int code) { ConfirmCloseMessageEnded(code, fromApplication); });
}

void OVMainWindowController::ConfirmCloseMessageEnded(int returnCode, bool fromApplication) {
  const bool confirmed = ConvertReturnCodeStartAlertSheet(returnCode) == 1;
  After(kConfirmDelay, [this, confirmed, fromApplication] {
    if (fromApplication)
      TerminateWithConfirmReturnCode(confirmed);
    else
      CloseWithConfirmReturnCode(confirmed);
  });
}

void OVMainWindowController::TerminateWithConfirmReturnCode(bool confirmed) {
  if (!confirmed) {
    m_application.ReplyToApplicationShouldTerminate(false);
    return;
  }
  m_bIsTerminateLater = true;
  TerminateVelvaneFramework();
}

void OVMainWindowController::CloseWithConfirmReturnCode(bool confirmed) {
  if (!confirmed) return;
  m_bIsTerminateLater = false;
  TerminateVelvaneFramework();
}

void OVMainWindowController::TerminateWithoutPendingQuit() {
  m_bIsTerminateLater = false;
  TerminateVelvaneFramework();
}

void OVMainWindowController::TerminateVelvaneFramework() {
  // A framework that cannot begin its end does not keep the program from ending.
  if (!GetOVEFWHandle() || !GetOVEFWHandle()->Terminate())
    platform::NotificationCenter::Default().Post(OVTerminateFrameworkCompletedNotification, this);
}

void OVMainWindowController::TerminateFrameworkCompleted(const platform::Notification&) {
  // The framework says so on its own thread.
  OnMainLoop([this] {
    if (m_window) m_window->CloseForGood();
    if (m_bIsTerminateLater)
      m_application.ReplyToApplicationShouldTerminate(true);
    else
      m_application.Terminate();
  });
}

void OVMainWindowController::WindowWillClose() {
  if (NIFList()) NIFList()->StopProbe();
  if (OVBaseViewController* current = CurrentViewController()) current->PrepareInvisible();
  m_objOperations.clear();
}

void OVMainWindowController::OnInternalErrorWithInfoProperty(const OVEFWErrorProperty&) {
  OnMainLoop([this] { ForceQuit(); });
}

void OVMainWindowController::ForceQuit() {
  if (m_bForceQuitStarted) return;
  m_bForceQuitStarted = true;
  // With nobody at the screen the alert would never be dismissed: its text goes to standard error, and the program
  // ends as the alert's one button would end it.
  if (platform::IsUnattended()) {
    std::fprintf(stderr, "NetSetupWizard: %s\n", kUnrecoverableErrorMessage);
    m_application.ExitImmediately(0);
    return;
  }
  auto* alert = new QMessageBox(QMessageBox::Critical, QString(), QString::fromUtf8(kUnrecoverableErrorMessage),
                                QMessageBox::NoButton, m_window.get());
  QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  ok->setAccessibleName(QStringLiteral("OK"));
  alert->setDefaultButton(ok);
  alert->setWindowModality(Qt::ApplicationModal);
  // The program outlives every window and controller; the alert needs nothing else when it is dismissed.
  QObject::connect(alert, &QMessageBox::finished, alert,
                   [&application = m_application] { application.ExitImmediately(0); });
  alert->open();
}

}  // namespace netsetup
