#include "install/servicekit/go_olvex_manager.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "install/servicekit/api/process_variables.h"
#include "install/servicekit/send_data.h"
#include "platform/core/api/url_text.h"
#include "update/engine/api/gds_utility.h"

namespace servicekit {
namespace {

using TextEntry = char*();
using RedirectEntry = char*(const char* const* keys, const char* const* values, std::int32_t count);

// The processor code of this platform's queries.
constexpr std::string_view kCpuMode = "MI";

// The manager's parameters, which the exported pointers show.
struct Held {
  std::string frameworkPath, language, country, home;
};
Held& Values() {
  static Held held;
  return held;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Takes a text that the service made with malloc.
std::optional<std::string> Take(char* text) {
  if (!text) return std::nullopt;
  std::string copy = text;
  std::free(text);
  return copy;
}

void Add(RedirectQuery& query, std::string key, const std::string& value) {
  if (!value.empty()) query.emplace_back(std::move(key), value);
}

void ClearEntries() {
  RDM_OlvexInformationService_getGoOlvexURL_Jamp = nullptr;
  RDM_OlvexInformationService_getGoOlvexURLforPosition_Jamp = nullptr;
  RDM_OlvexInformationService_getLanguage_Jamp = nullptr;
  RDM_OlvexInformationService_getCountry_Jamp = nullptr;
}

}  // namespace

std::unique_ptr<GoOlvexManager> GoOlvexManager::Create(const PropertyList& parameters, const std::string& homeUrl) {
  // Another manager holds the service.
  if (cfFrameworkBundle) return nullptr;
  std::unique_ptr<GoOlvexManager> manager(new GoOlvexManager());
  manager->homeUrl_ = homeUrl;
  Held& held = Values();
  held = {};
  if (const auto* entries = parameters.As<PropertyList::Dictionary>(); entries && !entries->empty()) {
    if (const std::string* value = parameters.Find<std::string>("frameworkPath")) held.frameworkPath = *value;
    if (const std::string* value = parameters.Find<std::string>("language")) held.language = *value;
    if (const std::string* value = parameters.Find<std::string>("country")) held.country = *value;
  }
  held.home = homeUrl;
  frameworkPathString = held.frameworkPath.empty() ? nullptr : held.frameworkPath.c_str();
  languageInfoString = held.language.empty() ? nullptr : held.language.c_str();
  countryInfoString = held.country.empty() ? nullptr : held.country.c_str();
  kOLVEXURL = held.home.c_str();

  const std::string path =
      held.frameworkPath + "/SetupServiceKit.framework/Versions/A/Frameworks/OlvexInformationService.framework";
  platform::BundlePtr bundle = held.frameworkPath.empty() ? platform::BundlePtr() : platform::OpenBundle(path);
  if (!bundle || !bundle->Load()) {
    update::MyGdsLog("GdsGoOlvexManager", "error *** OlvexInformationService.framework Load Error.");
    return nullptr;
  }
  manager->bundle_ = std::move(bundle);
  manager->isLoadFramework = true;
  cfFrameworkBundle = manager->bundle_.Get();
  RDM_OlvexInformationService_getGoOlvexURL_Jamp = manager->bundle_->Symbol("OlvexInformationService_getGoOlvexURL");
  RDM_OlvexInformationService_getGoOlvexURLforPosition_Jamp =
      manager->bundle_->Symbol("OlvexInformationService_getGoOlvexURLforPosition");
  RDM_OlvexInformationService_getLanguage_Jamp = manager->bundle_->Symbol("OlvexInformationService_getLanguage");
  RDM_OlvexInformationService_getCountry_Jamp = manager->bundle_->Symbol("OlvexInformationService_getCountry");
  return manager;
}

GoOlvexManager::~GoOlvexManager() {
  if (!isLoadFramework) return;
  ClearEntries();
  cfFrameworkBundle = nullptr;
  frameworkPathString = languageInfoString = countryInfoString = nullptr;
  // A later manager loads the service afresh.
  bundle_->Unload();
}

std::optional<std::string> GoOlvexManager::Launguage() {
  if (nsLanguage.empty()) {
    if (languageInfoString && *languageInfoString) {
      nsLanguage = Upper(languageInfoString);
    } else if (auto* entry = reinterpret_cast<TextEntry*>(RDM_OlvexInformationService_getLanguage_Jamp)) {
      nsLanguage = Take(entry()).value_or("");
    }
  }
  if (nsLanguage.empty()) return std::nullopt;
  return nsLanguage;
}

std::optional<std::string> GoOlvexManager::Country() {
  if (nsCountry.empty()) {
    if (countryInfoString && *countryInfoString) {
      nsCountry = Upper(countryInfoString);
    } else if (auto* entry = reinterpret_cast<TextEntry*>(RDM_OlvexInformationService_getCountry_Jamp)) {
      nsCountry = Take(entry()).value_or("");
    }
  }
  if (nsCountry.empty()) return std::nullopt;
  return nsCountry;
}

void GoOlvexManager::SetSerialID(const std::string& serial) {
  if (serial != stringSerialID) stringSerialID = serial;
}

RedirectQuery GoOlvexManager::RegistrationQuery(const std::string& deviceID, const std::string& serial) {
  RedirectQuery query;
  Add(query, "LG2", Launguage().value_or(""));
  Add(query, "CN2", Country().value_or(""));
  Add(query, "CTI", "17");
  Add(query, "PRN", ReplaceAll(deviceID, " ", "_"));
  Add(query, "PSI4", serial.substr(0, 4));
  Add(query, "SID", serial);
  Add(query, "WSI", "1");
  Add(query, "OSC", std::string(kCpuMode));
  return query;
}

RedirectQuery GoOlvexManager::PortalQuery(const std::string& deviceID) {
  RedirectQuery query;
  Add(query, "LG2", Launguage().value_or(""));
  Add(query, "CN2", Country().value_or(""));
  Add(query, "CTI", "62");
  Add(query, "PRN", ReplaceAll(deviceID, " ", "_"));
  Add(query, "PSI4", stringSerialID.substr(0, 4));
  Add(query, "WSI", "1");
  Add(query, "OSC", std::string(kCpuMode));
  return query;
}

RedirectQuery GoOlvexManager::ResearchQuery(const std::string& deviceID) {
  RedirectQuery query;
  Add(query, "LG2", Launguage().value_or(""));
  Add(query, "CN2", Country().value_or(""));
  Add(query, "CTI", "24");
  Add(query, "PRN", ReplaceAll(deviceID, " ", "_"));
  Add(query, "WSI", "1");
  Add(query, "OSC", std::string(kCpuMode));
  Add(query, "PSI4", stringSerialID.substr(0, 4));
  return query;
}

std::optional<std::string> GoOlvexManager::ServiceUrl(const RedirectQuery& query) const {
  auto* entry = reinterpret_cast<RedirectEntry*>(RDM_OlvexInformationService_getGoOlvexURLforPosition_Jamp);
  if (!entry) return std::nullopt;
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : query) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  auto url = Take(entry(keys.data(), values.data(), static_cast<std::int32_t>(keys.size())));
  if (!url || url->empty()) return std::nullopt;
  return ReplaceAll(*url, " ", "%20");
}

// Follows the redirection; landing on the home page means the service knows nothing for the query.
std::optional<std::string> GoOlvexManager::Resolve(const RedirectQuery& query) const {
  const auto url = ServiceUrl(query);
  if (!url) return std::nullopt;
  const auto final = ServerAccessSendDataController::GoOlvexAccess(url);
  if (!final || final->empty() || *final == homeUrl_) return std::nullopt;
  return final;
}

std::optional<std::string> GoOlvexManager::BrowserURLWithPrinterParam(const PropertyList& printer) {
  const std::string* deviceID = printer.Find<std::string>("deviceID");
  if (!deviceID || deviceID->empty()) return std::nullopt;
  if (browserString.empty()) {
    const std::string* serial = printer.Find<std::string>("SerialID");
    const auto url = ServiceUrl(RegistrationQuery(*deviceID, serial ? *serial : std::string()));
    if (!url) return std::nullopt;
    // The page goes to the browser: only a web address, never a file of this machine or another program's scheme.
    if (platform::WebHostOf(*url).empty()) return std::nullopt;
    browserString = ReplaceAll(*url + "&" + "LVL=" + "1", " ", "%20");
  }
  return browserString;
}

std::optional<std::string> GoOlvexManager::MxpAccessURL(const std::string& deviceID) {
  if (deviceID.empty()) return std::nullopt;
  if (accessURLString.empty()) accessURLString = Resolve(PortalQuery(deviceID)).value_or("");
  if (accessURLString.empty()) return std::nullopt;
  return accessURLString;
}

std::optional<std::string> GoOlvexManager::AppletServerURL(const std::string& deviceID) {
  if (serverURLString.empty()) serverURLString = Resolve(ResearchQuery(deviceID)).value_or("");
  if (serverURLString.empty()) return std::nullopt;
  return serverURLString;
}

}  // namespace servicekit
