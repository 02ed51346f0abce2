// Folder ids. An id is a hash of the folder's path; the way back is a link of that name in the user's state folder.
// Making a link is atomic, so processes agree without a lock, and of two paths with one hash the later takes the next
// free id.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// `realPath` is absolute and holds no links.
std::int32_t IdOfFolder(const std::string& realPath);

// Empty for an id that has not been given out.
std::string FolderWithId(std::int32_t id);

}  // namespace platform
