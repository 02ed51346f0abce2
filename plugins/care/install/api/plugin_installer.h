// The road of a care plug-in's installer, from the offer's button to the installer's end: a folder private to the
// user, the download into it with its progress on the window's panel, and, once it is in, the archive unpacked with
// the secure rules and its installer opened only when the verifier passes it. The plug-in hears when the panel comes
// and goes, and how the road ended; the folder is gone by then.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/signature/api/signature.h"
#include "plugins/care/install/api/installer_download.h"
#include "plugins/care/install/api/installer_watch.h"

namespace care {

class PluginInstallerOwner {
 public:
  virtual ~PluginInstallerOwner() = default;
  virtual void InstallerPanelBegins() {}
  virtual void InstallerPanelEnds() {}
  // The verified installer has been opened, and the road goes on until it quits.
  virtual void InstallerOpened() {}
  // True once the installer that was opened has quit; false for a download that failed or an archive that held no
  // installer that the verifier passed.
  virtual void InstallerEnded(bool completed) = 0;
  virtual void InstallerLog(const std::string& /*line*/) {}
};

class PluginInstaller final : public InstallerDownloadDelegate {
 public:
  // `watched`: the identifiers of the applications whose runs count as the installer's.
  PluginInstaller(PluginInstallerOwner& owner, std::vector<std::string> watched,
                  std::vector<platform::signature::PublicKey> trustedKeys);
  ~PluginInstaller() override;
  PluginInstaller(const PluginInstaller&) = delete;
  PluginInstaller& operator=(const PluginInstaller&) = delete;

  // Starts the download; nothing while one runs, or when no private folder can be made.
  void Start(const std::string& url, ProgressIndicator* indicator);
  // Ends the download that runs, if any; the folder stays for the next try.
  void Cancel();
  // Ends any download, and removes the folder with what came into it.
  void RemoveFolder();

  const std::string& Folder() const { return folder_; }
  const std::string& InstallerPath() const { return installerPath_; }

  void InstallerDownloadDidBegin() override;
  void InstallerDownloadDidFinish() override;
  void InstallerDownloadDidFailWithError(const std::optional<std::string>& error) override;

 private:
  // The controller goes once the report that it is making has returned to it.
  void LetDownloadGo();

  PluginInstallerOwner& owner_;
  std::vector<platform::signature::PublicKey> trustedKeys_;
  std::string folder_;
  std::string installerPath_;
  std::unique_ptr<InstallerDownloadController> download_;
  InstallerWatch watch_;
};

}  // namespace care
