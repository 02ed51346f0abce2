// Help pages as the scanning programs open them: pages in the language folders of help bundles, handed to the user's
// web browser as "file://" addresses. ScanCore and the settings utility share these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/types.h"

namespace help {

// "file://" and the path, with its unsafe characters escaped.
std::string FileUrl(std::string_view path);

// The path of a file address; nothing for another scheme or a broken escape. Every escape is undone once, so that a
// folder whose name holds "%20" itself is not taken for one with a space.
std::optional<std::string> PathOf(std::string_view url);

// The language folder of the bundle that suits the user best, such as "en"; empty when it has none.
std::string CurrentLocalization(std::string_view bundleURL, std::string_view identifier);

// The page `folder`/`page` of the language folder of the bundle `bundleName`, which takes the place of the last part
// of `bundleURL` as a relative address does. Empty when a part is missing.
std::string HtmlFileUrl(std::string_view bundleURL, std::string_view identifier, std::string_view bundleName,
                        std::string_view folder, std::string_view page);

// -50 for no address; 0 when it cannot be made text; else what the browser's launch answers.
OSErr OpenUrlByDefaultBrowser(std::string_view url);

}  // namespace help
