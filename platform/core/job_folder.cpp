#include "platform/core/api/job_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/api/files.h"

namespace platform {
namespace {

// The lock's name in the folder, and the name that it has while the job makes it: a sweep looks only at the first,
// which comes to stand there already held.
constexpr char kLockName[] = ".job-lock";
constexpr char kNewLockName[] = ".job-lock-new";

}  // namespace

std::optional<JobFolder> JobFolder::Make(std::string pattern) {
  if (!mkdtemp(pattern.data())) return std::nullopt;
  JobFolder folder;
  folder.path_ = std::move(pattern);
  const Descriptor at(open(folder.path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Shared, as a file open only for reading can hold it on a shared home too: so that the job keeps nothing open for
  // writing there that would stand in the way of its disk being made read-only.
  Descriptor lock(at ? openat(at.Get(), kNewLockName, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1);
  const bool held =
      lock && flock(lock.Get(), LOCK_SH | LOCK_NB) == 0 && renameat(at.Get(), kNewLockName, at.Get(), kLockName) == 0;
  if (!held) {
    const int cause = errno;
    if (at) unlinkat(at.Get(), kNewLockName, 0);
    rmdir(folder.path_.c_str());
    errno = cause;
    return std::nullopt;
  }
  folder.lock_ = std::move(lock);
  return folder;
}

void JobFolder::Disown() {
  if (!lock_) return;
  // Without its lock the folder is no job's; where the lock cannot go, the sweeps' other rules keep what it holds.
  unlink((path_ + '/' + kLockName).c_str());
  lock_ = Descriptor();
}

JobStanding StandingOf(const std::string& path) {
  const Descriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return JobStanding::kUnknown;
  // Only a regular file is opened, never a device or a pipe. Open for writing where it may be, as a shared home's lock
  // manager gives an exclusive lock only so; elsewhere the system gives it all the same.
  struct stat status {};
  Result<int> opened = OpenItem(folder.Get(), kLockName, O_RDWR | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened && (opened.error == kVolumeLocked || opened.error == kPermissionDenied) && S_ISREG(status.st_mode))
    opened = OpenItem(folder.Get(), kLockName, O_RDONLY | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened) return JobStanding::kUnknown;
  const Descriptor lock(*opened);
  // Not to be had beside the live job's own.
  if (flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return JobStanding::kEnded;
  return errno == EWOULDBLOCK ? JobStanding::kLive : JobStanding::kUnknown;
}

}  // namespace platform
