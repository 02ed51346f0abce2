#include "apps/netsetup/window/wizard_program.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <iostream>

#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/window/main_window_controller.h"
#include "platform/ui/api/desktop.h"

namespace netsetup {

WizardWindows::WizardWindows(std::function<void()> terminate) : m_terminate(std::move(terminate)) {}

bool WizardWindows::Start() {
  if (!platform::StartWindowSystem()) return false;
  // The mirrored layouts: every window and page of a language written right to left.
  if (OLLanguage::rightToLeft()) QApplication::setLayoutDirection(Qt::RightToLeft);
  return true;
}

std::unique_ptr<MainWindowControllerCore> WizardWindows::MakeController(PageTable pages, OVWindowHelpers helpers) {
  auto controller = std::make_unique<OVMainWindowController>(
      *this, OVMainWindowController::Parts{
                 .pages = std::move(pages), .helpers = std::move(helpers), .rightToLeft = OLLanguage::rightToLeft()});
  return controller;
}

void WizardWindows::CriticalAlert(const std::string& message, const std::string& button) {
  if (platform::IsUnattended()) {
    std::cerr << "NetSetupWizard: " << message << "\n";
    return;
  }
  QMessageBox alert(QMessageBox::Critical, QString(), QString::fromStdString(message), QMessageBox::NoButton);
  QPushButton* ok = alert.addButton(QString::fromStdString(button.empty() ? "OK" : button), QMessageBox::AcceptRole);
  ok->setAccessibleName(ok->text().remove('&'));
  alert.setDefaultButton(ok);
  alert.setEscapeButton(ok);
  alert.exec();
}

void WizardWindows::RequestTermination() {
  if (m_waitingForController) return;
  const auto reply =
      m_delegate ? m_delegate->ApplicationShouldTerminate(false) : OVEasyAppDelegate::TerminateReply::kTerminateNow;
  switch (reply) {
    case OVEasyAppDelegate::TerminateReply::kTerminateNow: m_terminate(); break;
    case OVEasyAppDelegate::TerminateReply::kTerminateLater: m_waitingForController = true; break;
    case OVEasyAppDelegate::TerminateReply::kTerminateCancel: break;
  }
}

void WizardWindows::ReplyToApplicationShouldTerminate(bool terminate) {
  m_waitingForController = false;
  if (terminate) m_terminate();
}

void WizardWindows::Terminate() { m_terminate(); }

void WizardWindows::ExitImmediately(int status) { std::_Exit(status); }

}  // namespace netsetup
