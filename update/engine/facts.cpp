#include "update/engine/api/facts.h"

#include <algorithm>
#include <atomic>

#include "update/engine/api/environment.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/text.h"

namespace update {
namespace {
std::atomic<DeviceFacts*> devices{nullptr};
std::atomic<InformationFacts*> information{nullptr};
}  // namespace

void SetDeviceFacts(DeviceFacts* facts) { devices = facts; }
DeviceFacts* Devices() { return devices; }
void SetInformationFacts(InformationFacts* facts) { information = facts; }
InformationFacts* Information() { return information; }

std::optional<std::string> ListLanguageCode() {
  InformationFacts* facts = Information();
  if (!facts) return std::nullopt;
  return Profile().plainLanguageCode ? facts->LanguageCode() : facts->CentralizationLanguageCode();
}

bool IsRestrictedAreaForQuestionnaire(std::string_view localeCountry) {
  static constexpr std::string_view kCountries[] = {"CA", "US", "AR", "BR", "CL", "CO",
                                                    "CR", "GT", "MX", "PE", "UY", "VE"};
  const std::string country = Upper(localeCountry);
  return std::find(std::begin(kCountries), std::end(kCountries), country) != std::end(kCountries);
}

namespace {

// Keys whose value is empty do not go.
void Add(RedirectQuery& query, std::string key, std::string value) {
  if (!value.empty()) query.emplace_back(std::move(key), std::move(value));
}

void AddSerial(RedirectQuery& query, std::string_view serial) {
  if (serial.size() <= 4) return;
  Add(query, "PSI4", std::string(serial.substr(0, 4)));
  Add(query, "SID", std::string(serial));
}

void AddLocale(RedirectQuery& query, InformationFacts& information, std::string_view cti, std::string_view model) {
  Add(query, "LG2", information.LanguageCode().value_or(""));
  Add(query, "CN2", information.CountryCode().value_or(""));
  Add(query, "CTI", std::string(cti));
  Add(query, "PRN", ReplaceAll(model, " ", "_"));
}

}  // namespace

RedirectQuery AppletRedirectQuery(InformationFacts& information, std::string_view model, std::string_view serial) {
  RedirectQuery query;
  AddLocale(query, information, "24", model);
  Add(query, "WSI", "1");
  Add(query, "OSC", CpuMode());
  AddSerial(query, serial);
  return query;
}

std::optional<RedirectQuery> NerovaRedirectQuery(InformationFacts& information, std::string_view model,
                                                 std::string_view serial) {
  if (model.empty()) return std::nullopt;
  RedirectQuery query;
  AddLocale(query, information, "17", model);
  AddSerial(query, serial);
  Add(query, "WSI", "1");
  Add(query, "OSC", CpuMode());
  return query;
}

std::optional<std::string> AppletGoOlvexUrl(std::string_view model, std::string_view serial) {
  InformationFacts* facts = Information();
  return facts ? facts->GoOlvexUrl(AppletRedirectQuery(*facts, model, serial)) : std::nullopt;
}

std::optional<std::string> NerovaGoOlvexUrl(std::string_view model, std::string_view serial) {
  InformationFacts* facts = Information();
  if (!facts) return std::nullopt;
  const auto query = NerovaRedirectQuery(*facts, model, serial);
  auto address = query ? facts->GoOlvexUrl(*query) : std::nullopt;
  if (address) *address += "&LVL=1";
  return address;
}

}  // namespace update
