// OlvexInformationService.framework: what the updater asks about the person's place and language, and the address
// of the maker's redirect service. Every text comes back as malloc'd UTF-8, which the caller frees with free(), or
// null when there is none.
//
//   char*   OlvexInformationService_getCountry()                   "AT": the locale's country, upper case
//   char*   OlvexInformationService_getLanguage()                  "de": the locale's language, lower case
//   char*   OlvexInformationService_getCentralizationLanguage()    "DE-AT": the update server's form, "EN" for none
//   uint8_t OlvexInformationService_checkAmericanByRegion()        1 when the country is on the American list
//   char*   OlvexInformationService_getGoOlvexURLforPosition(const char* const* keys, const char* const* values,
//                                                            int32_t count)
//           https://HOST/redirect.aspx?KEY=VALUE&...   in the keys' order, a key without a value left out
//
// The locale is the first of LC_ALL, LC_MESSAGES and LANG that is set ("de_AT.UTF-8"). The host and the American
// country list are the framework's Info.plist entries "OISRedirectHost" and "OISAmericanCountries".
#pragma once

#include <cstdint>

extern "C" {
using OlvexInformationServiceText = char* (*)();
using OlvexInformationServiceFlag = std::uint8_t (*)();
using OlvexInformationServiceRedirect = char* (*)(const char* const* keys, const char* const* values,
                                                  std::int32_t count);
}
