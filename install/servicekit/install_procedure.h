// The download-and-install road of the views that offer software: a progress sheet on the navigator's window, the
// archive's download into the view's private folder, its unpacking, and the silent install of the installer found in
// it. A package that lies here already takes the same road from its install on. The view hears how the sheet ended.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "install/servicekit/framework_controller.h"
#include "install/servicekit/silent_install.h"
#include "plugins/care/install/api/installer_download.h"

namespace servicekit {

// The window-modal progress sheet. Its Cancel ends it with 0.
class GdsProgressSheet {
 public:
  virtual ~GdsProgressSheet() = default;
  // False when there is no window to hang from.
  virtual bool BeginSheetModalForWindow(void* window, std::function<void(int code)> didEnd) = 0;
  // 1 installed; 0 cancelled or failed.
  virtual void EndSheetModal(int code) = 0;
  virtual care::ProgressIndicator* ProgressIndicator() = 0;
  // The install phase, after a download or with none: the sheet says that it installs, Cancel is off, and the bar
  // runs without an end.
  virtual void EndDownloadInstaller() = 0;
  virtual void SetCancelButtonEnabled(bool enabled) = 0;
};

using SheetMaker = std::function<std::unique_ptr<GdsProgressSheet>()>;

// The unpacked archive's installer: the first entry of the folder that is an application bundle with its program.
std::optional<std::string> FindInstallerAtPath(const std::string& folder);

class InstallProcedure : public care::InstallerDownloadDelegate, public GdsSilentInstallDelegate {
 public:
  // `folder` is the view's download folder, made on first need and kept; `closed` hears the sheet's end code.
  InstallProcedure(FrameworkController& controller, std::string& folder, SheetMaker makeSheet,
                   std::function<void(int code)> closed);
  // For packages that lie here already: nothing is downloaded, so no folder is needed.
  InstallProcedure(FrameworkController& controller, SheetMaker makeSheet, std::function<void(int code)> closed);
  ~InstallProcedure() override;

  // False when nothing could start: no address, no folder, a download already running, or no sheet or window.
  bool Start(const std::optional<std::string>& url);
  // Installs the package behind the sheet, which says from the start that it installs, whose bar starts at nought
  // and whose Cancel stays off. False when nothing could start: no path, a sheet already up, or no sheet or window.
  bool InstallPackage(const std::string& path);
  bool IsRunning() const { return sheet_ != nullptr; }
  // The code that a finished install ends the sheet with.
  void SetSuccessCode(int code) {
    successCode_ = [code] { return code; };
  }
  void SetSuccessCode(std::function<int()> code) { successCode_ = std::move(code); }
  // Runs after the download, before the archive is unpacked; and after a finished install.
  void SetBeforeUnpack(std::function<void()> step) { beforeUnpack_ = std::move(step); }
  void SetAfterInstall(std::function<void()> step) { afterInstall_ = std::move(step); }

  // The download's and the installer's reports.
  void InstallerDownloadDidFinish() override;
  void InstallerDownloadDidFailWithError(const std::optional<std::string>& error) override;
  void SilentInstallDidFinish() override;
  void SilentInstallDidFailWithError(const std::string& error) override;

 private:
  bool BeginSheet();
  void SheetDidClose(int code);
  void RemoveFolder();

  FrameworkController& controller_;
  std::string noFolder_;
  std::string& folder_;
  SheetMaker makeSheet_;
  std::function<void(int)> closed_;
  std::function<int()> successCode_ = [] { return 1; };
  std::function<void()> beforeUnpack_;
  std::function<void()> afterInstall_;
  std::unique_ptr<GdsProgressSheet> sheet_;
  std::unique_ptr<care::InstallerDownloadController> download_;
  std::unique_ptr<GdsSilentInstallController> silent_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace servicekit
