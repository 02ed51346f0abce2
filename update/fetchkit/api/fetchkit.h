// FetchKit's programming interface, as a host program that loads FetchKit.framework sees it: the download-and-install
// controller with its delegate, and the setup navigator's controller with its notifications. The framework exports
// `FkfFrameworkController_Create`, `FkfSetuviaFrameworkController_Create` and their `_Destroy`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace fetchkit {

using platform::PropertyList;

// An error of a request: the engine's domain and code.
struct FkfError {
  std::string domain;
  long code = 0;
};

// Results of the controller's calls.
inline constexpr long kFkfAccepted = 0;
inline constexpr long kFkfNoInformationService = 1000;
inline constexpr long kFkfNoDiskSpace = 1001;
inline constexpr long kFkfUnknownApplication = -1;
inline constexpr long kFkfLaunchFailed = 19;

class FkfFrameworkController;

// Every message has an empty default: a delegate answers only those it overrides.
class FkfFrameworkDelegate {
 public:
  virtual ~FkfFrameworkDelegate() = default;
  virtual void fetchwiseSetupWillStart(FkfFrameworkController*) {}
  virtual void fetchwiseSetupStopWithError(FkfFrameworkController*, const FkfError&) {}
  virtual void fetchwiseIsPossibleFkInstall(FkfFrameworkController*, bool) {}
  virtual void fetchwiseSetupDidEnd(FkfFrameworkController*) {}
  virtual void fetchwiseDownloadWillStart(FkfFrameworkController*, const PropertyList&) {}
  virtual void fetchwiseDownlaodProgress(FkfFrameworkController*, int) {}
  virtual void fetchwiseDownloadDidFinished(FkfFrameworkController*) {}
  virtual void fetchwiseDownloadInstallWithError(FkfFrameworkController*, const FkfError&) {}
  virtual void fetchwiseInstallWillStart(FkfFrameworkController*) {}
  virtual void fetchwiseInstallDidFinished(FkfFrameworkController*) {}
  virtual void fetchwiseLaunchApplicationWillStart(FkfFrameworkController*) {}
  // The request's result: "server access request error alert num" holds the error when the launch failed.
  virtual void fetchwiseApplicationDidTerminate(FkfFrameworkController*, const PropertyList&) {}
  virtual void fetchwiseFkUpdateExist(FkfFrameworkController*) {}
};

class FkfFrameworkController {
 public:
  virtual ~FkfFrameworkController() = default;
  virtual FkfFrameworkDelegate* delegate() const = 0;
  // Not owned.
  virtual void setDelegate(FkfFrameworkDelegate* delegate) = 0;
  virtual long setupInformation() = 0;
  virtual long downloadAndInstallSoftware(const std::vector<std::string>& uniqueSoftwareNames) = 0;
  virtual long launchApplication(const std::string& path) = 0;
  virtual void cleanup() = 0;
  virtual void downloadCancel() = 0;
  virtual void setInstallSoftwareRequestList(const std::vector<std::string>& names) = 0;
  virtual std::vector<std::string> installSoftwareRequestList() const = 0;
  virtual void setCountryCode(const std::string& code) = 0;
  virtual void setLauncguageCode(const std::string& code) = 0;
  virtual void setIsAmericanTimeZone(bool american) = 0;
  virtual void manageValidModelList(const std::vector<std::string>& models) = 0;
};

// The navigator's notifications, on the platform's default centre, with no sender.
inline constexpr std::string_view kFetchwiseSetupWillStartNotification = "FetchwiseSetupWillStartNotification";
inline constexpr std::string_view kFetchwiseSetupDidEndNotification = "FetchwiseSetupDidEndNotification";
inline constexpr std::string_view kFetchwiseActionWillStartNotification = "FetchwiseActionWillStartNotification";
inline constexpr std::string_view kFetchwiseActionProgressNotification = "FetchwiseActionProgressNotification";
inline constexpr std::string_view kFetchwiseActionDidEndNotification = "FetchwiseActionDidEndNotification";

// Progress kinds of "operationKind".
inline constexpr int kOperationDownload = 0;
inline constexpr int kOperationInstall = 1;
inline constexpr int kOperationLaunch = 2;

class FkfSetuviaFrameworkController {
 public:
  virtual ~FkfSetuviaFrameworkController() = default;
  virtual long setupInformation() = 0;
  // "applicationName" and "needStartApplication".
  virtual long startAction(const PropertyList& action) = 0;
  virtual void cleanup() = 0;
};

}  // namespace fetchkit

// The framework's exports.
extern "C++" {
using FkfFrameworkControllerCreate = fetchkit::FkfFrameworkController*(fetchkit::FkfFrameworkDelegate* delegate);
using FkfFrameworkControllerDestroy = void(fetchkit::FkfFrameworkController* controller);
// Null when the information is not usable: no "model_ModelName", or an empty "applicationList".
using FkfSetuviaFrameworkControllerCreate =
    fetchkit::FkfSetuviaFrameworkController*(const platform::PropertyList* information);
using FkfSetuviaFrameworkControllerDestroy = void(fetchkit::FkfSetuviaFrameworkController* controller);
}
