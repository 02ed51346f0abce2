#include "plugins/care/install/api/installer_watch.h"

#include <algorithm>

#include "platform/events/api/programs.h"

namespace care {
namespace {

std::string StringOf(const platform::PropertyList& info, std::string_view key) {
  const std::string* text = info.Find<std::string>(key);
  return text ? *text : std::string();
}

}  // namespace

InstallerWatch::InstallerWatch(std::vector<std::string> identifiers, std::function<void()> quit)
    : identifiers_(std::move(identifiers)), quit_(std::move(quit)) {}

void InstallerWatch::Start() {
  observations_.clear();
  count_ = 0;
  installerPath_.clear();
  observations_.emplace_back(platform::kApplicationDidLaunchNotification, nullptr,
                             [this](const platform::Notification& notice) {
                               if (Counts(notice)) ++count_;
                             });
  observations_.emplace_back(platform::kApplicationDidTerminateNotification, nullptr,
                             [this](const platform::Notification& notice) {
                               if (!Counts(notice) || count_ <= 0 || --count_ > 0) return;
                               if (quit_) quit_();
                             });
}

bool InstallerWatch::Counts(const platform::Notification& notice) const {
  if (installerPath_.empty()) return false;
  if (StringOf(notice.userInfo, "NSApplicationPath").starts_with(installerPath_)) return true;
  const std::string identifier = StringOf(notice.userInfo, "NSApplicationBundleIdentifier");
  return !identifier.empty() && std::ranges::find(identifiers_, identifier) != identifiers_.end();
}

}  // namespace care
