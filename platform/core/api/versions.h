// Version texts as the suite compares them: "2.10" after "2.9", "2" equal to "2.0.0", "2.0" after "2.0b1".
#pragma once

#include <string_view>

namespace platform {

// Whether a version text begins with a number (blanks around it aside). One that does not ("", "abc", "v3") tells no
// version: it is below every one that does, and no newer than another that does not.
bool IsReadableVersion(std::string_view version);

// -1, 0 or 1. Blanks around a text do not count. A text's release is its leading numbers and "."s, split at each
// "."; each part is its number ("00" is "0", an empty part is 0). With `longest` the longer list of parts counts and a
// part that one text lacks is 0, so that "2", "2.0" and "2.00" are one version; this is one order, which every rule
// that compares versions shares. Otherwise only the parts both have count, and what follows a part that is not
// compared does not count either. A letter that follows the release's last number, directly or after a "-" or "~"
// ("b1" in "2.0b1", "rc1" in "2.0-rc1"), makes it a pre-release of that release: below the release itself. Any other
// text after the release ("+1" in "2.0+1", " (123)", "-1", ".x") makes it a later build of it: above the release.
// Pre-releases, and later builds, of one release are ordered by their texts: digit runs as numbers, other
// characters one by one, without regard to case.
int CompareVersions(std::string_view left, std::string_view right, bool longest = true);

}  // namespace platform
