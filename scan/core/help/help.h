// The help pages of the scan engine. They lie in two help bundles among the data source's plug-ins, each with a
// folder per language; a page is named by a string list of the engine's own resources, whose first item is the folder
// and whose further items are the pages. A page opens in the user's web browser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/api/types.h"

// The lists of page names, and the help bundles that they belong to.
inline constexpr std::int16_t kHelpPages = 15001, kTroublePages = 15003, kSettingPages = 15004;

// URLs are "file://" addresses with their unsafe characters escaped; empty stands for none.
std::string GetHelpBundleURL(std::string_view relativePath);
// The language folder of the bundle that suits the user best, such as "en"; empty when it has none.
std::string GetCurrentLocalizationStr(std::string_view bundleURL, std::string_view identifier);
std::string GetHtmlFileURL(std::string_view bundleURL, std::string_view identifier, std::string_view bundleName,
                           std::int16_t list, std::int16_t folderItem, std::int16_t pageItem);

// -50 for no URL; 0 when it cannot be made text; else what the browser's launch answers.
OSErr OpenURLByDefaultBrowser(std::string_view url);
OSErr LaunchURL(const char* url);

// 0 when the bundle or the page cannot be found, which shows nothing.
OSErr ShowHelpWindow(std::int16_t pageItem);
OSErr ShowTWHelpWindow(std::int16_t pageItem);
// Whether the trouble assistant's place can be named; it is not looked for on disk.
std::int16_t IsTwHelpFile();

void InitHelpLocation(std::int16_t volume, std::int32_t directory);
// 0 when that page of the system's help folder exists, -43 when it does not. Nothing is shown.
OSErr ShowSettingHelpWindow(std::int16_t pageItem);
