// What the helper meets on the way to a place that it lays an item at, and what an item would make of the folders it
// is laid in. An installation lies in a machine that others shaped: links stand where folders were (/lib into /usr,
// a framework's Resources into its current version, /var/run into /run), and folders hold what others installed.
// The helper lays into them as the machine's own package manager does: through such a link, never over it, and never
// in the place of a folder that holds what it did not bring.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace platform::admin {

// A folder that a step may pass or write into: a real folder of root or of the helper's own user, that nobody else
// may write, by its mode or by an access list. `status` is that of the folder at `path`, just taken.
bool IsOwnFolder(const std::string& path, const struct stat& status);

// Where a link leads: a folder, or no folder (a file, or nothing at all), or a way that the helper does not take.
enum class Leads { kFolder, kNoFolder, kRefused };
struct Way {
  Leads leads = Leads::kRefused;
  std::string folder;  // the real folder that it leads to, for kFolder
  std::string why;     // for kRefused
};

// Follows the link at `link` part by part, as the kernel would were `floor` the root: an absolute target starts at
// the floor, and no way leaves it. Every link on the way must be root's (or the helper's own user's), and every
// folder on it, the link's own included, one that nobody else may write; at most kMaxLinksOnAWay links are followed.
Way FollowLink(const std::string& link, const std::string& floor);

// As many links as the kernel follows on one way: a way of more is refused, a loop among them.
inline constexpr int kMaxLinksOnAWay = 40;

// Whether the way from `folder` along `relative` meets a link that leads out of the folder (an absolute one, one that
// climbs above it, or a loop), followed part by part as the kernel would. A way that ends inside, at something that is
// not there, does not.
bool LeadsOutOf(const std::string& folder, std::string_view relative);

// An application is a folder named as one, or one with Contents/Info.plist.
bool LooksLikeApplication(const std::string& path);

// An application as the programs read it: a folder with an Info.plist that can be read where they look for it, within
// the folder (its Contents, or a framework's Resources).
bool IsApplicationFolder(const std::string& folder);

// Whether laying `item` at `place`, in a folder that is there and is no application, would give that folder the
// look of one: a Contents folder that brings an Info.plist or a Linux folder of programs, a link named Contents
// (there, or in a folder that comes whole), or an Info.plist or a Linux laid into a Contents folder. Every step
// judges by that look, and refuses to lay into what has it.
bool GivesAnApplicationsLook(const std::string& item, const std::string& place);

// Whether `item`, laid at `place`, is a folder under an application's name (".app") that is no application, or,
// `within`, holds one.
bool NamedAsAnApplication(const std::string& item, const std::string& place, bool within);

// Whether `item` laid at `place` would put anything in the place of a bundle's own files, or beside them: its
// Info.plist, its programs (Contents/Linux, a framework version's Linux) or its signature (.signature). Only the
// bundle's own signed copy brings those. Told in `why`.
bool TouchesABundlesOwnFiles(const std::string& item, const std::string& place, std::string& why);

// Whether a folder holds nothing.
bool IsEmptyFolder(const std::string& path);

// Where `path` leads once every link on it is followed; empty when it leads nowhere.
std::string RealPath(const std::string& path);

}  // namespace platform::admin
