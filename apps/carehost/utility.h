// What CareHost asks of the computer (region, language, system version, the network) and its switchable log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace carehost {

class TmoUtility {
 public:
  // The country of the user's locale, upper case: "en_US" gives "US", "fr" gives "US", "zh_Hans_CN" gives "HANS".
  static std::string Regione();
  static std::string RegioneOf(std::string_view localeIdentifier);
  // The user's first language: "en" for "en-GB", a few old names mapped; absent without one.
  static std::optional<std::string> Language();
  static std::string LanguageOf(std::string_view preferred);
  static std::string IsoCode(std::string_view text);
  static std::string Wsi() { return "1"; }
  static std::string CpuMode() { return "MI"; }
  // The three parts of the system's version without separators, "1090"; absent when one cannot be read.
  static std::optional<std::string> OsVersion();
  static std::int32_t OsMinorVersion();
  static std::int32_t OsBugFixVersion();
  // Older than 10.4.11, where the downloader does not run.
  static bool IsOsOlderThan10411();

  // A network link other than the loopback one is up.
  static bool IsNetworkConnection();
  // The reachability probe answered. Its address is a setting of the host.
  static bool IsInternetConnection();
  static bool IsInternetConnectionAt(const std::string& probeUrl);

  static bool IsValue(const std::optional<std::string>& text) { return text && !text->empty(); }
  // Absent when either is empty.
  static std::optional<std::string> CutStringFromString(std::string_view text, std::string_view separator);
  // The folder and its missing parents, each with mode 0777, for the files that every user's processes share.
  static bool CreateFolderAtPath(const std::string& path);
  // A file, a link itself or a whole folder; true when nothing stands there afterwards.
  static bool RemoveFileAtPath(const std::string& path);
  static std::optional<std::vector<std::string>> DirectoryContentsAtPath(const std::string& path);
  static std::optional<std::vector<std::string>> AddPathFile(const std::string& folder,
                                                             const std::vector<std::string>& names);
};

// A setting of CareHost's Info.plist; `fallback` when there is none (in tests, outside the bundle).
std::string HostSetting(std::string_view key, std::string_view fallback);

inline constexpr std::string_view kRedirectServiceSetting = "OlvexRedirectServiceURL";
inline constexpr std::string_view kReachabilityProbeSetting = "OlvexReachabilityProbeURL";

// Written only when the debug file turns "logMode" on, to standard error. A serial appears in it masked.
class TmoLogController {
 public:
  TmoLogController();
  explicit TmoLogController(bool on) : logModeFlag_(on) {}
  bool IsOn() const { return logModeFlag_; }
  void WriteLog(std::string_view line) const;

 private:
  bool logModeFlag_ = false;
};

}  // namespace carehost
