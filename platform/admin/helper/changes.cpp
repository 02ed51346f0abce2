#include "platform/admin/helper/changes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/admin/helper/told.h"
#include "platform/admin/helper/ways.h"
#include "platform/core/api/descriptor.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyChunk = 1 << 16;

// A plain copy by reads and writes, so that a full disk is told as such (a copy in the kernel may answer EIO).
int CopyFile(const fs::path& from, const fs::path& to) {
  const Descriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return errno;
  const Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return errno;
  std::vector<char> chunk(kCopyChunk);
  while (true) {
    const ssize_t got = ::read(in.Get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = ::write(out.Get(), chunk.data() + done, static_cast<std::size_t>(got - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return written < 0 ? errno : ENOSPC;
      done += written;
    }
  }
}

// The modes were given to the staged copy already; what is copied keeps them.
int CopyStaged(const fs::path& from, const fs::path& to) {
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return errno;
  std::error_code error;
  if (S_ISDIR(source.st_mode)) {
    if (::mkdir(to.c_str(), 0700) != 0) return errno;
    for (fs::directory_iterator it(from, error); !error && it != fs::end(it); it.increment(error)) {
      if (const int failed = CopyStaged(it->path(), to / it->path().filename()); failed != 0) return failed;
    }
    if (error) return error.value();
  } else if (S_ISLNK(source.st_mode)) {
    const fs::path target = fs::read_symlink(from, error);
    if (error) return error.value();
    return ::symlink(target.c_str(), to.c_str()) == 0 ? 0 : errno;
  } else if (S_ISREG(source.st_mode)) {
    if (const int failed = CopyFile(from, to); failed != 0) return failed;
  } else {
    return EINVAL;
  }
  return ::chmod(to.c_str(), source.st_mode & 07777) == 0 ? 0 : errno;
}

// A failure told as the admin API tells it: a full disk or quota as no room.
int Failure(int error) { return IsDiskFull(error) ? kNoRoom : kStepFailed; }

// The same, told with what could not be done.
int Failed(int error, const std::string& what) { return Tell(Failure(error), what + ": " + std::strerror(error)); }

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Lays what the staged folder `from` holds into `into`, a folder that this step laid beside `place`, merging folders
// with folders. Two items for one place are refused, as two renames to it would fail. Applications come whole, and
// are never merged.
int MergeStaged(const fs::path& from, const fs::path& into, const fs::path& place) {
  std::error_code error;
  for (fs::directory_iterator it(from, error); !error && it != fs::end(it); it.increment(error)) {
    const fs::path target = into / it->path().filename();
    const fs::path told = place / it->path().filename();
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) {
      if (errno != ENOENT) return Failed(errno, told.string() + " cannot be looked at");
      if (::rename(it->path().c_str(), target.c_str()) == 0) continue;
      if (errno != EXDEV) return Failed(errno, told.string() + " cannot be laid");
      if (const int failed = CopyStaged(it->path(), target); failed != 0) {
        return Failed(failed, told.string() + " cannot be laid");
      }
      continue;
    }
    if (!S_ISDIR(status.st_mode) || !IsFolder(it->path()) || LooksLikeApplication(it->path().string()) ||
        LooksLikeApplication(target.string())) {
      return Tell(kStepFailed, "two items of the step are for " + told.string() + ": nothing is laid");
    }
    if (const int merged = MergeStaged(it->path(), target, told); merged != kOk) return merged;
  }
  if (error) return Failed(error.value(), from.string() + " cannot be listed");
  return kOk;
}

}  // namespace

Changes::~Changes() {
  bool gone = true;
  for (const Item& item : items_) {
    // Before the commit, and after one that was undone, what lies beside is the new item; after a commit it is
    // what the new one replaced (or nothing). An item that could not be put back keeps what it replaced.
    if (item.put && !committed_) {
      gone = false;
      continue;
    }
    std::error_code error;
    fs::remove_all(item.beside, error);
    gone = gone && !error;
  }
  // The journal names what is still to be swept, and nothing else: it does not grow from step to step.
  if (gone) {
    staging_.ForgetJournal();
  } else {
    staging_.KeepJournal();
  }
}

int Changes::Add(const std::string& from, const std::string& place, bool whole) {
  // What is replaced goes once the step is done: a folder that holds anything goes only where the step means to
  // replace it whole, never with what others laid in it.
  struct stat status {};
  const bool replaces = ::lstat(place.c_str(), &status) == 0;
  if (replaces && S_ISDIR(status.st_mode) && !whole && !IsEmptyFolder(place)) {
    return Tell(kBadPath, place + " holds what this item did not bring: it is not replaced");
  }
  if (!replaces && IsFolder(from) && !LooksLikeApplication(from) && !LooksLikeApplication(place)) {
    if (const std::string planned = PlannedFolder(place); !planned.empty() && !LooksLikeApplication(planned)) {
      return MergeStaged(from, planned, place);
    }
  }
  // Two items for one place (a merged /usr's /lib/x/a and /usr/lib/x/a, where a is there already) would each take
  // it in turn by an exchange, and only the last would stay: the step fails instead, and nothing is laid.
  if (!places_.insert(place).second) {
    return Tell(kStepFailed, "two items of the step are for " + place + ": nothing is laid");
  }
  const std::string beside = staging_.Beside(place);
  if (beside.empty()) return Failed(errno, "nothing can be laid beside " + place);
  Item item{.beside = beside, .place = place, .replaces = replaces};
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, beside.c_str(), RENAME_NOREPLACE) == 0) {
    items_.push_back(item);
    return kOk;
  }
  if (errno != EXDEV) return Failed(errno, "nothing can be laid beside " + place);
  // The copy is half made when it fails: it goes with the rest.
  items_.push_back(item);
  const int failed = CopyStaged(from, beside);
  return failed == 0 ? kOk : Failed(failed, place + " cannot be laid");
}

int Changes::Commit() {
  // What is about to be put where goes into the journal first, so that the next helper can put back what this one
  // had put when it dies among the renames.
  std::string plan;
  for (const Item& item : items_) {
    struct stat status {};
    if (::lstat(item.beside.c_str(), &status) != 0)
      return Failed(errno, "what was laid for " + item.place + " is gone");
    plan += std::string(kPutLine) + (item.replaces ? " 1 " : " 0 ") + std::to_string(status.st_ino) + " " +
            fs::path(item.beside).filename().string() + " " + item.place + "\n";
  }
  if (!staging_.Journal(plan)) return Failed(errno, "the helper's journal cannot be written");
  for (Item& item : items_) {
    const unsigned flags = item.replaces ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, item.beside.c_str(), AT_FDCWD, item.place.c_str(), flags) != 0) {
      const int failed = errno;
      PutBack();
      return Tell(kStepFailed,
                  item.place + " cannot take its place (" + std::strerror(failed) + "): what was there is put back");
    }
    item.put = true;
  }
  // Without its end in the journal, a later sweep would take the step for one that was cut short.
  if (!staging_.Journal(std::string(kDoneLine) + "\n")) {
    const int failed = errno;
    PutBack();
    return Failed(failed, "the helper's journal cannot be written, so what was put is put back");
  }
  committed_ = true;
  return kOk;
}

void Changes::PutBack() {
  // Last first: each old item where it was, each new one beside again.
  for (auto back = items_.rbegin(); back != items_.rend(); ++back) {
    if (!back->put) continue;
    const unsigned undo = back->replaces ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, back->place.c_str(), AT_FDCWD, back->beside.c_str(), undo) == 0) back->put = false;
  }
}

std::string Changes::PlannedFolder(const std::string& place) const {
  for (const Item& item : items_) {
    if (item.place == place && !item.replaces && IsFolder(item.beside)) return item.beside;
  }
  return {};
}

std::vector<std::string> Changes::Places() const {
  std::vector<std::string> places;
  if (!committed_) return places;
  for (const Item& item : items_) places.push_back(item.place);
  return places;
}

}  // namespace platform::admin
