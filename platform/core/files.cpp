#include "platform/core/api/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include "platform/core/api/bytes.h"
#include "platform/core/posix.h"
#include "platform/core/quota.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// How the log names a path: one that reaches its file through a folder held open by its descriptor, as a resource
// file's saves do, names that folder where it lies now, as the user knows it.
std::string Shown(const std::string& path) {
  constexpr std::string_view kHeld = "/proc/self/fd/";
  const std::size_t slash = path.starts_with(kHeld) ? path.find('/', kHeld.size()) : std::string::npos;
  if (slash == std::string::npos) return path;
  std::array<char, 4096> folder{};
  const ssize_t length = readlink(path.substr(0, slash).c_str(), folder.data(), folder.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= folder.size()) return path;
  return std::string(folder.data(), static_cast<std::size_t>(length)) + path.substr(slash);
}

// Without O_NONBLOCK, a pipe that somebody left in a file's place would hang the caller.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr unsigned kFileMode = 0666;
constexpr unsigned kFolderMode = 0777;
constexpr unsigned kSharedFolderMode = 01777;

// The mount table of a machine with many containers runs to a few hundred kilobytes.
constexpr std::uint64_t kSystemTextMostBytes = 16 << 20;

// A small text file of the system, such as a table of /proc or a flag of /sys; empty when unreadable.
std::string ReadText(const std::string& path) {
  const Result<Bytes> contents = ReadFile(FileRef(path), kSystemTextMostBytes);
  return std::string(contents->begin(), contents->end());
}

// Runs a call that gives 0 on success.
template <class Call>
OSErr OnPath(const FileRef& item, Call call) {
  return item.Error() ? item.Error() : Check(call(item.Path().c_str()));
}

OSErr WriteAndFlush(int descriptor, ByteSpan contents) {
  for (ByteSpan left = contents; !left.empty();) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(descriptor, left.data(), left.size()));
    if (count < 0) return ErrorFromErrno();
    left = left.subspan(static_cast<std::size_t>(count));
  }
  if (const OSErr error = Check(ftruncate(descriptor, static_cast<off_t>(contents.size())))) return error;
  return Check(fsync(descriptor));
}

// Without what it replaces the new file has what creating it in its folder gave it. The draft is made once, never
// over anything, and from then on reached only through its descriptor and the folder's: another who may write the
// folder and puts a file of theirs under the draft's name, or opens the draft before it has the old file's mode, gets
// nothing of what this writer may give (root its owner), and a draft that is not this one by the rename is not
// renamed.
OSErr ReplaceByRenaming(const std::string& path, ByteSpan contents, std::optional<Replaced> replaced) {
  const std::string name = NameOf(path);
  if (name.empty() || name == "." || name == "..") return kBadName;
  const int folder = open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
  if (folder < 0) return ErrorFromErrno();
  const std::string draft = ".olvex-draft-" + std::to_string(std::random_device()());
  const Result<int> created = CreateNewFile(folder, draft, O_RDWR | kOpenFlags, replaced, kFileMode);
  if (!created) {
    close(folder);
    return created.error;
  }
  const int descriptor = *created;
  OSErr error = WriteAndFlush(descriptor, contents);
  struct stat mine {};
  struct stat named {};
  if (!error && (fstat(descriptor, &mine) != 0 || fstatat(folder, draft.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                 named.st_dev != mine.st_dev || named.st_ino != mine.st_ino)) {
    error = kDraftDeleted;
  }
  if (!error) error = Check(renameat(folder, draft.c_str(), folder, name.c_str()));
  // What stands under the draft's name by now may be another's; only this writer's own draft is removed.
  if (error && fstatat(folder, draft.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(descriptor, &mine) == 0 &&
      named.st_ino == mine.st_ino && named.st_dev == mine.st_dev) {
    unlinkat(folder, draft.c_str(), 0);
  }
  if (close(descriptor) != 0 && !error) error = ErrorFromErrno();
  close(folder);
  return error;
}

// For a file that everybody may write in a folder that this user may not. Only here can a kill tear a file. It is
// the file that was looked at, `looked`: whoever may write the folder and puts a link or another file in its place
// meanwhile leads the writing nowhere.
OSErr ReplaceInPlace(const std::string& path, ByteSpan contents, const struct stat& looked) {
  struct stat opened {};
  const Result<int> held = OpenItem(AT_FDCWD, path, O_RDWR | O_NOFOLLOW, ItemKind::kFile, opened);
  if (!held) return held.error == kNotAFile ? kPermissionDenied : held.error;
  const int descriptor = *held;
  OSErr error = opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino ? kPermissionDenied : kNoErr;
  if (!error) {
    const int failure = contents.empty() ? 0 : posix_fallocate(descriptor, 0, std::ssize(contents));
    error = failure ? ErrorFromErrno(failure) : WriteAndFlush(descriptor, contents);
  }
  if (close(descriptor) != 0 && !error) error = ErrorFromErrno();
  return error;
}

// The attribute lives with the inode and is read through a descriptor, which a link, a device or a pipe never gives:
// only the file or folder that `status` describes is opened.
bool IsImmutable(const std::string& path, const struct stat& status, bool follow) {
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return false;
  struct stat opened {};
  const Result<int> descriptor = OpenItem(AT_FDCWD, path, O_RDONLY | (follow ? 0 : O_NOFOLLOW),
                                          S_ISDIR(status.st_mode) ? ItemKind::kFolder : ItemKind::kFile, opened);
  if (!descriptor) return false;
  int flags = 0;
  const bool known = opened.st_dev == status.st_dev && opened.st_ino == status.st_ino &&
                     ioctl(*descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  close(*descriptor);
  return known && (flags & FS_IMMUTABLE_FL) != 0;
}

OSErr CopyContents(int from, int to, std::uint64_t size) {
  for (std::uint64_t left = size; left > 0;) {
    const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, left, 0);
    if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) break;
    if (copied < 0) return ErrorFromErrno();
    if (copied == 0) return kNoErr;  // It shrank meanwhile.
    left -= static_cast<std::uint64_t>(copied);
    if (left == 0) return kNoErr;
  }
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    const ssize_t count = read(from, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return ErrorFromErrno();
    if (count == 0) return kNoErr;
    for (ssize_t done = 0; done < count;) {
      const ssize_t written = write(to, buffer.data() + done, static_cast<std::size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return ErrorFromErrno();
      done += written;
    }
  }
}

}  // namespace

OSErr RenameItem(const FileRef& from, const FileRef& to) {
  if (from.Error()) return from.Error();
  if (to.Error()) return to.Error();
  return Check(renameat2(AT_FDCWD, from.Path().c_str(), AT_FDCWD, to.Path().c_str(), RENAME_NOREPLACE));
}

OSErr CopyFile(const FileRef& from, const FileRef& to) {
  if (from.Error()) return from.Error();
  if (to.Error()) return to.Error();
  struct stat status {};
  const Result<int> opened = OpenItem(AT_FDCWD, from.Path(), O_RDONLY | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened) return opened.error;
  const int source = *opened;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (const Result<VolumeInfo> volume = GetVolumeInfo(to); !volume || volume->freeBytes < size) {
    close(source);
    return volume ? kDiskFull : volume.error;
  }
  // As any copy is made: with the source's access bits, which the umask or the folder's default access list narrow.
  const Result<int> created =
      CreateNewFile(AT_FDCWD, to.Path(), O_WRONLY | kOpenFlags, std::nullopt, status.st_mode & 0777);
  if (!created) {
    close(source);
    return created.error;
  }
  const int target = *created;
  OSErr error = CopyContents(source, target, size);
  if (!error) error = Check(fsync(target));
  close(source);
  if (const OSErr closing = Check(close(target)); !error) error = closing;
  if (error) unlink(to.Path().c_str());
  return error;
}

Result<ItemInfo> GetItemInfo(const FileRef& item, Links links) {
  const bool follow = links == Links::kFollow;
  struct stat status;
  if (const OSErr error =
          OnPath(item, [&](const char* path) { return follow ? stat(path, &status) : lstat(path, &status); }))
    return {.error = error};
  return {{.isFolder = S_ISDIR(status.st_mode),
           .size = static_cast<std::uint64_t>(status.st_size),
           .owner = status.st_uid,
           .group = status.st_gid,
           .mode = static_cast<std::uint16_t>(status.st_mode & 07777),
           .locked = IsImmutable(item.Path(), status, follow),
           .isLink = S_ISLNK(status.st_mode)}};
}

Result<std::vector<std::string>> ListFolder(const FileRef& folder) {
  if (folder.Error()) return {.error = folder.Error()};
  std::vector<std::string> names;
  std::error_code failure;
  for (fs::directory_iterator entry(folder.Path(), failure), end; entry != end; entry.increment(failure)) {
    names.push_back(entry->path().filename());
  }
  if (failure) return {.error = ErrorFromErrno(failure.value())};
  std::ranges::sort(names);
  return {std::move(names)};
}

OSErr CreateFile(const FileRef& file) {
  return OnPath(file, [](const char* path) {
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, kFileMode);
    return descriptor < 0 ? -1 : close(descriptor);
  });
}

OSErr CreateFolder(const FileRef& folder) {
  return OnPath(folder, [](const char* path) { return mkdir(path, kFolderMode); });
}

Result<FolderRef> EnsureFolder(const FileRef& folder) {
  const OSErr error = folder.Error() ? folder.Error() : MakeFolders(folder.Path(), kFolderMode);
  return error ? Result<FolderRef>{.error = error} : GetFolderRef(folder);
}

OSErr EnsureSharedFolder(const FileRef& folder) {
  const OSErr creation = CreateFolder(folder);
  if (creation && creation != kDuplicateName) return creation;
  const std::string path = Join(ParentOf(folder.Path()), NameOf(folder.Path()));  // A final slash would follow a link.
  const int descriptor = open(path.c_str(), O_DIRECTORY | O_NOFOLLOW | kOpenFlags);
  if (descriptor < 0) return ErrorFromErrno();

  // A folder that was there already is not opened up: it may be one that its owner keeps private. One of ours that
  // is open to all, as older versions left it, gets the sticky bit, so that no user may replace another's files.
  OSErr error = kNoErr;
  struct stat status {};
  if (!creation) {
    error = Check(fchmod(descriptor, kSharedFolderMode));
  } else if (fstat(descriptor, &status) == 0 && status.st_uid == geteuid() && (status.st_mode & S_IWOTH) &&
             !(status.st_mode & S_ISVTX)) {
    error = Check(fchmod(descriptor, (status.st_mode & 07777) | S_ISVTX));
  }
  close(descriptor);
  return error;
}

namespace {

// Opens without following a link and without waiting on a pipe, and keeps the descriptor only for a regular file of
// root or of this user that neither its group nor others may write.
bool IsTrusted(int descriptor, struct stat& status) {
  // A second name would be a hard link that another user made, in the shared folder, to a file of root's.
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
         (status.st_uid == 0 || status.st_uid == geteuid()) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int OpenTrusted(const FileRef& file, OSErr& error, struct stat& status) {
  error = file.Error();
  if (error) return -1;
  // Nothing but a regular file is believed, and a device is not even opened.
  const Result<int> opened = OpenItem(AT_FDCWD, file.Path(), O_RDONLY | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened) {
    error = opened.error == kNotAFile ? kPermissionDenied : opened.error;
    return -1;
  }
  if (IsTrusted(*opened, status)) return *opened;
  close(*opened);
  error = kPermissionDenied;
  return -1;
}

}  // namespace

Result<Bytes> ReadTrustedFile(const FileRef& file, std::uint64_t mostBytes) {
  TrustedFileStatus ignored;
  return ReadTrustedFile(file, ignored, mostBytes);
}

Result<Bytes> ReadTrustedFile(const FileRef& file, TrustedFileStatus& shown, std::uint64_t mostBytes) try {
  OSErr error = kNoErr;
  struct stat status {};
  const int descriptor = OpenTrusted(file, error, status);
  // A folder, a pipe, a device or a link in the place of a file that steers the machine is as strange as an oversized
  // one, and the log says so as well; a file that is only not to be believed is no news.
  if (descriptor < 0 && error == kPermissionDenied && status.st_mode != 0 && !S_ISREG(status.st_mode))
    std::fprintf(stderr, "olvex: %s is not a regular file and is not read\n", Shown(file.Path()).c_str());
  if (descriptor < 0) return {.error = error};
  shown = {.modified = status.st_mtim.tv_sec, .mode = static_cast<std::uint16_t>(status.st_mode & 07777)};
  // Reads until the end, one byte past the bound at most, so that a file that grows meanwhile is refused as well.
  Bytes contents(static_cast<std::size_t>(std::min<std::uint64_t>(mostBytes, status.st_size)) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == contents.size()) {
      if (filled > mostBytes) break;
      contents.resize(static_cast<std::size_t>(std::min<std::uint64_t>(mostBytes + 1, 2 * filled)));
    }
    const ssize_t count = TEMP_FAILURE_RETRY(read(descriptor, contents.data() + filled, contents.size() - filled));
    if (count < 0) error = ErrorFromErrno();
    if (count <= 0) break;
    filled += static_cast<std::size_t>(count);
  }
  close(descriptor);
  if (error) return {.error = error};
  if (filled > mostBytes) {
    std::fprintf(stderr, "olvex: %s is larger than %llu bytes and is taken as damaged\n", Shown(file.Path()).c_str(),
                 static_cast<unsigned long long>(mostBytes));
    return {.error = kDamagedFile};
  }
  contents.resize(filled);
  return {std::move(contents)};
} catch (const std::bad_alloc&) {
  return {.error = kOutOfMemory};
}

bool IsTrustedDescriptor(int descriptor) {
  struct stat status {};
  return descriptor >= 0 && IsTrusted(descriptor, status);
}

bool IsTrustedFile(const FileRef& file) {
  OSErr error = kNoErr;
  struct stat status {};
  const int descriptor = OpenTrusted(file, error, status);
  if (descriptor >= 0) close(descriptor);
  return descriptor >= 0;
}

OSErr SetAccessMode(const FileRef& item, unsigned mode) {
  return OnPath(item, [&](const char* path) { return chmod(path, mode); });
}

OSErr DeleteItem(const FileRef& item) {
  return OnPath(item, [](const char* path) { return std::remove(path); });
}

OSErr DeleteTree(const FileRef& item) {
  if (item.Error()) return item.Error();
  const std::string name = NameOf(item.Path());
  if (name.empty() || name == "." || name == "..") return kBadName;
  std::error_code failure;
  const std::uintmax_t deleted = fs::remove_all(Join(ParentOf(item.Path()), name), failure);
  if (failure) return ErrorFromErrno(failure.value());
  return deleted == 0 ? kFileNotFound : kNoErr;
}

Result<Bytes> ReadFile(const FileRef& file, std::uint64_t mostBytes, Oversized oversized) try {
  Result<File> in = File::Open(file, OpenMode::kRead);
  // A folder, a pipe or a device in the place of one of our own files is as strange as an oversized one, and the log
  // says so too: otherwise the defaults would seem to come from nowhere.
  if (in.error == kNotAFile && oversized == Oversized::kSetAside)
    std::fprintf(stderr, "olvex: %s is not a regular file and is not read\n", Shown(file.Path()).c_str());
  if (!in) return {.error = in.error};

  // Reads until the end, because a file may grow meanwhile, and those of the kernel claim to be empty; but never
  // more than one byte past the bound, whatever the file claims.
  const std::uint64_t limit = std::min<std::uint64_t>(mostBytes, std::numeric_limits<std::size_t>::max() - 1) + 1;
  Bytes contents;
  for (std::uint64_t wanted = std::min<std::uint64_t>(*in->Size() + 1, limit); contents.size() < limit;
       wanted = std::min<std::uint64_t>(contents.size(), limit - contents.size())) {
    const std::size_t filled = contents.size();
    contents.resize(filled + static_cast<std::size_t>(std::max<std::uint64_t>(wanted, 1)));
    const Result<std::size_t> count = in->Read(std::span(contents).subspan(filled));
    contents.resize(filled + *count);
    if (count.error == kEndOfFile) return {std::move(contents)};
    if (!count) return {.error = count.error};
  }
  in->Close();
  std::fprintf(stderr, "olvex: %s is larger than %llu bytes and is taken as damaged\n", Shown(file.Path()).c_str(),
               static_cast<unsigned long long>(mostBytes));
  if (oversized == Oversized::kSetAside) SetAsideFile(file);
  return {.error = kDamagedFile};
} catch (const std::bad_alloc&) {
  return {.error = kOutOfMemory};
}

std::string SetAsidePath(const std::string& path) { return Join(ParentOf(path), NameOf(path) + ".corrupt"); }

OSErr SetAsideFile(const FileRef& file) {
  if (file.Error()) return file.Error();
  const std::string path = Join(ParentOf(file.Path()), NameOf(file.Path()));  // A final slash would follow a link.
  const std::string name = NameOf(path);
  const std::string aside = SetAsidePath(path);
  // The file is looked at and moved within its folder as it is held here: a folder that is swapped for a link after
  // the look leads the move nowhere else.
  const int folder = open(ParentOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return ErrorFromErrno();
  struct stat status {};
  OSErr error = kNoErr;
  int why = 0;
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    error = ErrorFromErrno();
  } else if (!S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
    error = kNotAFile;
  } else if (renameat(folder, name.c_str(), folder, NameOf(aside).c_str()) != 0) {
    why = errno;
  }
  close(folder);
  if (error) return error;
  if (why != 0) {
    // A folder of that name, or a folder that this user may not write: the file stays, and is read and refused
    // again next time, which the log should explain.
    std::fprintf(stderr, "olvex: %s was damaged but cannot be set aside as %s: %s\n", Shown(path).c_str(),
                 Shown(aside).c_str(), std::strerror(why));
    return ErrorFromErrno(why);
  }
  std::fprintf(stderr, "olvex: %s was damaged and is set aside as %s\n", Shown(path).c_str(), Shown(aside).c_str());
  return kNoErr;
}

OSErr SaveFile(const FileRef& file, ByteSpan contents) {
  if (file.Error()) return file.Error();
  const std::string& path = file.Path();
  struct stat old;
  if (lstat(path.c_str(), &old) != 0) return ReplaceByRenaming(path, contents, std::nullopt);
  if (S_ISLNK(old.st_mode)) {
    // The link is replaced, never written through; but what was read through it may be a private file's, even
    // another user's where root reads it, and the new file is no more open than that file was. It stays this
    // process's own, since the folder of the link need not be the other file's owner's.
    struct stat led {};
    std::optional<Replaced> narrowed;
    if (stat(path.c_str(), &led) == 0 && S_ISREG(led.st_mode))
      narrowed = Replaced{
          .mode = led.st_mode & 0777U & CreationMode(), .owner = geteuid(), .group = led.st_gid, .accessList = ""};
    return ReplaceByRenaming(path, contents, narrowed);
  }
  if (!S_ISREG(old.st_mode)) return ReplaceByRenaming(path, contents, std::nullopt);

  // Renaming would get round a file's being read-only.
  if (const OSErr error = Check(faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS))) return error;
  // Another user's file, which this one may write, lends its mode as far as it narrows, but not its owner.
  std::optional<Replaced> replaced = ReplacedBy(old);
  if (replaced) replaced->accessList = AccessListOf(AT_FDCWD, path);
  const OSErr error = ReplaceByRenaming(path, contents, std::move(replaced));
  return error == kPermissionDenied ? ReplaceInPlace(path, contents, old) : error;
}

OSErr SaveFile(const FileRef& file, ByteSpan contents, unsigned mode) {
  if (file.Error()) return file.Error();
  const std::string name = NameOf(file.Path());
  if (name.empty() || name == "." || name == "..") return kBadName;
  // Everything happens within the folder as it was opened here: one that somebody swaps for a link afterwards, or
  // had already swapped, leads nowhere.
  const int folder = open(ParentOf(file.Path()).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | kOpenFlags);
  if (folder < 0) return errno == ELOOP || errno == ENOTDIR ? kPermissionDenied : ErrorFromErrno();
  const OSErr error = SaveFileIn(folder, name, contents, mode);
  close(folder);
  return error;
}

OSErr SaveFileIn(int folder, const std::string& name, ByteSpan contents, unsigned mode, std::optional<unsigned> group) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return kBadName;
  // A file of this user's that is replaced keeps of its mode what `mode` allows too: one that the user made private
  // stays so, and one that others could write, which no reader here would believe, is mended. A link or another
  // user's file is replaced with `mode`, and never given to that user, not even by root: the folder is shared.
  struct stat old {};
  std::optional<Replaced> replaced;
  if (fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && old.st_uid == geteuid())
    replaced = ReplacedBy(old);
  if (replaced) {
    replaced->mode &= mode & 0777;
    replaced->accessList = AccessListOf(folder, name);
  }
  // The mode asked for is the file's exactly, as its readers need it (a machine-wide file that every user reads, a
  // private one), in the group that its folder gives, or a group of the user's own, which the file has before it is
  // open to that group. One that is not theirs to give leaves it in the group that it was made with, and then its
  // group gets nothing.
  if (!replaced) replaced = Replaced{.mode = mode & 0777, .owner = geteuid(), .group = NewFileGroup(folder)};
  if (group) replaced->group = static_cast<gid_t>(*group);
  std::string draft;
  Result<int> created{-1, kDuplicateName};
  std::random_device random;
  for (int attempt = 0; created.error == kDuplicateName && attempt < 16; ++attempt) {
    draft = ".olvex-draft-" + std::to_string(random());
    created = CreateNewFile(folder, draft, O_WRONLY | kOpenFlags, replaced, mode);
  }
  if (!created) return created.error;
  const int descriptor = *created;
  OSErr error = kNoErr;
  for (std::size_t done = 0; !error && done < contents.size();) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(descriptor, contents.data() + done, contents.size() - done));
    if (count <= 0) error = count < 0 ? ErrorFromErrno() : kDiskFull;
    if (count > 0) done += static_cast<std::size_t>(count);
  }
  if (!error) error = Check(fsync(descriptor));
  if (close(descriptor) != 0 && !error) error = ErrorFromErrno();
  if (!error) error = Check(renameat(folder, draft.c_str(), folder, name.c_str()));
  if (error) unlinkat(folder, draft.c_str(), 0);
  return error;
}

bool SaveFileAtomically(const std::string& path, std::string_view contents, unsigned mode) {
  return SaveFile(FileRef(path), AsBytes(contents), mode) == kNoErr;
}

Result<File> File::Open(const FileRef& file, OpenMode mode) {
  constexpr int kCreating = O_RDWR | O_CREAT | O_NOFOLLOW;
  constexpr std::array kFlagsOfMode{O_RDONLY, O_RDWR, kCreating, kCreating | O_TRUNC};

  if (file.Error()) return {.error = file.Error()};
  // A device is never opened at all, since opening one can act on it, nor a pipe: what is opened is what was looked
  // at, whatever takes the name meanwhile.
  struct stat status {};
  const Result<int> opened =
      OpenItem(AT_FDCWD, file.Path(), kFlagsOfMode[static_cast<std::size_t>(mode)], ItemKind::kFile, status, kFileMode);
  if (!opened) return {.error = opened.error};
  return {File(*opened)};
}

OSErr File::Close() { return IsOpen() ? Check(close(std::exchange(descriptor_, -1))) : kNoErr; }

Result<std::size_t> File::Read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t count = TEMP_FAILURE_RETRY(read(descriptor_, out.data() + done, out.size() - done));
    if (count <= 0) return {done, count == 0 ? kEndOfFile : ErrorFromErrno()};
    done += static_cast<std::size_t>(count);
  }
  return {done};
}

OSErr File::Write(ByteSpan bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(descriptor_, bytes.data(), bytes.size()));
    if (count < 0) return ErrorFromErrno();
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return kNoErr;
}

OSErr File::Seek(std::uint64_t position) {
  return lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) < 0 ? ErrorFromErrno() : kNoErr;
}

Result<std::uint64_t> File::Position() const {
  const off_t position = lseek(descriptor_, 0, SEEK_CUR);
  if (position < 0) return {.error = ErrorFromErrno()};
  return {static_cast<std::uint64_t>(position)};
}

Result<std::uint64_t> File::Size() const {
  struct stat status;
  if (const OSErr error = Check(fstat(descriptor_, &status))) return {.error = error};
  return {static_cast<std::uint64_t>(status.st_size)};
}

OSErr File::SetSize(std::uint64_t size) { return Check(ftruncate(descriptor_, static_cast<off_t>(size))); }

Result<FileLock> FileLock::TryLock(const FileRef& file) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | kOpenFlags;
  constexpr unsigned kLockMode = 0444;

  if (file.Error()) return {.error = file.Error()};
  int descriptor = open(file.Path().c_str(), kFlags | O_CREAT | O_EXCL, kLockMode);
  if (descriptor >= 0) {
    fchmod(descriptor, kLockMode);  // Whatever the umask, other users must be able to lock it later.
  } else if (errno == EEXIST) {
    // Only a regular file is opened to be locked: a device or a pipe swapped in is left alone.
    struct stat status {};
    const Result<int> opened = OpenItem(AT_FDCWD, file.Path(), kFlags, ItemKind::kFile, status);
    if (!opened) return {.error = opened.error};
    descriptor = *opened;
  }
  if (descriptor < 0) return {.error = ErrorFromErrno()};

  FileLock lock;
  lock.file_ = File(descriptor);
  if (const OSErr error = Check(flock(descriptor, LOCK_EX | LOCK_NB))) return {.error = error};
  return {std::move(lock)};
}

Result<VolumeInfo> GetVolumeInfo(const FileRef& item) {
  constexpr std::array<std::uint32_t, 7> kRemoteFileSystems{
      NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, SMB2_SUPER_MAGIC, CIFS_SUPER_MAGIC, CEPH_SUPER_MAGIC, AFS_FS_MAGIC, V9FS_MAGIC};
  struct statfs status;
  OSErr error = OnPath(item, [&](const char* path) { return statfs(path, &status); });
  if (error == kFileNotFound) error = Check(statfs(ParentOf(item.Path()).c_str(), &status));
  if (error) return {.error = error};
  struct stat place {};
  if (stat(item.Path().c_str(), &place) != 0) stat(ParentOf(item.Path()).c_str(), &place);
  const auto blockSize = static_cast<std::uint32_t>(status.f_frsize);
  std::uint64_t freeBytes = std::uint64_t{status.f_bavail} * blockSize;
  int held = open(item.Path().c_str(), O_PATH | O_CLOEXEC);
  if (held < 0) held = open(ParentOf(item.Path()).c_str(), O_PATH | O_CLOEXEC);
  if (held >= 0) {
    if (const auto quota = QuotaRoomOf(held).bytes) freeBytes = std::min(freeBytes, *quota);
    close(held);
  }
  return {{.freeBytes = freeBytes,
           .blockSize = blockSize,
           .locked = (status.f_flags & ST_RDONLY) != 0,
           .remote = std::ranges::count(kRemoteFileSystems, static_cast<std::uint32_t>(status.f_type)) != 0,
           .removable = IsRemovableDevice(place.st_dev, ReadText("/proc/self/mountinfo"), "/sys/class/block")}};
}

std::optional<DiskRoom> RoomOnDisk(int descriptor) {
  struct statvfs disk {};
  if (fstatvfs(descriptor, &disk) != 0) return std::nullopt;
  const bool administrator = geteuid() == 0;
  DiskRoom room{.bytes = std::uint64_t{administrator ? disk.f_bfree : disk.f_bavail} * disk.f_frsize,
                .files = disk.f_files == 0 ? UINT64_MAX : std::uint64_t{administrator ? disk.f_ffree : disk.f_favail}};
  const QuotaRoom quota = QuotaRoomOf(descriptor);
  if (quota.bytes) room.bytes = std::min(room.bytes, *quota.bytes);
  if (quota.files) room.files = std::min(room.files, *quota.files);
  return room;
}

std::optional<DiskRoom> RoomOnDisk(const std::string& path) {
  const int held = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (held < 0) return std::nullopt;
  const std::optional<DiskRoom> room = RoomOnDisk(held);
  close(held);
  return room;
}

// A line of the mount table: "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER".
bool IsRemovableDevice(std::uint64_t device, std::string_view mountInfo, const std::string& classBlockFolder) {
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::istringstream lines{std::string(mountInfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers, word;
    if (!(fields >> id >> parent >> numbers) || numbers != wanted) continue;
    while (fields >> word && word != "-") {
    }
    std::string type, source;
    if (!(fields >> type >> source) || !source.starts_with("/dev/")) return false;
    const std::string real = RealPath(source);
    const std::string name = NameOf(real.empty() ? source : real);
    if (name.empty() || name == "." || name == "..") return false;
    // A partition has no flag of its own; its disk, the folder above it in the device tree, has.
    for (const std::string& flag : {Join(Join(classBlockFolder, name), "removable"),
                                    Join(Join(Join(classBlockFolder, name), ".."), "removable")}) {
      if (const std::string text = ReadText(flag); !text.empty()) return text[0] == '1';
    }
    return false;
  }
  return false;
}

namespace {

constexpr char kFinderAttribute[] = "user.olvex.finder";
constexpr std::size_t kFinderInfoSize = 10;  // type, creator, flags; big-endian

}  // namespace

Result<FinderInfo> GetFinderInfo(const FileRef& item) {
  if (item.Error()) return {.error = item.Error()};
  std::array<std::uint8_t, kFinderInfoSize> bytes{};
  const ssize_t size = lgetxattr(item.Path().c_str(), kFinderAttribute, bytes.data(), bytes.size());
  if (size < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return {FinderInfo{}};
    return {.error = ErrorFromErrno()};
  }
  ByteReader in(std::span(bytes.data(), static_cast<std::size_t>(size)));
  const FinderInfo info{.type = in.U32(), .creator = in.U32(), .flags = in.U16()};
  return in.Overran() ? Result<FinderInfo>{FinderInfo{}} : Result<FinderInfo>{info};
}

OSErr SetFinderInfo(const FileRef& item, const FinderInfo& info) {
  if (item.Error()) return item.Error();
  const Bytes bytes = ByteWriter().U32(info.type).U32(info.creator).U16(info.flags).Take();
  return Check(lsetxattr(item.Path().c_str(), kFinderAttribute, bytes.data(), bytes.size(), 0));
}

}  // namespace platform
