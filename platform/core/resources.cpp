#include "platform/core/api/resources.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/flippers.h"
#include "platform/core/posix.h"

namespace platform {
namespace {

using SharedMap = std::shared_ptr<const ResourceMap>;

// How a file is read again before each save.
struct Bound {
  std::uint64_t mostBytes = 0;
  Oversized oversized = Oversized::kRefuse;
  // A file that steers other users' programs is read again as it was first read: what stands in its place by the time
  // of the save, and is not to be believed, is not written back as if it were.
  bool trusted = false;
};

// The folder that a file was opened in, held for its saves: one that somebody moves away, and puts a link or
// another folder in the place of, meanwhile, does not lead them to another file of the same name, such as another
// user's settings in the settings folder of a root process.
class HeldFolder {
 public:
  explicit HeldFolder(const std::string& path)
      : descriptor_(open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  // A path to `name` in the folder itself, wherever it lies now.
  std::string PathOf(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(descriptor_) + "/" + name;
  }
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_;
};

struct OpenFile {
  ResFileRef reference = kNoResFile;
  std::string path;
  SharedMap map;
  Bound bound;
  std::shared_ptr<const HeldFolder> folder;

  // Where the file is read again and saved.
  std::string Reached() const { return folder ? folder->PathOf(NameOf(path)) : path; }
};

thread_local ResFileRef currentFile = kNoResFile;

class Chain {
 public:
  ResFileRef Add(std::string path, SharedMap map, Bound bound, std::shared_ptr<const HeldFolder> folder) {
    constexpr ResFileRef kLastReference = std::numeric_limits<ResFileRef>::max();
    const std::lock_guard lock(mutex_);
    if (std::ssize(files_) == kLastReference) return kNoResFile;

    // References go round, so that one which was kept after closing does not soon name another file.
    do {
      lastReference_ = static_cast<ResFileRef>(lastReference_ % kLastReference + 1);
    } while (Locate(lastReference_) != files_.end());
    files_.insert(files_.begin(), {lastReference_, std::move(path), std::move(map), bound, std::move(folder)});
    return lastReference_;
  }

  void Remove(ResFileRef reference) {
    const std::lock_guard lock(mutex_);
    const auto file = Locate(reference);
    if (file == files_.end()) return;
    const auto older = files_.erase(file);
    if (currentFile == reference) currentFile = older == files_.end() ? kNoResFile : older->reference;
  }

  OpenFile Get(ResFileRef reference) {
    const std::lock_guard lock(mutex_);
    const auto file = Locate(reference);
    return file == files_.end() ? OpenFile{} : *file;
  }

  ResFileRef Current() {
    const std::lock_guard lock(mutex_);
    return files_.empty() ? kNoResFile : LocateCurrent()->reference;
  }

  // The first file, from the current one on, that holds the resource.
  ResFileRef Holder(OSType type, std::int16_t id) {
    const std::lock_guard lock(mutex_);
    const auto holds = [&](const OpenFile& file) { return file.map->Find(type, id); };
    const auto file = std::find_if(LocateCurrent(), files_.end(), holds);
    return file == files_.end() ? kNoResFile : file->reference;
  }

  // A file can be open more than once.
  void Refresh(const std::string& path, const SharedMap& map) {
    const std::lock_guard lock(mutex_);
    for (OpenFile& file : files_) {
      if (file.path == path) file.map = map;
    }
  }

 private:
  using Files = std::vector<OpenFile>;

  Files::iterator Locate(ResFileRef reference) { return std::ranges::find(files_, reference, &OpenFile::reference); }

  Files::iterator LocateCurrent() {
    const auto file = Locate(currentFile);
    return file == files_.end() ? files_.begin() : file;
  }

  std::mutex mutex_;
  Files files_;  // The newest first.
  ResFileRef lastReference_ = 0;
};

Chain& TheChain() { return Immortal<Chain>(); }

// Makes one user's writers of a folder take turns. Saving replaces the file, so the turn is the folder's; it is
// taken on a file of the user's private runtime folder named after the folder, which no other user
// may open. A lock on the folder itself, or on anything in it, could be taken by whoever may read it, and would hold up
// every writer.
class WritersTurn {
 public:
  explicit WritersTurn(const std::string& file) {
    const std::string runtime = FolderPath(Folder::kRuntime);
    struct stat folder {};
    if (runtime.empty() || stat(ParentOf(file).c_str(), &folder) != 0) return;
    const std::string name =
        runtime + "/writers-" + std::to_string(folder.st_dev) + "-" + std::to_string(folder.st_ino);
    lock_ = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Another user's writer of the same folder does not wait for this one: in the end the writer goes ahead, and risks
    // another's change, never the file. The wait is for a disk, and so does not shrink with the platform's clock.
    constexpr int kAttempts = 10'000;
    constexpr useconds_t kPause = 1000;
    for (int i = 0; lock_ >= 0 && i < kAttempts && flock(lock_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; ++i)
      usleep(kPause);
  }
  WritersTurn(const WritersTurn&) = delete;
  WritersTurn& operator=(const WritersTurn&) = delete;
  ~WritersTurn() {
    if (lock_ >= 0) close(lock_);
  }

 private:
  int lock_ = -1;
};

Result<ResourceMap> Parsed(const Result<Bytes>& bytes) {
  return bytes ? ResourceMap::Parse(*bytes) : Result<ResourceMap>{.error = bytes.error};
}

Result<ResourceMap> Load(const FileRef& file, Bound bound) {
  if (bound.trusted) return Parsed(ReadTrustedFile(file, bound.mostBytes));
  return Parsed(ReadFile(file, bound.mostBytes, bound.oversized));
}

template <class Change>
OSErr Update(ResFileRef reference, Change change) {
  const OpenFile file = TheChain().Get(reference);
  if (!file.map) return kResFileNotOpen;
  const std::string reached = file.Reached();
  const WritersTurn turn(reached);
  Result<ResourceMap> map = Load(reached, file.bound);
  if (!map) return map.error;
  if (const OSErr error = change(*map)) return error;
  if (const OSErr error = SaveFile(reached, map->Serialize())) return error;
  TheChain().Refresh(file.path, std::make_shared<ResourceMap>(std::move(*map)));
  return kNoErr;
}

Result<std::vector<std::string>> ParseStringList(const Result<Bytes>& data) {
  if (!data) return {.error = data.error};
  ByteReader in(*data);
  std::vector<std::string> strings;
  for (std::uint16_t count = in.U16(); count > 0 && !in.Overran(); --count) strings.emplace_back(in.Pascal());
  if (in.Overran()) return {.error = kDamagedFile};
  return {std::move(strings)};
}

Result<std::string> Pick(Result<std::vector<std::string>> list, int index) {
  if (!list) return {.error = list.error};
  if (index < 1 || index > std::ssize(*list)) return {.error = kResourceNotFound};
  return {std::move((*list)[index - 1])};
}

}  // namespace

OSErr CreateResFile(const FileRef& file, OSType creator, OSType fileType) {
  if (file.Error()) return file.Error();
  const WritersTurn turn(file.Path());
  if (Exists(file)) return kDuplicateName;
  return SaveFile(file, ResourceMap{.fileType = fileType, .creator = creator}.Serialize());
}

OSErr CreateResFile(const FileRef& file, OSType creator, OSType fileType, unsigned mode) {
  if (file.Error()) return file.Error();
  const WritersTurn turn(file.Path());
  if (GetItemInfo(file, Links::kDontFollow).error != kFileNotFound) return kDuplicateName;
  return SaveFile(file, ResourceMap{.fileType = fileType, .creator = creator}.Serialize(), mode);
}

OSErr CreateTrustedResFile(const FileRef& file, OSType creator, OSType fileType, unsigned mode,
                           std::uint64_t mostBytes) {
  if (file.Error()) return file.Error();
  const WritersTurn turn(file.Path());
  // A file that nobody may believe holds nothing to keep: its writer starts it afresh, or it would stay unwritable.
  // So does a believed one that cannot be read, damaged or past its bound, which only its owner or root could have
  // written and which they alone may set aside.
  if (IsTrustedFile(file)) {
    if (Load(file, {.mostBytes = mostBytes, .trusted = true}).error != kDamagedFile) return kDuplicateName;
    if (const OSErr error = SetAsideFile(file)) return error;
  }
  // Another user's file that only they may write is believed by them, and by nobody here: only root puts it aside.
  struct stat status {};
  if (geteuid() != 0 && lstat(file.Path().c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
      (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return kPermissionDenied;
  }
  return SaveFile(file, ResourceMap{.fileType = fileType, .creator = creator}.Serialize(), mode);
}

namespace {

// Where the file's saves go: its own name, in its folder as that is found now. A link at the name is read through,
// but a save replaces the link itself, as every save does, and never writes the file that it leads to: in the settings
// folder of a root process, that could be any user's file.
std::string SavedAt(const FileRef& file) {
  const std::string folder = RealPath(ParentOf(file.Path()));
  return folder.empty() ? file.Path() : Join(folder, NameOf(file.Path()));
}

Result<ResFileRef> Chained(const FileRef& file, Result<ResourceMap> map, Bound bound) {
  if (!map) return {kNoResFile, map.error};
  const std::string saved = SavedAt(file);
  auto folder = std::make_shared<const HeldFolder>(ParentOf(saved));
  if (!folder->IsOpen()) folder.reset();
  const ResFileRef reference =
      TheChain().Add(saved, std::make_shared<ResourceMap>(std::move(*map)), bound, std::move(folder));
  if (reference == kNoResFile) return {kNoResFile, kTooManyFilesOpen};
  currentFile = reference;
  return {reference};
}

}  // namespace

Result<ResFileRef> OpenResFile(const FileRef& file, std::uint64_t mostBytes, Oversized oversized) {
  const Bound bound{.mostBytes = mostBytes, .oversized = oversized};
  return Chained(file, Load(file, bound), bound);
}

Result<ResFileRef> OpenTrustedResFile(const FileRef& file, std::uint64_t mostBytes) {
  const Bound bound{.mostBytes = mostBytes, .trusted = true};
  return Chained(file, Load(file, bound), bound);
}

void CloseResFile(ResFileRef file) { TheChain().Remove(file); }

ResFileRef CurResFile() { return TheChain().Current(); }

void UseResFile(ResFileRef file) {
  if (TheChain().Get(file).map) currentFile = file;
}

ResFileRef ChosenResFile() { return TheChain().Get(currentFile).map ? currentFile : kNoResFile; }

void RestoreResFile(ResFileRef chosen) { currentFile = TheChain().Get(chosen).map ? chosen : kNoResFile; }

Result<Bytes> GetResource(OSType type, std::int16_t id) { return ReadResource(TheChain().Holder(type, id), type, id); }

Result<Bytes> ReadResource(ResFileRef file, OSType type, std::int16_t id) {
  const SharedMap map = TheChain().Get(file).map;
  const Resource* resource = map ? map->Find(type, id) : nullptr;
  if (!resource) return {.error = kResourceNotFound};
  Bytes data = resource->data;
  if (const OSErr error = Flip(type, id, data, false)) return {.error = error};
  return {std::move(data)};
}

std::vector<Resource> ReadResources(ResFileRef file, OSType type) {
  const SharedMap map = TheChain().Get(file).map;
  std::vector<Resource> found;
  if (!map) return found;
  for (const Resource& stored : map->resources) {
    if (stored.type != type) continue;
    Resource resource = stored;
    if (Flip(type, resource.id, resource.data, false) == kNoErr) found.push_back(std::move(resource));
  }
  return found;
}

OSErr WriteResource(ResFileRef file, Resource resource) {
  if (resource.name.size() > Str255::kCapacity) return kBadName;
  if (const OSErr error = Flip(resource.type, resource.id, resource.data, true)) return error;
  return Update(file, [&](ResourceMap& map) {
    map.Put(std::move(resource));
    return kNoErr;
  });
}

OSErr RemoveResource(ResFileRef file, OSType type, std::int16_t id) {
  return Update(file, [&](ResourceMap& map) { return map.Remove(type, id) ? kNoErr : kResourceNotFound; });
}

OSErr ReplaceResources(ResFileRef file, OSType type, std::vector<Resource> resources) {
  for (Resource& resource : resources) {
    if (resource.type != type) return kBadParameter;
    if (resource.name.size() > Str255::kCapacity) return kBadName;
    if (const OSErr error = Flip(type, resource.id, resource.data, true)) return error;
  }
  return Update(file, [&](ResourceMap& map) {
    std::erase_if(map.resources, [&](const Resource& stored) { return stored.type == type; });
    for (Resource& resource : resources) map.Put(std::move(resource));
    return kNoErr;
  });
}

Result<std::vector<std::string>> GetStringList(std::int16_t listId) {
  return ParseStringList(GetResource('STR#', listId));
}

Result<std::string> GetIndString(std::int16_t listId, int index) { return Pick(GetStringList(listId), index); }

Result<std::string> ReadIndString(ResFileRef file, std::int16_t listId, int index) {
  return Pick(ParseStringList(ReadResource(file, 'STR#', listId)), index);
}

}  // namespace platform
