// What the wizard's pages ask about the wireless network the computer was on when they first asked: its name, mode,
// security and password, whether the password must come from the store of network keys, and whether controlling
// Wi-Fi needs an administrator.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"

// Keys of the network description.
inline constexpr const char* PROPKEY_SSIDNameRaw = "SSIDNameRaw";                  // the SSID bytes
inline constexpr const char* PROPKEY_SSIDName = "SSIDName";                        // the SSID as ASCII text, when it is
inline constexpr const char* PROPKEY_SSIDCommunicationMode = "CommunicationMode";  // 1 infrastructure, 0 ad hoc
inline constexpr const char* PROPKEY_SSIDSecurityMode = "SecurityMode";
inline constexpr const char* PROPKEY_SSIDPasswordRaw = "SSIDPasswordRaw";
inline constexpr const char* PROPKEY_SSIDPassword = "SSIDPassword";

// Posted by the application as it quits; the shared helper goes then.
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

class OVAirPortHelper {
 public:
  // The shared instance, made at first use; a caller that holds it keeps it alive past the quit.
  static std::shared_ptr<OVAirPortHelper> SharedAirPortHelper();
  ~OVAirPortHelper();
  OVAirPortHelper(const OVAirPortHelper&) = delete;
  OVAirPortHelper& operator=(const OVAirPortHelper&) = delete;

  // The description, built at the first call that finds a network and kept unchanged afterwards; none while the
  // Wi-Fi bundle reports no support. With `keychain` a password not yet known is asked for (polkit may ask the user).
  // The description starts as a copy of the bundle's own property record ("apsESSID" and the others).
  std::optional<platform::PropertyList> GetCurrentSSIDDictionary(bool keychain);
  bool CheckNeedPasswordFromKeychain();
  bool IsRequireAdminForAirPortControl();
  // Forgets the shared instance.
  void ApplicationWillTerminate(const platform::Notification& notification);

 private:
  OVAirPortHelper();

  std::mutex mutex_;
  std::optional<platform::PropertyList> m_objSSIDDictionary;
  platform::NotificationCenter::ObserverId observer_ = platform::NotificationCenter::ObserverId::kNone;
};
