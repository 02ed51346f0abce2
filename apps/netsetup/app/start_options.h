// The start options that the installer front end leaves for the program, and the files that the program hands back
// at quit: the return code in the installer's copy of the options, and the device set up last.
#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace netsetup {

inline constexpr char kLoadLocalStartOption[] = "LoadLocalStartOption";
inline constexpr char kCablelessManualSettingHelpPaths[] = "CablelessManualSettingHelpPaths";

// Every key that a start-option file may hold; any other stops the start.
inline constexpr std::array<std::string_view, 16> kStartOptionKeys = {
    kLoadLocalStartOption, "Mode",
    "HardwareType",        "ModelName",
    "ConnectionType",      "SetupSequence",
    "CablelessHelpPath",   kCablelessManualSettingHelpPaths,
    "ProductType",         "ScanSetting",
    "DeviceInfoFilePath",  "UI",
    "CablelessTimeout1",   "CablelessTimeout2",
    "ReturnCode",          "DeviceType"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The installer's copy, "/private/tmp/olvextempBV.plist", as it lies here.
std::string InstallerStartOptionPath();
// A file of the program's own options in the bundle's "Contents/Resources/Settings".
std::string OwnStartOptionPath(const std::string& bundlePath, std::string_view name);

struct LoadedStartOptions {
  bool found = false;
  bool local = false;  // from the program's own copy, not from the installer
  platform::PropertyList options;
};

// The program's own copy first, then the installer's when it is younger than an hour and is no left-over holding only
// "ReturnCode", then the program's fallback copy. The installer's copy lies in a folder that every user may write,
// so it counts only as a regular file, not a link, of this user or of root, that nobody else may write and that has
// no second name.
LoadedStartOptions LoadStartOption(const std::string& bundlePath, std::time_t now = std::time(nullptr));

// Writes "ReturnCode" into the options and into the installer's copy, which keeps its other entries and its mode (at
// most 0644); false when that copy is missing or not to be trusted.
bool SaveTerminateOptionWithReturnCode(int code, platform::PropertyList& options);

// "/private/tmp/olvextempTG.plist" with {"TargetMACAddress": mac}, replacing any earlier file, mode 0644.
bool SaveLastTargetFile(const std::string& mac);

// A link to the program, named by the shortcut text with the model name put in, beside the program's own folder;
// only for a program in ".../Applications/Olvex Software/OlvexNet" and a model name that is a plain file name.
// Nothing happens when something is already at that place. The link's path, or nothing.
std::optional<std::string> MakeAliasFile(const std::string& bundlePath, const std::string& shortcutFormat,
                                         const std::string& modelName);

}  // namespace netsetup
