#include "platform/core/api/trusted_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool Owned(const struct stat& status, CopyOwner owner) { return status.st_uid == 0 || status.st_uid == owner.uid; }

// Nobody but the owner writes it, or the owner's group or root's. A link's own bits mean nothing.
bool Closed(const struct stat& status, CopyOwner owner) {
  if (S_ISLNK(status.st_mode)) return true;
  if ((status.st_mode & S_IWOTH) != 0) return false;
  return (status.st_mode & S_IWGRP) == 0 || status.st_gid == 0 || status.st_gid == owner.gid;
}

bool Believed(const fs::path& path, CopyOwner owner, struct stat& status) {
  return ::lstat(path.c_str(), &status) == 0 && Owned(status, owner) && Closed(status, owner);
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

// The folders that lead to `real` from the top of the machine, outside the installation: a shared folder with the
// sticky bit (/tmp) lets nobody take away what is not theirs.
bool MachineWayBelieved(const fs::path& real, CopyOwner owner) {
  fs::path at;
  for (const fs::path& part : real.parent_path()) {
    at /= part;
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || !Owned(status, owner)) return false;
    if (!Closed(status, owner) && (status.st_mode & S_ISVTX) == 0) return false;
  }
  return true;
}

// Everything that the copy holds, never through a link.
bool ContentsBelieved(const fs::path& real, CopyOwner owner) {
  std::error_code error;
  std::uint32_t items = 0;
  for (fs::recursive_directory_iterator it(real, error); !error && it != fs::end(it); it.increment(error)) {
    if (++items > kMostItemsOfACopy) return false;
    struct stat status {};
    if (!Believed(it->path(), owner, status)) return false;
  }
  return !error;
}

}  // namespace

CopyOwner ThisUser() { return {.uid = ::geteuid(), .gid = ::getegid()}; }

bool IsTrustedCopy(const std::string& copy, const std::string& installation, CopyOwner owner) {
  if (copy.empty() || installation.empty()) return false;
  bool linked = false;
  if (!WayBelieved(installation, copy, owner, linked)) return false;
  std::error_code error;
  const fs::path real = fs::canonical(copy, error);
  if (error) return false;
  if (linked) {
    // Where a link leads, the way there is looked at as well: within the installation as the way to any copy is,
    // elsewhere as the machine's folders are.
    const fs::path top = fs::canonical(installation, error);
    if (error) return false;
    bool again = false;
    const fs::path relative = real.lexically_relative(top);
    const bool inside = !relative.empty() && *relative.begin() != "..";
    if (inside ? !WayBelieved(top, real, owner, again) : !MachineWayBelieved(real, owner)) return false;
  }
  struct stat status {};
  if (!Believed(real, owner, status) || !S_ISDIR(status.st_mode)) return false;
  return ContentsBelieved(real, owner);
}

}  // namespace platform
