// Small text and file helpers that the care plug-ins and the installer services share.
#pragma once

#include <string>
#include <string_view>

namespace care {

// `text` with every occurrence of `cut` taken out.
std::string CutStringFromString(std::string_view text, std::string_view cut);

// True when nothing stands at `path` any more. A link there is removed itself, never what it points at.
bool RemoveFile(const std::string& path);

// Writes `contents` beside `path`, flushes it, gives it `mode` and renames it into place. The new file is made
// afresh and never through a link, so a link planted at the path in a shared folder is replaced, not followed.
bool SaveFileAtomically(const std::string& path, std::string_view contents, unsigned mode);

}  // namespace care
