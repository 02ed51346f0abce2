/*
 * Answers questions about the user's locale, the system's version and the network, and does small
 * jobs on strings, files, settings and a log. Region and language each come as a pair of methods:
 * one fetches the current value and hands it to a second that works on text alone. Failure comes
 * back as an absent value, false or a fallback, so callers have to look at the result.
 */
#include "apps/carehost/utility.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/core/api/bundle.h"
#include "platform/core/api/system.h"
#include "platform/http/api/http.h"
#include "plugins/care/shared/api/debug_file.h"

namespace carehost {

namespace {

// The first variable that is set and not empty wins, so LC_ALL overrides LANG. A locale of
// "C.UTF-8" is cut to "C", which has no underscore and so ends as region "US".
std::string CurrentLocaleIdentifier() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string identifier(value);
    // "de_DE.UTF-8@euro": the character set is no part of the identifier, an option is.
    const std::size_t dot = identifier.find('.');
    if (dot != std::string::npos) {
      const std::size_t at = identifier.find('@', dot);
      identifier = identifier.substr(0, dot) + (at == std::string::npos ? "" : identifier.substr(at));
    }
    return identifier;
  }
  return "";
}

// The older names of the language list, and what the services call those languages.
const std::map<std::string_view, std::string_view>& OldLanguageNames() {
  static const std::map<std::string_view, std::string_view> kOldNames = {
      {"no", "nb"},      {"Japanese", "ja"}, {"English", "en"}, {"French", "fr"}, {"German", "de"},
      {"Spanish", "es"}, {"Italian", "it"},  {"Dutch", "nl"},   {"zh_CN", "zh"},  {"zh_TW", "tw"}};
  return kOldNames;
}

std::optional<std::int32_t> VersionPart(platform::OSType selector) {
  const auto part = platform::Gestalt(selector);
  return part ? std::optional(*part) : std::nullopt;
}

}  // namespace

// Cuts at the first "_" or "-", whichever comes sooner: "Hans_CN" gives "HANS". The cast to
// unsigned char is needed because std::toupper is undefined for most negative values, which bytes
// beyond ASCII can be.
std::string TmoUtility::IsoCode(std::string_view text) {
  std::string code(text.substr(0, text.find('_')));
  code = code.substr(0, code.find('-'));
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code;
}

std::string TmoUtility::RegioneOf(std::string_view localeIdentifier) {
  if (localeIdentifier.empty()) return "US";
  // The option is cut off first, so that an underscore inside it cannot be taken for the one
  // before the region.
  const std::string_view base = localeIdentifier.substr(0, localeIdentifier.find('@'));
  const std::size_t first = base.find('_');
  if (first == std::string_view::npos) return "US";
  return IsoCode(base.substr(first + 1));
}

std::string TmoUtility::Regione() { return RegioneOf(CurrentLocaleIdentifier()); }

std::string TmoUtility::LanguageOf(std::string_view preferred) {
  const std::size_t dash = preferred.find('-');
  if (dash != std::string_view::npos && dash > 0) return std::string(preferred.substr(0, dash));
  const auto found = OldLanguageNames().find(preferred);
  return std::string(found == OldLanguageNames().end() ? preferred : found->second);
}

std::optional<std::string> TmoUtility::Language() {
  const std::vector<std::string> languages = platform::PreferredLanguages();
  if (languages.empty() || languages.front().empty()) return std::nullopt;
  // The list names them as locales do, "de_AT"; the host's rule reads them written "de-AT". The two Chinese names of
  // its table are names of their own, and "zh_TW" must stay "tw", not become "zh".
  std::string first = languages.front();
  // Without the dashes LanguageOf would find nothing to split and return "de_AT" whole.
  if (!OldLanguageNames().contains(first)) std::replace(first.begin(), first.end(), '_', '-');
  return LanguageOf(first);
}

// The joined text cannot be split again with certainty: 10.1.10 and 10.11.0 both give "10110".
// Comparisons should use the methods that return numbers.
std::optional<std::string> TmoUtility::OsVersion() {
  const auto major = VersionPart('sys1'), minor = VersionPart('sys2'), third = VersionPart('sys3');
  if (!major || !minor || !third) return std::nullopt;
  return std::to_string(*major) + std::to_string(*minor) + std::to_string(*third);
}

std::int32_t TmoUtility::OsMinorVersion() { return VersionPart('sys2').value_or(0); }
std::int32_t TmoUtility::OsBugFixVersion() { return VersionPart('sys3').value_or(0); }

// With minor version 4 the third part decides: 10 is older, 11 is not. A minor version that cannot
// be read counts as 0 and therefore as older.
bool TmoUtility::IsOsOlderThan10411() {
  const std::int32_t minor = OsMinorVersion();
  return minor < 4 || (minor == 4 && OsBugFixVersion() <= 10);
}

bool TmoUtility::IsNetworkConnection() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool up = false;
  for (const ifaddrs* entry = interfaces; entry && !up; entry = entry->ifa_next) {
    // One running interface besides loopback is enough. It shows a link, not that anything can be
    // reached over it.
    up = (entry->ifa_flags & IFF_LOOPBACK) == 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
  }
  freeifaddrs(interfaces);
  return up;
}

bool TmoUtility::IsInternetConnectionAt(const std::string& probeUrl) {
  if (probeUrl.empty()) return false;
  platform::http::Options options;
  options.timeout = std::chrono::seconds(60);
  // Any answer at all shows that the internet is reached.
  options.anyStatus = true;
  const auto result = platform::http::Get(probeUrl, options);
  // An error status such as 404 still counts as reached; a failed request or a status of 0 does
  // not.
  return result.Ok() && result.response.status != 0;
}

bool TmoUtility::IsInternetConnection() { return IsInternetConnectionAt(HostSetting(kReachabilityProbeSetting, "")); }

std::optional<std::string> TmoUtility::CutStringFromString(std::string_view text, std::string_view separator) {
  if (text.empty() || separator.empty()) return std::nullopt;
  std::string result;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(separator, at);
    // On the last round found is npos, and npos - at exceeds what is left, so substr takes the
    // rest. Cutting "-" from "a-b-c" gives "abc". An empty separator is refused above because it
    // would match at the same place forever.
    result.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return result;
    at = found + separator.size();
  }
}

bool TmoUtility::CreateFolderAtPath(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  if (std::filesystem::exists(path, error)) return true;
  std::vector<std::filesystem::path> missing;
  // Collects from the deepest folder upward: with just /a present, /a/b/c gives /a/b/c and then
  // /a/b. The reverse walk below then makes each parent before its child. The root is its own
  // parent, so the break ends a climb that would otherwise not stop.
  for (std::filesystem::path at(path); !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (mkdir(folder->c_str(), 0777) != 0) return false;
    // The mask of the process would take away what other users' processes need.
    chmod(folder->c_str(), 01777);  // Sticky: no user may remove or replace what another put there.
  }
  return std::filesystem::is_directory(path, error);
}

bool TmoUtility::RemoveFileAtPath(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present. A path that never existed gives true.
  return !error && !std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::optional<std::vector<std::string>> TmoUtility::DirectoryContentsAtPath(const std::string& path) {
  std::error_code error;
  // A folder that cannot be opened gives an absent result, an empty folder an empty list.
  std::filesystem::directory_iterator entries(path, error);
  if (error) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.path().filename().string());
  return names;
}

std::optional<std::vector<std::string>> TmoUtility::AddPathFile(const std::string& folder,
                                                                const std::vector<std::string>& names) {
  if (folder.empty() || names.empty()) return std::nullopt;
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    std::error_code error;
    // Names that are no regular file or cannot be read are left out, so the list may be shorter
    // than names, or empty.
    if (std::filesystem::is_regular_file(path, error) && access(path.c_str(), R_OK) == 0) paths.push_back(path);
  }
  return paths;
}

std::string HostSetting(std::string_view key, std::string_view fallback) {
  const platform::BundlePtr bundle = platform::MainBundle();
  const std::string value = bundle ? bundle->InfoString(key) : std::string();
  return value.empty() ? std::string(fallback) : value;
}

// The flag is read once, at construction, so a change to the debug file reaches just the
// controllers made later.
TmoLogController::TmoLogController() : logModeFlag_(care::DebugFileFlag(care::kDebugKeyLogMode)) {}

void TmoLogController::WriteLog(std::string_view line) const {
  if (!logModeFlag_) return;
  // The length goes along because a string_view need not end in a zero byte. The line is printed
  // as it comes, so masking a serial is up to the caller.
  std::fprintf(stderr, "CareHost: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace carehost
