/*
 * Collects four values from the host when the plug-in is made, turns them into a query, and opens
 * the resulting address when the plug-in is shown. The host's answers come back through the
 * delegate callback, which files each under its key while the requests are loaded; only then is
 * the query model built. Showing the plug-in relies on that model and reports the end whether or
 * not a page was opened.
 */
#include "plugins/care/register/registration_plugin.h"

#include <array>

#include "platform/core/api/url_text.h"

namespace registerplugin {
namespace {

constexpr double kRequestTimeout = 1.0;
// In the order they are loaded.
constexpr std::array<std::string_view, 4> kRequestKeys = {carehost::kKeyDeviceID, carehost::kKeySerialID,
                                                          carehost::kKeyLanguage, carehost::kKeyRegion};

// The comparison is case-sensitive and covers only the beginning of the text.
bool IsAddress(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

}  // namespace

std::unique_ptr<OlgPluginController> OlgPluginController::MakeInstance(carehost::RlkHostProtocol* host,
                                                                       Surroundings surroundings) {
  // The constructor is private, so make_unique cannot call it. The host has to be set before the
  // requests are made, since without one they are skipped.
  std::unique_ptr<OlgPluginController> plugin(new OlgPluginController(std::move(surroundings)));
  plugin->SetHost(host);
  plugin->InitalizeIOCall();
  return plugin;
}

void OlgPluginController::InitalizeIOCall() {
  if (!host_) return;
  // All four requests are made before the first is loaded, so if the host declines one, none is
  // sent and the plug-in stays without a model.
  std::array<std::shared_ptr<carehost::MXPIOCallRequest>, kRequestKeys.size()> requests;
  for (std::size_t i = 0; i < kRequestKeys.size(); ++i) {
    requests[i] = host_->RequestWithKey(kRequestKeys[i], kRequestTimeout, this, {});
    if (!requests[i]) return;
  }
  for (const auto& request : requests) host_->IoCall().Load(request);
  // Relies on Load having delivered the answers already. The serial is not among the values
  // required here.
  if (!HasWhatTheQueryNeeds()) return;
  OlgSeverAccessDataModel model = OlgSeverAccessDataModel::DefaultModel();
  model.SetLanguage(language_String_);
  model.SetRegione(regione_String_);
  model.SetDeviceID(deviceID_String_);
  model.SetSerial(serialID_String_);
  serverAccessModel_ = std::move(model);
}

void OlgPluginController::OrderFront(carehost::RlkHostProtocol&) {
  if (HasWhatTheQueryNeeds() && serverAccessModel_) {
    serverAccessModel_->SetURLMode(1);
    const auto url = serverAccessModel_->AccessURLString(surroundings_.redirectBase);
    // The browser is sent only to the redirect service that the setting names, over the web.
    const std::string host = platform::WebHostOf(surroundings_.redirectBase);
    if (url && platform::IsWebAddressOn(*url, host)) {
      // The page needs the whole serial; the log shows only its end.
      if (surroundings_.log) {
        surroundings_.log("OLG: Access URL is [" +
                          serverAccessModel_->LoggedAccessURLString(surroundings_.redirectBase).value_or("") + "]");
      }
      if (surroundings_.openUrl) surroundings_.openUrl(*url);
    }
  }
  carehost::PostPluginDidEnd(true, this);
}

void OlgPluginController::IOCallRequestDidReceiveObject(const carehost::MXPIOCallRequest& request,
                                                        const std::optional<carehost::PropertyList>& object) {
  // No answer leaves the field empty, which HasWhatTheQueryNeeds later treats as missing.
  if (!object) return;
  const std::string& key = request.Key();
  if (const std::string* text = object->As<std::string>()) {
    if (IsAddress(*text)) return;
    if (key == carehost::kKeyDeviceID) deviceID_String_ = *text;
    if (key == carehost::kKeySerialID) serialID_String_ = *text;
    if (key == carehost::kKeyRegion) regione_String_ = *text;
    if (key == carehost::kKeyLanguage) language_String_ = *text;
    return;
  }
  if (key != carehost::kKeyInternetAvailable) return;
  // The flag may come as a boolean or as a number, where 0 means no and any other value yes.
  if (const bool* flag = object->As<bool>()) internetConnection_ = *flag;
  if (const std::int64_t* number = object->As<std::int64_t>()) internetConnection_ = *number != 0;
}

}  // namespace registerplugin
