#include "platform/core/api/trusted_copy.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool Owned(const struct stat& status, CopyOwner owner) { return status.st_uid == 0 || status.st_uid == owner.uid; }

bool OneOfOurs(std::uint32_t user, CopyOwner owner) { return user == 0 || user == owner.uid; }
bool OneOfOurGroups(std::uint32_t group, CopyOwner owner) { return group == 0 || group == owner.gid; }

// The entries of an access list as the kernel keeps it beside the mode: a version, then a tag, rights and an id each.
constexpr char kAccessListName[] = "system.posix_acl_access";
constexpr std::uint32_t kAccessListVersion = 2;
constexpr std::uint16_t kNamedUser = 0x02, kOwnGroup = 0x04, kNamedGroup = 0x08, kMask = 0x10, kEveryone = 0x20;
constexpr std::uint16_t kWrite = 2;
// An entry is 8 bytes; a list of more than this many is no list that a person made, and is not believed.
constexpr std::size_t kMostAccessEntries = 1024;
constexpr std::size_t kAccessEntryBytes = 8, kAccessHeaderBytes = 4;

// Nobody but the owner writes it, or the owner's group or root's, by its mode or by an access list. A link's own bits
// mean nothing.
bool Closed(const fs::path& path, const struct stat& status, CopyOwner owner) {
  if (S_ISLNK(status.st_mode)) return true;
  if ((status.st_mode & S_IWOTH) != 0) return false;
  if ((status.st_mode & S_IWGRP) != 0 && !OneOfOurGroups(status.st_gid, owner)) return false;
  return !AccessListLetsOthersWrite(path.string(), status, owner);
}

bool Believed(const fs::path& path, CopyOwner owner, struct stat& status) {
  return ::lstat(path.c_str(), &status) == 0 && Owned(status, owner) && Closed(path, status, owner);
}

// The items from `top` down to `path`, both included, as they are written: folders, or links that are the owner's.
// `linked` tells whether a link stood on the way.
bool WayBelieved(const fs::path& top, const fs::path& path, CopyOwner owner, bool& linked) {
  const fs::path relative = path.lexically_normal().lexically_relative(top.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return false;
  fs::path at = top;
  struct stat status {};
  if (!Believed(at, owner, status)) return false;
  linked = linked || S_ISLNK(status.st_mode);
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    at /= part;
    if (!Believed(at, owner, status)) return false;
    if (S_ISLNK(status.st_mode)) {
      linked = true;
    } else if (!S_ISDIR(status.st_mode)) {
      return false;
    }
  }
  return true;
}

// A way is followed through no more links than the kernel follows, and into no more folders that links lead to out of
// a copy than this: one that goes further is not believed.
constexpr int kMostLinksOnAWay = 40;
constexpr int kMostLinkedFolders = 8;

// Where a way from the top of the machine to `path` ends, followed link by link as the kernel follows it: every link on
// it must be root's or the owner's, and every folder one that nobody else may change, but that a shared folder with
// the sticky bit (/tmp) lets nobody take away or replace what is not theirs. `real` is the item that it leads to, with
// no link on its way. Where the way ends before its end, `missing` is set, and it is believed only where nobody else
// could make what is missing: `real` is then the last folder that is there, which must be closed.
bool MachineWayBelieved(const fs::path& path, CopyOwner owner, fs::path& real, bool& missing) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return false;
  std::deque<std::string> parts;
  for (const fs::path& part : absolute.relative_path()) parts.push_back(part.string());
  fs::path at = absolute.root_path();
  struct stat status {};
  if (::lstat(at.c_str(), &status) != 0 || !Owned(status, owner) || !Closed(at, status, owner)) return false;
  int links = 0;
  missing = false;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    if (::lstat(next.c_str(), &status) != 0) {
      missing = true;
      real = at;
      return errno == ENOENT && ::lstat(at.c_str(), &status) == 0 && Closed(at, status, owner);
    }
    if (!Owned(status, owner)) return false;
    if (S_ISLNK(status.st_mode)) {
      if (++links > kMostLinksOnAWay) return false;
      const fs::path text = fs::read_symlink(next, error);
      if (error) return false;
      if (text.is_absolute()) at = text.root_path();
      std::vector<std::string> more;
      for (const fs::path& piece : text.relative_path()) more.push_back(piece.string());
      parts.insert(parts.begin(), more.begin(), more.end());
      continue;
    }
    if (!parts.empty() && !S_ISDIR(status.st_mode)) return false;
    if (!Closed(next, status, owner) && (!S_ISDIR(status.st_mode) || (status.st_mode & S_ISVTX) == 0)) return false;
    at = next;
  }
  real = at;
  return true;
}

bool Within(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// Everything that the copy holds, and where each link in it leads out of it: the way there as a machine's shared
// folders are looked at, the item there, and what a folder there holds, by the same rule. Nothing that could be
// made where a link leads yet leads nowhere. `depth` counts the folders that links led to on the way here.
bool ContentsBelieved(const fs::path& real, CopyOwner owner, int depth = 0) {
  std::error_code error;
  std::uint32_t items = 0;
  for (fs::recursive_directory_iterator it(real, error); !error && it != fs::end(it); it.increment(error)) {
    if (++items > kMostItemsOfACopy) return false;
    struct stat status {};
    if (!Believed(it->path(), owner, status)) return false;
    if (!S_ISLNK(status.st_mode)) continue;
    fs::path target;
    bool missing = false;
    if (!MachineWayBelieved(it->path(), owner, target, missing)) return false;
    if (missing || target == real || Within(target, real)) continue;
    if (!Believed(target, owner, status)) return false;
    if (S_ISDIR(status.st_mode) && (depth >= kMostLinkedFolders || !ContentsBelieved(target, owner, depth + 1))) {
      return false;
    }
  }
  return !error;
}

}  // namespace

// With an access list, the mode's group bits are only the widest that an entry but the owner's may have; what each
// entry grants within that decides.
bool AccessListLetsOthersWrite(const std::string& path, const struct stat& status, CopyOwner owner) {
  // Without a grant of writing in the group bits, no entry of a list may write either.
  if (S_ISLNK(status.st_mode) || (status.st_mode & S_IWGRP) == 0) return false;
  std::array<std::uint8_t, kAccessHeaderBytes + kMostAccessEntries * kAccessEntryBytes> bytes{};
  const ssize_t length = ::lgetxattr(path.c_str(), kAccessListName, bytes.data(), bytes.size());
  if (length < 0) return errno != ENODATA && errno != ENOTSUP;
  ByteReader reader(std::span(bytes.data(), static_cast<std::size_t>(length)), std::endian::little);
  if (reader.U32() != kAccessListVersion || (reader.Remaining() % kAccessEntryBytes) != 0) return true;
  struct Entry {
    std::uint16_t tag, rights;
    std::uint32_t id;
  };
  std::vector<Entry> entries;
  std::uint16_t mask = 07;
  while (reader.Remaining() > 0) {
    const Entry entry{.tag = reader.U16(), .rights = reader.U16(), .id = reader.U32()};
    if (entry.tag == kMask) mask = entry.rights;
    entries.push_back(entry);
  }
  if (reader.Overran()) return true;
  return std::ranges::any_of(entries, [&](const Entry& entry) {
    const bool writes = (entry.rights & (entry.tag == kEveryone ? 07 : mask) & kWrite) != 0;
    switch (entry.tag) {
      case kNamedUser: return writes && !OneOfOurs(entry.id, owner);
      case kOwnGroup: return writes && !OneOfOurGroups(status.st_gid, owner);
      case kNamedGroup: return writes && !OneOfOurGroups(entry.id, owner);
      case kEveryone: return writes;
      default: return false;
    }
  });
}

CopyOwner ThisUser() { return {.uid = ::geteuid(), .gid = ::getegid()}; }

bool IsTrustedCopy(const std::string& copy, const std::string& installation, CopyOwner owner) {
  if (copy.empty() || installation.empty()) return false;
  bool linked = false;
  if (!WayBelieved(installation, copy, owner, linked)) return false;
  std::error_code error;
  fs::path real = fs::canonical(copy, error);
  if (error) return false;
  if (linked) {
    // Where a link leads, the way there is looked at as well, link by link: within the installation as the way to
    // any copy is, and everywhere as the machine's folders are.
    bool missing = false;
    if (!MachineWayBelieved(copy, owner, real, missing) || missing) return false;
    const fs::path top = fs::canonical(installation, error);
    if (error) return false;
    bool again = false;
    if (Within(real, top) && !WayBelieved(top, real, owner, again)) return false;
  }
  struct stat status {};
  if (!Believed(real, owner, status) || !S_ISDIR(status.st_mode)) return false;
  return ContentsBelieved(real, owner);
}

}  // namespace platform
