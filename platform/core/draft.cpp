#include "platform/core/api/draft.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <csignal>

#include "platform/core/api/files.h"
#include "platform/core/posix.h"

namespace platform {
namespace {

constexpr std::string_view kSuffix = ".part";
// What a new file is created with, less what the umask or the folder's default access list take from it.
constexpr unsigned kNewFileMode = 0666;

struct Naming {
  std::string folder;  // as the target names it: "" for a bare name, else ending in '/'
  std::string name;    // the target's own name
  std::size_t nameMax = NAME_MAX;
};

Naming NamingOf(const std::string& target) {
  Naming naming{.folder = {}, .name = NameOf(target)};
  if (target.size() > naming.name.size()) naming.folder = target.substr(0, target.size() - naming.name.size());
  const long limit = pathconf(naming.folder.empty() ? "." : naming.folder.c_str(), _PC_NAME_MAX);
  if (limit > 0) naming.nameMax = static_cast<std::size_t>(limit);
  return naming;
}

// The part of the draft's name before its process id: the target's name, cut between characters where the whole
// would be too long. Every writer of the target in this folder arrives at the same.
std::string DraftStem(const Naming& naming) {
  constexpr std::size_t kMostIdDigits = 10;
  std::string stem = naming.name;
  const std::size_t room = naming.nameMax - std::min(naming.nameMax, 1 + kMostIdDigits + kSuffix.size());
  if (stem.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem + ".";
}

// A draft whose writer is gone was left by a kill. A process number alone does not tell: a writer in another process
// namespace, or on another machine that shares the folder, has a number that is free here. So every live draft's
// writer holds the folder shared (see Prepare), and drafts are swept only by one that could hold it alone: none is then
// being written, whoever writes. Where the folder cannot be locked at all, the process number decides, as it must.
void RemoveOrphanedDrafts(const Naming& naming, const std::string& stem) {
  const std::string folder = naming.folder.empty() ? "." : naming.folder;
  DIR* listing = opendir(folder.c_str());
  if (!listing) return;
  if (TEMP_FAILURE_RETRY(flock(dirfd(listing), LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK) {
    closedir(listing);
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= stem.size() + kSuffix.size() || !name.starts_with(stem) || !name.ends_with(kSuffix)) continue;
    const std::string_view digits = name.substr(stem.size(), name.size() - stem.size() - kSuffix.size());
    pid_t writer = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), writer);
    if (failed != std::errc{} || end != digits.data() + digits.size() || writer <= 0) continue;
    if (kill(writer, 0) == 0 || errno != ESRCH) continue;
    // Looked at and deleted within the folder as the listing holds it, not one swapped in at its path meanwhile.
    struct stat status {};
    if (fstatat(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        (status.st_uid == geteuid() || geteuid() == 0))  // root's draft over a user's file is the user's
      unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

std::string DraftPathOf(const Naming& naming) {
  return naming.folder + DraftStem(naming) + std::to_string(getpid()) + std::string(kSuffix);
}

OSErr FlushFolder(int folder) {
  const OSErr error = Check(fsync(folder));
  return error == kBadParameter ? kNoErr : error;  // some file systems cannot flush a folder
}

OSErr CopyInto(int from, int to, bool (*stopped)()) {
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    if (stopped && stopped()) return kUserCanceled;
    const ssize_t count = TEMP_FAILURE_RETRY(read(from, buffer.data(), buffer.size()));
    if (count < 0) return ErrorFromErrno();
    if (count == 0) return kNoErr;
    for (ssize_t done = 0; done < count;) {
      const ssize_t written =
          TEMP_FAILURE_RETRY(write(to, buffer.data() + done, static_cast<std::size_t>(count - done)));
      if (written < 0) return ErrorFromErrno();
      done += written;
    }
  }
}

}  // namespace

std::string DraftPath(const std::string& target) { return DraftPathOf(NamingOf(target)); }

Result<Draft> Draft::Prepare(const std::string& target, std::size_t longestName) {
  Naming naming = NamingOf(target);
  if (naming.name.empty() || naming.name == "." || naming.name == "..") return {.error = kBadName};
  if (naming.name.size() > naming.nameMax) return {.error = kBadName};
  if (longestName > 0) naming.nameMax = std::min(naming.nameMax, longestName);
  RemoveOrphanedDrafts(naming, DraftStem(naming));

  Result<Draft> draft;
  draft->target_ = target;
  draft->path_ = DraftPathOf(naming);
  draft->ownName_ = naming.name;
  draft->draftName_ = draft->path_.substr(naming.folder.size());
  // A scan takes minutes, in which the folder may be moved or another put at its path: the draft stays with the one
  // it was begun in, and is deleted there whatever happens.
  draft->folder_ = open(naming.folder.empty() ? "." : naming.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (draft->folder_ < 0) {
    draft->draftName_.clear();
    return {.error = ErrorFromErrno()};
  }
  // Held while the draft lives, before it exists: no sweep of drafts runs in this folder meanwhile. A sweep holds the
  // folder only for its look, so this waits at most that long; a file system without locks is left to the process
  // numbers.
  TEMP_FAILURE_RETRY(flock(draft->folder_, LOCK_SH));
  struct stat old {};
  if (fstatat(draft->folder_, naming.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) draft->replaced_ = ReplacedBy(old);
  if (draft->replaced_) draft->replaced_->accessList = AccessListOf(draft->folder_, naming.name);
  return draft;
}

Result<Draft> Draft::Begin(const std::string& target) {
  Result<Draft> draft = Prepare(target, 0);
  if (!draft) return draft;
  // Over a file, nobody else may open the draft before it has that file's mode, nor find a byte in it before then; a
  // new one has what its folder gives it.
  const Result<int> created = CreateNewFile(draft->folder_, draft->draftName_, O_RDWR, draft->replaced_, kNewFileMode);
  if (!created) {
    draft->draftName_.clear();  // not ours to delete
    return {.error = created.error};
  }
  draft->descriptor_ = *created;
  return draft;
}

void Draft::SetNewFileMode(unsigned mode) {
  newFileMode_ = mode & 0777;
  // A draft that is already open has it from now on, before its writer puts a byte in it.
  if (descriptor_ >= 0 && !replaced_) static_cast<void>(GiveNewFileAccess(descriptor_));
}

OSErr Draft::GiveNewFileAccess(int descriptor) const {
  const Result<Replaced> given = WhatCreatingGives(folder_, newFileMode_.value_or(kNewFileMode));
  return given ? KeepFromReplaced(descriptor, *given) : given.error;
}

OSErr Draft::CopyFrom(const std::string& from) {
  if (descriptor_ < 0) return kFileNotOpen;
  struct stat status {};
  const Result<int> opened = OpenItem(AT_FDCWD, from, O_RDONLY | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened) return opened.error;
  const int source = *opened;
  OSErr error = kNoErr;
  if (const std::optional<DiskRoom> room = RoomOnDisk(descriptor_);
      room && room->bytes < static_cast<std::uint64_t>(status.st_size))
    error = kDiskFull;
  if (!error) error = CopyInto(source, descriptor_, nullptr);
  close(source);
  return error;
}

Result<Draft> Draft::Reserve(const std::string& target, std::size_t longestName) {
  Result<Draft> draft = Prepare(target, longestName);
  if (draft) draft->reserved_ = true;
  return draft;
}

OSErr Draft::OpenWritten() {
  struct stat status {};
  const Result<int> opened = OpenItem(folder_, draftName_, O_RDONLY | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened) {
    if (opened.error == kFileNotFound) return kDraftDeleted;
    return opened.error == kNotAFile ? kPermissionDenied : opened.error;
  }
  descriptor_ = *opened;
  if (status.st_uid == geteuid()) return kNoErr;
  close(std::exchange(descriptor_, -1));
  return kPermissionDenied;
}

Draft& Draft::operator=(Draft&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  descriptor_ = std::exchange(other.descriptor_, -1);
  folder_ = std::exchange(other.folder_, -1);
  draftName_ = std::exchange(other.draftName_, {});
  ownName_ = std::exchange(other.ownName_, {});
  path_ = std::move(other.path_);
  target_ = std::move(other.target_);
  replaced_ = std::exchange(other.replaced_, std::nullopt);
  newFileMode_ = std::exchange(other.newFileMode_, std::nullopt);
  reserved_ = std::exchange(other.reserved_, false);
  other.path_.clear();
  return *this;
}

OSErr Draft::Commit(bool (*stopped)()) {
  if (!IsOpen()) return kFileNotOpen;
  if (reserved_ && descriptor_ < 0) {
    if (const OSErr error = OpenWritten()) {
      Abandon();
      return error;
    }
  }
  // A writer that creates its file may keep it private while it writes; a new file gets what creating it in its
  // folder gives, with the mode that the writer asked for where it asked for one. A draft of this class's own making
  // has had that from its creation.
  OSErr error = replaced_   ? KeepFromReplaced(descriptor_, *replaced_)
                : reserved_ ? GiveNewFileAccess(descriptor_)
                            : kNoErr;
  if (!error) error = Check(fsync(descriptor_));
  // The flush takes the longest: a stop that comes meanwhile still finds the target as it was.
  if (!error && stopped && stopped()) error = kUserCanceled;
  if (const OSErr closed = Check(close(std::exchange(descriptor_, -1))); !error) error = closed;
  if (!error && renameat(folder_, draftName_.c_str(), folder_, ownName_.c_str()) != 0)
    error = errno == ENOENT ? kDraftDeleted : ErrorFromErrno();
  if (!error) {
    draftName_.clear();
    error = FlushFolder(folder_);
  }
  Abandon();
  return error;
}

void Draft::Abandon() {
  if (descriptor_ >= 0) close(std::exchange(descriptor_, -1));
  // What the writer of a reserved draft may have left there is deleted only when it is its own.
  struct stat status {};
  if (folder_ >= 0 && !draftName_.empty() &&
      (!reserved_ || (fstatat(folder_, draftName_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(status.st_mode) && status.st_uid == geteuid())))
    unlinkat(folder_, draftName_.c_str(), 0);
  reserved_ = false;
  draftName_.clear();
  path_.clear();
  if (folder_ >= 0) close(std::exchange(folder_, -1));
}

OSErr Draft::TakeOver(const std::string& from, bool (*stopped)()) {
  struct stat finished {};
  const Result<int> opened = OpenItem(AT_FDCWD, from, O_RDONLY | O_NOFOLLOW, ItemKind::kFile, finished);
  if (!opened) return opened.error == kNotAFile ? kPermissionDenied : opened.error;
  const int source = *opened;
  if (finished.st_uid != geteuid()) {
    close(source);
    return kPermissionDenied;
  }
  // The finished file has the draft's mode while it still lies where only its writer reaches it, before the rename
  // shows it beside the target: a new file what the draft was given in the target's folder, its group and access list
  // included, as if it had been written there.
  Result<Replaced> given = replaced_ ? Result<Replaced>{*replaced_} : AccessOf(descriptor_);
  if (given) given.error = KeepFromReplaced(source, *given);
  struct stat now {};
  if (given && fstat(source, &now) != 0) given.error = ErrorFromErrno();
  if (!given) {
    close(source);
    return given.error;
  }
  // A group that the folder gives but that is not the user's to give is had only by a file made there: the bytes go
  // into the draft then, as they do across file systems.
  const bool renaming = replaced_ || now.st_gid == given->group;
  if (renaming && renameat(AT_FDCWD, from.c_str(), folder_, draftName_.c_str()) == 0) {
    // The descriptor was the empty file that the rename replaced; what is flushed must be the finished one, and only
    // the one whose mode was given here.
    close(std::exchange(descriptor_, source));
    struct stat named {};
    if (fstatat(folder_, draftName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != finished.st_dev ||
        named.st_ino != finished.st_ino)
      return kDraftDeleted;
    return kNoErr;
  }
  if (renaming && errno != EXDEV) {
    const OSErr error = ErrorFromErrno();
    close(source);
    return error;
  }
  const OSErr error = CopyInto(source, descriptor_, stopped);
  close(source);
  return error;
}

OSErr ReplaceWithFile(const std::string& from, const std::string& target, bool (*stopped)()) {
  Result<Draft> draft = Draft::Begin(target);
  if (!draft) return draft.error;
  if (const OSErr error = draft->TakeOver(from, stopped)) return error;
  if (const OSErr error = draft->Commit(stopped)) return error;
  unlink(from.c_str());  // after a copy; a rename left nothing there
  return kNoErr;
}

}  // namespace platform
