/*
 * Answers questions about the locale and builds the redirect address from the caller's pairs.
 * CurrentLocale reads the environment anew on each call, and the locale answers are shaped from
 * its two texts; nothing is remembered between calls. The country list and the host come from the
 * bundle's property list instead. Texts leave through Copy, which turns an empty one into null.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "companions/informationservice/api/information_service.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/url_text.h"

namespace {

struct Locale {
  std::string language;  // "de"
  std::string country;   // "AT"
};

// "de_AT.UTF-8@euro" -> de, AT. "C" and "POSIX" name no language.
Locale CurrentLocale() {
  const char* chosen = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as not set, and the next one is tried.
    if (value != nullptr && *value != '\0') {
      chosen = value;
      break;
    }
  }
  std::string_view text = chosen != nullptr ? chosen : "";
  text = text.substr(0, text.find_first_of(".@"));
  if (text == "C" || text == "POSIX") return {};
  Locale locale;
  const std::size_t underscore = text.find('_');
  for (const char c : text.substr(0, underscore)) {
    // One character that is not a letter discards the whole locale. The casts to unsigned char are
    // needed because the character functions do not accept negative values.
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    locale.language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (underscore != std::string_view::npos) {
    for (const char c : text.substr(underscore + 1)) {
      // A malformed country costs only the country: "de_AT-x" still gives "de".
      if (!std::isalnum(static_cast<unsigned char>(c))) return {.language = locale.language};
      locale.country += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return locale;
}

char* Copy(const std::string& text) {
  // Null can therefore mean that there is no text or that memory ran out.
  if (text.empty()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

OLVEX_EXPORT char* OlvexInformationService_getCountry() {
  return platform::ExportGuard(static_cast<char*>(nullptr), [] { return Copy(CurrentLocale().country); });
}

OLVEX_EXPORT char* OlvexInformationService_getLanguage() {
  return platform::ExportGuard(static_cast<char*>(nullptr), [] { return Copy(CurrentLocale().language); });
}

OLVEX_EXPORT char* OlvexInformationService_getCentralizationLanguage() {
  return platform::ExportGuard(static_cast<char*>(nullptr), [] {
    const Locale locale = CurrentLocale();
    // This holds even when a country is known. With a language alone the answer has no hyphen, as
    // in "DE".
    if (locale.language.empty()) return Copy("EN");
    return Copy(Upper(locale.language) + (locale.country.empty() ? "" : "-" + locale.country));
  });
}

OLVEX_EXPORT std::uint8_t OlvexInformationService_checkAmericanByRegion() {
  return platform::ExportGuard(std::uint8_t{0}, [] {
    const std::string country = CurrentLocale().country;
    const platform::BundlePtr bundle = platform::ThisBundle();
    if (country.empty() || !bundle) return std::uint8_t{0};
    if (const auto* list = bundle->Info().Find<platform::PropertyList::Array>("OISAmericanCountries")) {
      for (const platform::PropertyList& entry : *list) {
        // The comparison is exact and the country is in upper case, so the list's codes must be
        // too. Entries that are not strings are passed over.
        if (const auto* code = entry.As<std::string>(); code != nullptr && *code == country) return std::uint8_t{1};
      }
    }
    return std::uint8_t{0};
  });
}

OLVEX_EXPORT char* OlvexInformationService_getGoOlvexURLforPosition(const char* const* keys, const char* const* values,
                                                                    std::int32_t count) {
  return platform::ExportGuard(static_cast<char*>(nullptr), [&]() -> char* {
    const platform::BundlePtr bundle = platform::ThisBundle();
    const std::string host = bundle ? bundle->InfoString("OISRedirectHost") : std::string();
    if (host.empty() || keys == nullptr || values == nullptr || count < 0) return nullptr;
    std::string address = "https://" + host + "/redirect.aspx?";
    bool first = true;
    for (std::int32_t i = 0; i < count; ++i) {
      // Skipped pairs leave first alone, so that '&' stands only between pairs that were written:
      // a=1, an empty b and c=3 give "a=1&c=3". If none is left, the address ends with the
      // question mark.
      if (keys[i] == nullptr || *keys[i] == '\0' || values[i] == nullptr || *values[i] == '\0') continue;
      if (!first) address += '&';
      // A value is a model's name, a serial or a language: encoded, it stays one parameter whatever it holds.
      address += platform::QueryParameter(keys[i], values[i]);
      first = false;
    }
    return Copy(address);
  });
}
