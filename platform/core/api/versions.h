// Version texts as the suite compares them: "2.10" after "2.9", "2.0" equal to "2.0.0", "2.0" after "2.0b1".
#pragma once

#include <string_view>

namespace platform {

// Whether a version text begins with a number (blanks around it aside). One that does not ("", "abc", "v3") tells no
// version: it is below every one that does, and no newer than another that does not.
bool IsReadableVersion(std::string_view version);

// -1, 0 or 1. Blanks around a text do not count. A text's release is its leading numbers and "."s, split at each
// "."; the parts compare as numbers (leading zeros aside). With `longest` the longer list of parts counts, and a
// surplus part other than exactly "0" decides; otherwise only the parts both have, and a label after a part that
// is not compared does not count either. What follows the release (after a
// "-", "_", "+", "~" or "."), such as "b1" in "2.0b1" or "rc1" in "2.0-rc1", makes it a pre-release of that release:
// below the release itself, and ordered among the others by its digit runs as numbers and other characters one by
// one, without regard to case.
int CompareVersions(std::string_view left, std::string_view right, bool longest = true);

}  // namespace platform
