// The answers of the wizard's helpers, each posted with the helper as sender and "Result" in its user info, and the
// notice by which the helpers hear that the program ends.
#pragma once

namespace netsetup {

inline constexpr char kDriverSettingCompletedNotification[] = "OVDriverSettingCompletedNotification";
inline constexpr char kOpenMemoryCardCompletedNotification[] = "OVOpenMemoryCardCompletedNotification";
inline constexpr char kSaveMCMountAppCompletedNotification[] = "OVSaveMCMountAppCompletedNotification";
inline constexpr char kPrinterDiagnosisCompletedNotification[] = "OVPrinterDiagnosisCompletedNotification";

// Posted on the calling thread as the application begins to end, before the framework handle goes.
inline constexpr char kApplicationWillTerminateNotification[] = "NSApplicationWillTerminateNotification";

}  // namespace netsetup
