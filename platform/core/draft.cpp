#include "platform/core/api/draft.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <csignal>

#include "platform/core/posix.h"

namespace platform {
namespace {

constexpr std::string_view kSuffix = ".part";
constexpr unsigned kDraftMode = 0666;  // and then the umask, as for any new file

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

// A draft whose writer is gone was left by a kill.
void RemoveOrphanedDrafts(const Naming& naming, const std::string& stem) {
  const std::string folder = naming.folder.empty() ? "." : naming.folder;
  DIR* listing = opendir(folder.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= stem.size() + kSuffix.size() || !name.starts_with(stem) || !name.ends_with(kSuffix)) continue;
    const std::string_view digits = name.substr(stem.size(), name.size() - stem.size() - kSuffix.size());
    pid_t writer = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), writer);
    if (failed != std::errc{} || end != digits.data() + digits.size() || writer <= 0) continue;
    if (kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat status {};
    const std::string path = naming.folder + std::string(name);
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid())
      unlink(path.c_str());
  }
  closedir(listing);
}

std::string DraftPathOf(const Naming& naming) {
  return naming.folder + DraftStem(naming) + std::to_string(getpid()) + std::string(kSuffix);
}

OSErr FlushFolder(const std::string& folder) {
  const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return ErrorFromErrno();
  const OSErr error = Check(fsync(descriptor));
  close(descriptor);
  return error == kBadParameter ? kNoErr : error;  // some file systems cannot flush a folder
}

OSErr CopyInto(int from, int to) {
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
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

Result<Draft> Draft::Begin(const std::string& target) {
  const Naming naming = NamingOf(target);
  if (naming.name.empty() || naming.name == "." || naming.name == "..") return {.error = kBadName};
  if (naming.name.size() > naming.nameMax) return {.error = kBadName};
  RemoveOrphanedDrafts(naming, DraftStem(naming));

  Result<Draft> draft;
  draft->target_ = target;
  draft->path_ = DraftPathOf(naming);
  draft->descriptor_ = open(draft->path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kDraftMode);
  if (draft->descriptor_ < 0) return {.error = ErrorFromErrno()};
  return draft;
}

Draft& Draft::operator=(Draft&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  descriptor_ = std::exchange(other.descriptor_, -1);
  path_ = std::move(other.path_);
  target_ = std::move(other.target_);
  other.path_.clear();
  return *this;
}

OSErr Draft::Commit() {
  if (!IsOpen()) return kFileNotOpen;
  OSErr error = Check(fsync(descriptor_));
  if (const OSErr closed = Check(close(std::exchange(descriptor_, -1))); !error) error = closed;
  if (!error) error = Check(rename(path_.c_str(), target_.c_str()));
  if (error) {
    unlink(path_.c_str());
    path_.clear();
    return error;
  }
  path_.clear();
  return FlushFolder(NamingOf(target_).folder);
}

void Draft::Abandon() {
  if (IsOpen()) close(std::exchange(descriptor_, -1));
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}

OSErr Draft::TakeOver(const std::string& from) {
  if (rename(from.c_str(), path_.c_str()) == 0) {
    // The descriptor is the empty file that the rename replaced; what is flushed must be the finished one.
    close(std::exchange(descriptor_, -1));
    descriptor_ = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return descriptor_ < 0 ? ErrorFromErrno() : kNoErr;
  }
  if (errno != EXDEV) return ErrorFromErrno();
  const int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (source < 0) return ErrorFromErrno();
  const OSErr copied = CopyInto(source, descriptor_);
  close(source);
  return copied;
}

OSErr ReplaceWithFile(const std::string& from, const std::string& target) {
  Result<Draft> draft = Draft::Begin(target);
  if (!draft) return draft.error;
  if (const OSErr error = draft->TakeOver(from)) return error;
  if (const OSErr error = draft->Commit()) return error;
  unlink(from.c_str());  // after a copy; a rename left nothing there
  return kNoErr;
}

}  // namespace platform
