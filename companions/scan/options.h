// The command line of olvex-scan, read in a file of its own: the command-line library is slow to compile.
#pragma once

#include <optional>

#include "companions/scan/job.h"

inline constexpr char kName[] = "olvex-scan";

// Fills `job` and `list` from the command line; a status to exit with at once for --help. Throws std::runtime_error
// for a command line that cannot be read, with the sentence that says why.
std::optional<int> ReadCommandLine(int argc, char** argv, Job& job, bool& list);
