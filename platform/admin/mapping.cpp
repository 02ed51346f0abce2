// The one mapping of installed paths, which the helper and the programs that look for what it installed share.
#include <algorithm>

#include "platform/admin/api/admin.h"
#include "platform/core/api/folders.h"

namespace platform::admin {
namespace {

bool HasPrefixPart(std::string_view path, std::string_view prefix) {
  return path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/');
}

}  // namespace

bool IsInstallationPath(std::string_view path) {
  if (!HasPrefixPart(path, "/Applications") && !HasPrefixPart(path, "/Library")) return false;
  if (path.back() == '/' || path.find('\0') != std::string_view::npos) return false;
  for (std::size_t start = 1; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    // A folder that things are put into is never an application nor in one: an application is replaced whole.
    if (part.empty() || part == "." || part == ".." || part.ends_with(".app")) return false;
    start = end + 1;
  }
  return true;
}

std::string InstalledPathBelow(const std::string& root, std::string_view path) {
  if (root.empty() || root == "/") {
    return HasPrefixPart(path, "/Applications") || HasPrefixPart(path, "/Library") ? SystemPath(path)
                                                                                   : std::string(path);
  }
  if (path == "/") return root;
  return path.starts_with('/') ? root + std::string(path) : root + "/" + std::string(path);
}

}  // namespace platform::admin
