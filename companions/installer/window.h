#pragma once

#include <functional>
#include <string>
#include <vector>

#include "companions/installer/package.h"

namespace installer {

using Texts = std::function<std::string(const char* key)>;

// The package that the person chooses in a file dialog; empty when the person cancels.
std::string ChoosePackage(const Texts& text);
// True when the person chose Install.
bool AskToInstall(const Texts& text, const Package& package);
// How a run ended, which the result's icon shows.
enum class Outcome { kDone, kNothingDone, kFailed };
void ShowResult(const Texts& text, const std::string& message, Outcome outcome);

// After the package is installed: its panes from these bundles, one after another, and then the summary, until the
// person closes the window. False when none of them could be loaded: then nothing was shown.
bool ShowPanes(const Texts& text, const Package& package, const std::vector<std::string>& bundles);

}  // namespace installer
