// The navigator's side of SetupServiceKit that needs no window: its command line, and the package step that the
// framework asks for with "SetupServiceKitLaunchStartNotification".
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/property_list.h"
#include "platform/core/api/tasks.h"
#include "platform/events/api/notification_center.h"

namespace setup {

// "--servicekit-version FY11|FY12 [--servicekit-kind KIND]... [--servicekit-model MODEL]
//  [--servicekit-market MARKET] [--servicekit-connect Online|Offline] [--servicekit-installer PACKAGE]"
struct ServiceKitOptions {
  std::string version;
  std::vector<std::string> kinds;
  std::string model = "Olvex PX-740 Series";
  std::string market = "europe";
  std::string printerConnect = "Offline";
  std::string installerPath;  // the updater's package shipped with the medium
};

std::optional<ServiceKitOptions> ParseServiceKitArguments(const std::vector<std::string>& arguments);

// Results of a handed package besides those of the administrator's package step.
inline constexpr int kPackageNotNamed = -1;  // the notice names no package
inline constexpr int kPackageRefused = -2;   // the verifier did not pass it

// Installs the package that a launch notice names ("arg": the installer's arguments, the package after "-pkg"):
// only when the verifier passes it, then through the administrator's package step. The rights are given back after.
int InstallHandedPackage(const platform::PropertyList& info);

// While it lives, each launch notice of the framework has its package installed and is answered with the finish
// notice, whatever the install's result (the framework's view moves on either way).
//
// The check and the install run on a thread of their own: asking for the rights waits on the person at the password
// prompt, and the window has to go on painting the view's progress sheet and answering meanwhile. The finish notice
// comes on the main loop once the install has ended, as the framework's views expect it there.
class ServiceKitPackageStep {
 public:
  ServiceKitPackageStep();
  // An install that still runs is waited for rather than abandoned halfway.
  ~ServiceKitPackageStep();
  ServiceKitPackageStep(const ServiceKitPackageStep&) = delete;
  ServiceKitPackageStep& operator=(const ServiceKitPackageStep&) = delete;

  // The result of the install that ended last.
  int LastResult() const { return last_; }
  bool Installing() const { return !installs_.empty(); }

 private:
  void Install(const platform::PropertyList& info);
  void Finished(platform::TaskId install, int result);

  int last_ = 0;
  std::list<platform::Task> installs_;
  // Expires with this step, so that an end reported after it is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::Observation observation_;
};

}  // namespace setup
