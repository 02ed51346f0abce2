// Runs a downloaded installer without questions: an installer application of the outside engine, driven by its
// events, or a package, which the navigator installs. Only what the verifier passes is started.
#pragma once

#include <memory>
#include <string>

#include "platform/core/api/clock.h"
#include "platform/events/api/notification_center.h"

namespace platform {
class Timer;
}

namespace servicekit {

class GdsSilentInstallDelegate {
 public:
  virtual ~GdsSilentInstallDelegate() = default;
  virtual void SilentInstallDidFinish() {}
  virtual void SilentInstallDidFailWithError(const std::string& /*error*/) {}
};

inline constexpr platform::Duration kInstallerLookDelay = std::chrono::milliseconds(400);

class GdsSilentInstallController {
 public:
  explicit GdsSilentInstallController(GdsSilentInstallDelegate* delegate);
  ~GdsSilentInstallController();
  GdsSilentInstallController(const GdsSilentInstallController&) = delete;
  GdsSilentInstallController& operator=(const GdsSilentInstallController&) = delete;

  // An empty path is ignored.
  void StartSilentInstallWithPath(const std::string& path);
  // Tells the delegate nothing more, whatever is still heard: for a controller whose delegate goes before it.
  void Detach() { id_Delegate = nullptr; }

 private:
  void Fail(const std::string& error);
  void DriveInstaller(const std::string& executable);

  GdsSilentInstallDelegate* id_Delegate;
  platform::Observation finished_;
  std::unique_ptr<platform::Timer> timer_;
};

}  // namespace servicekit
