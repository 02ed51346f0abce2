#include "plugins/care/survey/survey_plugin.h"

#include <algorithm>

#include "platform/events/api/programs.h"
#include "plugins/care/install/api/installer_start.h"
#include "plugins/care/research/api/research_access.h"
#include "plugins/care/research/api/research_page.h"
#include "plugins/care/shared/api/preference_keys.h"

namespace survey {
namespace {

using carehost::PropertyList;

constexpr double kRequestTimeout = 1.0;
// Reply states after which this printer is not asked about again.
constexpr std::uint32_t kClosedStates[] = {7, 8};

bool IsAddress(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

std::string StringOf(const carehost::PropertyList& info, std::string_view key) {
  const std::string* text = info.Find<std::string>(key);
  return text ? *text : std::string();
}

std::vector<std::string> WatchedIdentifiers(const std::string& systemInstaller) {
  std::vector<std::string> identifiers(std::begin(kWatchedIdentifiers), std::end(kWatchedIdentifiers));
  identifiers.push_back(systemInstaller);
  return identifiers;
}

// The server's title with its placeholder filled. The title is no format of ours: only "%@" is replaced, once.
std::string TitleWithDeviceID(std::string title, const std::string& deviceID) {
  if (const std::size_t at = title.find("%@"); at != std::string::npos) title.replace(at, 2, deviceID);
  return title;
}

}  // namespace

APLIPluginController::APLIPluginController(Surroundings surroundings)
    : surroundings_(std::move(surroundings)),
      installer_(*this, WatchedIdentifiers(surroundings_.installerIdentifier), surroundings_.trustedKeys) {}

APLIPluginController::~APLIPluginController() = default;

std::unique_ptr<APLIPluginController> APLIPluginController::MakeInstance(carehost::RlkHostProtocol* host,
                                                                         Surroundings surroundings) {
  std::unique_ptr<APLIPluginController> plugin(new APLIPluginController(std::move(surroundings)));
  if (host) plugin->host_ = host;
  return plugin->InitializeIocall() ? std::move(plugin) : nullptr;
}

bool APLIPluginController::InitializeIocall() {
  care::APLIPreferenceDataModel record;
  if (!record.HasContents()) return false;
  bool result = false;
  if (record.IsLaunchedRemindMode()) {
    // The relaunch after a launch-agent pre-run shows what that run learned, and asks no one again.
    if (const auto info = record.LaunchAgentsLaunchInfo()) {
      const std::string deviceID = StringOf(*info, care::kLaunchInfoDeviceID);
      const platform::Bytes* status = info->Find<platform::Bytes>(care::kLaunchInfoStatusData);
      if (!deviceID.empty() && status && !status->empty()) {
        deviceID_String_ = deviceID;
        serverRespondDatamodel_ = care::APLIServerRespondDataModel::DefaultModel(*status);
        launchAgentMode_ = result = serverRespondDatamodel_->IsAppletRecruitment();
      }
    }
    record.SetLaunchRemindMode(false);
    record.RemoveLaunchAgentsLaunchInfo();
    record.SavePreferenceData();
    return result;
  }

  bool needRetry = false;
  std::shared_ptr<carehost::MXPIOCallRequest> addressRequest;
  if (const auto base = record.AppletBaseURL(); base && !base->empty()) {
    appletServerURLString_ = *base;
    needRetry = true;
  } else if (host_) {
    addressRequest = host_->RequestWithKey(carehost::RedirectKey(kResearchCTI), kRequestTimeout, this, {});
  }
  if (host_) {
    const auto deviceRequest = host_->RequestWithKey(carehost::kKeyDeviceID, kRequestTimeout, this, {});
    const auto regionRequest = host_->RequestWithKey(carehost::kKeyRegion, kRequestTimeout, this, {});
    if (deviceRequest && regionRequest) {
      host_->IoCall().Load(deviceRequest);
      host_->IoCall().Load(regionRequest);
      if (addressRequest) {
        host_->IoCall().Load(addressRequest);
        if (!appletServerURLString_.empty()) record.SetAppletBaseURL(appletServerURLString_);
      }
    }
  }
  if (!deviceID_String_.empty() && !appletServerURLString_.empty() && !regioneCode_String_.empty()) {
    care::APLIAppletServerAccessDataModel query =
        care::APLIAppletServerAccessDataModel::DefaultModel(deviceID_String_, appletServerURLString_);
    query.SetCountryCode(regioneCode_String_);
    if (auto reply = ServerAccess(record, query, needRetry)) {
      serverRespondDatamodel_ = std::move(reply);
      result = serverRespondDatamodel_->IsAppletRecruitment();
      const bool agent = care::IsLaunchedByLaunchAgents(surroundings_.arguments);
      const std::uint32_t state = serverRespondDatamodel_->ServerRespondState();
      if (result && agent) {
        PropertyList info;
        info.Set(care::kLaunchInfoDeviceID, PropertyList(deviceID_String_));
        info.Set(care::kLaunchInfoStatusData, PropertyList(serverRespondDatamodel_->ServerRespondData()));
        record.SetLaunchAgentLaunchInfo(info);
      } else if ((!result && agent && serverRespondDatamodel_->ReachedTheMaximumNumber()) ||
                 std::ranges::find(kClosedStates, state) != std::end(kClosedStates)) {
        record.RemoveAppletTargetDeviceID(deviceID_String_);
      }
    }
  }
  record.SavePreferenceData();
  return result;
}

std::optional<care::APLIServerRespondDataModel> APLIPluginController::Query(
    const care::APLIAppletServerAccessDataModel& query) const {
  const std::optional<std::string> url = query.AppletServerURLString();
  if (surroundings_.serverAccess) return surroundings_.serverAccess(url);
  return care::APLIAppletServerAccess().ServerAccess(url);
}

void APLIPluginController::AskServerAddress() {
  if (!host_) return;
  const auto request = host_->RequestWithKey(carehost::RedirectKey(kResearchCTI), kRequestTimeout, this, {});
  if (request) host_->IoCall().Load(request);
}

std::optional<care::APLIServerRespondDataModel> APLIPluginController::ServerAccess(
    care::APLIPreferenceDataModel& record, care::APLIAppletServerAccessDataModel& query, bool needRetry) {
  std::optional<care::APLIServerRespondDataModel> reply = Query(query);
  if (!reply && needRetry) {
    // The kept address may be stale: ask the redirect service for today's, and try once more with whatever address
    // that leaves, the kept one when the service names none.
    AskServerAddress();
    if (!appletServerURLString_.empty()) {
      query.SetBaseURL(appletServerURLString_);
      reply = Query(query);
      record.SetAppletBaseURL(appletServerURLString_);
    }
  }
  record.SetServerAccessDate();
  return reply;
}

void APLIPluginController::IOCallRequestDidReceiveObject(const carehost::MXPIOCallRequest& request,
                                                         const std::optional<carehost::PropertyList>& object) {
  const std::string* text = object ? object->As<std::string>() : nullptr;
  if (!text) return;
  if (IsAddress(*text)) {
    appletServerURLString_ = *text;
    Log("APL: Applet server url is [" + *text + "]");
    return;
  }
  if (request.Key() == carehost::kKeyDeviceID) deviceID_String_ = *text;
  if (request.Key() == carehost::kKeySerialID) serial_String_ = *text;
  if (request.Key() == carehost::kKeyRegion) regioneCode_String_ = *text;
}

void APLIPluginController::OrderFront(carehost::RlkHostProtocol&) {
  if (!serverRespondDatamodel_ || !serverRespondDatamodel_->IsAppletRecruitment()) return;
  if (!mainWindowController_) {
    if (!surroundings_.makeWindow) return;
    mainWindowController_ = surroundings_.makeWindow();
    if (!mainWindowController_) return;
    mainWindowController_->SetShowDisplayRemindCheckBox(launchAgentMode_);
    if (!mainWindowController_->LoadNib()) return;
    mainWindowController_->SetDelegate(this);
  }
  const care::APLIServerRespondDataModel& reply = *serverRespondDatamodel_;
  mainWindowController_->SetWindowTitle(
      reply.NeedDeviceIDToTheTitle() ? TitleWithDeviceID(reply.TitleString(), deviceID_String_) : reply.TitleString());
  std::optional<std::string> banner;
  if (reply.IsBannerURL()) {
    Log("APL: Banner url is [" + reply.BannerURLString() + "]");
    banner = reply.BannerURL();
  } else {
    const auto page = care::APLIHtmlUtility::CreateHTML(reply.BannerText());
    if (!page) return;
    Log("APL: Banner url is text type..");
    banner = "file://" + *page;
  }
  // The window comes first and the banner follows while it is up; a banner that fails to load then closes a window
  // that is there, and leaves none of an ended plug-in behind.
  mainWindowController_->BeginSheetMainWindow();
  if (banner) mainWindowController_->LoadHTMLToView(banner);
}

void APLIPluginController::InstallButtonPushed(InvitationWindow& window) {
  const auto url = serverRespondDatamodel_ ? serverRespondDatamodel_->DownloadURL() : std::nullopt;
  if (url) installer_.Start(*url, window.ProgressIndicator());
}

void APLIPluginController::CloseButtonPushed(InvitationWindow&) { PostDidFinnishNotification(false); }

void APLIPluginController::DownloadCancelButtonPushed(InvitationWindow& window) {
  installer_.Cancel();
  window.EndPanelSheet();
}

void APLIPluginController::MainWindowWillClose(InvitationWindow&) { PostDidFinnishNotification(false); }

void APLIPluginController::DidFailLoadWithError(InvitationWindow&, const std::string& error) {
  if (!error.empty()) Log(error);
  PostDidFinnishNotification(false);
  StopPlugin();
}

void APLIPluginController::InstallerPanelBegins() {
  if (mainWindowController_) mainWindowController_->StartPanelSheet();
}

void APLIPluginController::InstallerPanelEnds() {
  if (mainWindowController_) mainWindowController_->EndPanelSheet();
}

void APLIPluginController::InstallerEnded(bool completed) {
  PostDidFinnishNotification(completed);
  StopPlugin();
}

void APLIPluginController::PostDidFinnishNotification(bool completed) {
  // Declined, cancelled or failed: no installer will come from the folder any more.
  if (!completed) installer_.RemoveFolder();
  carehost::PostPluginDidEnd(completed, this);
}

void APLIPluginController::StopPlugin() {
  if (mainWindowController_) mainWindowController_->OrderoutWindow();
}

void APLIPluginController::Log(const std::string& line) const {
  if (surroundings_.log) surroundings_.log(line);
}

}  // namespace survey
