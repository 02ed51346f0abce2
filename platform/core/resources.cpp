#include "platform/core/api/resources.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/core/api/files.h"
#include "platform/core/flippers.h"
#include "platform/core/posix.h"

namespace platform {
namespace {

using SharedMap = std::shared_ptr<const ResourceMap>;

struct OpenFile {
  ResFileRef reference = kNoResFile;
  std::string path;
  SharedMap map;
};

thread_local ResFileRef currentFile = kNoResFile;

class Chain {
 public:
  ResFileRef Add(std::string path, SharedMap map) {
    constexpr ResFileRef kLastReference = std::numeric_limits<ResFileRef>::max();
    const std::lock_guard lock(mutex_);
    if (std::ssize(files_) == kLastReference) return kNoResFile;

    // References go round, so that one which was kept after closing does not soon name another file.
    do {
      lastReference_ = static_cast<ResFileRef>(lastReference_ % kLastReference + 1);
    } while (Locate(lastReference_) != files_.end());
    files_.insert(files_.begin(), {lastReference_, std::move(path), std::move(map)});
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

// Makes writers take turns. Saving replaces the file, so it is the folder that is locked.
class WritersTurn {
 public:
  explicit WritersTurn(const std::string& file) : folder_(open(ParentOf(file).c_str(), O_DIRECTORY | O_CLOEXEC)) {
    // Anybody can lock a folder, so in the end the writer goes ahead: it risks another's change, never the file.
    // The wait is for a disk, and so does not shrink with the platform's clock.
    constexpr int kAttempts = 10'000;
    constexpr useconds_t kPause = 1000;
    for (int i = 0; i < kAttempts && flock(folder_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; ++i)
      usleep(kPause);
  }
  WritersTurn(const WritersTurn&) = delete;
  WritersTurn& operator=(const WritersTurn&) = delete;
  ~WritersTurn() {
    if (folder_ >= 0) close(folder_);
  }

 private:
  int folder_;
};

Result<ResourceMap> Load(const FileRef& file) {
  const Result<Bytes> bytes = ReadFile(file);
  return bytes ? ResourceMap::Parse(*bytes) : Result<ResourceMap>{.error = bytes.error};
}

template <class Change>
OSErr Update(ResFileRef reference, Change change) {
  const OpenFile file = TheChain().Get(reference);
  if (!file.map) return kResFileNotOpen;
  const WritersTurn turn(file.path);
  Result<ResourceMap> map = Load(file.path);
  if (!map) return map.error;
  if (const OSErr error = change(*map)) return error;
  if (const OSErr error = SaveFile(file.path, map->Serialize())) return error;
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

Result<ResFileRef> OpenResFile(const FileRef& file) {
  Result<ResourceMap> map = Load(file);
  if (!map) return {kNoResFile, map.error};
  const ResFileRef reference = TheChain().Add(RealPath(file.Path()), std::make_shared<ResourceMap>(std::move(*map)));
  if (reference == kNoResFile) return {kNoResFile, kTooManyFilesOpen};
  currentFile = reference;
  return {reference};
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
