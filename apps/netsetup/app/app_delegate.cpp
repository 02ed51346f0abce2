#include "apps/netsetup/app/app_delegate.h"

#include <chrono>
#include <thread>

#include "apps/netsetup/app/notifications.h"
#include "netsetup/handoff/api/scanner_addresses.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {
namespace {

using platform::PropertyList;
using namespace std::chrono_literals;

constexpr auto kStartupDelay = 50ms;
constexpr int kFrameworkNoNetwork = 6;  // the framework's start found no network to work on
constexpr char kNotFromDiscMessage[] =
    "Start NetSetupWizard from the screen that automatically appears when you insert the software disc.";

std::string DescribeValue(const PropertyList* value) {
  if (value == nullptr) return {};
  if (const std::string* text = value->As<std::string>()) return *text;
  if (const bool* flag = value->As<bool>()) return *flag ? "1" : "0";
  if (const std::int64_t* number = value->As<std::int64_t>()) return std::to_string(*number);
  return {};
}

}  // namespace

int StartupErrorFromHandleCode(int code) {
  switch (code) {
    case 0:
    case kHandleNotStarted: return kStartupDefault;
    case kFrameworkNoNetwork: return kStartupNoNetwork;
    case kHandleInvalidOption: return kStartupInvalidOption;
    case OVEFW_RESULT_UNSUPPORTED_OS: return kStartupOSTooOld;
    default: return kStartupNoWifi;
  }
}

OVEasyAppDelegate::OVEasyAppDelegate(AppServices services) : m_services(std::move(services)) {
  LoadedStartOptions loaded = LoadStartOption(m_services.bundlePath);
  if (loaded.found) {
    m_objStartingOptions = std::move(loaded.options);
    m_bHasLocalStartingOptions = loaded.local;
  } else {
    m_iErrorCode = kStartupNotFromDisc;
  }
  // Without the Wi-Fi control bundle the wizard cannot run, whatever the options.
  if (!m_services.wifiAvailable || !m_services.wifiAvailable()) {
    m_iErrorCode = kStartupNoWifi;
    return;
  }
  m_objStartingOptions.Set(kLoadLocalStartOption, PropertyList(m_bHasLocalStartingOptions));
  m_controllerObservation =
      platform::Observation(OVSetupMainWindowControllerCompletedNotification, nullptr,
                            [this](const platform::Notification& n) { SetupMainWindowControllerCompleted(n); });
  m_succeedObservation = platform::Observation(OVSetupSucceedNotification, nullptr,
                                               [this](const platform::Notification& n) { SetupSucceed(n); });
}

OVEasyAppDelegate::~OVEasyAppDelegate() = default;

std::string OVEasyAppDelegate::Localized(std::string_view key) const {
  return m_services.localizedString ? m_services.localizedString(key) : std::string();
}

void OVEasyAppDelegate::ApplicationWillFinishLaunching() {
  // The framework's threads do not start before one other thread has run; nothing here needs that any more, but the
  // application's start keeps its shape.
  std::thread([] {}).detach();
}

void OVEasyAppDelegate::ApplicationDidFinishLaunching() {
  if (m_iErrorCode == kStartupOK || m_iErrorCode == kStartupNotFromDisc) {
    m_objMainWindowController = m_services.makeController ? m_services.makeController() : nullptr;
    if (!m_objMainWindowController) {
      m_iErrorCode = kStartupDefault;
    } else if (!m_objMainWindowController->SetupWithOptions(m_objStartingOptions)) {
      m_iErrorCode = StartupErrorFromHandleCode(OVEFWHandle::ErrorCode());
      ReleaseController();
    }
  }
  // Otherwise the framework is starting on its own thread, and its end comes back as a notification.
  if (!m_objMainWindowController) Startup();
}

void OVEasyAppDelegate::ReleaseController() {
  // Released from the main loop, not from inside the notification that the controller itself posted.
  if (!m_objMainWindowController) return;
  platform::RunLoop::Main()->Post(
      [controller = std::shared_ptr<MainWindowControllerCore>(std::move(m_objMainWindowController))] {});
}

void OVEasyAppDelegate::SetupMainWindowControllerCompleted(const platform::Notification& notification) {
  const std::int64_t* result = notification.userInfo.Find<std::int64_t>("Result");
  if (result == nullptr || *result != 0) {
    m_iErrorCode = StartupErrorFromHandleCode(OVEFWHandle::ErrorCode());
    ReleaseController();
  } else if (m_iErrorCode == kStartupNotFromDisc) {
    const COVEFW* core = m_objMainWindowController ? m_objMainWindowController->GetOVEFW() : nullptr;
    if (core != nullptr && StringFromCOVString(core->GetAppBootMode()) == "CD") {
      ReleaseController();
    } else {
      m_iErrorCode = kStartupOK;  // started by hand: the default options do
    }
  }
  m_startupTimer = std::make_unique<platform::Timer>(kStartupDelay, platform::Duration::zero(), [this] {
    platform::RunLoop::Main()->Post([this] { Startup(); });
    m_startupTimer.reset();
  });
}

std::optional<std::string> OVEasyAppDelegate::StartupMessage() const {
  switch (m_iErrorCode) {
    case kStartupOK: return std::nullopt;
    case kStartupNoNetwork: return Localized("MSG_ERROR_NO_NETWORK");
    case kStartupOSTooOld: return Localized("MSG_ERROR_OSVERSION");
    case kStartupNotFromDisc: return std::string(kNotFromDiscMessage);
    case kStartupInvalidOption: {
      const PropertyList info = OVEFWHandle::ErrorInfo();
      if (const std::string* key = info.Find<std::string>("InvalidKey")) {
        return "An unknown option " + *key + " = " + DescribeValue(m_objStartingOptions.Find(*key)) + " is specified.";
      }
      if (const std::int64_t* check = info.Find<std::int64_t>("CheckResult")) {
        if (*check == 2) return std::string("An illegal hardware type is specified.");
        if (*check == 3) return std::string("An inconsistent option is specified.");
      }
      return Localized("MSG_ERROR_DEFAULT_FILE");
    }
    default: return Localized("MSG_ERROR_DEFAULT_FILE");
  }
}

void OVEasyAppDelegate::Startup() {
  if (!m_objMainWindowController) {
    if (m_services.criticalAlert) m_services.criticalAlert(StartupMessage().value_or(""), Localized("BUTTON_OK"));
    if (m_services.terminate) m_services.terminate();
    return;
  }
  if (const COVEFW* core = m_objMainWindowController->GetOVEFW()) {
    const std::string* model = m_objStartingOptions.Find<std::string>("ModelName");
    MakeAliasFile(m_services.bundlePath, StringFromCOVString(core->GetStringEx("TEXT_SHORTCUT")),
                  model != nullptr ? *model : std::string());
  }
  if (m_services.readCurrentNetwork) m_services.readCurrentNetwork();
  m_objMainWindowController->ShowWindow();
  if (IsLocalizeCheckMode()) m_objMainWindowController->LocalizeCheck();
}

// The translators' marker: one key.
constexpr std::uint64_t kMarkerMostBytes = 64 << 10;

bool OVEasyAppDelegate::IsLocalizeCheckMode() const {
  if (m_services.bundlePath.empty()) return false;
  const auto marker =
      PropertyList::Read(platform::FileRef(m_services.bundlePath + "/LocalizeCheck.plist"), kMarkerMostBytes);
  const bool* flag = marker.value.Find<bool>("LOCALIZE_CHECK_FLAG");
  return flag != nullptr && *flag;
}

void OVEasyAppDelegate::SetupSucceed(const platform::Notification& notification) {
  if (const auto* entries = notification.userInfo.As<PropertyList::Dictionary>()) {
    for (const auto& [key, value] : *entries) m_objSetupTargetInfo.Set(key, value);
  }
}

OVEasyAppDelegate::TerminateReply OVEasyAppDelegate::ApplicationShouldTerminate(bool applicationHidden) {
  MainWindowControllerCore* controller = m_objMainWindowController.get();
  if (controller == nullptr || !controller->HasWindow()) return TerminateReply::kTerminateNow;
  if (!applicationHidden && !controller->IsWindowOnScreen()) return TerminateReply::kTerminateNow;
  if (!controller->ShouldClose()) return TerminateReply::kTerminateCancel;
  controller->QuitRequestWithApplicationDelegate(*this);
  return TerminateReply::kTerminateLater;
}

void OVEasyAppDelegate::ApplicationWillTerminate() {
  const std::string* model = m_objSetupTargetInfo.Find<std::string>("Model Name");
  const std::string* mac = m_objSetupTargetInfo.Find<std::string>("MAC Address");
  if (m_objMainWindowController) {
    const COVEFW* core = m_objMainWindowController->GetOVEFW();
    if (core != nullptr && core->GetConnectionType() == OVEFW_CONNECTIONMODE_FURTHER_10 && model != nullptr &&
        mac != nullptr) {
      if (const std::optional<std::string> key = ScannerAddressKey(*mac)) MergeScannerAddress(*key, *model);
    }
    if (!m_bHasLocalStartingOptions) {
      SaveTerminateOptionWithReturnCode(m_objMainWindowController->ExitStatus(), m_objStartingOptions);
    }
    m_objMainWindowController.reset();
  } else {
    SaveTerminateOptionWithReturnCode(kStartupDefault, m_objStartingOptions);
  }
  const bool* easy = m_objSetupTargetInfo.Find<bool>("IsEasyMode");
  if (easy != nullptr && *easy && mac != nullptr) SaveLastTargetFile(*mac);
  if (m_services.cleanupWifi) m_services.cleanupWifi();
}

}  // namespace netsetup
