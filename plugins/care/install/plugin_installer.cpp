#include "plugins/care/install/api/plugin_installer.h"

#include "platform/events/api/run_loop.h"
#include "plugins/care/install/api/installer_start.h"
#include "update/engine/api/gds_utility.h"

namespace care {

PluginInstaller::PluginInstaller(PluginInstallerOwner& owner, std::vector<std::string> watched,
                                 std::vector<platform::signature::PublicKey> trustedKeys)
    : owner_(owner), trustedKeys_(std::move(trustedKeys)), watch_(std::move(watched), [this] {
        RemoveFolder();
        owner_.InstallerEnded(true);
      }) {}

PluginInstaller::~PluginInstaller() {
  watch_.Stop();
  if (download_) download_->DownloadCancel();
}

void PluginInstaller::Start(const std::string& url, ProgressIndicator* indicator) {
  if (url.empty() || download_) return;
  // Private to the user, so that no one else can put an installer of their own into it.
  if (folder_.empty()) folder_ = update::MakeTemporaryFolder().value_or("");
  if (folder_.empty()) return;
  download_ = std::make_unique<InstallerDownloadController>(this);
  download_->SetProgressIndicator(indicator);
  download_->StartDownload(url, folder_);
}

void PluginInstaller::Cancel() {
  if (!download_) return;
  download_->DownloadCancel();
  download_.reset();
}

void PluginInstaller::RemoveFolder() {
  if (download_) download_->DownloadCancel();
  if (!folder_.empty()) update::RemoveFile(folder_);
  folder_.clear();
}

void PluginInstaller::LetDownloadGo() {
  platform::RunLoop::Current()->Post([done = std::shared_ptr<InstallerDownloadController>(std::move(download_))] {});
}

void PluginInstaller::InstallerDownloadDidBegin() { owner_.InstallerPanelBegins(); }

void PluginInstaller::InstallerDownloadDidFinish() {
  owner_.InstallerPanelEnds();
  const std::string archive = download_ ? download_->DownloadedFilePath() : std::string();
  LetDownloadGo();
  watch_.Start();
  if (const auto installer = UnpackAndKickInstaller(archive, folder_, trustedKeys_)) {
    installerPath_ = *installer;
    watch_.SetInstallerPath(*installer);
    return owner_.InstallerOpened();
  }
  owner_.InstallerLog("Can not find the installer...");
  RemoveFolder();
  owner_.InstallerEnded(false);
}

void PluginInstaller::InstallerDownloadDidFailWithError(const std::optional<std::string>& error) {
  if (error && !error->empty()) owner_.InstallerLog(*error);
  owner_.InstallerPanelEnds();
  LetDownloadGo();
  RemoveFolder();
  owner_.InstallerEnded(false);
}

}  // namespace care
