#include "plugins/care/downloader/downloader_plugin.h"

#include "platform/core/api/folders.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "plugins/care/install/api/installer_start.h"
#include "plugins/care/install/api/plugin_preferences.h"
#include "update/engine/api/gds_utility.h"
#include "update/engine/api/paths.h"

namespace downloader {
namespace {

constexpr double kRequestTimeout = 1.0;

bool IsAddress(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }
bool HoldsStopMarker(std::string_view text) { return text.find(kStopMarker) != std::string_view::npos; }

std::vector<std::string_view> SplitAtMessage(std::string_view answer) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const std::size_t found = answer.find(kMessageSeparator, at);
    pieces.push_back(answer.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
    if (found == std::string_view::npos) return pieces;
    at = found + kMessageSeparator.size();
  }
}

bool PortalIsInstalled() {
  for (std::string_view application : kPortalApplications) {
    if (update::PathExists(platform::SystemPath(application))) return true;
  }
  return false;
}

}  // namespace

OfferAddresses AnalyseReachlineDLURL(std::string_view answer) {
  OfferAddresses offer;
  const std::vector<std::string_view> pieces = SplitAtMessage(answer);
  if (pieces.size() < 2) return offer;
  const std::string_view download = pieces[0];
  if (!IsAddress(download) || HoldsStopMarker(download)) {
    offer.stopped = HoldsStopMarker(download);
    return offer;
  }
  offer.download = download;
  const std::string_view banner = pieces[1];
  if (IsAddress(banner) && !HoldsStopMarker(banner)) {
    offer.banner = banner;
  } else {
    offer.stopped = HoldsStopMarker(banner);
  }
  return offer;
}

RlxPluginController::RlxPluginController(Surroundings surroundings)
    : surroundings_(std::move(surroundings)),
      installerWatch_({surroundings_.installerIdentifier}, [this] { InstallerQuit(); }) {}

RlxPluginController::~RlxPluginController() {
  installerWatch_.Stop();
  if (downloadController_) downloadController_->DownloadCancel();
}

std::unique_ptr<RlxPluginController> RlxPluginController::MakeInstance(carehost::RlkHostProtocol* host,
                                                                       Surroundings surroundings) {
  if (PortalIsInstalled()) {
    care::RlxPreferenceDataModel record;
    record.SetDonotDisplayThisMessageAgain(true);
    record.SavePreference();
    return nullptr;
  }
  care::RlxPreferenceDataModel::StopOluDl();
  std::unique_ptr<RlxPluginController> plugin(new RlxPluginController(std::move(surroundings)));
  care::RlxPreferenceDataModel record;
  plugin->host_ = host;
  bool show = false;
  if (record.IsWorkModeLaunchAgents()) {
    // The relaunch after a launch-agent pre-run: the answer that run kept stands in for the host's.
    const std::string kept = record.ServerURLString().value_or("");
    record.SetWorkMode(false);
    record.SavePreference();
    plugin->AnalyseAnswer(kept);
    record.ReloadPreference();
    show = plugin->IsShowThisPlugin();
    record.RemoveServerURlString();
  } else {
    record.SavePreference();
    show = plugin->InitializeIocall();
    record.ReloadPreference();
    if (show) {
      if (!plugin->deviceID_String_.empty()) record.SetDeviceID(plugin->deviceID_String_);
      if (!plugin->serverRespond_String_.empty() && care::IsLaunchedByLaunchAgents(plugin->surroundings_.arguments)) {
        record.SetServerURLString(plugin->serverRespond_String_);
      }
    }
  }
  record.SetLastWatchTime();
  record.SavePreference();
  return show ? std::move(plugin) : nullptr;
}

bool RlxPluginController::InitializeIocall() {
  if (!host_) return false;
  const auto deviceRequest = host_->RequestWithKey(carehost::kKeyDeviceID, kRequestTimeout, this, {});
  const auto addressRequest = host_->RequestWithKey(carehost::RedirectKey(kOfferCTI), kRequestTimeout, this, {});
  if (deviceRequest && addressRequest) {
    host_->IoCall().Load(deviceRequest);
    if (!deviceID_String_.empty()) host_->IoCall().Load(addressRequest);
  }
  return IsShowThisPlugin();
}

void RlxPluginController::AnalyseAnswer(const std::string& answer) {
  if (answer.empty() || SplitAtMessage(answer).size() < 2) return;
  const OfferAddresses offer = AnalyseReachlineDLURL(answer);
  downloadURL_String_ = offer.download;
  bannerURL_String_ = offer.banner;
  if (offer.stopped) care::RlxPreferenceDataModel::SetDonotDisplayThisMessageInFile(true);
}

void RlxPluginController::IOCallRequestDidReceiveObject(const carehost::MXPIOCallRequest& request,
                                                        const std::optional<carehost::PropertyList>& object) {
  const std::string* text = object ? object->As<std::string>() : nullptr;
  if (!text) return;
  if (IsAddress(*text)) {
    Log("RLX: Access server url is [" + *text + "]");
    AnalyseAnswer(*text);
    serverRespond_String_ = *text;
    return;
  }
  if (request.Key() == carehost::kKeyDeviceID) deviceID_String_ = *text;
}

void RlxPluginController::OrderFront(carehost::RlkHostProtocol&) { SetUp(); }

void RlxPluginController::SetUp() {
  if (windowController_ || !IsShowThisPlugin() || !surroundings_.makeWindow) return;
  windowController_ = surroundings_.makeWindow();
  // A window that cannot be made is kept, so that no second one is tried.
  if (!windowController_ || !windowController_->LoadNib()) return;
  windowController_->SetDelegate(this);
  // The window comes first and the banner follows while it is up; a banner that fails to load then closes a window
  // that is there, and leaves none of an ended plug-in behind.
  windowController_->BegineMainwindowSheet();
  windowController_->SetWebViewToURL(bannerURL_String_);
  Log("RLX: Banner url is [" + bannerURL_String_ + "]");
  Log("RLX: Download url is [" + downloadURL_String_ + "]");
}

void RlxPluginController::InstallButtonPushed(RlxWindowController& window) {
  if (downloadURL_String_.empty()) return;
  if (installerDownloadFolderPath_String_.empty()) {
    // Private to the user, so that no one else can put an installer of their own into it.
    installerDownloadFolderPath_String_ = update::MakeTemporaryFolder().value_or("");
  }
  if (installerDownloadFolderPath_String_.empty() || downloadController_) return;
  downloadController_ = std::make_unique<care::InstallerDownloadController>(this);
  downloadController_->SetProgressIndicator(window.ProgressIndicator());
  downloadController_->StartDownload(downloadURL_String_, installerDownloadFolderPath_String_);
}

void RlxPluginController::CloseButtonPushed(RlxWindowController&) { PostDidFinishNotification(false); }

bool RlxPluginController::WindowShouldClose(RlxWindowController&) {
  PostDidFinishNotification(false, false);
  return true;
}

void RlxPluginController::DownloadCancelButtonPushed(RlxWindowController& window) {
  window.EndPanelSheet();
  if (!downloadController_) return;
  downloadController_->DownloadCancel();
  downloadController_.reset();
}

void RlxPluginController::DidLoadFaild(RlxWindowController&, const std::string& error) {
  if (!error.empty()) Log(error);
  PostDidFinishNotification(false);
  StopPlugin();
}

void RlxPluginController::InstallerDownloadDidBegin() {
  if (windowController_) windowController_->StartPanelSheet();
}

void RlxPluginController::InstallerDownloadDidFinish() {
  if (windowController_) windowController_->EndPanelSheet();
  const std::string archive = downloadController_ ? downloadController_->DownloadedFilePath() : std::string();
  // The controller goes once this report has returned to it.
  platform::RunLoop::Current()->Post(
      [done = std::shared_ptr<care::InstallerDownloadController>(std::move(downloadController_))] {});
  installerWatch_.Start();
  const auto installer =
      care::UnpackAndKickInstaller(archive, installerDownloadFolderPath_String_, surroundings_.trustedKeys);
  if (installer) {
    installerApplicationPath_String_ = *installer;
    installerWatch_.SetInstallerPath(*installer);
  } else {
    Log("Can not find the installer...");
    RemoveFolder();
    PostDidFinishNotification(false);
  }
  StopPlugin();
}

void RlxPluginController::InstallerDownloadDidFailWithError(const std::optional<std::string>& error) {
  if (error && !error->empty()) Log(*error);
  if (windowController_) windowController_->EndPanelSheet();
  RemoveFolder();
  PostDidFinishNotification(false);
  platform::RunLoop::Current()->Post(
      [done = std::shared_ptr<care::InstallerDownloadController>(std::move(downloadController_))] {});
  StopPlugin();
}

void RlxPluginController::InstallerQuit() {
  RemoveFolder();
  PostDidFinishNotification(true);
  StopPlugin();
}

void RlxPluginController::RemoveFolder() {
  if (!installerDownloadFolderPath_String_.empty()) update::RemoveFile(installerDownloadFolderPath_String_);
  installerDownloadFolderPath_String_.clear();
}

void RlxPluginController::PostDidFinishNotification(bool completed, bool saveFirst) {
  if (saveFirst) care::RlxPreferenceDataModel().SavePreference();
  // Declined, cancelled or failed: no installer will come from the folder any more.
  if (!completed) {
    if (downloadController_) downloadController_->DownloadCancel();
    RemoveFolder();
  }
  carehost::PostPluginDidEnd(completed, this);
}

void RlxPluginController::StopPlugin() {
  if (windowController_) windowController_->EndMainWindowSheet();
}

void RlxPluginController::Log(const std::string& line) const {
  if (surroundings_.log) surroundings_.log(line);
}

}  // namespace downloader
