/*
 * Translates between POSIX paths, colon paths and FSSpecs, which hold a volume, a parent folder's
 * id and a name. Colon paths and specs become POSIX paths by walking from a folder name by name,
 * with case ignored where no exact match exists. Specs are built the other way, from the parent's
 * link-free path and its id. An item that does not exist still gets a path, and a spec marked
 * kFileNotFound.
 */
#include "platform/core/api/fsspec.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/core/folder_ids.h"
#include "platform/core/posix.h"

namespace platform {
namespace {

using Path = Result<std::string>;

// Each kind of path uses the other's separator for its own inside a name.
std::string SwapSeparators(std::string_view text) {
  // The name "1/2" is "1:2" on disk, and a second swap restores it.
  std::string swapped(text);
  for (char& c : swapped) c = c == ':' ? '/' : c == '/' ? ':' : c;
  return swapped;
}

// Uses lstat, so a link whose target is gone still counts as present.
bool Present(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// The item `name` in `folder`, spelt as on disk if it exists. No name leads out of the folder.
Path Child(const std::string& folder, std::string_view name) {
  // The explicit length 2 keeps the zero byte in the set; such a byte would cut the path short in
  // system calls.
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX ||
      name.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) {
    return {.error = kBadName};
  }
  const std::string wanted = SwapSeparators(name);
  const std::string exact = Join(folder, wanted);
  // The exact spelling wins, so "Read" and "read" can both be reached on a case-sensitive disk.
  // The folder is listed only after a miss.
  if (Present(exact)) return {exact};
  for (const std::string& entry : *ListFolder(folder)) {
    if (EqualIgnoringCase(entry, wanted)) return {Join(folder, entry)};
  }
  return {exact};
}

Path PathOfFolder(FolderRef folder) {
  if (folder.vRefNum != kSystemVolume) return {.error = kNoSuchVolume};
  std::string path = FolderWithId(folder.dirID);
  return IsFolder(path) ? Path{std::move(path)} : Path{.error = kFolderNotFound};
}

// Follows names that are separated by colons. An empty one goes up a folder.
Path Walk(Path at, std::string_view names) {
  while (at && !names.empty()) {
    if (!IsFolder(*at)) return {.error = kFolderNotFound};
    const std::string_view name = names.substr(0, names.find(':'));
    // The last name has no colon after it, hence the min. "a:" ends at a, but "a::" leaves ":"
    // after the first step and so ends at a's parent.
    names.remove_prefix(std::min(names.size(), name.size() + 1));
    at = name.empty() ? Path{ParentOf(*at)} : Child(*at, name);
  }
  return at;
}

Path Resolve(FolderRef folder, std::string_view path) {
  const std::size_t colon = path.find(':');
  // A leading colon makes the path relative: ":a" is a in the folder, "::a" is a in the folder's
  // parent.
  if (colon == 0) return Walk(PathOfFolder(folder), path.substr(1));

  // The root's parent holds nothing but the volume.
  const bool full = colon != std::string_view::npos;
  if (!full && folder != FolderRef{kSystemVolume, kRootParentId}) return Walk(PathOfFolder(folder), path);
  // Without a colon the whole text is compared, so the root's own spec resolves to "/".
  if (!EqualIgnoringCase(path.substr(0, colon), kSystemVolumeName)) return {.error = kNoSuchVolume};
  return Walk({"/"}, full ? path.substr(colon + 1) : "");
}

}  // namespace

Result<FSSpec> MakeFSSpec(FolderRef folder, std::string_view path) {
  const Path item = Resolve(folder, path);
  return item ? FSSpecFromPosixPath(*item) : Result<FSSpec>{.error = item.error};
}

Result<FSSpec> FSSpecFromPosixPath(const std::string& path) {
  if (path.empty()) return {.error = kBadName};
  const std::string name = NameOf(path);
  // The root has no name of its own, so it gets the volume's name under kRootParentId, which
  // Resolve turns back into "/".
  if (name.empty()) return {{kSystemVolume, kRootParentId, Str63(kSystemVolumeName)}};
  if (name == "." || name == "..") {
    // A resolved path does not end in a dot name, so this recurses only once.
    const std::string folder = RealPath(path);
    return folder.empty() ? Result<FSSpec>{.error = kFolderNotFound} : FSSpecFromPosixPath(folder);
  }

  const std::string folder = RealPath(ParentOf(path));
  if (!IsFolder(folder)) return {.error = kFolderNotFound};
  const Path item = Child(folder, SwapSeparators(name));
  FSSpec spec{.vRefNum = kSystemVolume};
  if (!item || !spec.name.Assign(SwapSeparators(NameOf(*item)))) return {.error = kBadName};
  // The id is asked for only once the name has proved usable, since giving one out leaves a link
  // on disk.
  spec.parID = IdOfFolder(folder);
  return {spec, Present(*item) ? kNoErr : kFileNotFound};
}

Result<std::string> PosixPath(const FSSpec& item) {
  // A stored or received name may claim more than its slot holds, or hold a path.
  const std::string_view name = item.name.View();
  if (item.name.bytes[0] > Str63::kCapacity || name.find(':') != std::string_view::npos) return {.error = kBadName};
  return Resolve({item.vRefNum, item.parID}, name);
}

Result<std::string> ColonPath(const FSSpec& item) {
  Path path = PosixPath(item);
  // "/a/b" swaps to ":a:b", so the volume's name goes straight in front.
  if (path) *path = std::string(kSystemVolumeName) + SwapSeparators(*path);
  return path;
}

FileRef FileRef::FromColonPath(std::string_view path) { return FileRef(Resolve({}, path)); }

// An earlier error is carried through a chain of names unchanged.
FileRef FileRef::operator/(std::string_view name) const { return path_ ? FileRef(Child(*path_, name)) : *this; }

Result<FolderRef> GetFolderRef(const FileRef& folder) {
  if (folder.Error()) return {.error = folder.Error()};
  // An id is a hash of the path, so the same folder reached through a link must first be brought
  // to one spelling.
  const std::string path = RealPath(folder.Path());
  if (path.empty()) return {.error = ErrorFromErrno()};
  if (!IsFolder(path)) return {.error = kFolderNotFound};
  return {{kSystemVolume, IdOfFolder(path)}};
}

FSSpec ReadFSSpec(ByteReader& in) {
  // Braced initialisers run left to right, so the volume is read before the id, as WriteFSSpec
  // stores them.
  FSSpec item{.vRefNum = in.I16(), .parID = in.I32()};
  in.CopyTo(item.name.bytes);
  return item;
}

void WriteFSSpec(ByteWriter& out, const FSSpec& item) { out.I16(item.vRefNum).I32(item.parID).Put(item.name.bytes); }

}  // namespace platform
