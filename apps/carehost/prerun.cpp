#include "apps/carehost/prerun.h"

#include <chrono>
#include <vector>

#include "apps/carehost/data_model.h"
#include "apps/carehost/plugin_controller.h"
#include "apps/carehost/preferences.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/child_process.h"
#include "plugins/care/shared/api/preference_keys.h"

namespace carehost {

namespace {

// The installed queues, read only when the preference file names no printer and they are asked.
class LazyQueues final : public PrinterQueueSource {
 public:
  explicit LazyQueues(const PrerunServices& services) : services_(services) {}
  std::vector<std::string> InkjetQueueNames() override { return Queues() ? queues_->InkjetQueueNames() : Nothing(); }
  std::vector<std::string> DeviceIDs(const std::vector<std::string>& queues) override {
    return Queues() ? queues_->DeviceIDs(queues) : Nothing();
  }
  std::string DefaultQueue(const std::vector<std::string>& queues) override {
    return Queues() ? queues_->DefaultQueue(queues) : std::string();
  }
  std::string DeviceID(const std::string& queue) override {
    return Queues() ? queues_->DeviceID(queue) : std::string();
  }

 private:
  static std::vector<std::string> Nothing() { return {}; }
  bool Queues() {
    if (!queues_ && services_.queues) queues_ = services_.queues();
    return queues_ != nullptr;
  }
  const PrerunServices& services_;
  std::unique_ptr<PrinterQueueSource> queues_;
};

bool LoadForPrerun(const PrerunServices& services, const std::string& deviceID, int code) {
  TmoPluginController controller;
  controller.SetDeviceID(deviceID);
  return controller.LoadPluginWithPath(services.pluginsFolder + "/" + PluginNameWithCode(code));
}

}  // namespace

int RunLaunchAgentPrerun(const PrerunServices& services) {
  std::vector<int> due;
  bool downloaderReady = false, tried = false;

  if (TmoPreferenceDataModel::IsMXPRemaindStop()) {
    TmoPreferenceDataModel::RemoveInstallerDeviceIDList();
  } else if (!services.olderThan10411 && TmoPreferenceDataModel::IsTimeToLacunch()) {
    LazyQueues queues(services);
    if (const std::string deviceID = TmoPreferenceDataModel::DeviceID(&queues); !deviceID.empty()) {
      if (!services.isInternetConnection()) platform::SleepFor(std::chrono::seconds(kPrerunOfflineWaitSeconds));
      TmoPreferenceDataModel::SetWorkMode(false);
      tried = true;
      if (LoadForPrerun(services, deviceID, care::kDownloaderPluginCode)) {
        downloaderReady = true;
        due.push_back(care::kDownloaderPluginCode);
        TmoPreferenceDataModel::SetWorkMode(true);
      }
    }
  }

  if (TmoPreferenceDataModel::IsAppletRecruitmentStop()) {
    TmoPreferenceDataModel::RemoveAppletInvitationDeviceIDList();
    return 0;
  }
  bool researchDue = false;
  if (TmoPreferenceDataModel::AppletIsTimeToLaunch()) {
    if (const std::string deviceID = TmoPreferenceDataModel::AppletDeviceID(); !deviceID.empty()) {
      researchDue = true;
      if (!tried && !services.isInternetConnection()) {
        platform::SleepFor(std::chrono::seconds(kPrerunOfflineWaitSeconds));
      }
      TmoPreferenceDataModel::SetAppletWorkMode(false);
      if (LoadForPrerun(services, deviceID, care::kSurveyPluginCode)) {
        due.push_back(care::kSurveyPluginCode);
        TmoPreferenceDataModel::SetAppletWorkMode(true);
      } else {
        TmoPreferenceDataModel::RemoveAppletCommonInformation();
        if (!downloaderReady) return 0;
      }
    }
  }
  if (!researchDue && !downloaderReady) return 0;

  if (!due.empty()) TmoPreferenceDataModel::SetLaunchAgentsLaunchPluginList(due);
  // The next start takes the marker as the sign that it shows what this run prepared. It lies in this user's own
  // runtime folder, where no one else can plant or change it, and no shell comes between.
  if (WriteLaunchMarker() && services.relaunch && !services.relaunch()) {
    TakeLaunchMarker();
  }
  return 0;
}

bool RelaunchHost(const std::string& program) {
  if (program.empty()) return false;
  platform::SleepFor(std::chrono::seconds(kPrerunRelaunchDelaySeconds));
  platform::ChildProcess::Options options;
  options.ownProcessGroup = true;
  auto child = platform::ChildProcess::Start({program}, options);
  return static_cast<bool>(child);
}

}  // namespace carehost
