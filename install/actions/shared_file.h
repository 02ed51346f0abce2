// Reading and writing files in folders that other users may write, such as the shared temporary folder: nothing
// follows a link, only a regular file of this user or of root is believed, and a new file has its mode and owner
// before it takes its name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace install::actions {

// Whether another user could have written a regular file: others may write it, a group not ours may, or it has a
// second name (a hard link that another made in a shared folder).
bool OthersMayChange(const struct stat& info);

// An open descriptor of the regular file at `path` when it is no link, belongs to this user or root and nobody else
// could have written it; -1 otherwise.
int OpenTrustedFile(const std::string& path);

// The whole contents of such a file; nothing for a link, a file that another user owns or could have written, or
// what cannot be read.
// At most `mostBytes`, which each caller states: a larger file is taken as damaged, and standard error says so.
std::optional<std::string> ReadTrustedFile(const std::string& path, std::size_t mostBytes);
// The rest of an open file, at most `mostBytes`; nothing when it cannot be read or is larger.
std::optional<std::string> ReadOpenFile(int fd, std::size_t mostBytes);

// Whether something stands at the path that must not be replaced or written through: a link, or an item of another
// user than this one and root.
bool IsForeignOrLink(const std::string& path);

// Writes `contents` to a new file beside `path` with `mode`, or with what `mode` allows of the mode of a file of this
// user's that it replaces (a private one stays private; one that others could have changed lends nothing and goes
// first), and this user as owner, with `group` unless it is -1;
// flushes it and renames it over `path`. A kill or a full disk leaves the old file whole. The folder is opened once,
// never through a link in its own place.
bool ReplaceFile(const std::string& path, std::string_view contents, unsigned mode,
                 gid_t group = static_cast<gid_t>(-1));

}  // namespace install::actions
