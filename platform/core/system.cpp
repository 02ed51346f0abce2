/*
 * Answers questions about the system and its user from constants, sysconf, the account databases
 * and the environment. Nothing is cached here, so a changed variable counts from the next call.
 * PreferredLanguages builds on MessageLocale, while Gestalt and IsAdministrator stand alone.
 */
#include "platform/core/api/system.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <ranges>

#include "platform/core/posix.h"

namespace platform {
namespace {

constexpr std::int32_t kSystemVersion = 0x1060;
// The system's version in its three parts, as the network programs' OSVersion() gives it.
constexpr std::int32_t kSystemMajor = 10;
constexpr std::int32_t kSystemMinor = 9;
constexpr std::int32_t kSystemBugFix = 0;
constexpr std::int32_t kLargeVolumes = 1 << 4 | 1 << 5;

// An empty variable passes the choice on: an empty LC_ALL and LC_MESSAGES with LANG=de_DE give
// de_DE.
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
    case 'sys1': return {kSystemMajor};
    case 'sys2': return {kSystemMinor};
    case 'sys3': return {kSystemBugFix};
    case 'fs  ': return {kLargeVolumes};
    // Memory in MiB: 4194304 pages of 4096 bytes give 16384. The shift comes before the cast, as
    // the byte count may not fit 32 bits.
    case 'ramm': return {static_cast<std::int32_t>(sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE) >> 20)};
    default: return {.error = kUnknownSelector};
  }
}

bool IsAdministrator() {
  const uid_t user = getuid();
  if (user == 0) return true;
  std::string groupName = Environment("OLVEX_ADMIN_GROUP");
  if (groupName.empty()) groupName = "sudo";

  std::vector<char> buffer(16384);
  passwd account{};
  passwd* found = nullptr;
  if (getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  group entry{};
  group* admins = nullptr;
  std::vector<char> groupBuffer(16384);
  if (getgrnam_r(groupName.c_str(), &entry, groupBuffer.data(), groupBuffer.size(), &admins) != 0 || !admins) {
    return false;
  }
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  while (getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0) {
    // A failed call puts the number needed into count; if that is no larger than the room given,
    // another round would fail the same way.
    if (count <= static_cast<int>(groups.size())) return false;
    groups.resize(static_cast<std::size_t>(count));
  }
  // Cuts off the unused entries, whose zeros would match a group with id 0.
  groups.resize(static_cast<std::size_t>(count));
  return std::ranges::count(groups, admins->gr_gid) > 0;
}

std::vector<std::string> PreferredLanguages() {
  const std::string wishes = Environment("LANGUAGE") + ':' + MessageLocale() + ":en";
  std::vector<std::string> languages;
  for (const auto wish : std::views::split(wishes, ':')) {
    const std::string locale(wish.begin(), wish.end());  // language_TERRITORY.encoding@variant
    // The fuller name goes first: de_DE.UTF-8 gives de_DE, then de. A plain "de" comes out twice,
    // and the check for duplicates drops the second.
    for (const char* end : {".@", "_.@"}) {
      const std::string language = locale.substr(0, locale.find_first_of(end));
      if (language.empty() || language == "C" || language == "POSIX") continue;
      if (!std::ranges::count(languages, language)) languages.push_back(language);
    }
  }
  return languages;
}

}  // namespace platform
