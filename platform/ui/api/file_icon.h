// A file's own icon, as file views show it in place of the one its kind has.
#pragma once

#include <string>

namespace platform {

// The picture file (PNG, SVG, XPM or another picture Qt reads), made at most 32 pixels on its longer side and kept
// as PNG in the item's extended attribute "user.olvex.icon". False when the picture cannot be read or is past eight
// megabytes, or the item
// cannot keep it: a link has no attributes of its own, and nothing is written through one.
bool SetFileIcon(const std::string& item, const std::string& pictureFile);

}  // namespace platform
