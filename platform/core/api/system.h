// Facts about the machine and its user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/api/types.h"

namespace platform {

// 'sysv': the level of this platform layer, 0x1060. 'fs  ': bits 4 and 5, for volumes above 4 GB and 2 TB.
// 'ramm': physical memory in megabytes. 'sys1', 'sys2', 'sys3': the parts of the system's version, 10, 9 and 0.
// Any other selector: kUnknownSelector.
Result<std::int32_t> Gestalt(OSType selector);

// The level of the system's services as major * 10000 + minor * 100 + patch, for the network programs' version checks.
constexpr std::int32_t OSVersion() { return 100900; }

// Whether the user may change what the installation shares with every user: root, or a member of the group that the
// setting OLVEX_ADMIN_GROUP names ("sudo" without it).
bool IsAdministrator();

// The user's languages, best first, as the locale names them: "de_AT", "de", "en".
std::vector<std::string> PreferredLanguages();

}  // namespace platform
