/*
 * Runs one update check without a window and passes what it found to the updater application.
 * ApplicationDidFinishLaunching weighs the launch conditions, stores the date and starts the check
 * with this object as its delegate; the Check callbacks receive the outcome. The findings are not
 * passed as arguments: they lie in the engine's shared tables, which are gathered into one
 * property list and saved to the hand-off file before the launch hook opens the updater. Each
 * early exit and each callback ends in the terminate hook.
 */
#include "apps/updateagent/agent_controller.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/api/bundle.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/programs.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace updateagent {
namespace {

constexpr std::string_view kUpdaterName = "UpdateCenter";
// The updater's settings: a few keys.
constexpr std::uint64_t kPreferencesMostBytes = 1 << 20;

// A value that is no dictionary at all counts as empty too.
bool IsEmptyDictionary(const PropertyList& value) {
  const auto* dictionary = value.As<PropertyList::Dictionary>();
  return !dictionary || dictionary->empty();
}

}  // namespace

std::string UpdaterBundlePath(std::string_view agentBundlePath) {
  const std::size_t at = agentBundlePath.find(kUpdaterName);
  if (at == std::string_view::npos) return "";
  std::string path(agentBundlePath.substr(0, at + kUpdaterName.size()));
  // A last component such as "Olvex.UpdateCenter" has an extension, which goes.
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // The dot must lie inside the last component and not at its start: "/a.b/UpdateCenter" keeps its
  // folder's dot, while "/a/Olvex.UpdateCenter" becomes "/a/Olvex".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) path.erase(dot);
  return path + ".app";
}

bool IsCheckDue(const PropertyList::Date* lastCheck, PropertyList::Date now) {
  if (!lastCheck) return true;
  // The subtraction is done in 64 bits, since two 32-bit dates can lie further apart than 32 bits
  // hold. A last date in the future gives a negative age and is not due.
  return std::int64_t{now.secondsSince2001} - lastCheck->secondsSince2001 > kCheckInterval;
}

bool IsNotificationAllowed(const std::optional<PropertyList>& updaterPreferences) {
  if (!updaterPreferences) return true;
  // Preferences that can be read but lack the key refuse the notice; only absent ones allow it by
  // default.
  return update::BoolOf(*updaterPreferences, kNotifyKey);
}

std::string UpdaterPreferencePath(const std::string& identifier) {
  // The identifier becomes a file name, so one that is no plain path component yields no path,
  // which IsNotificateLaunchCheck treats like absent preferences.
  if (!update::IsSafeComponent(identifier)) return "";
  return update::JoinPath(platform::FolderPath(platform::Folder::kPreferences), identifier + ".plist");
}

AgentController::AgentController(std::string agentBundlePath, AgentHooks hooks)
    : agentBundlePath_(std::move(agentBundlePath)), hooks_(std::move(hooks)) {
  updaterPath_ = UpdaterBundlePath(agentBundlePath_);
  if (!updaterPath_.empty()) {
    // If the bundle cannot be opened the identifier stays empty, and IsNotificateLaunchCheck then
    // stops any run that is not forced.
    if (const platform::BundlePtr updater = platform::OpenBundle(updaterPath_)) {
      updaterIdentifier_ = updater->Identifier();
    }
  }
}

AgentController::~AgentController() {
  // The check controller was given this object as its delegate, so the link is cut before the
  // members are destroyed.
  if (updateInfoCheckController_) updateInfoCheckController_->SetDelegate(nullptr);
}

void AgentController::ApplicationDidFinishLaunching() {
  const bool conditions = IsNotificateLaunchCheck() && IsCheckLastCheckDate() && IsOxuNotLaunchCheck();
  const bool force = defaults_.Bool(kForceLaunchKey);
  if (!conditions && !force) return Terminate();

  if (hooks_.prepareCheck) hooks_.prepareCheck();
  updateInfoCheckController_ = std::make_unique<update::UpdateInfoCheckController>(this);
  if (!updateInfoCheckController_) return Terminate();
  // The date is written before the check: one that fails later still counts for the 30 days. One that cannot be
  // written (a folder in the settings file's place, say) costs the user no check, only its spacing.
  if (!UpdateLastCheckDate())
    std::fprintf(stderr, "UpdateAgent: the date of this check cannot be kept in %s; checking all the same\n",
                 defaults_.Path().c_str());
  if (!force) platform::SleepFor(kSettleTime);
  updateInfoCheckController_->Start();
}

bool AgentController::IsNotificateLaunchCheck() const {
  if (updaterPath_.empty() || updaterIdentifier_.empty()) return false;
  const std::string path = UpdaterPreferencePath(updaterIdentifier_);
  return IsNotificationAllowed(path.empty() ? std::nullopt : update::ReadDictionaryFile(path, kPreferencesMostBytes));
}

bool AgentController::IsCheckLastCheckDate() const {
  return IsCheckDue(defaults_.Find<PropertyList::Date>(kLastCheckDateKey), platform::CurrentDate());
}

bool AgentController::IsOxuNotLaunchCheck() const {
  // An empty identifier would match any running program that has none either.
  if (updaterIdentifier_.empty()) return true;
  const auto running = platform::RunningApplications();
  return std::ranges::none_of(running, [&](const auto& app) { return app.identifier == updaterIdentifier_; });
}

bool AgentController::UpdateLastCheckDate() {
  defaults_.Set(kLastCheckDateKey, PropertyList(platform::CurrentDate()));
  return defaults_.Synchronize();
}

PropertyList AgentController::LaunchInfoDictionary() const {
  // Tables without content are left out, so an empty result means that there is nothing to hand
  // over and no reason to open the updater.
  PropertyList info;
  const PropertyList software = update::SoftwareTable::Shared().DictionaryRepresentation();
  if (!IsEmptyDictionary(software)) info.Set("FchSoftwareInfoManager", software);
  const PropertyList firmware = update::FirmwareUpdateInfoManager::Shared().DictionaryRepresentation();
  if (!IsEmptyDictionary(firmware)) info.Set("FchFirmwareUpdateInfoManager", firmware);
  const PropertyList drivers = update::DriverInfoManager::Shared().DictionaryRepresentation();
  if (!IsEmptyDictionary(drivers)) info.Set("FchDriverInfoManager", drivers);
  return info;
}

void AgentController::LaunchUpdaterApplication() {
  const PropertyList info = LaunchInfoDictionary();
  if (IsEmptyDictionary(info)) return;
  if (updaterPath_.empty() || !platform::Exists(platform::FileRef(updaterPath_))) return;
  const std::string handOff = update::AgentHandOffPath();
  // The file is private to the user from its first byte: its mode is set before it takes its name.
  if (handOff.empty() || !update::SaveFileAtomically(handOff, info.ToXml(), 0600)) return;
  // The updater is opened last, once the hand-off file is complete under its final name.
  if (hooks_.launch) hooks_.launch(updaterPath_);
}

void AgentController::CheckDidFinish() {
  const auto names = update::SoftwareTable::Shared().UniqueSoftwareNameList();
  if (names && !names->empty()) LaunchUpdaterApplication();
  Terminate();
}

void AgentController::CheckShouldUpdateFetchwise() {
  // Unlike CheckDidFinish this does not ask for software names: any filled table is enough to open
  // the updater.
  LaunchUpdaterApplication();
  Terminate();
}

// Nothing is handed over, even if some tables were already filled.
void AgentController::CheckDidFail(const update::RequestError&) { Terminate(); }

void AgentController::Terminate() {
  // The hook may simply set a flag and return, so callers must do nothing more after this call.
  if (hooks_.terminate) hooks_.terminate();
}

}  // namespace updateagent
