#include "update/engine/api/invitation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/core/api/url_text.h"
#include "platform/events/api/distributed_notice.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"
#include "plugins/care/research/api/research_access.h"
#include "update/engine/api/applet_html.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/notifications.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/preferences.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"

namespace update {
namespace {

using namespace std::chrono_literals;

InvitationPreferences* preferences = nullptr;

// A log shows no more of a serial than its last four characters.
std::string Masked(std::string_view serial) {
  return serial.size() <= 4 ? std::string(serial) : "..." + std::string(serial.substr(serial.size() - 4));
}

}  // namespace

void SetInvitationPreferences(InvitationPreferences* given) { preferences = given; }

InvitationInfoManager& InvitationInfoManager::Shared() {
  static InvitationInfoManager manager;
  return manager;
}

std::optional<std::string> InvitationInfoManager::AppletTargetModelName() const {
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (debug && debug->IsAppletInvitation()) {
    return debug->CorrespondingPrinterObject(string_AppletTargetSerial, "SerialID", "DeviceID");
  }
  return Devices() ? Devices()->PrinterModelNameWithSerial(string_AppletTargetSerial) : std::nullopt;
}

std::optional<std::string> InvitationInfoManager::AppletQuestionnairAnswer() const {
  const auto country = Information() ? Information()->CountryCode() : std::nullopt;
  if (country && IsRestrictedAreaForQuestionnaire(*country)) return std::nullopt;
  return string_AppletQuestionnairAnswer;
}

bool InvitationInfoManager::IsCheckAppletInvitation() const {
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  return !(debug && debug->IsAppletInvitation()) && bool_IsCheckAppletInvitation;
}

bool InvitationInfoManager::IsAppletInvitation() {
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (debug && debug->IsAppletInvitation()) return bool_IsShowAppletInvitation = true;
  if (bool_IsShowAppletInvitation) return false;
  bool_IsShowAppletInvitation = true;
  return reply_ && reply_->IsAppletRecruitment();
}

std::optional<std::string> InvitationInfoManager::BannerURL() const {
  if (!reply_) return std::nullopt;
  if (reply_->IsBannerURL()) return reply_->BannerURLString();
  const auto page = AppletHtmlUtility::CreateHTML(reply_->BannerText());
  if (!page) return std::nullopt;
  return "file://" + *page;
}

void InvitationInfoManager::AppendAppletInformationToSoftwareInfoManager() const {
  std::optional<std::string> url = reply_ ? reply_->DownloadURL() : std::nullopt;
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (const auto given = debug ? debug->AppletDownloadURLString() : std::nullopt) url = *given;
  SoftwareTable& table = SoftwareTable::Shared();
  if (url) table.AddSoftwareInfoValue(PropertyList{*url}, "downloadURL", AppletUniqueSoftwareName());
  table.AddSoftwareInfoValue(PropertyList{std::int64_t{1}}, "SilentInstall", AppletUniqueSoftwareName());
}

void InvitationInfoManager::RemoveAppletInformationFormSoftwareInfoManager() const {
  SoftwareTable::Shared().RemoveSoftwareInformation(AppletUniqueSoftwareName());
}

bool InvitationInfoManager::PostAppletRegistrationNotification() const {
  const std::string& serial = string_AppletTargetSerial;
  if (!Devices() || serial.empty() || string_AppletBaseURL.empty()) return false;
  const auto entry = Devices()->PrinterInfoWithSerial(serial);
  const auto model = Devices()->PrinterModelNameWithSerial(serial);
  if (!entry || !model || model->empty()) return false;
  const PropertyList* block = entry->Find("AppletD4Data");
  const PropertyList* address = entry->Find("InfoAddress");
  const auto* blockBytes = block ? block->As<platform::Bytes>() : nullptr;
  platform::Bytes addressBytes;
  if (const auto* bytes = address ? address->As<platform::Bytes>() : nullptr) addressBytes = *bytes;
  if (const auto* text = address ? address->As<std::string>() : nullptr)
    addressBytes.assign(text->begin(), text->end());
  if (!blockBytes || blockBytes->empty() || addressBytes.empty()) return false;
  PropertyList info{PropertyList::Dictionary{}};
  info.Set("PrinterServerURLKey", PropertyList{string_AppletBaseURL});
  info.Set("PrinterAppletDataNotificationKey", PropertyList{*blockBytes});
  info.Set("PrinterModelNameNotificationKey", PropertyList{*model});
  info.Set("PrinterSerialNotificationKey", PropertyList{serial});
  info.Set("PrinterAddressNotificationKey", PropertyList{addressBytes});
  info.Set("PrinterInformation", *entry);
  if (const auto answer = AppletQuestionnairAnswer(); answer && !answer->empty()) {
    info.Set("PrinterQuestionnaireAnserKey", PropertyList{*answer});
  }
  // The answers, the serial and the address are this user's: the notice goes to this user's programs alone.
  platform::PostDistributedNotice(kUserRegistrationDidFinish, info);
  return true;
}

bool InvitationInfoManager::LoadNerovaPrinterInfo() {
  std::string model, serial;
  if (!string_AppletTargetSerial.empty() && Devices()) {
    model = Devices()->PrinterModelNameWithSerial(string_AppletTargetSerial).value_or("");
    serial = Devices()->PrinterSerialWithSerial(string_AppletTargetSerial).value_or("");
  }
  if (model.empty() && Devices()) {
    const auto found = Devices()->NetworkPrinterSerialModels();
    if (!found.empty()) {
      serial = found.rbegin()->first;
      model = found.rbegin()->second;
    }
  }
  if (model.empty()) {
    const auto models = SoftwareTable::Shared().SupportModelList();
    serial.clear();
    if (!models.empty()) model = models.back();
  }
  if (model.empty()) return false;
  string_NerovaModelname = model;
  string_NerovaSerial = serial;
  return true;
}

void InvitationInfoManager::ReadNerovaShowSetting() {
  bool_IsNerovaShowSetting = preferences && preferences->LaunchOnlineRegistration();
}

bool InvitationInfoManager::IsNerovaInvitation() {
  // The preference as it stood when the program began.
  if (!bool_IsNerovaShowSetting) ReadNerovaShowSetting();
  if (Information() && Information()->IsAmericanTimeZone()) return false;
  if (!*bool_IsNerovaShowSetting || !LoadNerovaPrinterInfo()) return false;
  if (preferences) preferences->SetLaunchOnlineRegistration(false);
  bool_IsNerovaShowSetting = false;
  return true;
}

bool InvitationInfoManager::ShowNerovaPage(const std::string& model, const std::string& serial) {
  const auto address = NerovaGoOlvexUrl(model, serial);
  const std::string escaped = address ? PercentEscapedUrl(*address) : std::string();
  // Only a web page goes to the browser, never a file of this machine or another program's scheme.
  if (escaped.empty() || platform::WebHostOf(escaped).empty()) return false;
  // The address carries the serial: the log names the model only.
  WriteLog("Nerova access:[" + model + "]");
  return platform::OpenUrl(escaped) == 0;
}

std::optional<std::string> GoOlvexAccess(const std::string& url, std::string_view data,
                                         platform::http::Session* session, const std::atomic<bool>* cancel) {
  if (url.empty()) return std::nullopt;
  platform::http::Options options;
  options.session = session;
  options.cancel = cancel;
  // The redirect service answers with the research server of the printer, wherever that is; only its address is
  // taken from here, and never over plain http.
  options.followRedirects = true;
  options.redirectHosts = {std::string(platform::http::kAnyHost)};
  const platform::http::Result reply = platform::http::Post(url, data, "application/x-unknown", options);
  if (!reply.Ok() || reply.response.finalUrl.empty()) return std::nullopt;
  return reply.response.finalUrl;
}

std::vector<std::string> ManageSerialList(const std::vector<std::string>& candidates) {
  const auto invited = preferences ? preferences->InvitationSerialList() : std::nullopt;
  if (!invited) return candidates;
  std::vector<std::string> fresh, seen;
  for (const std::string& serial : candidates) {
    (std::find(invited->begin(), invited->end(), serial) == invited->end() ? fresh : seen).push_back(serial);
  }
  if (fresh.empty()) preferences->SetInvitationSerialList(std::nullopt);
  fresh.insert(fresh.end(), seen.begin(), seen.end());
  return fresh;
}

namespace {

void AddInvitationSerial(const std::string& serial) {
  if (!preferences) return;
  std::vector<std::string> list = preferences->InvitationSerialList().value_or(std::vector<std::string>{});
  list.push_back(serial);
  preferences->SetInvitationSerialList(list);
}

}  // namespace

std::optional<InvitationCheckApplet> InvitationCheckApplet::Create(platform::http::Session* session,
                                                                   const std::atomic<bool>* cancel) {
  if (!AppletPreferenceController::Init()) return std::nullopt;
  InvitationCheckApplet checker;
  checker.session_ = session;
  checker.cancel_ = cancel;
  return checker;
}

std::vector<std::string> InvitationCheckApplet::CheckSerialList() const {
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (debug && debug->IsAppletInvitation()) return debug->ObjectsFromDummyPrinters("SerialID");
  std::vector<std::string> serials;
  if (!Devices()) return serials;
  const auto enrolled = AppletPreferenceController::Init();
  for (const std::string& serial : Devices()->PrinterSerialList()) {
    const auto model = Devices()->PrinterModelNameWithSerial(serial);
    if (!model) continue;
    if (enrolled && enrolled->CheckRegistForAppletPreference(*model, serial)) {
      WriteLog("Applet Invitation : [" + *model + ":" + Masked(serial) + "] is already contain applet.");
      continue;
    }
    serials.push_back(serial);
  }
  return serials;
}

std::optional<std::string> InvitationCheckApplet::AppletServerURL(const std::string& model,
                                                                  const std::string& serial) const {
  if (auto override = SettingModeManager::Shared().AppletServerUrl()) return override;
  const auto redirect = AppletGoOlvexUrl(model, serial);
  if (!redirect || redirect->empty()) return std::nullopt;
  // The redirect address carries the serial, so the log names only the model.
  WriteLog("Applet Invitation : Connect GoOlvex Server for Applet URL. [" + model + "]");
  return GoOlvexAccess(*redirect, {}, session_, cancel_);
}

void InvitationCheckApplet::CheckAppletServerAccess(const std::vector<std::string>& serials) {
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (debug && debug->IsAppletInvitation()) {
    for (const std::string& serial : serials) {
      state.SetAppletTargetSerial(serial);
      AddInvitationSerial(serial);
    }
    return;
  }
  const std::string country = Information() ? Information()->CountryCode().value_or("") : "";
  for (const std::string& serial : serials) {
    const std::string model = Devices() ? Devices()->PrinterModelNameWithSerial(serial).value_or("") : "";
    if (model.empty()) continue;
    const auto base = AppletServerURL(model, serial);
    if (!base) {
      WriteLog("Applet Invitation: Can't get Applet server URL [" + model + "][" + Masked(serial) + "].");
      continue;
    }
    WriteLog("Applet Invitation: Applet server URL [" + model + "][" + Masked(serial) + "].");
    AppletServerAccessDataModel query = AppletServerAccessDataModel::DefaultModel("", *base);
    query.SetCountryCode(country);
    query.SetDeviceIDAsGiven(model);
    const auto url = query.AppletServerURLString();
    WriteLog("Applet Invitation : Access:[" + url.value_or("") + "].");
    if (cancel_ && *cancel_) return;
    const auto reply = care::APLIAppletServerAccess().ServerAccess(url, session_, cancel_);
    if (reply && reply->IsAppletRecruitment()) {
      WriteLog("Applet Invitation : [" + model + "] is applet recruitment.");
      state.SetAppletServerRespondDataModel(*reply);
      state.SetAppletTargetSerial(serial);
      state.SetAppletBaseURLString(*base);
      AddInvitationSerial(serial);
      return;
    }
    WriteLog("Applet Invitation : [" + model + "] is not applet recruitment code[" +
             std::to_string(reply ? reply->ServerRespondState() : 0) + "].");
  }
}

void InvitationCheckApplet::Execute() {
  WriteLog("Applet Invitation Check Start...");
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  const bool declined = preferences && preferences->DoNotShowAppletInvitation();
  if (!declined && !state.IsCheckAppletInvitation()) {
    state.SetIsCheckAppletInvitation(true);
    if (Devices()) Devices()->LoadPrinterInformation();
    const std::vector<std::string> serials = CheckSerialList();
    if (serials.empty()) {
      WriteLog("Applet Invitation : There is no printer that check applet service.");
    } else {
      CheckAppletServerAccess(ManageSerialList(serials));
    }
  }
  WriteLog("Applet Invitation Check End.");
}

bool InstallApplet::Work() {
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  const std::string name(InvitationInfoManager::AppletUniqueSoftwareName());
  state.AppendAppletInformationToSoftwareInfoManager();
  WriteLog("Applet download start...");
  DownloadSoftwareRequest download(nullptr, name);
  download.Execute();
  if (download.Error()) {
    WriteLog("Applet download error...");
    return false;
  }
  WriteLog("Applet install start...");
  const std::string marker = MachinePath(kAppletInstallMarker);
  SaveFileAtomically(marker, "", 0600);
  PostToMain([] { NotificationCenter::Default().Post({.name = std::string(kInstallAppletDidStart)}); });
  InstallSoftwareRequest install(nullptr, name);
  install.Execute();
  state.RemoveAppletInformationFormSoftwareInfoManager();
  if (install.Error()) {
    WriteLog("Applet install error...");
    if (IsTrustedFile(marker)) std::remove(marker.c_str());
    return false;
  }
  WriteLog("Applet notification start...");
  RunOnMainAndWait([&] { state.PostAppletRegistrationNotification(); });
  if (IsTrustedFile(marker)) std::remove(marker.c_str());
  PostToMain([] { NotificationCenter::Default().Post({.name = std::string(kInstallAppletDidFinish)}); });
  return true;
}

bool InstallApplet::Execute() {
  std::atomic<bool> done{false};
  bool installed = false;
  std::thread work([&] {
    installed = Work();
    done = true;
  });
  const auto loop = platform::RunLoop::Current();
  while (!done) loop->RunOnce(100ms);
  work.join();
  // What the work thread posted last is delivered before the caller goes on.
  loop->RunOnce(platform::Duration::zero());
  return installed;
}

void InvitationCheckRequest::Execute() {
  SendStart();
  if (auto checker = InvitationCheckApplet::Create(Connections(), CancelFlag())) checker->Execute();
  SendEnd();
}

}  // namespace update
