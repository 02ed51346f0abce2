#include "update/engine/api/facts.h"

#include <algorithm>
#include <atomic>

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

bool IsRestrictedAreaForQuestionnaire(std::string_view localeCountry) {
  static constexpr std::string_view kCountries[] = {"CA", "US", "AR", "BR", "CL", "CO",
                                                    "CR", "GT", "MX", "PE", "UY", "VE"};
  const std::string country = Upper(localeCountry);
  return std::find(std::begin(kCountries), std::end(kCountries), country) != std::end(kCountries);
}

}  // namespace update
