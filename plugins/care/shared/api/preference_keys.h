// The files that CareHost, its plug-ins and the installer services share, and the keys of the host's preference
// file. Paths are written as on the machine; MachinePath says where they lie.
#pragma once

#include <string>
#include <string_view>

namespace care {

// Where a machine-wide path lies: as platform::SystemPath has it, except that the machine's preferences
// ("/Library/Preferences/...") lie below OLVEX_HOME when that is set, so that no test writes into the installation.
std::string MachinePath(std::string_view path);

inline constexpr std::string_view kHostPreferencePath = "/var/tmp/olwbsprt/com.olvex.CareHost.plist";
inline constexpr std::string_view kOlderHostPreferencePath =
    "/Library/Preferences/Olvex/CareHost/com.olvex.CareHost.plist";
inline constexpr std::string_view kOlderHostPreferenceFolder = "/Library/Preferences/Olvex/CareHost";
inline constexpr std::string_view kPortalStatePath = "/Library/Preferences/Olvex/com.olvex.Olusp.plist";
inline constexpr std::string_view kResearchPreferencePath = "/var/tmp/olcurepa/com.olvex.Ocrp.plist";
inline constexpr std::string_view kOlderResearchPreferencePath =
    "/Library/Preferences/Olvex/SurveyPlugin/com.olvex.Ocrp.plist";

// Plug-in codes, as the lists of the file hold them.
inline constexpr int kRegisterPluginCode = 1;
inline constexpr int kDownloaderPluginCode = 2;
inline constexpr int kSurveyPluginCode = 3;

// The downloader's.
inline constexpr std::string_view kDeviceIDKey = "kRlxPreferenceDeviceIDKey";
inline constexpr std::string_view kDoNotShowAgainKey = "kRlxDoNotShowThisMessageAgain";
inline constexpr std::string_view kFirstAccessDateKey = "kRlxMXPFirstAccessDate";
inline constexpr std::string_view kInternetAccessTimeKey = "kRlxMXPInternetAccessTime";
inline constexpr std::string_view kWorkModeKey = "rlxWorkMode";
inline constexpr std::string_view kServerURLKey = "kRlxPreferenceServerURL";
// The host's.
inline constexpr std::string_view kInstallerDeviceIDListKey = "kRlxInstallerDeviceIDListKey";
inline constexpr std::string_view kLaunchPluginListKey = "kRlxLaunchPluginListKey";
inline constexpr std::string_view kAppletCommonInformationKey = "kAPLAppletCommonInformation";
// The research plug-in's.
inline constexpr std::string_view kAppletWorkModeKey = "kRlxAppletWorkModeKey";
inline constexpr std::string_view kAppletDeviceIDListKey = "kRlxAppletDeviceIDListArray";
inline constexpr std::string_view kAppletDeviceIDListDeviceIDKey = "kRlxAppletDeviceIDListArrayDeviceIDKey";
inline constexpr std::string_view kAppletDeviceIDListSerialKey = "kRlxAppletDeviceIDListArraySerialKey";
inline constexpr std::string_view kAppletDeviceIDListPrinterInfoKey = "kRlxAppletDeviceIDListArrayPrinterInfoKey";
inline constexpr std::string_view kAppletDoNotShowAgainKey = "kRlxAppletDoNotShowThisMessageAgain";
inline constexpr std::string_view kAppletFirstAccessDateKey = "kRlxAppletFirstAccessDate";
inline constexpr std::string_view kAppletInternetAccessTimeKey = "kRlxAppletInternetAccessTime";
inline constexpr std::string_view kAppletServerBaseURLKey = "kRlxAppletServerBaseURL";
inline constexpr std::string_view kAppletLaunchAgentsLaunchInfoKey = "kRlxAppletLaunchAgentsLaunchInfo";
// The portal install-state file's.
inline constexpr std::string_view kInstallStateKey = "InstallState";
// The research preference file's.
inline constexpr std::string_view kTargetPrinterListKey = "TargetPrinterListKey";
inline constexpr std::string_view kPrinterModelNameKey = "PrinterModelNameKey";
inline constexpr std::string_view kPrinterSerialKey = "PrinterSerialKey";

}  // namespace care
