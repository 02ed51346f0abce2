#include "platform/admin/helper/ways.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/admin/helper/versions.h"
#include "platform/core/api/trusted_copy.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

bool Exists(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// A link that root or the helper's own user made: nobody else's link is followed.
bool IsOwnItem(const struct stat& status) { return status.st_uid == 0 || status.st_uid == ::geteuid(); }

bool IsOwnFolderAt(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && IsOwnFolder(path.string(), status);
}

Way Refused(std::string why) { return Way{.leads = Leads::kRefused, .folder = {}, .why = std::move(why)}; }

// The parts of a path, in order; "" and "." are left for the walk to pass over.
std::vector<std::string> Parts(std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The names that bundles of this system carry; a folder with Contents/Info.plist is one whatever its name.
constexpr std::array<std::string_view, 5> kBundleExtensions{".app", ".framework", ".bundle", ".plugin", ".ds"};

bool IsBundle(const fs::path& folder) {
  const std::string name = folder.filename().string();
  for (const std::string_view extension : kBundleExtensions) {
    if (name.size() > extension.size() && name.ends_with(extension)) return true;
  }
  return Exists(folder / "Contents/Info.plist");
}

// Whether a path within a bundle, relative to it, names one of the bundle's own files: its Info.plist (a bundle's
// Contents/Info.plist, a framework version's Resources/Info.plist), its programs, or its signature.
bool IsOwnFileOfABundle(const fs::path& relative) {
  std::vector<std::string> parts;
  for (const fs::path& part : relative) parts.push_back(part.string());
  for (const std::string& part : parts) {
    if (part == ".signature") return true;
  }
  // Whether the parts are `expected` ("*" for any one part), or begin with them where `below` is allowed.
  const auto matches = [&](std::initializer_list<std::string_view> expected, bool below = false) {
    if (below ? parts.size() < expected.size() : parts.size() != expected.size()) return false;
    std::size_t index = 0;
    for (const std::string_view part : expected) {
      if (part != "*" && parts[index] != part) return false;
      ++index;
    }
    return true;
  };
  return matches({"Info.plist"}) || matches({"Contents", "Info.plist"}) || matches({"Resources", "Info.plist"}) ||
         matches({"Versions", "*", "Resources", "Info.plist"}) || matches({"Contents", "Linux"}, true) ||
         matches({"Versions", "*", "Linux"}, true);
}

}  // namespace

bool IsOwnFolder(const std::string& path, const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return false;
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) return false;
  if ((status.st_mode & S_IWOTH) != 0) return false;
  if ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0 && status.st_gid != ::getegid()) return false;
  return !AccessListLetsOthersWrite(path, status);
}

Way FollowLink(const std::string& link, const std::string& floor) {
  const fs::path base = floor;
  fs::path at = fs::path(link).parent_path();
  const std::string below = at.string();
  if (!(floor == "/" || below == floor || below.starts_with(floor + "/")))
    return Refused(link + " lies outside " + floor);
  if (!IsOwnFolderAt(at)) return Refused(at.string() + " may be changed by others");
  // The walk starts at the link itself, which is the first link that it follows.
  std::deque<std::string> parts{fs::path(link).filename().string()};
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at == base) return Refused(link + " leads outside " + floor);
      at = at.parent_path();
      if (!IsOwnFolderAt(at)) return Refused(at.string() + " may be changed by others");
      continue;
    }
    const fs::path next = at / part;
    struct stat status {};
    // A way that ends before its end leads to no folder: what stands at the link's place may be replaced then.
    if (::lstat(next.c_str(), &status) != 0) return Way{.leads = Leads::kNoFolder};
    if (S_ISLNK(status.st_mode)) {
      // A way of more links than the kernel follows is refused as it refuses it, whether it leads round in a loop
      // or only far.
      if (++links > kMaxLinksOnAWay) {
        return Refused(link + " leads through more than " + std::to_string(kMaxLinksOnAWay) + " links");
      }
      if (!IsOwnItem(status)) return Refused(next.string() + " is a link of another user's");
      std::array<char, PATH_MAX> text{};
      const ssize_t length = ::readlink(next.c_str(), text.data(), text.size());
      if (length <= 0 || static_cast<std::size_t>(length) >= text.size())
        return Refused(next.string() + " is unreadable");
      const std::string_view target(text.data(), static_cast<std::size_t>(length));
      // Absolute links are the machine's: here they start at the root that the helper lays into.
      if (target.starts_with('/')) at = base;
      const std::vector<std::string> more = Parts(target);
      parts.insert(parts.begin(), more.begin(), more.end());
      continue;
    }
    if (!S_ISDIR(status.st_mode)) return Way{.leads = Leads::kNoFolder};
    if (!IsOwnFolder(next.string(), status)) return Refused(next.string() + " may be changed by others");
    at = next;
  }
  return Way{.leads = Leads::kFolder, .folder = at.string()};
}

bool LeadsOutOf(const std::string& folder, std::string_view relative) {
  const std::vector<std::string> first = Parts(relative);
  std::deque<std::string> parts(first.begin(), first.end());
  fs::path at = folder;
  int depth = 0;
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (depth == 0) return true;
      at = at.parent_path();
      --depth;
      continue;
    }
    const fs::path next = at / part;
    struct stat status {};
    if (::lstat(next.c_str(), &status) != 0) return false;
    if (!S_ISLNK(status.st_mode)) {
      at = next;
      ++depth;
      continue;
    }
    if (++links > kMaxLinksOnAWay) return true;
    std::array<char, PATH_MAX> text{};
    const ssize_t length = ::readlink(next.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return true;
    const std::string_view target(text.data(), static_cast<std::size_t>(length));
    if (target.starts_with('/')) return true;
    const std::vector<std::string> more = Parts(target);
    parts.insert(parts.begin(), more.begin(), more.end());
  }
  return false;
}

bool IsApplicationFolder(const std::string& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && static_cast<bool>(BundleInfo(folder));
}

bool LooksLikeApplication(const std::string& path) {
  return path.ends_with(".app") || Exists(fs::path(path) / "Contents/Info.plist");
}

bool GivesAnApplicationsLook(const std::string& item, const std::string& place) {
  const fs::path to = place;
  const fs::path folder = to.parent_path();
  const std::string name = to.filename().string();
  struct stat status {};
  if (::lstat(item.c_str(), &status) != 0) return false;
  if (name == "Contents" && !LooksLikeApplication(folder.string())) {
    // A link there leads wherever its text says, into an application now or into a folder that is given an
    // Info.plist later: none is laid in a folder that is no application.
    if (S_ISLNK(status.st_mode)) return true;
    return Exists(fs::path(item) / "Info.plist") || Exists(fs::path(item) / "Linux");
  }
  if ((name == "Info.plist" || name == "Linux") && folder.filename() == "Contents" &&
      !LooksLikeApplication(folder.parent_path().string())) {
    return true;
  }
  // A folder that comes whole brings no such link either, but where an application of its own holds one.
  if (!S_ISDIR(status.st_mode) || IsApplicationFolder(item)) return false;
  std::error_code error;
  for (fs::recursive_directory_iterator it(item, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string holder = it.depth() == 0 ? name : it->path().parent_path().filename().string();
    if (it->is_symlink() && it->path().filename() == "Contents" && !holder.ends_with(".app")) return true;
    if (!it->is_symlink() && it->is_directory() && IsApplicationFolder(it->path())) it.disable_recursion_pending();
  }
  return static_cast<bool>(error);
}

bool NamedAsAnApplication(const std::string& item, const std::string& place, bool within) {
  struct stat status {};
  if (::lstat(item.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || IsApplicationFolder(item)) return false;
  if (place.ends_with(".app")) return true;
  if (!within) return false;
  std::error_code error;
  for (fs::recursive_directory_iterator it(item, error); !error && it != fs::end(it); it.increment(error)) {
    if (it->is_symlink() || !it->is_directory()) continue;
    const bool application = IsApplicationFolder(it->path());
    if (!application && it->path().filename().string().ends_with(".app")) return true;
    if (application) it.disable_recursion_pending();
  }
  return static_cast<bool>(error);
}

bool TouchesABundlesOwnFiles(const std::string& item, const std::string& place, std::string& why) {
  // The nearest bundle that the place lies in, as the installation has it now.
  fs::path bundle;
  for (fs::path at = fs::path(place).parent_path(); at.has_relative_path(); at = at.parent_path()) {
    if (IsBundle(at)) {
      bundle = at;
      break;
    }
  }
  if (bundle.empty()) return false;
  const auto own = [&](const fs::path& path) {
    if (!IsOwnFileOfABundle(path.lexically_relative(bundle))) return false;
    why = path.string() + " is " + bundle.string() + "'s own";
    return true;
  };
  if (own(place)) return true;
  // A bundle that comes whole brings its own files; a plain folder brings what it holds, each to its place.
  struct stat status {};
  if (::lstat(item.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || IsBundle(item)) return false;
  std::error_code error;
  for (fs::recursive_directory_iterator it(item, error); !error && it != fs::end(it); it.increment(error)) {
    if (own(fs::path(place) / it->path().lexically_relative(item))) return true;
    if (!it->is_symlink() && it->is_directory() && IsBundle(it->path())) it.disable_recursion_pending();
  }
  if (error) why = "what " + item + " holds cannot be read";
  return static_cast<bool>(error);
}

bool IsEmptyFolder(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(folder);
  return empty;
}

std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result = resolved;
  ::free(resolved);
  return result;
}

}  // namespace platform::admin
