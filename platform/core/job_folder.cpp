#include "platform/core/api/job_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/api/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The lock's name in the folder, and the name that it has while the job makes it: a sweep looks only at the first,
// which comes to stand there already held.
constexpr char kLockName[] = ".job-lock";
constexpr char kNewLockName[] = ".job-lock-new";

// Takes away all in the folder at `path` but its lock: true where nothing else stays.
bool EmptyBut(const std::string& path) {
  std::error_code failed;
  bool emptied = true;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, failed)) {
    std::error_code error;
    if (entry.path().filename() != kLockName) fs::remove_all(entry.path(), error);
    emptied = emptied && !error;
  }
  return emptied && !failed;
}

}  // namespace

std::optional<JobFolder> JobFolder::Make(std::string pattern) {
  // A sweep takes away an empty folder whose lock does not stand, which a new one is until its lock is there: the
  // folder is then made anew.
  constexpr int kMostTries = 10;
  for (int attempt = 1;; ++attempt) {
    bool taken = false;
    std::optional<JobFolder> folder = MakeOnce(pattern, taken);
    if (folder || !taken || attempt == kMostTries) return folder;
  }
}

std::optional<JobFolder> JobFolder::MakeOnce(std::string pattern, bool& taken) {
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
    taken = cause == ENOENT;
    if (at) unlinkat(at.Get(), kNewLockName, 0);
    rmdir(folder.path_.c_str());
    errno = cause;
    return std::nullopt;
  }
  folder.lock_ = std::move(lock);
  return folder;
}

void JobFolder::Remove() {
  if (path_.empty()) return;
  if (EmptyBut(path_) && lock_) unlink((path_ + '/' + kLockName).c_str());
  lock_ = Descriptor();
  rmdir(path_.c_str());
}

void JobFolder::Disown() {
  if (!lock_) return;
  // Without its lock the folder is no job's; where the lock cannot go, the sweeps' other rules keep what it holds.
  unlink((path_ + '/' + kLockName).c_str());
  lock_ = Descriptor();
}

namespace {

// The lock of the folder at `path`, held alone, or none where it cannot be had; `standing` tells which.
Descriptor HeldAlone(const std::string& path, JobStanding& standing) {
  standing = JobStanding::kUnknown;
  const Descriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return {};
  // Only a regular file is opened, never a device or a pipe. Open for writing where it may be, as a shared home's lock
  // manager gives an exclusive lock only so; elsewhere the system gives it all the same.
  struct stat status {};
  Result<int> opened = OpenItem(folder.Get(), kLockName, O_RDWR | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened && (opened.error == kVolumeLocked || opened.error == kPermissionDenied) && S_ISREG(status.st_mode))
    opened = OpenItem(folder.Get(), kLockName, O_RDONLY | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened) return {};
  Descriptor lock(*opened);
  // Not to be had beside the live job's own.
  if (flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
    standing = JobStanding::kEnded;
    return lock;
  }
  if (errno == EWOULDBLOCK) standing = JobStanding::kLive;
  return {};
}

}  // namespace

JobStanding StandingOf(const std::string& path) {
  JobStanding standing = JobStanding::kUnknown;
  HeldAlone(path, standing);
  return standing;
}

bool RemoveEndedJobFolder(const std::string& path, const std::function<bool()>& keep) {
  JobStanding standing = JobStanding::kUnknown;
  const Descriptor lock = HeldAlone(path, standing);
  // Held meanwhile, so that another sweep leaves it alone; the lock goes last.
  if (standing != JobStanding::kEnded || (keep && keep()) || !EmptyBut(path)) return false;
  unlink((path + '/' + kLockName).c_str());
  return rmdir(path.c_str()) == 0;
}

}  // namespace platform
