// The downloader's offer window as its plug-in drives it: a banner page, "Install", a second button ("Remind Me
// Later" or "Close"), the "do not display again" box and a progress sheet. The Qt window implements it; the logic
// and its tests need no display.
#pragma once

#include <memory>
#include <string>

#include "plugins/care/install/api/installer_download.h"

namespace downloader {

class RlxWindowController;

// What the plug-in hears from its window. Each has an empty default.
class RlxWindowDelegate {
 public:
  virtual ~RlxWindowDelegate() = default;
  virtual void InstallButtonPushed(RlxWindowController&) {}
  // The window is ordered out after this, whatever the delegate does.
  virtual void CloseButtonPushed(RlxWindowController&) {}
  virtual void DownloadCancelButtonPushed(RlxWindowController&) {}
  // The close box: false keeps the window.
  virtual bool WindowShouldClose(RlxWindowController&) { return true; }
  // The banner page's first finished load, once per window.
  virtual void DidLoadEnd(RlxWindowController&) {}
  virtual void DidLoadFaild(RlxWindowController&, const std::string& /*error*/) {}
};

class RlxWindowController {
 public:
  virtual ~RlxWindowController() = default;
  // Makes the window and gives it its texts and the stored box; false when no window can be made.
  virtual bool LoadNib() = 0;
  // Not owned.
  virtual void SetDelegate(RlxWindowDelegate* delegate) = 0;
  // Nothing for an empty address or one that is no address.
  virtual void SetWebViewToURL(const std::string& url) = 0;
  // Centres and shows the window; and orders it out.
  virtual void BegineMainwindowSheet() = 0;
  virtual void EndMainWindowSheet() = 0;
  virtual care::ProgressIndicator* ProgressIndicator() = 0;
  virtual void StartPanelSheet() = 0;
  virtual void EndPanelSheet() = 0;
};

}  // namespace downloader
