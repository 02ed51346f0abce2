/*
 * Loads plug-in bundles, brings their instances to the front and answers what they ask the host. A
 * request reaches HostIOCall::Load, which checks its key with the controller, fetches the value
 * and calls the request's delegate before it returns. The values come from the stored device and
 * serial IDs, from TmoUtility, or, for keys with the redirect prefix, from a query to the redirect
 * service. The IDs have to be set before a plug-in asks for them, as an unset one is answered with
 * no value.
 */
#include "apps/carehost/plugin_controller.h"

#include <cstdio>

#include "apps/carehost/utility.h"
#include "platform/core/api/bundle.h"
#include "plugins/care/shared/api/debug_file.h"

namespace carehost {

bool HostIOCall::Load(std::shared_ptr<MXPIOCallRequest> request) {
  request_ = request;
  // A null request or an unsupported key gives false and no call to the delegate. A supported key
  // without a value still gives true, and the delegate receives an empty answer.
  if (!request || !manager_.CheckSupportConditionInfoKey(request->Key())) return false;
  // The answer is a copy of the host's own value, so a plug-in can keep it. The request is held here as well, for a
  // delegate that loads another one from its answer replaces the one that this call holds.
  const std::optional<PropertyList> answer = manager_.DidConditionReplyWithKeyword(request->Key());
  if (MXPIOCallRequestDelegate* delegate = request->Delegate())
    delegate->IOCallRequestDidReceiveObject(*request, answer);
  return true;
}

// Each key listed here needs its branch in DidConditionReplyWithKeyword: without the listing a
// request is refused, and without the branch it is answered with nothing.
TmoPluginController::TmoPluginController()
    : supportIocallList_{std::string(kKeySerialID), std::string(kKeyDeviceID), std::string(kKeyRegion),
                         std::string(kKeyLanguage), std::string(kKeyInternetAvailable)},
      redirectBase_(HostSetting(kRedirectServiceSetting, "")) {}

// The instances go before the controller that they may have kept a reference to.
TmoPluginController::~TmoPluginController() {
  // iocall_ and the IDs are still alive here. Left to the members' own order, which is the reverse
  // of their declaration, iocall_ would go before myPlugin_.
  pluginDictionary_.clear();
  myPlugin_.reset();
}

void TmoPluginController::SetDeviceID(const std::string& deviceID) {
  if (!deviceID.empty()) deviceID_ = deviceID;
}

void TmoPluginController::SetSerialID(const std::string& serialID) {
  if (!serialID.empty()) serialID_ = serialID;
}

// Gives the caller the only ownership of the instance, or null when the path is empty, the bundle
// does not open, the factory is not exported or the factory makes nothing.
std::unique_ptr<RlkProtocol> TmoPluginController::LoadOne(const std::string& path) {
  if (path.empty()) return nullptr;
  platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(path));
  if (!bundle) return nullptr;
  RlkProtocolMakeInstanceFunction* factory = nullptr;
  // Without the factory the bundle is no plug-in of this host.
  if (!bundle->Bind(kMakeInstanceExport, factory)) return nullptr;
  std::unique_ptr<RlkProtocol> instance(factory(this));
  // The host never unloads a plug-in: its objects' code must stay.
  if (instance) (void)bundle.Detach();
  return instance;
}

bool TmoPluginController::LoadPluginWithPath(const std::string& path) {
  // The earlier plug-in is destroyed before the new one loads, so after a failed load there is
  // none, and LaunchPlugin does nothing.
  myPlugin_.reset();
  myPlugin_ = LoadOne(path);
  return myPlugin_ != nullptr;
}

void TmoPluginController::LaunchPlugin() {
  if (myPlugin_) myPlugin_->OrderFront(*this);
}

// With paths for 1 and 3 and the codes {3, 2, 1}, code 2 is skipped and the result is {3, 1} if
// both bundles load. When either argument is empty, the plug-ins loaded earlier stay; otherwise
// they are dropped first.
std::vector<int> TmoPluginController::LoadPlugins(const std::map<int, std::string>& paths,
                                                  const std::vector<int>& codes) {
  std::vector<int> loaded;
  if (paths.empty() || codes.empty()) return loaded;
  pluginDictionary_.clear();
  for (const int code : codes) {
    const auto path = paths.find(code);
    if (path == paths.end()) continue;
    if (auto instance = LoadOne(path->second)) {
      pluginDictionary_[code] = std::move(instance);
      loaded.push_back(code);
    }
  }
  return loaded;
}

void TmoPluginController::LaunchPluginWithKey(int code) {
  const auto found = pluginDictionary_.find(code);
  if (found != pluginDictionary_.end()) found->second->OrderFront(*this);
}

bool TmoPluginController::CheckSupportConditionInfoKey(std::string_view key) const {
  if (key.starts_with(kKeyRedirectPrefix)) return true;
  return std::find(supportIocallList_.begin(), supportIocallList_.end(), key) != supportIocallList_.end();
}

std::optional<PropertyList> TmoPluginController::DidConditionReplyWithKeyword(std::string_view key) {
  // Turns an empty text into no answer, so that a plug-in never receives an empty string as a
  // value.
  auto text = [](const std::string& value) -> std::optional<PropertyList> {
    return value.empty() ? std::nullopt : std::optional(PropertyList(value));
  };
  if (key.starts_with(kKeyRedirectPrefix)) {
    // What follows the prefix is the key for the redirect query; the prefix alone passes the
    // support check but gets no answer.
    const std::string cti(key.substr(kKeyRedirectPrefix.size()));
    if (cti.empty()) return std::nullopt;
    const auto address = GoOlvexAccess(cti);
    return address ? text(*address) : std::nullopt;
  }
  if (key == kKeySerialID) return text(serialID_);
  if (key == kKeyDeviceID) return text(deviceID_);
  if (key == kKeyRegion) return text(TmoUtility::Regione());
  if (key == kKeyLanguage) {
    const auto language = TmoUtility::Language();
    return language ? text(*language) : std::nullopt;
  }
  // False is an answer here too, so this key gets a value with or without a connection.
  if (key == kKeyInternetAvailable) return PropertyList(TmoUtility::IsInternetConnection());
  return std::nullopt;
}

std::optional<std::string> TmoPluginController::GoOlvexAccess(const std::string& cti) {
  if (deviceID_.empty() || cti.empty()) return std::nullopt;
  // Made at the first query that has a device ID and kept for later ones; the key is set again for
  // each query.
  if (!serverAccessDataModel_) serverAccessDataModel_ = TmoRDServerAccessDataModel::DefaultModel(deviceID_);
  if (!serverAccessDataModel_) return std::nullopt;
  if (!serialID_.empty()) serverAccessDataModel_->SetSerialID(serialID_);
  serverAccessDataModel_->SetAccessCTIKeyOrCTCKey(cti);
  const auto query = serverAccessDataModel_->GoOlvexURL(redirectBase_);
  if (!query) return std::nullopt;
  // Test set-ups name their own answers in the debug file, which is believed only when no one else could write it.
  if (const auto debug = care::DebugFileString(cti); debug && !debug->empty()) {
    std::fprintf(stderr, "#DEBUG_SERVER_ACCESS#[%s][%s]\n", cti.c_str(), debug->c_str());
    return debug;
  }
  TmoGoOlvexAccess access;
  return access.ServerAccess(*query);
}

std::shared_ptr<MXPIOCallRequest> TmoPluginController::RequestWithKey(std::string_view key, double timeoutInterval,
                                                                      MXPIOCallRequestDelegate* delegate,
                                                                      PropertyList userInfo) {
  return std::make_shared<MXPIOCallRequest>(std::string(key), timeoutInterval, delegate, std::move(userInfo));
}

MXPIOCall& TmoPluginController::IoCall() {
  // One HostIOCall, made at first use, serves all requests; the controller keeps it, and callers
  // get only a reference.
  if (!iocall_) iocall_ = std::make_unique<HostIOCall>(*this);
  return *iocall_;
}

}  // namespace carehost
