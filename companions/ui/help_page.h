// The scan window's help: pages of the scanner software's help book, which lies in the folder "Help" among the data
// source's plug-ins, handed to the desktop's opener of addresses.
#pragma once

#include <string_view>

namespace scanui {

// The page of the help book's "pages" folder, in the user's language; false when there is no such page.
bool OpenHelpPage(std::string_view page);

}  // namespace scanui
