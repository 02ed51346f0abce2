#include "plugins/care/shared/api/host_rules.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/core/api/folders.h"
#include "plugins/care/shared/api/preference_keys.h"

#include "plugins/care/research/api/file_utility.h"

namespace care {

namespace {
// Seconds from 1970 to 2001, where property-list dates count from.
constexpr std::int64_t kSeconds1970To2001 = 978'307'200;
constexpr std::size_t kShownSerialCharacters = 4;
}  // namespace

std::string MachinePath(std::string_view path) { return platform::MachinePreferencesPath(path); }

std::string MaskedSerial(std::string_view serial) {
  if (serial.size() <= kShownSerialCharacters) return std::string(serial);
  const std::size_t hidden = serial.size() - kShownSerialCharacters;
  return std::string(hidden, '*') + std::string(serial.substr(hidden));
}

std::int64_t UnixSeconds(PropertyList::Date date) { return kSeconds1970To2001 + date.secondsSince2001; }

bool HasElapsed(std::int64_t interval, const PropertyList::Date* since, PropertyList::Date now) {
  return since && UnixSeconds(now) - UnixSeconds(*since) >= interval;
}

bool WaitIsOver(const PropertyList::Date* firstAccess, const PropertyList::Date* internetAccess,
                PropertyList::Date now) {
  if (!firstAccess || !internetAccess) return true;
  const std::int64_t wait = HasElapsed(kLongWaitAfter, firstAccess, now) ? kLongWait : kShortWait;
  return HasElapsed(wait, internetAccess, now);
}

std::int64_t YearsLater(const PropertyList::Date* date, int years) {
  if (!date || years <= 0) return 0;
  const std::time_t moment = static_cast<std::time_t>(UnixSeconds(*date));
  std::tm fields{};
  if (!localtime_r(&moment, &fields)) return 0;
  fields.tm_year += years;
  fields.tm_isdst = -1;  // the later day may lie on the other side of a change of summer time
  return static_cast<std::int64_t>(std::mktime(&fields));
}

bool OfferTimeIsOver(const PropertyList::Date* firstAccess, PropertyList::Date now) {
  return firstAccess && UnixSeconds(now) > YearsLater(firstAccess, kOfferYears);
}

}  // namespace care
