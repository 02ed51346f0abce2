// Facts about this machine, its user and how the updater was started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/bundle.h"

namespace update {

// A network interface other than loopback is up and running. No host is asked.
bool IsNetworkConnecting();
// Free bytes of the volume that holds `path` (or its nearest existing folder), divided `divisions` times by 1024.
std::optional<double> FreeDiskSize(const std::string& path, int divisions);

// The system version padded to three components, "10.9.0".
std::string OsVersionString();
std::vector<std::string> OsVersionComponents();
int OsMajorVersion();
int OsMinorVersion();
int OsBugFixVersion();
// The components written one after another and read as hexadecimal: 10.9.0 is 0x1090.
std::uint32_t OsVersion();
// The hexadecimal form of a dotted version, as OsVersion forms it.
std::uint32_t HexVersionOf(std::string_view dotted);
// The updater's own name in the software list.
std::string SoftwareKeyToUpdateSelf();
// The entry rule of the updater and its agent.
bool MayRun();

// The process's own arguments, which the launch modes are read from. Set once by main.
void SetProcessArguments(int argc, const char* const* argv);
bool HasArgument(std::string_view argument);
inline bool IsLaunchedByOaiCdInstaller() { return HasArgument("-CD:E"); }
inline bool IsLaunchedByWebInstaller() { return HasArgument("-CD:WEBINST"); }
inline bool IsLaunchedByLaunchAgents() { return HasArgument("-NAV:AGNT"); }

// The user's languages as the server's texts are keyed: upper case, "-" between parts, "EN" last when missing.
std::vector<std::string> LanguageList();

// The updater application's bundle, which tests may name through OLVEX_UPDATECENTER_BUNDLE.
platform::BundlePtr ApplicationBundle();
void SetApplicationBundle(platform::BundlePtr bundle);
// The bundle's version from its information file itself.
std::optional<std::string> BundleShortVersion(const std::string& bundlePath);
std::optional<platform::PropertyList> BundleInfo(const std::string& bundlePath);

// Removes every "OLVEX ", "OLVEX_", "Olvex " and "Olvex_".
std::string ConvertDeviceId(std::string_view id);
// The current locale's region, upper case; "US" for a locale without one.
std::string Region();
std::string IsoCode(std::string_view text);
inline std::string CpuMode() { return "MI"; }

// The number of the updater's own language ("LanguageCode" of its texts): JA 1 ... EN 12, anything else 0.
int CurrentLanguageNumber(std::string_view languageCode);

// The agent's hand-off file, in the user's private runtime folder.
std::string AgentHandOffPath();
// The user's private download folder.
std::string DownloadFolderPath();
// The download folder, made when it is missing; empty when there is none to be had, or when what stands in its place
// is not a real folder of this user's that nobody else may write (a link, a file, another user's folder).
std::string UsableDownloadFolder();
// Removes the download folder with all in it, unless another copy of the engine of this user's (a second
// UpdateCenter, an installer's FetchKit) has a download or an install in it: that one's are left alone. True when the
// folder was removed, or there was none. This copy's own use of the folder ends with its removal, and a copy that had
// none keeps no hold on the folder either way.
bool RemoveUnusedDownloadFolder();

}  // namespace update
