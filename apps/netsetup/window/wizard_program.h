// The window side of the program: the window system, the window controller that the start-up makes, the start-up's
// alert, and the answers to quitting that the controller asks the program for.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "apps/netsetup/app/app_delegate.h"
#include "apps/netsetup/app/window_controller_core.h"
#include "apps/netsetup/window/window_parts.h"

namespace netsetup {

class WizardWindows final : public OVApplicationLink {
 public:
  // `terminate` ends the program's loop; the start-up then writes its files.
  explicit WizardWindows(std::function<void()> terminate);

  // Joins or makes the program's window system; false when there is none to be had.
  static bool Start();

  // The start-up that decides about quitting; the program's quits go to it once it is there.
  void SetDelegate(OVEasyAppDelegate& delegate) { m_delegate = &delegate; }

  // The wizard's window controller, mirrored for a language written right to left.
  std::unique_ptr<MainWindowControllerCore> MakeController(PageTable pages, OVWindowHelpers helpers);

  // The start-up's alert, application-modal; with nobody at the screen its text goes to standard error.
  void CriticalAlert(const std::string& message, const std::string& button);

  // A request to quit, answered as the start-up decides: at once, not now, or once the controller has ended the
  // framework and replies.
  void RequestTermination() override;
  void ReplyToApplicationShouldTerminate(bool terminate) override;
  void Terminate() override;
  void ExitImmediately(int status) override;

 private:
  std::function<void()> m_terminate;
  OVEasyAppDelegate* m_delegate = nullptr;
  bool m_waitingForController = false;
};

}  // namespace netsetup
