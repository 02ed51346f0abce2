#include "platform/core/folder_ids.h"

#include <unistd.h>

#include <limits>
#include <map>
#include <mutex>

#include "platform/core/api/folders.h"
#include "platform/core/posix.h"

namespace platform {
namespace {

constexpr std::int32_t kFirstId = 16;
constexpr std::int32_t kLastId = std::numeric_limits<std::int32_t>::max();

// The ids that this process has given out. They hold within it even where no link can be made.
struct KnownIds {
  std::mutex mutex;
  std::map<std::int32_t, std::string> paths;
};

std::int32_t Hash(const std::string& path) {
  std::uint32_t hash = 2166136261;  // FNV-1a
  for (const unsigned char byte : path) hash = (hash ^ byte) * 16777619;
  return kFirstId + static_cast<std::int32_t>(hash % (kLastId - kFirstId));
}

std::string LinkFolder() { return Join(FolderPath(Folder::kState), "folder-ids"); }

// Whether the id is now the folder's, as far as other processes are concerned.
bool Publish(std::int32_t id, const std::string& realPath) {
  const std::string folder = LinkFolder();
  const std::string link = Join(folder, std::to_string(id));
  MakeFolders(folder, 0700);
  return symlink(realPath.c_str(), link.c_str()) == 0 || errno != EEXIST || LinkTarget(link) == realPath;
}

}  // namespace

std::int32_t IdOfFolder(const std::string& realPath) {
  if (realPath == "/") return kRootFolderId;
  KnownIds& known = Immortal<KnownIds>();
  const std::lock_guard lock(known.mutex);
  for (std::int32_t id = Hash(realPath);; id = id == kLastId ? kFirstId : id + 1) {
    const auto holder = known.paths.find(id);
    if ((holder == known.paths.end() || holder->second == realPath) && Publish(id, realPath)) {
      known.paths.emplace(id, realPath);
      return id;
    }
  }
}

std::string FolderWithId(std::int32_t id) {
  if (id == kRootFolderId) return "/";
  KnownIds& known = Immortal<KnownIds>();
  const std::lock_guard lock(known.mutex);
  const auto holder = known.paths.find(id);
  return holder != known.paths.end() ? holder->second : LinkTarget(Join(LinkFolder(), std::to_string(id)));
}

}  // namespace platform
