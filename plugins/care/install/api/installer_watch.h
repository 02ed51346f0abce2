// Watches an opened installer until it has quit: a launch or an end counts when the application lies in the
// installer's path or has one of the watched identifiers (the system installer's, that opens packages, and the
// maker's). When the count goes from 1 to 0, `quit` is called. Launches and ends come on the main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/events/api/notification_center.h"

namespace care {

class InstallerWatch {
 public:
  InstallerWatch(std::vector<std::string> identifiers, std::function<void()> quit);

  // Starts watching with the count at 0; nothing counts until the installer's path is known.
  void Start();
  void SetInstallerPath(std::string path) { installerPath_ = std::move(path); }
  void Stop() { observations_.clear(); }
  std::int32_t Count() const { return count_; }

 private:
  bool Counts(const platform::Notification& notice) const;

  std::vector<std::string> identifiers_;
  std::function<void()> quit_;
  std::string installerPath_;
  std::int32_t count_ = 0;
  std::vector<platform::Observation> observations_;
};

}  // namespace care
