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

namespace care {

using platform::PropertyList;

// ---- The maker's words ----
// The callers take them out in different orders, and the order shows where one word ends inside another ("OLVEX
// Olvex_X"), so each keeps its own list.

// The host's device IDs, the plug-ins' status and redirect queries.
inline constexpr std::array<std::string_view, 4> kMakerWordsUpperFirst = {"OLVEX ", "OLVEX_", "Olvex ", "Olvex_"};
// The printer access's device IDs.
inline constexpr std::array<std::string_view, 4> kMakerWordsMixedFirst = {"Olvex ", "Olvex_", "OLVEX ", "OLVEX_"};
// A queue's full device ID from its driver description.
inline constexpr std::array<std::string_view, 1> kMakerWordUpper = {"OLVEX "};
// A queue's device ID from its full device ID.
inline constexpr std::array<std::string_view, 2> kMakerWordsWithBlank = {"Olvex ", "OLVEX "};

// `text` with every occurrence of each word removed, word by word in the list's order.
std::string RemoveMakerWords(std::string_view text, std::span<const std::string_view> words);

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
