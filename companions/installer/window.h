#pragma once

#include <functional>
#include <string>

#include "companions/installer/package.h"

namespace installer {

using Texts = std::function<std::string(const char* key)>;

// True when the person chose Install.
bool AskToInstall(const Texts& text, const Package& package);
void ShowResult(const Texts& text, const std::string& message);

}  // namespace installer
