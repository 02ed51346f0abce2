#include "update/fetchkit/setuvia_controller.h"

#include <thread>

#include "platform/core/api/clock.h"
#include "platform/events/api/notification_center.h"
#include "update/engine/api/notifications.h"
#include "update/engine/api/server_access.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace fetchkit {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kApplicationNameKey = "applicationName";
constexpr std::string_view kNeedStartApplicationKey = "needStartApplication";
constexpr std::string_view kErrorCodeKey = "errorCode";

void Post(std::string_view name, const PropertyList& userInfo = {}) {
  platform::NotificationCenter::Default().Post(name, nullptr, userInfo);
}

PropertyList ProgressInfo(int kind, int percent) {
  PropertyList info;
  info.Set("operationKind", update::Number(kind));
  info.Set("operationProgress", update::Number(percent));
  return info;
}

}  // namespace

SetuviaFrameworkController::SetuviaFrameworkController()
    : frameworkController_Controller(std::make_unique<FrameworkController>()) {
  frameworkController_Controller->setDelegate(this);
}

SetuviaFrameworkController::~SetuviaFrameworkController() {
  shared_->alive = false;
  frameworkController_Controller->setDelegate(nullptr);
}

std::unique_ptr<SetuviaFrameworkController> SetuviaFrameworkController::Create(const PropertyList& information) {
  auto controller = std::make_unique<SetuviaFrameworkController>();
  if (!controller->SFC_SetupFrameworkBehavior(information)) return nullptr;
  return controller;
}

bool SetuviaFrameworkController::SFC_SetupFrameworkBehavior(const PropertyList& information) {
  if (update::EntryCount(information) == 0) return false;
  const auto model = update::TextOf(information, "model_ModelName");
  const auto* list = information.Find<PropertyList::Array>("applicationList");
  if (!model || !list || list->empty()) return false;
  array_RequestApplicationInfoList = *information.Find("applicationList");
  frameworkController_Controller->manageValidModelList({*model});
  if (const auto country = update::TextOf(information, "country_code")) {
    frameworkController_Controller->setCountryCode(*country);
  }
  if (const auto language = update::TextOf(information, "launguage_code")) {
    frameworkController_Controller->setLauncguageCode(*language);
  }
  if (update::IsNumber(information.Find("isAmericanTimeZone"))) {
    frameworkController_Controller->setIsAmericanTimeZone(update::BoolOf(information, "isAmericanTimeZone"));
  }
  if (update::IsNumber(information.Find("DebugMode"))) bool_isDebugMode = update::BoolOf(information, "DebugMode");
  return true;
}

std::vector<std::string> SetuviaFrameworkController::SFC_RequestApplicationNameList() const {
  std::vector<std::string> names;
  if (const auto* list = array_RequestApplicationInfoList.As<PropertyList::Array>()) {
    for (const PropertyList& entry : *list) {
      if (const auto name = update::TextOf(entry, kApplicationNameKey)) names.push_back(*name);
    }
  }
  return names;
}

long SetuviaFrameworkController::setupInformation() {
  if (!bool_isDebugMode) return frameworkController_Controller->setupInformation();
  std::thread(SFC_SetupInformationThread, this, shared_, SFC_RequestApplicationNameList()).detach();
  return kFkfAccepted;
}

long SetuviaFrameworkController::startAction(const PropertyList& action) {
  if (update::EntryCount(action) == 0) return kFkfUnknownApplication;
  dictionary_ActionInfo = action;
  const auto application = update::TextOf(action, kApplicationNameKey);
  const auto found = application ? mutableDictionary_uniqueSoftwareInfo.find(*application)
                                 : mutableDictionary_uniqueSoftwareInfo.end();
  if (found == mutableDictionary_uniqueSoftwareInfo.end()) return kFkfUnknownApplication;
  long result = kFkfAccepted;
  if (!bool_isDebugMode) {
    result = frameworkController_Controller->downloadAndInstallSoftware({found->second});
  } else {
    std::thread(SFC_StartActionThread, this, shared_, *application, update::BoolOf(action, kNeedStartApplicationKey))
        .detach();
  }
  if (result != kFkfAccepted) return result;
  PropertyList info;
  info.Set(kApplicationNameKey, update::Text(*application));
  Post(kFetchwiseActionWillStartNotification, info);
  return kFkfAccepted;
}

void SetuviaFrameworkController::Progress(int kind, int percent) {
  Post(kFetchwiseActionProgressNotification, ProgressInfo(kind, percent));
}

void SetuviaFrameworkController::ActionEnd(std::optional<long> errorCode) {
  const auto application = update::TextOf(dictionary_ActionInfo, kApplicationNameKey);
  PropertyList info;
  if (application) {
    info.Set(kApplicationNameKey, update::Text(*application));
    if (errorCode) info.Set(kErrorCodeKey, update::Number(*errorCode));
  }
  Post(kFetchwiseActionDidEndNotification, info);
}

void SetuviaFrameworkController::fetchwiseSetupWillStart(FkfFrameworkController*) {
  Post(kFetchwiseSetupWillStartNotification);
}

void SetuviaFrameworkController::fetchwiseSetupDidEnd(FkfFrameworkController*) {
  mutableDictionary_uniqueSoftwareInfo.clear();
  const std::vector<std::string> requested = SFC_RequestApplicationNameList();
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  const std::vector<std::string> unique = table.UniqueSoftwareNameList().value_or(std::vector<std::string>{});
  std::vector<std::string> offered;
  for (const std::string& name : unique) {
    const auto software = table.SoftwareName(name);
    if (!software || std::find(requested.begin(), requested.end(), *software) == requested.end()) continue;
    offered.push_back(*software);
    mutableDictionary_uniqueSoftwareInfo[*software] = name;
  }
  update::WriteLog("### " + update::Join(unique, ", "));
  PropertyList info;
  info.Set("applicationNameList", update::TextArray(offered));
  Post(kFetchwiseSetupDidEndNotification, info);
}

void SetuviaFrameworkController::fetchwiseSetupStopWithError(FkfFrameworkController*, const FkfError& error) {
  PropertyList info;
  if (error.code != 0) info.Set(kErrorCodeKey, update::Number(error.code));
  Post(kFetchwiseSetupDidEndNotification, info);
}

std::optional<std::string> SetuviaFrameworkController::SFC_InstalledSoftwarePath(const std::string& name) const {
  if (name.empty()) return std::nullopt;
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  if (table.IsFirmwareUpdater(name)) {
    const auto folder = table.InstallFolderPath(name);
    const auto mdl = table.Mdl(name);
    if (!folder || !mdl) return std::nullopt;
    return update::JoinPath(update::JoinPath(*folder, *mdl), table.SoftwareName(name).value_or(""));
  }
  return table.InstalledSoftwarePath(name);
}

void SetuviaFrameworkController::fetchwiseInstallDidFinished(FkfFrameworkController*) {
  if (!update::BoolOf(dictionary_ActionInfo, kNeedStartApplicationKey)) {
    ActionEnd(std::nullopt);
    return;
  }
  const auto application = update::TextOf(dictionary_ActionInfo, kApplicationNameKey);
  const auto unique = application ? mutableDictionary_uniqueSoftwareInfo.find(*application)
                                  : mutableDictionary_uniqueSoftwareInfo.end();
  const auto path =
      unique != mutableDictionary_uniqueSoftwareInfo.end() ? SFC_InstalledSoftwarePath(unique->second) : std::nullopt;
  // An application that cannot be found cannot be started: the action still ends, as a failed launch does, or the
  // navigator would wait for it for good.
  if (!path || frameworkController_Controller->launchApplication(*path) != kFkfAccepted) ActionEnd(kFkfLaunchFailed);
}

void SetuviaFrameworkController::fetchwiseApplicationDidTerminate(FkfFrameworkController*, const PropertyList& result) {
  const auto error = update::ErrorFromPlist(result.Find(update::kRequestErrorKey));
  ActionEnd(error ? std::optional<long>(error->code) : std::nullopt);
}

void SetuviaFrameworkController::fetchwiseFkUpdateExist(FkfFrameworkController*) { update::WriteLog("controller"); }

// The simulations of debug mode.

void SetuviaFrameworkController::SFC_SendNotification(const std::shared_ptr<Shared>& shared, std::string_view name,
                                                      const PropertyList& userInfo,
                                                      const std::function<void()>& before) {
  const std::string copy(name);
  update::RunOnMainAndWait([&] {
    if (!shared->alive) return;
    if (before) before();
    Post(copy, userInfo);
  });
}

void SetuviaFrameworkController::SFC_SetupInformationThread(SetuviaFrameworkController* self,
                                                            std::shared_ptr<Shared> shared,
                                                            std::vector<std::string> names) {
  SFC_SendNotification(shared, kFetchwiseSetupWillStartNotification, {});
  platform::SleepFor(5s);
  PropertyList info;
  info.Set("applicationNameList", update::TextArray(names));
  SFC_SendNotification(shared, kFetchwiseSetupDidEndNotification, info, [&] {
    self->mutableDictionary_uniqueSoftwareInfo.clear();
    for (std::size_t i = 0; i < names.size(); ++i)
      self->mutableDictionary_uniqueSoftwareInfo[names[i]] = std::to_string(i);
  });
}

void SetuviaFrameworkController::SFC_StartActionThread(SetuviaFrameworkController*, std::shared_ptr<Shared> shared,
                                                       std::string applicationName, bool launch) {
  if (applicationName.empty()) return;
  SFC_SendNotification(shared, kFetchwiseActionProgressNotification, ProgressInfo(kOperationDownload, 0));
  for (int percent = 0; percent <= 100; ++percent) {
    SFC_SendNotification(shared, kFetchwiseActionProgressNotification, ProgressInfo(kOperationDownload, percent));
    platform::SleepFor(100ms);
  }
  SFC_SendNotification(shared, kFetchwiseActionProgressNotification, ProgressInfo(kOperationInstall, 100));
  platform::SleepFor(3s);
  if (launch) {
    SFC_SendNotification(shared, kFetchwiseActionProgressNotification, ProgressInfo(kOperationLaunch, 100));
    platform::SleepFor(5s);
  }
  PropertyList info;
  info.Set(kApplicationNameKey, update::Text(applicationName));
  SFC_SendNotification(shared, kFetchwiseActionDidEndNotification, info);
}

}  // namespace fetchkit
