// How CareHost and its service plug-ins meet. A plug-in is a bundle in the host's PlugIns folder whose one export,
// RlkProtocolMakeInstance, makes its principal object; a bundle without that export is no plug-in of this host. The
// host shows the object with OrderFront, and the plug-in asks the host for what it needs to know (the printer, the
// computer, the redirect service) by building a request and loading it through the host's I/O call object. Every
// answer comes at once, on the caller's thread, before Load returns. When it is done the plug-in posts the end notice
// with a bool: true when it did its work.
//
// Everything crosses the bundle boundary as these interfaces and copied property lists; nothing here throws.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/api/export.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"

namespace carehost {

using platform::PropertyList;

// ---- What a plug-in may ask ----

inline constexpr std::string_view kKeySerialID = "Printer.Condition.SerialID";
inline constexpr std::string_view kKeyDeviceID = "Printer.Information.DeviceID";
inline constexpr std::string_view kKeyRegion = "Pc.Information.Region";
inline constexpr std::string_view kKeyLanguage = "Pc.Information.Language";
inline constexpr std::string_view kKeyInternetAvailable = "Pc.Information.InternetEnvironmentAvailable";
// Followed by a CTI number ("Host.Server.GoOlvex.CTI.62"): the address that the redirect service answers for it.
inline constexpr std::string_view kKeyRedirectPrefix = "Host.Server.GoOlvex.CTI.";

inline std::string RedirectKey(std::string_view cti) { return std::string(kKeyRedirectPrefix) + std::string(cti); }

// ---- The end notice ----

// Posted on the default centre by a plug-in that has ended; its user information holds kPluginDidEndResultKey.
inline constexpr std::string_view kPluginDidEndNotification = "com.olvex.tumelo.pluginDidEndNotification";
inline constexpr std::string_view kPluginDidEndResultKey = "Result";

inline void PostPluginDidEnd(bool completed, const void* sender = nullptr) {
  PropertyList info;
  info.Set(kPluginDidEndResultKey, PropertyList(completed));
  platform::NotificationCenter::Default().Post(kPluginDidEndNotification, sender, info);
}

// The bool that the notice carries; nothing when it carries none.
inline std::optional<bool> PluginDidEndResult(const platform::Notification& notice) {
  const bool* completed = notice.userInfo.Find<bool>(kPluginDidEndResultKey);
  return completed ? std::optional(*completed) : std::nullopt;
}

// ---- Requests ----

class MXPIOCallRequest;

// Implemented by the plug-in objects that make requests. The host answers every request it takes through
// DidReceiveObject, with nothing when it knows no answer; it never calls DidFailWithError, which is there for the
// plug-ins' own requests.
class MXPIOCallRequestDelegate {
 public:
  virtual ~MXPIOCallRequestDelegate() = default;
  virtual void IOCallRequestDidReceiveObject(const MXPIOCallRequest& /*request*/,
                                             const std::optional<PropertyList>& /*object*/) {}
  virtual void IOCallRequestDidFailWithError(const MXPIOCallRequest& /*request*/, int /*error*/) {}
};

// One question to the host. The delegate is not owned and must outlive the request's Load.
class MXPIOCallRequest {
 public:
  MXPIOCallRequest(std::string key, double timeoutInterval, MXPIOCallRequestDelegate* delegate, PropertyList userInfo)
      : timeoutInterval_(timeoutInterval), key_(std::move(key)), delegate_(delegate), userInfo_(std::move(userInfo)) {}

  double TimeoutInterval() const { return timeoutInterval_; }
  const std::string& Key() const { return key_; }
  MXPIOCallRequestDelegate* Delegate() const { return delegate_; }
  const PropertyList& UserInfo() const { return userInfo_; }

 private:
  double timeoutInterval_;
  std::string key_;
  MXPIOCallRequestDelegate* delegate_;
  PropertyList userInfo_;
};

// The host's I/O call object: the same one for every request of a plug-in.
class MXPIOCall {
 public:
  virtual ~MXPIOCall() = default;
  // True when the host answered (the delegate has then been called); false for a key it does not take, and then
  // nothing is called back. The request is held until the next Load.
  virtual bool Load(std::shared_ptr<MXPIOCallRequest> request) = 0;
  // Answers are never outstanding, so there is nothing to cancel: always true.
  virtual bool Cancel(const std::shared_ptr<MXPIOCallRequest>& request) = 0;
};

// ---- The two sides ----

class RlkHostProtocol {
 public:
  virtual ~RlkHostProtocol() = default;
  virtual std::shared_ptr<MXPIOCallRequest> RequestWithKey(std::string_view key, double timeoutInterval,
                                                           MXPIOCallRequestDelegate* delegate,
                                                           PropertyList userInfo) = 0;
  virtual MXPIOCall& IoCall() = 0;
};

// A plug-in's principal object, owned by the host from RlkProtocolMakeInstance on. The host never unloads a
// plug-in's code, so the object may be deleted from the host's side.
class RlkProtocol {
 public:
  virtual ~RlkProtocol() = default;
  // Shows the plug-in and starts its work; `host` is the one that made the object.
  virtual void OrderFront(RlkHostProtocol& host) = 0;
};

// A plug-in's factory, the one export of its bundle. The plug-in may ask `host` for answers before it returns. Null
// means there is nothing to show now, and counts as a failed load.
using RlkProtocolMakeInstanceFunction = RlkProtocol*(RlkHostProtocol* host);
inline constexpr char kMakeInstanceExport[] = "RlkProtocolMakeInstance";

}  // namespace carehost

// Defined by each plug-in, as one call to platform::ExportGuard that answers null on failure.
OLVEX_EXPORT carehost::RlkProtocol* RlkProtocolMakeInstance(carehost::RlkHostProtocol* host);
