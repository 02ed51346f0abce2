// The folders that a step of the helper's replaced whole (a firmware updater's), each known by the inode of the
// folder that it put there, noted in the staging base where only the helper writes. Only such a folder, or an empty
// one, is replaced whole again: a folder of the installation into which a caller moved a signed updater of their
// choosing (its manuals, say) is no updater's folder, and all that it holds would go with it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::admin {

inline constexpr std::string_view kReplacedFile = "replaced";
// The notes hold one line for each folder that still stands where a step put it; more than this is none of ours.
inline constexpr std::size_t kMaxReplacedBytes = 4u << 20;

// Whether the folder at `folder` is the one that a step put there.
bool WasReplaced(const std::string& base, const std::string& folder);

// Notes, before it takes its place, that the folder now at `laid` is put at `folder`, and forgets what no longer stands
// where it was put. A folder is known by its inode and the time it was made, so that one made later that took the
// inode of a noted folder gone meanwhile is not taken for it. False when the note cannot be written or cannot hold
// the path (a line break); errno tells why.
bool NoteReplaced(const std::string& base, const std::string& folder, const std::string& laid);

}  // namespace platform::admin
