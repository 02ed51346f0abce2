// The system's version as one number, major × 10000 + minor × 100 + third component (10.4.11 is 100411), and a tick
// counter of sixtieths of a second.
#pragma once

#include <cstdint>
#include <string_view>

namespace printer::xio {

// The number that a system whose version file holds nothing usable answers.
inline constexpr std::int32_t kFallbackOSVersion = 100900;
inline constexpr char kSystemVersionFile[] = "/System/Library/CoreServices/SystemVersion.plist";

// A "ProductVersion" text by the version rule: 4 to 8 characters, two digits (not 00), a point, a minor number of
// one or two digits, then the end or a point and an optional third component of one or two digits. Anything else
// is kFallbackOSVersion.
std::int32_t OSVersionFromProductVersion(std::string_view version);

// The version of the running system from its version file, computed once.
std::int32_t OSVersion();

// Sixtieths of a second since one second before the first call.
std::uint32_t XTickCount();

}  // namespace printer::xio
