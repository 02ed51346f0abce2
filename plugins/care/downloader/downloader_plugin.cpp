#include "plugins/care/downloader/downloader_plugin.h"

#include "platform/admin/api/admin.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/programs.h"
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

// Looked for where the administrator helper puts what it installs, as the installer's services look for it.
bool PortalIsInstalled() {
  for (std::string_view application : kPortalApplications) {
    if (update::PathExists(platform::admin::InstalledPath(application))) return true;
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
      installer_(*this, {surroundings_.installerIdentifier}, surroundings_.trustedKeys) {}

RlxPluginController::~RlxPluginController() = default;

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
  installer_.Start(downloadURL_String_, window.ProgressIndicator());
}

void RlxPluginController::CloseButtonPushed(RlxWindowController&) { PostDidFinishNotification(false); }

bool RlxPluginController::WindowShouldClose(RlxWindowController&) {
  PostDidFinishNotification(false, false);
  return true;
}

void RlxPluginController::DownloadCancelButtonPushed(RlxWindowController& window) {
  window.EndPanelSheet();
  installer_.Cancel();
}

void RlxPluginController::DidLoadFaild(RlxWindowController&, const std::string& error) {
  if (!error.empty()) Log(error);
  PostDidFinishNotification(false);
  StopPlugin();
}

void RlxPluginController::InstallerPanelBegins() {
  if (windowController_) windowController_->StartPanelSheet();
}

void RlxPluginController::InstallerPanelEnds() {
  if (windowController_) windowController_->EndPanelSheet();
}

void RlxPluginController::InstallerEnded(bool completed) {
  PostDidFinishNotification(completed);
  StopPlugin();
}

void RlxPluginController::PostDidFinishNotification(bool completed, bool saveFirst) {
  if (saveFirst) care::RlxPreferenceDataModel().SavePreference();
  // Declined, cancelled or failed: no installer will come from the folder any more.
  if (!completed) installer_.RemoveFolder();
  carehost::PostPluginDidEnd(completed, this);
}

void RlxPluginController::StopPlugin() {
  if (windowController_) windowController_->EndMainWindowSheet();
}

void RlxPluginController::Log(const std::string& line) const {
  if (surroundings_.log) surroundings_.log(line);
}

}  // namespace downloader
