// Version texts as the suite compares them: "2.10" after "2.9", "2.0" equal to "2.0.0".
#pragma once

#include <string_view>

namespace platform {

// -1, 0 or 1. The texts are split at each "."; components compare with their digit runs as numbers (leading zeros
// aside) and other characters one by one. With `longest` the longer component list counts, and a surplus component
// other than exactly "0" decides; otherwise only the components both have.
int CompareVersions(std::string_view left, std::string_view right, bool longest = true);

}  // namespace platform
