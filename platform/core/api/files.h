// Operations on files and folders. Descriptors are never passed on to child programs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/fsspec.h"

struct stat;

namespace platform {

struct ItemInfo {
  bool isFolder;
  std::uint64_t size;
  std::uint32_t owner;
  std::uint32_t group;
  std::uint16_t mode;  // The access bits, 07777.
  bool locked;         // Immutable: nobody, not even root, may change or delete it.
  bool isLink;         // Only when links are not followed.
};

enum class Links { kFollow, kDontFollow };

// With kDontFollow a link is described itself, never what it points to.
Result<ItemInfo> GetItemInfo(const FileRef& item, Links links = Links::kFollow);
inline bool Exists(const FileRef& item) { return GetItemInfo(item).error == kNoErr; }

// The names in a folder, sorted.
Result<std::vector<std::string>> ListFolder(const FileRef& folder);

// Both give kDuplicateName when the name is taken.
OSErr CreateFile(const FileRef& file);
OSErr CreateFolder(const FileRef& folder);

// Creates what is missing of the folder and of those above it.
Result<FolderRef> EnsureFolder(const FileRef& folder);

// A folder in which every user may create, and each delete only what is theirs (mode 01777, the sticky bit). Refuses
// a link that stands in its place. A folder of this user's that was already there and open to all gets the sticky bit.
OSErr EnsureSharedFolder(const FileRef& folder);

OSErr SetAccessMode(const FileRef& item, unsigned mode);

// Gives the item another name, in the same file system; kDuplicateName when the new name is taken. A link is
// renamed, not followed.
OSErr RenameItem(const FileRef& from, const FileRef& to);

// A new file with the contents of a regular one, flushed to the disk, and its access bits as far as creating a file
// in the folder lets them through (the umask, or the folder's default access list), as any copy has them. It refuses a
// link in either place and a taken name (kDuplicateName), and kDiskFull when the file system has not room for the copy;
// a copy that fails halfway is deleted.
OSErr CopyFile(const FileRef& from, const FileRef& to);

// A file or an empty folder; kFileBusy for a folder that holds something.
OSErr DeleteItem(const FileRef& item);

// The item and all that it holds. Links are deleted, not followed.
OSErr DeleteTree(const FileRef& item);

// What a read does with a file larger than the bound that its caller states. Either way the read fails with
// kDamagedFile, without taking the file into memory, and standard error says so.
enum class Oversized {
  kRefuse,
  // For a file that is this suite's own to move (settings, preferences, caches): it is renamed "NAME.corrupt" beside
  // itself, in place of an older one of that name, so that the next reader starts afresh. A link is moved itself,
  // never what it points to, and only a regular file of this user's is moved.
  kSetAside,
};

// A regular file, read whole: at most `mostBytes` of it, which each caller states with a named bound of its own.
// A file that grows past the bound while it is read is refused too.
Result<Bytes> ReadFile(const FileRef& file, std::uint64_t mostBytes, Oversized oversized = Oversized::kRefuse);

// The name beside a file that SetAsideFile gives it.
std::string SetAsidePath(const std::string& path);
// Renames a damaged file of this user's, as kSetAside does, and logs it. kNotAFile for anything but a regular file.
OSErr SetAsideFile(const FileRef& file);

// Creates or replaces the file, which keeps its access mode, and its owner and group where this process may give them.
// A new file has what creating it in its folder gives (the umask, or the folder's default access list, and the
// folder's group where the folder hands its group on). A link in its place is replaced, and the new file, this
// process's own, is no more open than the file that the link led to. A kill or a full disk leaves the old contents
// whole.
OSErr SaveFile(const FileRef& file, ByteSpan contents);

// For folders that other users may write: always a fresh file, which has its access mode before it takes the name, so
// that nobody may open it in between. That is `mode`, or where a regular file of this user's is replaced, what `mode`
// allows of that file's mode (a private one stays private), with its owner and group where this process may give them.
// A link in the file's place is replaced, not followed. The folder is opened once, and not through a link in its own
// place, so that one swapped for a link meanwhile does not lead the file elsewhere.
OSErr SaveFile(const FileRef& file, ByteSpan contents, unsigned mode);
// The same within a folder that the caller opened, and checked, itself, for the file `name` directly in it; with
// `group`, the file is given that group of this user's, where it may be given, before it takes the name.
OSErr SaveFileIn(int folder, const std::string& name, ByteSpan contents, unsigned mode,
                 std::optional<unsigned> group = std::nullopt);
// The same for callers that hold text: the one writer of the updater, its plug-ins and the programs around them.
bool SaveFileAtomically(const std::string& path, std::string_view contents, unsigned mode);

// A file in a folder that other users may write (/tmp, /var/tmp, the machine's shared folder) is believed only when
// it is a regular file of root or of this user that nobody else may write, with no other name (a hard link). It is
// opened once, never through a link, and what is checked is the opened file, which is then the one read: swapping the
// name in between gains nothing. kPermissionDenied for a file that is not to be believed, kDamagedFile for one larger
// than `mostBytes`.
// A file past the bound is said on standard error; it is nobody's to set aside, as it may be another's.
Result<Bytes> ReadTrustedFile(const FileRef& file, std::uint64_t mostBytes);
// The same, with what the opened file showed of itself, for a caller that goes by its age or keeps its mode.
struct TrustedFileStatus {
  std::int64_t modified = 0;  // Seconds since 1970.
  std::uint16_t mode = 0;     // The access bits, 07777.
};
Result<Bytes> ReadTrustedFile(const FileRef& file, TrustedFileStatus& status, std::uint64_t mostBytes);
// Whether the file, looked at in the same way, would be believed now.
bool IsTrustedFile(const FileRef& file);
// Whether a file that the caller opened itself, without following a link, is to be believed, by the same rule.
bool IsTrustedDescriptor(int descriptor);

// What OpenItem accepts in the place that it opens.
enum class ItemKind { kFile, kFolder, kFileOrFolder };

// The one way to open an item whose kind matters, for every reader and writer of the suite: it looks at what it
// opens, never at a path before opening it again, since anything may be swapped in between. `path` is taken in `folder`
// (a descriptor, or AT_FDCWD). The item is first held without being opened (O_PATH), and only when that is of `kind` is
// it opened, through the hold, as the very item that was looked at: a device is never opened, which could act on it,
// nor a pipe, which could hang. `flags` are the access mode, O_APPEND, O_TRUNC, O_NOFOLLOW (a link in the place is then
// refused, kPermissionDenied) and O_CREAT, which makes a missing file, never through a link, with `mode` under the
// umask. `status` says what was found, also when it is refused (then its mode is 0 when nothing was). kFolderNotFound
// where only a folder is asked for, kNotAFile otherwise. The descriptor is blocking and closed on exec.
Result<int> OpenItem(int folder, const std::string& path, int flags, ItemKind kind, struct stat& status,
                     unsigned mode = 0666);

enum class OpenMode {
  kRead,
  kReadWrite,
  kCreate,    // As kReadWrite; a missing file is created.
  kTruncate,  // As kCreate, and the file is emptied.
};

// An open regular file with a position.
class File {
 public:
  // The two modes that create refuse a link in the file's place, because they are also used in shared folders.
  static Result<File> Open(const FileRef& file, OpenMode mode);

  File() = default;
  File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  File& operator=(File other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~File() { Close(); }

  bool IsOpen() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }
  OSErr Close();

  // The value is the number of bytes read, also with kEndOfFile, which says that they were fewer than asked for.
  Result<std::size_t> Read(std::span<std::uint8_t> out);
  OSErr Write(ByteSpan bytes);
  OSErr Seek(std::uint64_t position);
  Result<std::uint64_t> Position() const;
  Result<std::uint64_t> Size() const;
  OSErr SetSize(std::uint64_t size);

 private:
  friend class FileLock;
  explicit File(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

// An exclusive advisory lock, held until it is released or destroyed, or its process ends.
class FileLock {
 public:
  // Creates a missing file, readable by all. Does not wait: kFileBusy when another lock holds the file, even one of
  // this process.
  static Result<FileLock> TryLock(const FileRef& file);

  bool IsHeld() const { return file_.IsOpen(); }
  void Release() { file_.Close(); }

 private:
  File file_;
};

// The file system on which an item lies, or would lie if it existed.
struct VolumeInfo {
  std::uint64_t freeBytes;  // What this user may still fill, within the user's quota.
  std::uint32_t blockSize;
  bool locked;
  bool remote;
  bool removable;  // On a disk that can be taken out: a stick, a card, a disc.
};

Result<VolumeInfo> GetVolumeInfo(const FileRef& item);

// What the disk that holds an open item leaves this user: its free bytes and file slots (those that the disk keeps
// back for the administrator count for the administrator alone), lowered to what this user's and group's quotas leave
// there. `files` is UINT64_MAX on a disk that does not count them. nullopt when the disk cannot be asked.
struct DiskRoom {
  std::uint64_t bytes;
  std::uint64_t files;
};
std::optional<DiskRoom> RoomOnDisk(int descriptor);
// The same for the disk that holds the item at `path` (or what it leads to, when it is a link).
std::optional<DiskRoom> RoomOnDisk(const std::string& path);

// Whether the block device `device` (major and minor) is removable, from a mount table in the form of
// /proc/self/mountinfo and a folder in the form of /sys/class/block. A device that is no disk is not.
bool IsRemovableDevice(std::uint64_t device, std::string_view mountInfo, const std::string& classBlockFolder);

// A mounted file system, as the kernel's mount table tells it.
struct MountedVolume {
  std::string type;        // "ext4", "cifs", "fuse.sshfs"
  std::string source;      // "/dev/sda1", "//host/share"
  std::string mountPoint;  // "/media/card"
  bool operator==(const MountedVolume&) const = default;
};

// The mounted file systems in the table's order, from text in the form of /proc/self/mountinfo, with its escapes
// ("\040" for a space) undone. A line of another form is left out.
std::vector<MountedVolume> ParseMountInfo(std::string_view mountInfo);
// This process's mount table; empty when it cannot be read. Reading it asks no file system anything.
std::vector<MountedVolume> MountedVolumes();

// The Finder's type, creator and flags of a file, kept in its extended attribute "user.olvex.finder".
struct FinderInfo {
  OSType type = 0;
  OSType creator = 0;
  std::uint16_t flags = 0;
  bool operator==(const FinderInfo&) const = default;
};
// A file without the attribute has all zero. A link is not followed.
Result<FinderInfo> GetFinderInfo(const FileRef& item);
OSErr SetFinderInfo(const FileRef& item, const FinderInfo& info);

}  // namespace platform
