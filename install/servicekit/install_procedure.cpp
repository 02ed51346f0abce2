#include "install/servicekit/install_procedure.h"

#include <unistd.h>

#include "platform/archive/api/archive.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/run_loop.h"
#include "update/engine/api/gds_utility.h"
#include "update/engine/api/paths.h"

namespace servicekit {

std::optional<std::string> FindInstallerAtPath(const std::string& folder) {
  for (const std::string& name : update::DirectoryContentsAtPath(folder).value_or(std::vector<std::string>{})) {
    const std::string path = folder + "/" + name;
    const platform::BundlePtr bundle = platform::OpenBundle(path);
    if (bundle && access(bundle->ExecutablePath().c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

InstallProcedure::InstallProcedure(FrameworkController& controller, std::string& folder, SheetMaker makeSheet,
                                   std::function<void(int)> closed)
    : controller_(controller), folder_(folder), makeSheet_(std::move(makeSheet)), closed_(std::move(closed)) {}

InstallProcedure::InstallProcedure(FrameworkController& controller, SheetMaker makeSheet,
                                   std::function<void(int)> closed)
    : InstallProcedure(controller, noFolder_, std::move(makeSheet), std::move(closed)) {}

InstallProcedure::~InstallProcedure() { *alive_ = false; }

bool InstallProcedure::BeginSheet() {
  std::unique_ptr<GdsProgressSheet> sheet = makeSheet_ ? makeSheet_() : nullptr;
  void* window = controller_.ParentWindow();
  if (!sheet || !sheet->ProgressIndicator() || !window) return false;
  sheet_ = std::move(sheet);
  std::weak_ptr<bool> alive = alive_;
  if (!sheet_->BeginSheetModalForWindow(window, [this, alive](int code) {
        if (alive.lock()) SheetDidClose(code);
      })) {
    sheet_.reset();
    return false;
  }
  return true;
}

bool InstallProcedure::Start(const std::optional<std::string>& url) {
  // The folder is private to the user, so nobody else can put an installer of their own in its place.
  if (folder_.empty()) folder_ = update::MakeTemporaryFolder().value_or("");
  if (!url || url->empty() || folder_.empty() || download_) return false;
  if (!BeginSheet()) return false;
  download_ = std::make_unique<care::InstallerDownloadController>(this);
  download_->SetProgressIndicator(sheet_->ProgressIndicator());
  download_->StartDownload(url, folder_);
  return true;
}

bool InstallProcedure::InstallPackage(const std::string& path) {
  if (path.empty() || sheet_ || !BeginSheet()) return false;
  // Nothing is downloaded, so the sheet starts in its install phase: it says that it installs, and has nothing to
  // cancel. Its bar then runs from nought.
  sheet_->EndDownloadInstaller();
  care::ProgressIndicator* indicator = sheet_->ProgressIndicator();
  indicator->SetIndeterminate(false);
  indicator->SetDoubleValue(0);
  indicator->StartAnimation();
  silent_ = std::make_unique<GdsSilentInstallController>(this);
  silent_->StartSilentInstallWithPath(path);
  return true;
}

void InstallProcedure::InstallerDownloadDidFinish() {
  if (sheet_) sheet_->EndDownloadInstaller();
  const std::string archive = download_ ? download_->DownloadedFilePath() : std::string();
  if (beforeUnpack_) beforeUnpack_();
  // Unpacked with the archive reader's safe rules: no member lands outside the folder.
  if (!archive.empty() && platform::archive::Extract(archive, folder_) != platform::kNoErr) {
    update::MyGdsLog("care::InstallerDownloadController", "the archive could not be unpacked: " + archive);
  }
  const auto installer = FindInstallerAtPath(folder_);
  // Let the download controller go once this report has returned to it.
  platform::RunLoop::Current()->Post(
      [download = std::shared_ptr<care::InstallerDownloadController>(std::move(download_))] {});
  if (!installer) return SilentInstallDidFailWithError("The download holds no installer.");
  if (!silent_) {
    silent_ = std::make_unique<GdsSilentInstallController>(this);
    silent_->StartSilentInstallWithPath(*installer);
  }
}

void InstallProcedure::InstallerDownloadDidFailWithError(const std::optional<std::string>&) {
  if (sheet_) sheet_->EndSheetModal(0);
}

void InstallProcedure::SilentInstallDidFinish() {
  RemoveFolder();
  const int code = successCode_ ? successCode_() : 1;
  if (afterInstall_) afterInstall_();
  if (sheet_) sheet_->EndSheetModal(code);
}

void InstallProcedure::SilentInstallDidFailWithError(const std::string&) {
  if (sheet_) sheet_->EndSheetModal(0);
}

void InstallProcedure::RemoveFolder() {
  if (!folder_.empty()) update::RemoveTree(folder_);
  folder_.clear();
}

void InstallProcedure::SheetDidClose(int code) {
  // The sheet and the others go after this call has returned to them.
  std::shared_ptr<GdsProgressSheet> sheet(std::move(sheet_));
  std::shared_ptr<GdsSilentInstallController> silent;
  std::shared_ptr<care::InstallerDownloadController> download;
  if (code == 0) {
    download = std::move(download_);
    if (download) download->DownloadCancel();
    silent = std::move(silent_);
    // It outlives this call, and may outlive the procedure too: a finish heard after the end goes to nobody.
    if (silent) silent->Detach();
    RemoveFolder();
  }
  platform::RunLoop::Current()->Post([sheet, silent, download] {});
  if (closed_) closed_(code);
}

}  // namespace servicekit
