// What a care plug-in does with an installer archive once it has come: unpack it, find the installer in it, and
// start that only when the one verifier passes it. And how a plug-in knows that the launch agent started its host.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/signature/api/signature.h"

namespace care {

// The host's argument when the launch agent starts it, as one whole argument.
inline constexpr std::string_view kLaunchAgentArgument = "-NAV:AGNT";
bool IsLaunchedByLaunchAgents(std::span<const std::string> arguments);

// Unpacks `archive` into `folder` with the archive reader's secure rules (no member is written outside the folder
// or through a link), takes the folder's first entry, in listing order, that is an application or a folder package
// with its program, and opens it once the verifier passes it with one of `keys`: a name ending in "pkg" or "mpkg"
// with the application that takes such documents, anything else as an application. A start posts the workspace's
// launch notice. Gives the installer's path, also when opening it failed. When the archive does not unpack, holds no
// installer, or holds one that the verifier refuses, the folder is deleted and nothing is given.
std::optional<std::string> UnpackAndKickInstaller(const std::string& archive, const std::string& folder,
                                                  std::span<const platform::signature::PublicKey> keys);

}  // namespace care
