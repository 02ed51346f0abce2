/*
 * Turns a book and a page number into a file URL below the plug-ins folder and opens it in the
 * default browser if the file exists. Both show functions share ShowPage and differ only in the
 * book they pass.
 */
#include "apps/scanprefs/help_pages.h"

#include <optional>
#include <string>
#include <string_view>

#include "apps/scanprefs/records.h"
#include "platform/core/api/files.h"
#include "platform/core/api/fsspec.h"
#include "scan/help/api/help_urls.h"
#include "scan/shared/api/bundle_location.h"

namespace {

struct HelpBook {
  std::string_view base;  // below the plug-ins folder
  std::string_view identifier;
  std::string_view bundleName;
  std::int16_t pages;  // the string list: the folder, then the pages
};

constexpr HelpBook kWindowHelp{"Help/Help", "com.olvex.scan.help", "Help", 15001};
constexpr HelpBook kTroubleAssistant{"Help/Trouble Assistant", "com.olvex.scan.assistant", "Trouble Assistant", 15003};
constexpr std::int16_t kFolderItem = 1;

std::optional<std::string> PlugInsFolder() {
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  if (FindSettingBundleFolder(kPlugInsFolder, &volume, &folder) != 0) return std::nullopt;
  const auto path = platform::PosixPath(FSSpec{volume, folder, {}});
  if (path.error) return std::nullopt;
  return *path;
}

// For kWindowHelp and page 2, list 15001 supplies item 1 as the folder and item 2 as the page,
// below "Help/Help" in the plug-ins folder.
OSErr ShowPage(const HelpBook& book, std::int16_t page) {
  const auto plugIns = PlugInsFolder();
  if (!plugIns) return 0;
  const std::string url =
      help::HtmlFileUrl(help::FileUrl(*plugIns + "/" + std::string(book.base)), book.identifier, book.bundleName,
                        ProgramString(book.pages, kFolderItem), ProgramString(book.pages, page));
  // A page that is not there is not handed to the browser, which would show its own complaint.
  const std::optional<std::string> file = help::PathOf(url);
  if (url.empty() || !file || !platform::Exists(*file)) return 0;
  return help::OpenUrlByDefaultBrowser(url);
}

}  // namespace

OSErr ShowHelpWindow(std::int16_t page) { return ShowPage(kWindowHelp, page); }

OSErr ShowTWHelpWindow(std::int16_t page) { return ShowPage(kTroubleAssistant, page); }

bool IsTwHelpFile() { return PlugInsFolder().has_value(); }
