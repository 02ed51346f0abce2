// UpdateAgent's whole run: decide whether a check is due, run the updater's check without a window, and hand what
// it found to UpdateCenter, which it opens hidden and in the background. No Qt, so that tests drive it directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/clock.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/user_defaults.h"
#include "update/engine/api/check_controller.h"

namespace updateagent {

using platform::PropertyList;

inline constexpr char kAgentIdentifier[] = "com.olvex.UpdateAgent";
inline constexpr char kLastCheckDateKey[] = "LastCheckDate";
inline constexpr char kForceLaunchKey[] = "forceLaunch";
inline constexpr char kNotifyKey[] = "NotifiedWhenThereIsANewUpdate";
// A check is due when more than this has passed since the last one.
inline constexpr std::int64_t kCheckInterval = 30 * 24 * 60 * 60;
// How long the agent lets the session settle before its check, unless forced.
inline constexpr platform::Duration kSettleTime = std::chrono::seconds(30);

// The updater's bundle from the agent's own path: cut after the first "UpdateCenter", take any extension off and
// put ".app" on. Empty when the path names no updater.
std::string UpdaterBundlePath(std::string_view agentBundlePath);

// Due without a last date, or when more than 30 days lie between it and now.
bool IsCheckDue(const PropertyList::Date* lastCheck, PropertyList::Date now);

// The updater's preferences (absent: no file that could be read) allow a notice of new updates.
bool IsNotificationAllowed(const std::optional<PropertyList>& updaterPreferences);

// What the agent does beyond its own logic; tests give their own.
struct AgentHooks {
  // Ends the program.
  std::function<void()> terminate;
  // Opens the updater, hidden and without its coming to the front.
  std::function<void(const std::string& updaterPath)> launch;
  // Sets up what the check needs (the information service, the devices), just before the check is made.
  std::function<void()> prepareCheck;
};

class AgentController : public update::CheckDelegate {
 public:
  AgentController(std::string agentBundlePath, AgentHooks hooks);
  ~AgentController() override;

  void ApplicationDidFinishLaunching();

  void CheckDidFinish() override;
  void CheckShouldUpdateFetchwise() override;
  void CheckDidFail(const update::RequestError& error) override;

 private:
  bool IsNotificateLaunchCheck() const;
  bool IsCheckLastCheckDate() const;
  bool IsOxuNotLaunchCheck() const;
  bool UpdateLastCheckDate();
  PropertyList LaunchInfoDictionary() const;
  void LaunchUpdaterApplication();
  void Terminate();

  std::string agentBundlePath_;
  std::string updaterPath_;
  std::string updaterIdentifier_;
  AgentHooks hooks_;
  platform::UserDefaults defaults_{kAgentIdentifier};
  std::unique_ptr<update::UpdateInfoCheckController> updateInfoCheckController_;
};

// The updater's preference file, for its identifier.
std::string UpdaterPreferencePath(const std::string& identifier);

}  // namespace updateagent
