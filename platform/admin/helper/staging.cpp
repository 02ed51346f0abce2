#include "platform/admin/helper/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/admin/helper/ways.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "platform/core/api/trusted_copy.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyChunk = 1 << 16;
constexpr int kMaxCallerGroups = 1024;

// While it lives, the file system judges the helper's opens as the caller's: a root-only file, or one in a folder
// that the caller cannot enter, cannot be opened.
class AsCaller {
 public:
  explicit AsCaller(const Caller& caller) : caller_(caller) {
    if (!caller_.switches) return;
    ok_ = ::setgroups(caller_.groups.size(), caller_.groups.data()) == 0;
    ::setfsgid(caller_.gid);
    ::setfsuid(caller_.uid);
    // setfsuid answers the old id either way: asking with an impossible one tells the current.
    ok_ = ok_ && ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(caller_.uid) &&
          ::setfsgid(static_cast<gid_t>(-1)) == static_cast<int>(caller_.gid);
  }
  ~AsCaller() {
    if (!caller_.switches) return;
    ::setfsuid(0);
    ::setfsgid(0);
    if (::setgroups(caller_.ownGroups.size(), caller_.ownGroups.data()) != 0 ||
        ::setfsuid(static_cast<uid_t>(-1)) != 0) {
      // A helper that cannot be itself again must not go on.
      std::_Exit(1);
    }
  }
  AsCaller(const AsCaller&) = delete;
  AsCaller& operator=(const AsCaller&) = delete;
  bool Ok() const { return ok_; }

 private:
  const Caller& caller_;
  bool ok_ = true;
};

struct Budget {
  std::uint64_t room = kMaxStagedBytes;  // the bound, or less when the disk has less to spare
  std::uint64_t bytes = 0;
  std::uint32_t items = 0;
  std::string passed;   // the bound that was passed, when one was
  bool noRoom = false;  // what was passed is the disk's room, not a bound
  bool Item() {
    if (++items <= kMaxStagedItems) return true;
    passed = "it holds more than " + std::to_string(kMaxStagedItems) + " items";
    return false;
  }
  // Whether `more` bytes still fit; counted only when `take`.
  bool Bytes(std::uint64_t more, bool take = true) {
    if (more <= room - bytes) {
      if (take) bytes += more;
      return true;
    }
    noRoom = room < kMaxStagedBytes;
    passed = noRoom ? "the staging folder's disk has not room for it and " + std::to_string(kStagingSpareBytes >> 20) +
                          " MiB to spare"
                    : "it holds more than " + std::to_string(kMaxStagedBytes >> 30) + " GiB";
    return false;
  }
  // A write that found the disk full, the budget notwithstanding (another writer took the room meanwhile).
  bool Full() {
    noRoom = true;
    passed = "the staging folder's disk became full";
    return false;
  }
};

bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CopyFile(int from, const fs::path& to, Budget& budget) {
  const Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return IsDiskFull(errno) ? budget.Full() : false;
  std::vector<std::uint8_t> chunk(kCopyChunk);
  while (true) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!budget.Bytes(static_cast<std::uint64_t>(got))) return false;
    if (!WriteAll(out.Get(), chunk.data(), static_cast<std::size_t>(got))) {
      return IsDiskFull(errno) ? budget.Full() : false;
    }
  }
}

class Copier {
 public:
  Copier(const Caller& caller, std::uint64_t room) : caller_(caller) { budget_.room = room; }

  // The folder at `path`, opened part by part as the caller, through no link.
  Descriptor OpenFolder(const std::string& path) {
    const AsCaller as(caller_);
    if (!as.Ok()) return {};
    Descriptor at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& part : fs::path(path).relative_path()) {
      if (!at) return {};
      at = Descriptor(::openat(at.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return at;
  }

  // One item of the folder `in`, and what it holds, copied to `to`.
  bool Copy(int in, const std::string& name, const fs::path& to, int depth) {
    if (depth > kMaxStagedDepth) {
      budget_.passed = "it is nested more than " + std::to_string(kMaxStagedDepth) + " folders deep";
      return false;
    }
    struct stat status {};
    Descriptor item;
    std::string linkTarget;
    {
      const AsCaller as(caller_);
      if (!as.Ok() || ::fstatat(in, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
      if (S_ISLNK(status.st_mode)) {
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = ::readlinkat(in, name.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return false;
        linkTarget.assign(text.data(), static_cast<std::size_t>(length));
      } else if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        // Held before it is opened: a device or pipe swapped in after the look is not even opened.
        struct stat held {};
        const Result<int> opened = OpenItem(in, name, O_RDONLY | O_NOFOLLOW,
                                            S_ISDIR(status.st_mode) ? ItemKind::kFolder : ItemKind::kFile, held);
        item = Descriptor(opened ? *opened : -1);
      } else {
        unlisted_ = true;  // devices, pipes and sockets are never anybody's software
        return false;
      }
    }
    if (!budget_.Item()) return false;
    // What cannot be made for want of room (its blocks, or its inode) is told as a full disk.
    if (S_ISLNK(status.st_mode)) return ::symlink(linkTarget.c_str(), to.c_str()) == 0 || Made(false);
    struct stat opened {};
    // What was opened must be what was looked at: an item swapped in between is not taken.
    if (!item || ::fstat(item.Get(), &opened) != 0 || opened.st_ino != status.st_ino ||
        opened.st_dev != status.st_dev || (opened.st_mode & S_IFMT) != (status.st_mode & S_IFMT)) {
      return false;
    }
    const mode_t mode = opened.st_mode & 01777;
    if (S_ISREG(opened.st_mode)) {
      // A file that says it is larger than what is left is not begun; one that grows while it is read stops there.
      if (!budget_.Bytes(static_cast<std::uint64_t>(opened.st_size), false)) return false;
      return CopyFile(item.Get(), to, budget_) && ::chmod(to.c_str(), mode) == 0;
    }
    if (::mkdir(to.c_str(), 0700) != 0) return Made(false);
    DIR* listing = ::fdopendir(::dup(item.Get()));
    if (listing == nullptr) return false;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (names.size() >= kMaxStagedItems) {
        budget_.passed = "a folder of it holds more than " + std::to_string(kMaxStagedItems) + " items";
        ::closedir(listing);
        return false;
      }
      names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& child : names) {
      if (!Copy(item.Get(), child, to / child, depth + 1)) return false;
    }
    return ::chmod(to.c_str(), mode) == 0;
  }

  // Whether an item was made; one that was not for want of room is told so.
  bool Made(bool made) { return made || (IsDiskFull(errno) ? budget_.Full() : false); }

  // Why the copy was not made.
  std::string Why() const {
    if (!budget_.passed.empty()) return budget_.passed;
    if (unlisted_) return "it holds a device, a pipe or a socket";
    return "it cannot be read with the caller's rights, or a link stands on its way";
  }
  Refusal Kind() const {
    if (budget_.noRoom) return Refusal::kNoRoom;
    return budget_.passed.empty() ? Refusal::kUnreadable : Refusal::kTooLarge;
  }

 private:
  const Caller& caller_;
  Budget budget_;
  bool unlisted_ = false;
};

bool MakeFolders(const fs::path& folder, mode_t lastMode) {
  fs::path at;
  for (const fs::path& part : folder) {
    at /= part;
    if (::mkdir(at.c_str(), at == folder ? lastMode : 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::optional<uid_t> ParseId(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  uid_t id = 0;
  const char* end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, id);
  if (error != std::errc() || rest != end) return std::nullopt;
  return id;
}

}  // namespace

Caller TheCaller(bool privileged) {
  Caller caller;
  if (!privileged) return caller;
  const std::optional<uid_t> uid = ParseId(std::getenv("PKEXEC_UID"));
  if (!uid || *uid == 0) return caller;  // root itself asked
  caller.switches = true;
  caller.uid = *uid;
  caller.gid = static_cast<gid_t>(-2);  // nobody's, unless the account says otherwise
  if (const passwd* account = ::getpwuid(*uid)) {
    caller.gid = account->pw_gid;
    int count = kMaxCallerGroups;
    caller.groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(account->pw_name, account->pw_gid, caller.groups.data(), &count) < 0) count = 0;
    caller.groups.resize(static_cast<std::size_t>(count));
  }
  const int own = ::getgroups(0, nullptr);
  caller.ownGroups.resize(static_cast<std::size_t>(std::max(own, 0)));
  if (own > 0 && ::getgroups(own, caller.ownGroups.data()) != own) caller.ownGroups.clear();
  return caller;
}

Descriptor OpenOwnFile(const std::string& path, int flags, mode_t mode) {
  // Held before it is opened, and opened only as a regular file: no pipe or device put in its place is opened.
  struct stat status {};
  const Result<int> opened = OpenItem(AT_FDCWD, path, flags | O_NOFOLLOW, ItemKind::kFile, status, mode);
  Descriptor file(opened ? *opened : -1);
  if (!file && (status.st_mode == 0 || S_ISREG(status.st_mode))) return {};
  if (file && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 022) == 0) return file;
  // A link, a pipe, a device or whatever else stands there: none of it is the helper's file.
  std::fprintf(stderr, "olvex-admin-helper: %s is not a file of the helper's own, and was not used.\n", path.c_str());
  errno = EACCES;
  return {};
}

bool IsTrusted(const std::string& path) {
  const uid_t self = ::geteuid();
  const gid_t group = ::getegid();
  // Nobody but root or this user may change the item, nor any folder that leads to it.
  const auto owned = [&](const struct stat& status) { return status.st_uid == 0 || status.st_uid == self; };
  // A folder with the sticky bit lets nobody take away what is not theirs, whoever else may write in it.
  const auto closed = [&](const fs::path& at, const struct stat& status, bool last) {
    if ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0 && status.st_gid != group) return false;
    const bool sticky = !last && (status.st_mode & S_ISVTX) != 0;
    if ((status.st_mode & S_IWOTH) != 0 && !sticky) return false;
    return sticky || !AccessListLetsOthersWrite(at.string(), status, {.uid = self, .gid = group});
  };
  // The way as it is written first: a folder that another may write, or a link that another made, on the way could
  // point the same name elsewhere once the check has passed, whatever the way leads to now.
  const fs::path given = path;
  if (!given.is_absolute()) return false;
  std::vector<fs::path> parts;
  for (const fs::path& part : given) {
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  fs::path at;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    at /= parts[index];
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0 || !owned(status)) return false;
    if (!S_ISLNK(status.st_mode) && !closed(at, status, index + 1 == parts.size())) return false;
  }
  // Then where it leads.
  const fs::path real = RealPath(path);
  if (real.empty()) return false;
  at.clear();
  for (const fs::path& part : real) {
    at /= part;
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0 || !owned(status) || !closed(at, status, at == real)) return false;
  }
  return true;
}

namespace {

// Held while a helper sweeps and makes its own folder, so that no sweep takes a folder that a starting helper has made
// and not yet locked.
constexpr char kStartLock[] = "start";
constexpr char kInstallationLock[] = "lock";
constexpr auto kLockPoll = std::chrono::milliseconds(50);

// A lock file of the staging base, which only the helper's user can open.
Descriptor LockFile(const std::string& base, const char* name) {
  Descriptor file = OpenOwnFile((fs::path(base) / name).string(), O_RDWR | O_CREAT);
  struct stat status {};
  // Nobody else may even read it, so that nobody else can hold its lock.
  if (file && (::fstat(file.Get(), &status) != 0 || (status.st_mode & 077) != 0)) {
    errno = EACCES;
    return {};
  }
  return file;
}

bool Locked(const Descriptor& file, bool wait) {
  while (true) {
    if (::flock(file.Get(), LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether a path is absolute and made of plain parts: no ".", ".." or empty part.
bool IsPlain(const std::string& path) {
  if (!path.starts_with('/') || path.ends_with('/')) return false;
  for (const fs::path& part : fs::path(path).relative_path()) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// An item that a dead helper was putting in its place when it died.
struct Put {
  bool replaces = false;
  ino_t inode = 0;
  std::string beside;
  std::string place;
};

std::optional<Put> ParsePut(std::string_view line, const std::string& prefix) {
  Put put;
  std::array<std::string_view, 4> fields;
  for (std::string_view& field : fields) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    field = line.substr(0, space);
    line.remove_prefix(space + 1);
  }
  unsigned long long inode = 0;
  const auto number = [](std::string_view text, unsigned long long& value) {
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && rest == text.data() + text.size();
  };
  if (fields[0] != kPutLine || (fields[1] != "0" && fields[1] != "1") || !number(fields[2], inode) ||
      !fields[3].starts_with(prefix) || fields[3].find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  put.replaces = fields[1] == "1";
  put.inode = static_cast<ino_t>(inode);
  put.place = std::string(line);
  if (!IsPlain(put.place)) return std::nullopt;
  put.beside = (fs::path(put.place).parent_path() / fields[3]).string();
  return put;
}

// Whether the item at a place is the one that was put there. Its inode tells, within its folder's file system (a
// device's number may change with the next boot, which a helper killed by a power loss meets); a place that is
// another file system's root never took an item.
bool Holds(const Put& put) {
  struct stat status {};
  struct stat folder {};
  return ::lstat(put.place.c_str(), &status) == 0 && ::lstat(fs::path(put.place).parent_path().c_str(), &folder) == 0 &&
         status.st_dev == folder.st_dev && status.st_ino == put.inode;
}

// Undoes what a dead helper's journal says it laid beside the installation's items: a step that it was putting in
// place when it died is put back, last item first, and then what lies beside goes (only items of that helper's
// names, in folders that nobody else can change).
void SweepBesides(const fs::path& run) {
  const std::string prefix = "." + std::string(kBesidePrefix) + run.filename().string().substr(kRunPrefix.size()) + ".";
  const Descriptor journal = OpenOwnFile((run / kBesideJournal).string(), O_RDONLY);
  if (!journal) return;
  std::string text;
  std::vector<char> chunk(kCopyChunk);
  while (text.size() < kMaxJournalBytes) {
    const ssize_t got = ::read(journal.Get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  // A journal cut at its bound may have lost the end of a step that was done: nothing is put back after it.
  const bool whole = text.size() < kMaxJournalBytes;
  std::vector<std::string> besides;
  std::vector<Put> unfinished;
  // A last line without its line break was cut short by the kill: it is no line.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == kDoneLine) {
      unfinished.clear();
    } else if (const std::optional<Put> put = ParsePut(line, prefix)) {
      if (IsTrusted(fs::path(put->place).parent_path().string())) unfinished.push_back(*put);
    } else if (IsPlain(line) && fs::path(line).filename().string().starts_with(prefix) &&
               IsTrusted(fs::path(line).parent_path().string())) {
      besides.push_back(line);
    }
  }
  // What still holds the new item at its place, and cannot be put back, keeps the old one beside it.
  std::set<std::string> kept;
  for (auto put = unfinished.rbegin(); whole && put != unfinished.rend(); ++put) {
    if (!Holds(*put)) continue;
    const unsigned flags = put->replaces ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, put->place.c_str(), AT_FDCWD, put->beside.c_str(), flags) != 0) kept.insert(put->beside);
  }
  for (const std::string& beside : besides) {
    if (kept.contains(beside)) continue;
    std::error_code ignored;
    fs::remove_all(beside, ignored);
  }
}

int SweepLocked(const std::string& base) {
  int swept = 0;
  std::error_code error;
  for (fs::directory_iterator it(base, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kRunPrefix) || it->is_symlink() || !it->is_directory()) continue;
    const Descriptor folder(::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A live helper holds its folder for as long as it runs.
    if (!folder || !Locked(folder, false)) continue;
    SweepBesides(it->path());
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
    ++swept;
  }
  return swept;
}

}  // namespace

Staging::Staging(const std::string& base, Caller caller) : caller_(std::move(caller)) {
  if (!MakeFolders(base, 0700)) {
    noRoom_ = IsDiskFull(errno);
    return;
  }
  if (!IsTrusted(base)) return;
  const Descriptor start = LockFile(base, kStartLock);
  if (!start) noRoom_ = IsDiskFull(errno);
  if (!start || !Locked(start, true)) return;
  SweepLocked(base);
  std::string pattern = (fs::path(base) / (std::string(kRunPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    noRoom_ = IsDiskFull(errno);
    return;
  }
  Descriptor held(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!held || !Locked(held, false)) {
    ::rmdir(pattern.c_str());
    return;
  }
  held_ = std::move(held);
  folder_ = pattern;
}

Staging::~Staging() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

int Staging::Sweep(const std::string& base, bool holding) {
  if (!IsTrusted(base)) return 0;
  // While another helper's step runs, that helper's own sweep has been made or is made by the next step.
  Descriptor installation;
  if (!holding) {
    installation = LockFile(base, kInstallationLock);
    if (!installation || !Locked(installation, false)) return 0;
  }
  const Descriptor start = LockFile(base, kStartLock);
  if (!start || !Locked(start, true)) return 0;
  return SweepLocked(base);
}

std::string Staging::Beside(const std::string& place) {
  if (!Ready()) return {};
  const fs::path at = place;
  const std::string name = "." + std::string(kBesidePrefix) +
                           fs::path(folder_).filename().string().substr(kRunPrefix.size()) + "." +
                           std::to_string(besides_++);
  const std::string beside = (at.parent_path() / name).string();
  // One line a name: a place whose name breaks the line could not be found again.
  if (place.find('\n') != std::string::npos) {
    errno = EINVAL;
    return {};
  }
  if (!Journal(beside + "\n")) return {};
  return beside;
}

void Staging::ForgetJournal() {
  // Once an item could not be swept away, the journal keeps naming it for a later sweep.
  if (!Ready() || keepJournal_) return;
  const Descriptor emptied = OpenOwnFile((fs::path(folder_) / kBesideJournal).string(), O_WRONLY | O_TRUNC);
}

bool Staging::Journal(const std::string& lines) {
  if (!Ready()) {
    errno = ENOENT;
    return false;
  }
  const Descriptor journal = OpenOwnFile((fs::path(folder_) / kBesideJournal).string(), O_WRONLY | O_APPEND | O_CREAT);
  if (!journal) return false;
  struct stat before {};
  if (::fstat(journal.Get(), &before) != 0) return false;
  if (WriteAll(journal.Get(), reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size())) return true;
  // Part of a line would join the next one that is written: what was written of these goes again. The cause of the
  // failure (a full disk, say) is what the caller is told.
  const int failed = errno;
  static_cast<void>(::ftruncate(journal.Get(), before.st_size));
  errno = failed;
  return false;
}

InstallationLock::InstallationLock(const std::string& base, Duration wait) {
  if (!MakeFolders(base, 0700)) {
    noRoom_ = IsDiskFull(errno);
    return;
  }
  if (!IsTrusted(base)) return;
  Descriptor file = LockFile(base, kInstallationLock);
  if (!file) {
    noRoom_ = IsDiskFull(errno);
    return;
  }
  const Deadline deadline(wait);
  while (!Locked(file, false)) {
    if (errno != EWOULDBLOCK) return;
    busy_ = deadline.Passed();
    if (busy_) return;
    SleepFor(std::min<Duration>(kLockPoll, deadline.Remaining()));
  }
  held_ = std::move(file);
}

std::string Staging::Slot() {
  const fs::path slot = fs::path(folder_) / std::to_string(next_++);
  return ::mkdir(slot.c_str(), 0700) == 0 ? slot.string() : std::string();
}

std::string Staging::NewFolder() { return Ready() ? Slot() : std::string(); }

void Staging::Clear() {
  if (!Ready()) return;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error); !error && it != fs::end(it); it.increment(error)) {
    // The journal stays as long as the helper does: what it names is laid beside or put in place by then.
    if (it->path().filename() == kBesideJournal) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

std::string Staging::Take(const std::string& source, std::string& why, Refusal& refusal) {
  refusal = Refusal::kUnreadable;
  why = "the helper has no staging folder of its own";
  if (!Ready()) return {};
  why = "it is no absolute path of an item";
  const fs::path path = source;
  if (!path.is_absolute() || !path.has_filename() || path.filename() == "." || path.filename() == "..") return {};
  const std::string slot = Slot();
  if (slot.empty()) {
    const bool full = IsDiskFull(errno);
    why = full ? "the staging folder's disk has no room for a folder" : "the staging folder cannot hold another folder";
    refusal = full ? Refusal::kNoRoom : Refusal::kUnreadable;
    return {};
  }
  const fs::path into = fs::path(slot) / path.filename();
  // What the copies may take of their disk: they never fill it, nor eat into what the system keeps for root.
  std::uint64_t room = kMaxStagedBytes;
  struct statvfs disk {};
  if (::statvfs(folder_.c_str(), &disk) == 0) {
    const std::uint64_t available = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    room = std::min(room, available > kStagingSpareBytes ? available - kStagingSpareBytes : 0);
  }
  Copier copier(caller_, room);
  const Descriptor parent = copier.OpenFolder(path.parent_path().string());
  if (!parent || !copier.Copy(parent.Get(), path.filename().string(), into, 0)) {
    why = copier.Why();
    refusal = copier.Kind();
    std::error_code ignored;
    fs::remove_all(slot, ignored);
    return {};
  }
  return into.string();
}

}  // namespace platform::admin
