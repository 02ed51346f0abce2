// The optional debug file of CareHost and its plug-ins, "/Users/Shared/com.olvex.tumelo.debug.plist". It lies in a
// folder that every user may write and it can replace the addresses that the plug-ins download from, so it is read
// only when it is a regular file, not a link, of root or of this user, that no one else may write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace care {

inline constexpr std::string_view kDebugFilePath = "/Users/Shared/com.olvex.tumelo.debug.plist";
inline constexpr std::string_view kDebugKeyNetAlertMode = "netAlertMode";
inline constexpr std::string_view kDebugKeyLogMode = "logMode";
inline constexpr std::string_view kDebugKeyAppletServer = "AppletServerURL";
inline constexpr std::string_view kDebugKeyDriverLog = "DriverLog";

// Regular, not a link, owned by root or this user, writable by no one else.
bool IsTrustedFile(const std::string& path);

// The file's dictionary; nothing when it is missing, not trusted, or no dictionary.
std::optional<platform::PropertyList> ReadDebugFile();

// One entry of it: a string (for a CTI number, the address that replaces the redirect answer), an integer, a flag.
std::optional<std::string> DebugFileString(std::string_view key);
std::optional<std::int64_t> DebugFileInteger(std::string_view key);
bool DebugFileFlag(std::string_view key);

}  // namespace care
