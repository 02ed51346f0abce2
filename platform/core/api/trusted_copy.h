// Whether a copy of a bundle that lies in the installation is one that only root, or the user that it is looked up
// for, can have put there or changed. Others may have made a folder of the installation their own, or one that
// anybody may write: what lies in it is not theirs to offer, neither to be started nor to count as the installed
// version.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

// Besides root, the one whose copies are believed: a user, with the group that their own files and folders have.
struct CopyOwner {
  uid_t uid;
  gid_t gid;
};
// The user that this process runs as.
CopyOwner ThisUser();

// Whether the access list of the item at `path`, whose `status` was just taken, lets anybody but root, `owner` and
// their groups write it; false where it has none. A mode's bits do not tell it: with a list, its group bits show only
// the widest grant of the list's entries. A list that cannot be read is taken for one that lets others write.
bool AccessListLetsOthersWrite(const std::string& path, const struct stat& status, CopyOwner owner = ThisUser());

// A copy of more items than this is not looked through, and not believed: no application holds as many.
inline constexpr std::uint32_t kMostItemsOfACopy = 100'000;

// Whether the bundle at `copy`, found below `installation` (one of the installation's folders), is believed: every
// folder from `installation` down to it, the bundle itself and everything in it belong to root or to `owner`, and
// nobody else may write them, by their mode or by an access list (a folder of the group of root or of the owner may
// be written by that group). A link on that way, or in the bundle, must be theirs too, and so must every link and
// folder on the way to where it leads, from the top of the machine, and what lies there; on that way (but for the
// installation's own, down to a copy) a shared folder with the sticky bit counts as closed. A link in the bundle to
// where nothing is yet is believed only where nobody else could make that item. False for a copy that does not lie
// below `installation`, or that cannot be looked at.
bool IsTrustedCopy(const std::string& copy, const std::string& installation, CopyOwner owner = ThisUser());

}  // namespace platform
