// What every care plug-in's export gathers about the process and the bundle that it runs in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/bundle.h"

namespace care {

// This process's arguments, as the kernel keeps them.
std::vector<std::string> ProcessArguments();

// The plug-in's log: to the system log and standard error while the debug file's "logMode" is on when the plug-in
// is made, and nowhere otherwise.
std::function<void(const std::string& line)> PluginLog();

// Key to text from the bundle's strings; a key that it lacks, or no bundle, shows as itself.
std::function<std::string(std::string_view key)> BundleTexts(platform::BundlePtr bundle);

}  // namespace care
