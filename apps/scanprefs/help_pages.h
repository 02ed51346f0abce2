// The program's help pages: HTML files in help bundles among the program's own plug-ins, opened in the user's web
// browser. The window help is one book; the trouble assistant, when one is installed, another.
#pragma once

#include <cstdint>

#include "platform/core/api/types.h"

// The page of the given item of the page list. 0 when the program's bundle, its plug-ins folder, the help bundle or
// the page is missing, and nothing is shown; otherwise what the browser's launch answers.
OSErr ShowHelpWindow(std::int16_t page);
OSErr ShowTWHelpWindow(std::int16_t page);
// Whether the trouble assistant's place can be named: the program's bundle and its plug-ins folder are found. The
// assistant itself is not looked for.
bool IsTwHelpFile();
