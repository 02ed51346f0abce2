// The rules that CareHost and its plug-ins share: taking the maker's words out of a printer's name, how long a
// service waits before it asks again, and how a serial may appear in a log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"
#include "plugins/care/research/api/file_utility.h"

namespace care {

using platform::PropertyList;

// The maker's words (RemoveMakerWords and its lists) lie with the file helpers, which the research query and the
// printer readers below this library use as well.

// ---- Serials in logs ----

// At most the last four characters of a serial, after as many "*" as were left out.
std::string MaskedSerial(std::string_view serial);

// ---- Waiting between offers ----

inline constexpr std::int64_t kDaySeconds = 86'400;
// A service asks again after a week, and after sixty days once it has been offering for 350 days.
inline constexpr std::int64_t kShortWait = 7 * kDaySeconds;
inline constexpr std::int64_t kLongWait = 60 * kDaySeconds;
inline constexpr std::int64_t kLongWaitAfter = 350 * kDaySeconds;
// A service stops offering three calendar years after its first offer.
inline constexpr int kOfferYears = 3;

// True when at least `interval` seconds have passed from `since` to `now`; false without `since`.
bool HasElapsed(std::int64_t interval, const PropertyList::Date* since, PropertyList::Date now);

// True when the wait after the last internet access is over. With either date missing there is nothing to wait for.
bool WaitIsOver(const PropertyList::Date* firstAccess, const PropertyList::Date* internetAccess,
                PropertyList::Date now);

// `date` `years` calendar years later, at the same local time of day, in seconds since 1970; 0 for no date or
// years <= 0.
std::int64_t YearsLater(const PropertyList::Date* date, int years);

// True once `now` is strictly later than three calendar years after the first offer; false without a date.
bool OfferTimeIsOver(const PropertyList::Date* firstAccess, PropertyList::Date now);

// Seconds since 1970 of a property-list date.
std::int64_t UnixSeconds(PropertyList::Date date);

}  // namespace care
