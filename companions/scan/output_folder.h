// The output's folder, held from the moment the job begins. A scan takes minutes, in which the folder may be moved
// and a link or another folder put at its path: every file that the job writes at the end still goes into the folder
// that the user named, wherever it is by then, never through what has come to stand at its path.
#pragma once

#include <string>

namespace output_folder {

// Holds the folder of `file` and answers the path by which the job reaches `file` from now on, through the held
// folder. Where the folder cannot be opened (it is missing, or may not be entered), `file` itself, so that the checks
// that follow say why.
std::string Hold(const std::string& file);

// The text with each path through the held folder given back as the user named it: for what the user is told.
std::string Shown(std::string text);

}  // namespace output_folder
