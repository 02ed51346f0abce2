/*
 * Turns a page's item number into the URL of a help page and opens it in the default browser. The
 * bundle's URL is built first, from the plug-ins folder of the parent bundle, then the names of
 * the page and its folder are read from a string list in this bundle's resources. Both steps rely
 * on g_MyBundle and g_MyRefNum, so IM_Initialization has to run first.
 */
#include "scan/core/help/help.h"

#include <filesystem>

#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/resources.h"
#include "platform/events/api/programs.h"
#include "scan/help/api/help_urls.h"
#include "scan/imageproc/api/resource_switch.h"
#include "scan/shared/api/bundle_location.h"

namespace {

// These paths start at the parent bundle's plug-ins folder and have no leading slash, as
// GetHelpBundleURL puts one in.
constexpr char kHelpPath[] = "Help/Help", kHelpIdentifier[] = "com.olvex.scan.help", kHelpName[] = "Help";
constexpr char kTroublePath[] = "Help/Trouble Assistant", kTroubleIdentifier[] = "com.olvex.scan.assistant",
               kTroubleName[] = "Trouble Assistant";
// Where the system keeps the help of installed software.
constexpr char kSystemHelpFolder[] = "/Library/Documentation/Help";

std::int16_t g_helpVolume = 0;
std::int32_t g_helpDirectory = 0;

// The guard makes this bundle's resource file current for the lookup alone. A string that can't be
// read comes back empty.
std::string PageName(std::int16_t list, std::int16_t item) {
  const platform::ResFileGuard resources(g_MyRefNum);
  const platform::Result<std::string> text = platform::GetIndString(list, item);
  return text ? text.value : std::string();
}

// Item 1 of the list names the folder and the given item the page. The result is kNoErr also when
// either URL is empty and no browser is called, so it doesn't prove that a page was opened.
OSErr ShowPage(const char* path, const char* identifier, const char* name, std::int16_t list, std::int16_t item) {
  const std::string bundle = GetHelpBundleURL(path);
  if (bundle.empty()) return platform::kNoErr;
  const std::string page = GetHtmlFileURL(bundle, identifier, name, list, 1, item);
  return page.empty() ? platform::kNoErr : OpenURLByDefaultBrowser(page);
}

}  // namespace

std::string GetHelpBundleURL(std::string_view relativePath) {
  CFBundleRef parent = nullptr;
  if (CreateParentBundleFromPlugInBundle(&g_MyBundle, &parent) != platform::kNoErr || !parent) return {};
  // The path is held in a string of its own, so the parent can be released before the empty check
  // and no return leaks it.
  const std::string plugIns = parent->FolderPath(platform::BundleFolder::kPlugIns);
  ReleaseCFBundleLoaded(&parent);
  if (plugIns.empty()) return {};
  return help::FileUrl(plugIns + "/" + std::string(relativePath));
}

std::string GetCurrentLocalizationStr(std::string_view bundleURL, std::string_view identifier) {
  return help::CurrentLocalization(bundleURL, identifier);
}

std::string GetHtmlFileURL(std::string_view bundleURL, std::string_view identifier, std::string_view bundleName,
                           std::int16_t list, std::int16_t folderItem, std::int16_t pageItem) {
  return help::HtmlFileUrl(bundleURL, identifier, bundleName, PageName(list, folderItem), PageName(list, pageItem));
}

OSErr OpenURLByDefaultBrowser(std::string_view url) { return help::OpenUrlByDefaultBrowser(url); }

OSErr LaunchURL(const char* url) { return url ? platform::OpenUrl(url) : platform::kBadParameter; }

OSErr ShowHelpWindow(std::int16_t pageItem) {
  return ShowPage(kHelpPath, kHelpIdentifier, kHelpName, kHelpPages, pageItem);
}

OSErr ShowTWHelpWindow(std::int16_t pageItem) {
  return ShowPage(kTroublePath, kTroubleIdentifier, kTroubleName, kTroublePages, pageItem);
}

// Gives 0 when, for example, the parent bundle or its plug-ins folder can't be found.
std::int16_t IsTwHelpFile() { return GetHelpBundleURL(kTroublePath).empty() ? 0 : 1; }

void InitHelpLocation(std::int16_t volume, std::int32_t directory) {
  g_helpVolume = volume;
  g_helpDirectory = directory;
}

OSErr ShowSettingHelpWindow(std::int16_t pageItem) {
  const std::filesystem::path help = platform::SystemPath(kSystemHelpFolder);
  if (!std::filesystem::is_directory(help)) return platform::kFileNotFound;
  // In this list item 2 names the folder, not item 1 as in ShowPage.
  const std::string folder = PageName(kSettingPages, 2), page = PageName(kSettingPages, pageItem);
  if (folder.empty() || page.empty()) return platform::kFileNotFound;
  return std::filesystem::is_regular_file(help / folder / page) ? platform::kNoErr : platform::kFileNotFound;
}
