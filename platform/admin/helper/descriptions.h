// What binds a firmware updater to its model's folder. The folder is named after the model by the updater's server,
// which signs nothing; the updater itself is an application whose identifier the updaters of several models share.
// What tells one model's from another's is its description, the ".efu" beside the application: a zip of one RCX text
// whose machine identifiers (keys 12 and 16 of its section "A") name the devices that its firmware is for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::admin {

inline constexpr std::string_view kDescriptionExtension = ".efu";

// A description's name: not hidden, ending in ".efu".
bool IsDescriptionName(std::string_view name);

// The machines that the description at `path` names, as one text to compare: its machine identifiers, each list in
// order and without repeats. Nothing when it is no plain file, no zip, holds no visible RCX text, holds texts that name
// different machines, or one that its readers would refuse (a wrong header, an unknown version or file type).
std::optional<std::string> MachinesOf(const std::string& path);

// Whether a folder holds a description atop it, as the folder of an installed firmware updater does (among its first
// 10 000 items).
bool HoldsDescription(const std::string& folder);

}  // namespace platform::admin
