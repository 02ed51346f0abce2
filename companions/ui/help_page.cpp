/*
 * Finds the enclosing bundle's plug-ins folder, turns it into the file address of a help page and
 * opens that in the default browser, giving false as soon as one step yields nothing.
 */
#include "companions/ui/help_page.h"

#include <string>

#include "platform/core/api/bundle.h"
#include "scan/help/api/help_urls.h"
#include "scan/shared/api/bundle_location.h"

namespace scanui {

bool OpenHelpPage(std::string_view page) {
  const platform::BundlePtr source = ParentBundle();
  if (!source) return false;
  const std::string plugIns = source->FolderPath(platform::BundleFolder::kPlugIns);
  if (plugIns.empty()) return false;
  const std::string url =
      help::HtmlFileUrl(help::FileUrl(plugIns + "/Help/Help"), "com.olvex.scan.help", "Help", "pages", page);
  return !url.empty() && help::OpenUrlByDefaultBrowser(url) == 0;
}

}  // namespace scanui
