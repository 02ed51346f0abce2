// The research invitation window as the survey plug-in drives it. The bundle adapts the shared Qt window to it;
// the logic and its tests need no display.
#pragma once

#include <optional>
#include <string>

#include "plugins/care/install/api/installer_download.h"

namespace survey {

class InvitationWindow;

// What the plug-in hears from its window. Each has an empty default.
class InvitationWindowDelegate {
 public:
  virtual ~InvitationWindowDelegate() = default;
  virtual void InstallButtonPushed(InvitationWindow&) {}
  // The window orders itself out after this.
  virtual void CloseButtonPushed(InvitationWindow&) {}
  virtual void DownloadCancelButtonPushed(InvitationWindow&) {}
  virtual void MainWindowWillClose(InvitationWindow&) {}
  virtual void DidFailLoadWithError(InvitationWindow&, const std::string& /*error*/) {}
};

class InvitationWindow {
 public:
  virtual ~InvitationWindow() = default;
  // Before LoadNib: whether the "do not display again" box shows.
  virtual void SetShowDisplayRemindCheckBox(bool show) = 0;
  virtual bool LoadNib() = 0;
  // Not owned.
  virtual void SetDelegate(InvitationWindowDelegate* delegate) = 0;
  // An empty title is ignored.
  virtual void SetWindowTitle(const std::string& title) = 0;
  virtual void LoadHTMLToView(const std::optional<std::string>& url) = 0;
  virtual void BeginSheetMainWindow() = 0;
  virtual void OrderoutWindow() = 0;
  virtual care::ProgressIndicator* ProgressIndicator() = 0;
  virtual void StartPanelSheet() = 0;
  virtual void EndPanelSheet() = 0;
};

}  // namespace survey
