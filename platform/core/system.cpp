#include "platform/core/api/system.h"

#include <unistd.h>

#include <algorithm>
#include <ranges>

#include "platform/core/posix.h"

namespace platform {
namespace {

constexpr std::int32_t kSystemVersion = 0x1060;
constexpr std::int32_t kLargeVolumes = 1 << 4 | 1 << 5;

std::string MessageLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::string locale = Environment(variable); !locale.empty()) return locale;
  }
  return "";
}

}  // namespace

Result<std::int32_t> Gestalt(OSType selector) {
  switch (selector) {
    case 'sysv': return {kSystemVersion};
    case 'fs  ': return {kLargeVolumes};
    case 'ramm': return {static_cast<std::int32_t>(sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE) >> 20)};
    default: return {.error = kUnknownSelector};
  }
}

std::vector<std::string> PreferredLanguages() {
  const std::string wishes = Environment("LANGUAGE") + ':' + MessageLocale() + ":en";
  std::vector<std::string> languages;
  for (const auto wish : std::views::split(wishes, ':')) {
    const std::string locale(wish.begin(), wish.end());  // language_TERRITORY.encoding@variant
    for (const char* end : {".@", "_.@"}) {
      const std::string language = locale.substr(0, locale.find_first_of(end));
      if (language.empty() || language == "C" || language == "POSIX") continue;
      if (!std::ranges::count(languages, language)) languages.push_back(language);
    }
  }
  return languages;
}

}  // namespace platform
