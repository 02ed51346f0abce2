// What the window does for its pages: device commands through the device list, the password panel, the helpers,
// the cable-less set-up and its outcome, and a search that found nothing.
#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/window/main_window_controller.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/property_keys.h"
#include "apps/netsetup/window/window_support.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"

namespace netsetup {
namespace {

constexpr platform::Duration kRequestDelay = std::chrono::milliseconds(50);

// Cable-less exit codes that reach the program's exit status as they are.
constexpr int kCablelessExitRetry = -3;
constexpr int kCablelessExitPassedOn[] = {-98, -99};
constexpr int kCablelessResultMissing = 16;
constexpr int kProgressResultNotFound = 8;

bool IsCablelessConnection(const COVEFW& core) {
  const int type = core.GetConnectionType();
  return type == 8 || type == 9;
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The milliseconds of a whole number of seconds at the start of the option's text; 0 when there is none. The options
// come from outside, so the count is held within what the framework's 32-bit milliseconds can say.
int Milliseconds(const platform::PropertyList& options, const char* key) {
  const std::string* text = options.Find<std::string>(key);
  if (text == nullptr) return 0;
  constexpr long long kLimit = std::numeric_limits<std::int32_t>::max() / 1000;
  const long long seconds = std::clamp(std::strtoll(text->c_str(), nullptr, 10), -kLimit, kLimit);
  return static_cast<int>(seconds * 1000);
}

}  // namespace

bool OVMainWindowController::IsShowWorkerProgress() const {
  return m_window && !m_window->WaitProgressIndicator()->isHidden();
}

void OVMainWindowController::ShowWorkerProgress() {
  if (m_window) m_window->WaitProgressIndicator()->show();
}

void OVMainWindowController::HideWorkerProgress() {
  if (m_window) m_window->WaitProgressIndicator()->hide();
}

void OVMainWindowController::DisableCurrentPage() {
  if (OVBaseViewController* current = CurrentViewController()) current->SetEnabled(false);
}

void OVMainWindowController::DoFirstProbeRequest(const platform::Notification&) {
  if (NIFList()) NIFList()->FirstProbe();
  UpdateControls();
}

void OVMainWindowController::DoReprobeRequest(const platform::Notification&) {
  if (NIFList()) NIFList()->Reprobe();
  UpdateControls();
}

void OVMainWindowController::DoGetDetailRequest(const platform::Notification& notification) {
  DisableCurrentPage();
  ShowWorkerProgress();
  const bool* retry = notification.userInfo.Find<bool>("IsRetryMode");
  if (NIFList()) {
    if (retry && *retry)
      NIFList()->GetDetailRetry();
    else
      NIFList()->GetDetail();
  }
  UpdateControls();
}

void OVMainWindowController::DoGetWirelessLANInfoRequest(const platform::Notification&) {
  if (NIFList()) NIFList()->GetWirelessLANInfo();
  UpdateControls();
}

void OVMainWindowController::DoSetDetailRequest(const platform::Notification&) {
  DisableCurrentPage();
  if (NIFList()) NIFList()->SetDetail();
  UpdateControls();
}

void OVMainWindowController::DoRebootPollingRequest(const platform::Notification&) {
  DisableCurrentPage();
  if (NIFList()) NIFList()->RebootPolling();
  UpdateControls();
}

void OVMainWindowController::DoGetNetworkDiagnosisRequest(const platform::Notification&) {
  DisableCurrentPage();
  if (NIFList()) NIFList()->GetNetworkDiagnosis();
  UpdateControls();
}

void OVMainWindowController::DoInputPasswordRequest(const platform::Notification& notification) {
  const bool* showError = notification.userInfo.Find<bool>("IsShowPasswordError");
  if (showError && *showError) {
    // After a wrong password: the error first, the panel once it has gone.
    CallerStartAlertSheet(AlertStyle::kCritical, LocalizedString("MSG_ERROR_NOMATCH_PASSWD"), {},
                          LocalizedString("BUTTON_OK"), {}, {}, m_window.get(),
                          [this](int) { After(kRequestDelay, [this] { ShowInputPasswordPanelForTimer(); }); });
    return;
  }
  After(kRequestDelay, [this] { ShowInputPasswordPanelForTimer(); });
}

void OVMainWindowController::ShowInputPasswordPanelForTimer() {
  if (m_parts.helpers.showPasswordPanel) m_parts.helpers.showPasswordPanel(m_window.get());
}

void OVMainWindowController::DoDriverSettingRequest(const platform::Notification&) {
  const std::string* setting = OptionProperty().Find<std::string>("ScanSetting");
  const auto& run =
      setting && Lowered(*setting) == "disable" ? m_parts.helpers.skipScanPrefsTool : m_parts.helpers.runScanPrefsTool;
  if (run) run();
}

void OVMainWindowController::DoOpenMemoryCardRequest(const platform::Notification&) {
  if (m_parts.helpers.openMemoryCard) m_parts.helpers.openMemoryCard();
}

void OVMainWindowController::DoSaveMCMountAppRequest(const platform::Notification&) {
  const platform::PropertyList selected = NIFList() ? SelectedEntry(*NIFList()) : platform::PropertyList();
  const std::string* model = selected.Find<std::string>(PROPKEY_ModelName);
  const std::string name = StringFromCOVStringFormat(COVStringFromString(FrameworkString("TEXT_MEMORYCARD")),
                                                     {model ? *model : std::string()});
  const int started = CallerRunSavePanelSheet(
      m_window.get(), "app",
      [this](int returnCode, const std::string& path) {
        if (returnCode != kSavePanelOK || !m_parts.helpers.saveMCMountApp) {
          platform::NotificationCenter::Default().Post(OVSaveMCMountAppCompletedNotification, this);
          return;
        }
        m_parts.helpers.saveMCMountApp(path);
      },
      name);
  if (started != 0) platform::NotificationCenter::Default().Post(OVSaveMCMountAppCompletedNotification, this);
}

void OVMainWindowController::DoConfirmAutoSSIDSettingsRequest(const platform::Notification& notification) {
  if (ResultOf(notification.userInfo) == 0 && m_parts.helpers.showAutoSSIDPanel && GetOVEFWHandle()) {
    m_parts.helpers.showAutoSSIDPanel(m_window.get(), *GetOVEFWHandle(), notification.userInfo);
    return;
  }
  platform::NotificationCenter::Default().Post(OVConfirmAutoSSIDSettingsCompletedNotification, nullptr,
                                               notification.userInfo);
}

void OVMainWindowController::DoConfirmConnectedMethodRequest(const platform::Notification&) {
  if (m_parts.helpers.showConfirmConnectedMethodPanel && GetOVEFWHandle())
    m_parts.helpers.showConfirmConnectedMethodPanel(m_window.get(), *GetOVEFWHandle());
}

void OVMainWindowController::DoPrinterDiagnosisRequest(const platform::Notification&) {
  DisableCurrentPage();
  ShowWorkerProgress();
  if (m_parts.helpers.runPrinterDiagnosis) m_parts.helpers.runPrinterDiagnosis();
  UpdateControls();
}

void OVMainWindowController::DoCablelessSetupRequest(const platform::Notification&) {
  After(kRequestDelay, [this] { ExecuteCablelessSetupForTimer(); });
}

void OVMainWindowController::ExecuteCablelessSetupForTimer() {
  COVEFW* core = GetOVEFW();
  if (core == nullptr || !NIFList()) return;
  const int opening = Milliseconds(OptionProperty(), "CablelessTimeout1");
  const int operation = Milliseconds(OptionProperty(), "CablelessTimeout2");
  if (NIFList()->ExecuteCablelessSetup(opening, operation)) return;  // its end comes as a notification
  core->SetCablelessSetupProgressResult(static_cast<_OVECS_RESULT>(1));
  if (IsCablelessConnection(*core)) {
    SetExitStatus(-3);
    TerminateWithoutPendingQuit();
  } else {
    platform::NotificationCenter::Default().Post(OVNextViewAutoChangeNotification);
  }
}

void OVMainWindowController::CablelessSetupCompleted(const platform::Notification& notification) {
  HideWorkerProgress();
  const auto* entries = notification.userInfo.As<platform::PropertyList::Dictionary>();
  COVEFW* core = GetOVEFW();
  if (entries == nullptr || entries->empty() || core == nullptr) return;
  const std::int64_t result = ResultOf(notification.userInfo, kCablelessResultMissing);
  const std::int64_t exitCode = IntegerEntry(notification.userInfo, "ExitCode").value_or(-1);
  UpdateSelectionPrinterInfo();
  if (result == 0) return;
  if (exitCode == kCablelessExitRetry) {
    core->SetCablelessSetupProgressResult(static_cast<_OVECS_RESULT>(result));
    if (IsCablelessConnection(*core)) {
      SetExitStatus(-3);
      TerminateWithoutPendingQuit();
    } else {
      platform::NotificationCenter::Default().Post(OVNextViewAutoChangeNotification);
    }
    return;
  }
  const bool passedOn = std::find(std::begin(kCablelessExitPassedOn), std::end(kCablelessExitPassedOn), exitCode) !=
                        std::end(kCablelessExitPassedOn);
  SetExitStatus(passedOn ? static_cast<int>(exitCode) : -3);
  TerminateWithoutPendingQuit();
}

void OVMainWindowController::ProbeCompleteNotFound(const platform::Notification&) {
  if (HasLocalStartingOptions()) {
    platform::NotificationCenter::Default().Post(OVNextViewAutoChangeNotification);
    return;
  }
  if (COVEFW* core = GetOVEFW())
    core->SetCablelessSetupProgressResult(static_cast<_OVECS_RESULT>(kProgressResultNotFound));
  QuitRequestWithApplicationDelegate(false);
}

}  // namespace netsetup
