#include "install/servicekit/silent_install.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "install/servicekit/api/setup_service_kit.h"
#include "platform/admin/api/admin.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/workspace.h"
#include "platform/signature/api/signature.h"
#include "update/engine/api/gds_utility.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;

// The outside engine's installer applications and their events.
constexpr std::string_view kEngineSignature = "VISX";
constexpr platform::OSType kEngineClass = 'MVis';
constexpr platform::OSType kSelectType = 'MVec';
constexpr platform::OSType kStartInstall = 'MVai';
constexpr platform::OSType kCoreClass = 'aevt';
constexpr platform::OSType kQuit = 'quit';
constexpr platform::OSType kApplicationType = 'appa';
constexpr char kEasyInstall[] = {'E', 'a', 's', 'y'};
constexpr char kInstallerProgram[] = "/usr/sbin/installer";

// Why the navigator did not install a package, by the helper's result: each follows kNotInstalled and a colon. A
// refusal of the rights is told by IsRefusal, which knows its results.
constexpr std::string_view kNotInstalled = "The package was not installed";
constexpr struct {
  int result;
  std::string_view why;
} kInstallFailures[] = {
    {platform::admin::kOlder, "it is older than the version that is installed."},
    {platform::admin::kNoRoom,
     "the disk that the software is installed on, or the one that holds the administrator helper's folder "
     "/var/lib/olvex-admin, has no room for it. Nothing was changed."},
    {platform::admin::kBusy,
     "another installation was running and did not end in time. Nothing was changed. Try again when that installation "
     "has ended."},
    {platform::admin::kNoStaging,
     "the administrator helper could not make the folder where it checks what it installs. Nothing was changed. Ask "
     "the computer's administrator to check that /var/lib/olvex-admin can be made and belongs to root."},
    {platform::admin::kUnverified,
     "it carries no signature of the maker that this computer trusts, or it was changed after it was signed. Nothing "
     "was changed. Download it again from the maker."},
    {platform::admin::kTooLarge,
     "it would unpack to more than a package of the maker may hold, and is taken as damaged. Nothing was changed. "
     "Download it again from the maker."},
    {platform::admin::kStepFailed, "the system installer reported that installing it failed."},
    {platform::admin::kNoAuthorization,
     "the administrator helper could not be started, or ended before it had done its work."},
};

std::string InstallFailure(int result) {
  for (const auto& [known, why] : kInstallFailures) {
    if (known == result) return std::string(kNotInstalled) + ": " + std::string(why);
  }
  if (platform::admin::IsRefusal(result)) return std::string(kNotInstalled) + ": the rights to install were not given.";
  return std::string(kNotInstalled) + " (" + std::to_string(result) + ").";
}

}  // namespace

GdsSilentInstallController::GdsSilentInstallController(GdsSilentInstallDelegate* delegate)
    : id_Delegate(delegate),
      // The navigator says when it has installed a package that it was handed.
      finished_(kLaunchFinishNotification, nullptr, [this](const platform::Notification& notice) {
        // A package that the helper refused, an older one among them, was not installed: that is no finish.
        if (const std::int64_t* result = notice.userInfo.Find<std::int64_t>(kLaunchResultKey); result && *result != 0) {
          return Fail(InstallFailure(static_cast<int>(*result)));
        }
        if (id_Delegate) id_Delegate->SilentInstallDidFinish();
      }) {}

GdsSilentInstallController::~GdsSilentInstallController() = default;

void GdsSilentInstallController::Fail(const std::string& error) {
  update::MyGdsLog("GdsSilentInstallController", error);
  if (id_Delegate) id_Delegate->SilentInstallDidFailWithError(error);
}

void GdsSilentInstallController::StartSilentInstallWithPath(const std::string& path) {
  if (path.empty()) return;
  // Downloaded code runs only when the verifier passes it.
  const platform::signature::Verification check =
      platform::signature::Verify(path, platform::signature::InstalledKeys());
  if (!check.Passed()) return Fail("The installer was not started: " + check.reason);

  const std::string extension = fs::path(path).extension().string();
  if (extension == ".pkg" || extension == ".mpkg") {
    PropertyList arguments(PropertyList::Array{PropertyList(std::string("-pkg")), PropertyList(path),
                                               PropertyList(std::string("-target")), PropertyList(std::string("/"))});
    PropertyList info;
    info.Set("path", PropertyList(std::string("file://") + kInstallerProgram));
    info.Set("arg", arguments);
    platform::NotificationCenter::Default().Post(kLaunchStartNotification, this, info);
    return;
  }
  const platform::BundlePtr bundle = platform::OpenBundle(path);
  if (!bundle || bundle->InfoString("CFBundleSignature") != kEngineSignature) {
    return Fail("The download holds no installer of a kind that can be run.");
  }
  const std::string executable = bundle->ExecutablePath();
  if (platform::LaunchApplication(platform::FileRef(path)) != platform::kNoErr) {
    return Fail("The installer could not be started.");
  }
  // One look after a short while; an installer that is not up by then is not driven.
  timer_ = std::make_unique<platform::Timer>(kInstallerLookDelay, platform::Duration{},
                                             [this, executable] { DriveInstaller(executable); });
}

void GdsSilentInstallController::DriveInstaller(const std::string& executable) {
  for (const platform::WorkspaceApplication& application : platform::LaunchedApplications()) {
    const platform::BundlePtr bundle = platform::OpenBundle(application.path);
    if (!bundle || bundle->InfoString("CFBundleSignature") != kEngineSignature) continue;
    std::error_code error;
    if (!fs::equivalent(bundle->ExecutablePath(), executable, error)) continue;
    platform::AppleEvent select{.eventClass = kEngineClass, .eventId = kSelectType};
    select.parameters[platform::kDirectObject] = platform::AEDesc::Of(
        kApplicationType, std::span(reinterpret_cast<const std::uint8_t*>(kEasyInstall), sizeof kEasyInstall));
    platform::AppleEvent reply;
    platform::SendAppleEventToProcess(application.processId, select, &reply);
    platform::SendAppleEventToProcess(application.processId, {.eventClass = kEngineClass, .eventId = kStartInstall},
                                      &reply);
    platform::SendAppleEventToProcess(application.processId, {.eventClass = kCoreClass, .eventId = kQuit});
    if (id_Delegate) id_Delegate->SilentInstallDidFinish();
    return;
  }
  // Nobody would end the sheet otherwise.
  Fail("The installer's process was not found: " + executable);
}

}  // namespace servicekit
