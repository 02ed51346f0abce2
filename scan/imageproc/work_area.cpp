#include "scan/imageproc/api/work_area.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/core/api/folders.h"

using namespace platform;

namespace {

constexpr std::string_view kAccessTestName = "checkingAccess";
// The work folder holds raw scan data: nobody but its user may look into it.
constexpr unsigned kWorkFolderMode = 0700;

FSSpec SpecOf(FolderRef folder, std::string_view name = {}) { return {folder.vRefNum, folder.dirID, Str63(name)}; }

OSErr StoreFolder(const Result<FolderRef>& folder, std::int16_t* volume, std::int32_t* directoryId) {
  if (folder) {
    *volume = folder->vRefNum;
    *directoryId = folder->dirID;
  }
  return folder.error;
}

// With its zero byte, or not at all.
OSErr StorePath(const FileRef& item, char* path, std::size_t size) {
  std::memset(path, 0, size);
  if (item.Error() != kNoErr) return item.Error();
  if (item.Path().size() >= size) return kBadName;
  std::ranges::copy(item.Path(), path);
  return kNoErr;
}

}  // namespace

OSErr FindSysTemp(Str255* path, FSSpec* folder, std::string* text) {
  if (!path || !folder) return kBadParameter;
  const Result<FolderRef> temporary = FindFolder(Folder::kTemporaryItems);
  if (!temporary) return temporary.error;
  const FSSpec parent = SpecOf(*temporary);
  return CreateTempFolder(&parent, path, folder, text);
}

OSErr CreateTempFolder(const FSSpec* parent, Str255* path, FSSpec* folder, std::string* text) {
  if (!parent || !path || !folder) return kBadParameter;
  const Result<FolderRef> above = GetFolderRef(*parent);
  if (!above) return above.error;
  *folder = SpecOf(*above, kWorkFolderName);
  if (const Result<FolderRef> made = GetSubFolder(*folder); !made) return made.error;
  return GetFullPathFromFSSpec(folder, path, Str255::kCapacity, text);
}

bool CheckFileLocationFSSpec(const FSSpec* folder) {
  if (!folder || !GetSubFolder(*folder)) return false;
  const FileRef probe = FileRef(*folder) / kAccessTestName;
  DeleteItem(probe);
  return CreateFile(probe) == kNoErr && DeleteItem(probe) == kNoErr;
}

bool CheckFileLocation(const Str255& path) { return !path.empty() && FSSpecFromColonPath(path.View()); }

namespace {

// The folder may be chosen where every user may write, who could have put a folder or a link of their own there
// first. Only a folder itself, of this user's, is taken, and one that others could reach is closed to them.
//
// What decides is the mode that the folder shows once it has been closed, since that is what the system checks
// others' access against, and not what the chmod answered. A disk that keeps no modes (a FAT stick mounted for its
// user) shows the same mode for everything whatever a chmod says, and some such systems answer one with success
// while changing nothing: mounted with umask=077 its folders show 0700 and are as private as any, mounted with
// umask=022 they show 0755 and every user may read them, chmod or not.
OSErr MakeWorkFolderPrivate(const FileRef& folder) {
  if (folder.Error()) return folder.Error();
  std::string path = folder.Path();
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // A final slash would follow a link.
  const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return errno == ENOENT ? kFileNotFound : kPermissionDenied;
  struct stat status {};
  bool ours = fstat(descriptor, &status) == 0 && status.st_uid == geteuid();
  if (ours && (status.st_mode & 077) != 0) {
    static_cast<void>(fchmod(descriptor, kWorkFolderMode));  // judged by what it did, below
    ours = fstat(descriptor, &status) == 0 && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
  }
  close(descriptor);
  return ours ? kNoErr : kPermissionDenied;
}

}  // namespace

Result<FolderRef> GetSubFolder(const FSSpec& folder) {
  const FileRef item(folder);
  // Another process may get there first.
  if (!item.Error() && mkdir(item.Path().c_str(), kWorkFolderMode) != 0 && errno != EEXIST) {
    const Result<FolderRef> found = GetFolderRef(folder);
    if (!found) return found;
  }
  if (const OSErr error = MakeWorkFolderPrivate(item)) return {.error = error};
  return GetFolderRef(folder);
}

OSErr GetDirectoryInfoFSSpec(const FSSpec* folder, std::int16_t* volume, std::int32_t* directoryId) {
  if (!folder || !volume || !directoryId) return kBadParameter;
  return StoreFolder(GetSubFolder(*folder), volume, directoryId);
}

OSErr GetDirectoryInfo(const FSSpec& folder, std::int16_t* volume, std::int32_t* directoryId) {
  if (!volume || !directoryId) return kBadParameter;
  if (folder.vRefNum != 0) return StoreFolder(GetFolderRef(folder), volume, directoryId);
  *volume = 0;
  *directoryId = 0;
  return kNoSuchVolume;
}

OSErr DeleteTempFolder(const FSSpec* item, bool inner) {
  if (!item) return kBadParameter;
  FileRef target(*item);
  if (inner) {
    if (const Result<FolderRef> folder = GetFolderRef(target); !folder) return folder.error;
    target = target / kWorkFolderName;
  }
  const OSErr error = DeleteItem(target);
  return error == kFileNotFound ? kNoErr : error;
}

OSErr DeleteSysTemp() {
  const Result<FolderRef> temporary = FindFolder(Folder::kTemporaryItems);
  const FSSpec folder = SpecOf(*temporary);
  return temporary ? DeleteTempFolder(&folder, true) : temporary.error;
}

OSErr DeleteVolumeTemp(std::int16_t volume) {
  const FSSpec root = SpecOf({volume, kRootFolderId});
  return DeleteTempFolder(&root, true);
}

// The whole file tree is one volume, whose work folder lies among the temporary items.
OSErr DeleteAllTempFolder() {
  const Result<VolumeInfo> volume = GetVolumeInfo(FolderPath(Folder::kTemporaryItems));
  if (volume && IsItEnableDrive(*volume)) DeleteSysTemp();
  return volume.error;
}

bool IsItEnableDrive(const VolumeInfo& volume) { return !volume.locked && !volume.remote; }

std::uint64_t CheckAvailableSpaceOfDrive(const FSSpec* item) { return item ? GetVolumeInfo(*item)->freeBytes : 0; }

std::uint64_t CheckAvailableSpaceOfMemory() {
  rlimit limit{};
  return getrlimit(RLIMIT_MEMLOCK, &limit) == 0 ? limit.rlim_max : 0;
}

OSErr GetFullPathFromFSSpec(const FSSpec* item, Str255* path, std::int16_t capacity, std::string* text) {
  if (!item || !path) return kBadParameter;
  if (const Result<ItemInfo> info = GetItemInfo(*item); !info) return info.error;
  const Result<std::string> full = ColonPath(*item);
  if (!full) return full.error;
  if (text) *text = *full;
  // The capacity counts the length byte.
  if (std::ssize(*full) >= std::min<int>(capacity, sizeof(Str255))) return kBadName;
  path->Assign(*full);
  return kNoErr;
}

OSErr GetPOSIXPathFromFSSpec(const FSSpec* item, char* path, std::int16_t capacity) {
  if (!item || !path || capacity <= 0) return kBadParameter;
  if (const Result<ItemInfo> info = GetItemInfo(*item); !info) return info.error;
  return StorePath(*item, path, std::min<std::size_t>(capacity, Str255::kCapacity) + 1);
}

OSErr ConvertHFSToPOSIXPath(const char* colonPath, char* path, std::size_t size) {
  if (!colonPath || !path) return kBadParameter;
  return StorePath(FileRef::FromColonPath(colonPath), path, size);
}

OSErr GetFSSpecFromPOSIXPath(const Str255& path, FSSpec* item) {
  if (!item) return kBadParameter;
  const Result<FSSpec> found = FSSpecFromPosixPath(path.String());
  if (found) *item = *found;
  return found.error;
}

OSErr GetFSSpecFromFullPath(const Str255& path, FSSpec* item) {
  if (!item) return kNoErr;
  const Result<FSSpec> found = MakeFSSpec({item->vRefNum, item->parID}, path.View());
  const bool filled = found || found.error == kFileNotFound;
  *item = filled ? *found : FSSpec{};
  return filled ? found.error : kNoSuchVolume;
}

OSErr GetSystemDiskFolder(Str255* path) {
  if (!path) return kBadParameter;
  path->Assign(std::string(kSystemVolumeName) + ':');
  return kNoErr;
}

Str255& PAppend(Str255& text, const Str255& suffix) {
  if (text.size() + suffix.size() <= Str255::kCapacity) text.Assign(text.String() + suffix.String());
  return text;
}

int PPrepend(Str255& text, const Str255& prefix) {
  if (text.size() + prefix.size() > Str255::kCapacity) return -1;
  text.Assign(prefix.String() + text.String());
  return 0;
}
