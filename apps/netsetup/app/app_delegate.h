// The program's start and end: it finds the start options, has the window controller start the framework, and then
// shows the wizard or says in one alert why it cannot start; at quit it writes the return code and the hand-off files.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/netsetup/app/start_options.h"
#include "apps/netsetup/app/window_controller_core.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"

namespace netsetup {

// Start-up error codes.
enum StartupError : int {
  kStartupOK = 0,
  kStartupDefault = -1,  // no controller, or the framework did not get far enough
  kStartupNoWifi = -2,   // the Wi-Fi control bundle cannot be had, or the framework failed otherwise
  kStartupNoNetwork = -3,
  kStartupInvalidOption = -4,
  kStartupNotFromDisc = -5,  // no start options, and the program runs from the software disc
  kStartupOSTooOld = -6,
};

// The start-up code for a code of the framework handle.
int StartupErrorFromHandleCode(int code);

// What the program around the delegate gives it.
struct AppServices {
  std::string bundlePath;
  // Whether the Wi-Fi control bundle gives its shared object; cleanupWifi lets it go at quit.
  std::function<bool()> wifiAvailable;
  std::function<void()> cleanupWifi;
  // Has the Wi-Fi helper read this computer's current wireless network, which it keeps for the pages: read before
  // the window shows, while the computer is still on the network that the person chose.
  std::function<void()> readCurrentNetwork;
  // A new window controller; null when it cannot be made.
  std::function<std::unique_ptr<MainWindowControllerCore>()> makeController;
  // The program's localised text for a key, empty when there is none.
  std::function<std::string(std::string_view key)> localizedString;
  // An application-modal alert in critical style with one button; returns when it is dismissed.
  std::function<void(const std::string& message, const std::string& button)> criticalAlert;
  // Asks the application to terminate; ApplicationWillTerminate follows.
  std::function<void()> terminate;
};

class OVEasyAppDelegate {
 public:
  explicit OVEasyAppDelegate(AppServices services);
  ~OVEasyAppDelegate();

  void ApplicationWillFinishLaunching();
  void ApplicationDidFinishLaunching();
  // The answer to the application's wish to quit: at once, not now, or later, once the window controller has
  // carried the quit out and replied.
  enum class TerminateReply { kTerminateNow, kTerminateCancel, kTerminateLater };
  TerminateReply ApplicationShouldTerminate(bool applicationHidden);
  void ApplicationWillTerminate();

  int ErrorCode() const { return m_iErrorCode; }
  MainWindowControllerCore* MainWindowController() const { return m_objMainWindowController.get(); }
  const platform::PropertyList& StartingOptions() const { return m_objStartingOptions; }
  const platform::PropertyList& SetupTargetInfo() const { return m_objSetupTargetInfo; }

  // Whether the translators' check is on: "LocalizeCheck.plist" directly in the program's bundle folder says
  // "LOCALIZE_CHECK_FLAG" YES.
  bool IsLocalizeCheckMode() const;

  // The alert that start-up shows for the error code; nothing once start-up went well.
  std::optional<std::string> StartupMessage() const;

 private:
  void SetupMainWindowControllerCompleted(const platform::Notification& notification);
  void SetupSucceed(const platform::Notification& notification);
  void Startup();
  void ReleaseController();
  std::string Localized(std::string_view key) const;

  AppServices m_services;
  std::unique_ptr<MainWindowControllerCore> m_objMainWindowController;
  platform::PropertyList m_objStartingOptions;
  int m_iErrorCode = kStartupOK;
  platform::PropertyList m_objSetupTargetInfo;
  bool m_bHasLocalStartingOptions = false;
  platform::Observation m_controllerObservation;
  platform::Observation m_succeedObservation;
  std::unique_ptr<platform::Timer> m_startupTimer;
};

}  // namespace netsetup
