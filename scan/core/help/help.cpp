#include "scan/core/help/help.h"

#include <filesystem>

#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/resources.h"
#include "platform/events/api/programs.h"
#include "scan/imageproc/api/resource_switch.h"
#include "scan/shared/api/bundle_location.h"

namespace {

constexpr char kFileScheme[] = "file://";
constexpr char kHelpPath[] = "Help/Help", kHelpIdentifier[] = "com.olvex.scan.help", kHelpName[] = "Help";
constexpr char kTroublePath[] = "Help/Trouble Assistant", kTroubleIdentifier[] = "com.olvex.scan.assistant",
               kTroubleName[] = "Trouble Assistant";
// Where the system keeps the help of installed software.
constexpr char kSystemHelpFolder[] = "/Library/Documentation/Help";

std::int16_t g_helpVolume = 0;
std::int32_t g_helpDirectory = 0;

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
}

std::string Escaped(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = kFileScheme;
  for (const unsigned char c : path) {
    if (IsUnreserved(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every escape but that of the space is undone; the browser is handed the space still escaped.
std::optional<std::string> UnescapedButSpaces(std::string_view url) {
  std::string text;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      text += url[i];
      continue;
    }
    if (i + 2 >= url.size()) return std::nullopt;
    const int high = HexValue(url[i + 1]), low = HexValue(url[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    if (c == ' ' || c == '\0') {
      if (c == '\0') return std::nullopt;
      text.append(url.substr(i, 3));
    } else {
      text += c;
    }
    i += 2;
  }
  return text;
}

// The folder of a file URL that this module made. Every escape is undone once, so that a folder whose name holds
// "%20" itself is not taken for one with a space.
std::optional<std::string> PathOf(std::string_view url) {
  if (!url.starts_with(kFileScheme)) return std::nullopt;
  std::string path;
  for (std::size_t i = std::size(kFileScheme) - 1; i < url.size(); ++i) {
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    const int high = i + 2 < url.size() ? HexValue(url[i + 1]) : -1, low = high < 0 ? -1 : HexValue(url[i + 2]);
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::string PageName(std::int16_t list, std::int16_t item) {
  const platform::ResFileGuard resources(g_MyRefNum);
  const platform::Result<std::string> text = platform::GetIndString(list, item);
  return text ? text.value : std::string();
}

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
  const std::string plugIns = parent->FolderPath(platform::BundleFolder::kPlugIns);
  ReleaseCFBundleLoaded(&parent);
  if (plugIns.empty()) return {};
  return Escaped(plugIns + "/" + std::string(relativePath));
}

std::string GetCurrentLocalizationStr(std::string_view bundleURL, std::string_view identifier) {
  platform::BundlePtr bundle = platform::FindBundle(identifier);
  if (!bundle) {
    const std::optional<std::string> path = PathOf(bundleURL);
    if (!path) return {};
    bundle = platform::OpenBundle(*path);
  }
  return bundle ? bundle->PreferredLocalization() : std::string();
}

std::string GetHtmlFileURL(std::string_view bundleURL, std::string_view identifier, std::string_view bundleName,
                           std::int16_t list, std::int16_t folderItem, std::int16_t pageItem) {
  if (bundleURL.empty() || identifier.empty() || bundleName.empty()) return {};
  const std::string localization = GetCurrentLocalizationStr(bundleURL, identifier);
  const std::string folder = PageName(list, folderItem), page = PageName(list, pageItem);
  const std::optional<std::string> base = PathOf(bundleURL);
  if (localization.empty() || folder.empty() || page.empty() || !base) return {};
  // The name replaces the last part of the bundle's address, as a relative address does.
  const std::filesystem::path bundle(*base);
  const std::filesystem::path file =
      bundle.parent_path() / std::string(bundleName) / "Contents/Resources" / (localization + ".lproj") / folder / page;
  return Escaped(file.lexically_normal().string());
}

OSErr OpenURLByDefaultBrowser(std::string_view url) {
  if (url.empty()) return platform::kBadParameter;
  const std::optional<std::string> text = UnescapedButSpaces(url);
  if (!text) return platform::kNoErr;
  return LaunchURL(text->c_str());
}

OSErr LaunchURL(const char* url) { return url ? platform::OpenUrl(url) : platform::kBadParameter; }

OSErr ShowHelpWindow(std::int16_t pageItem) {
  return ShowPage(kHelpPath, kHelpIdentifier, kHelpName, kHelpPages, pageItem);
}

OSErr ShowTWHelpWindow(std::int16_t pageItem) {
  return ShowPage(kTroublePath, kTroubleIdentifier, kTroubleName, kTroublePages, pageItem);
}

std::int16_t IsTwHelpFile() { return GetHelpBundleURL(kTroublePath).empty() ? 0 : 1; }

void InitHelpLocation(std::int16_t volume, std::int32_t directory) {
  g_helpVolume = volume;
  g_helpDirectory = directory;
}

OSErr ShowSettingHelpWindow(std::int16_t pageItem) {
  const std::filesystem::path help = platform::SystemPath(kSystemHelpFolder);
  if (!std::filesystem::is_directory(help)) return platform::kFileNotFound;
  const std::string folder = PageName(kSettingPages, 2), page = PageName(kSettingPages, pageItem);
  if (folder.empty() || page.empty()) return platform::kFileNotFound;
  return std::filesystem::is_regular_file(help / folder / page) ? platform::kNoErr : platform::kFileNotFound;
}
