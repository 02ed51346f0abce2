// How the helper runs a signed script: with no arguments, in a folder it names, as a child that cannot outlive the
// step. Whatever the script starts ends with it as well, when the script ends, when it runs past its time and when
// the helper dies: a process left behind would change the installation while no helper holds its lock, from a
// staging folder that the next helper sweeps.
#pragma once

#include <optional>
#include <string>

#include "platform/core/api/clock.h"

namespace platform::admin {

// The script's exit status (a signal counts as failed, -1), or nullopt when it ran past `limit` and was killed.
// OLVEX_TARGET_ROOT is set to `folder` for it; its output is passed on to the helper's notes (its errors), as far as
// they take it without waiting, since the helper's own output is its conversation with the program.
std::optional<int> RunScriptFile(const std::string& script, const std::string& folder, Duration limit);

}  // namespace platform::admin
