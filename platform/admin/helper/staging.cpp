#include "platform/admin/helper/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/core/api/descriptor.h"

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
  std::string passed;  // the bound that was passed, when one was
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
    passed = room < kMaxStagedBytes ? "the staging folder's disk has not room for it and " +
                                          std::to_string(kStagingSpareBytes >> 20) + " MiB to spare"
                                    : "it holds more than " + std::to_string(kMaxStagedBytes >> 30) + " GiB";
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
  if (!out) return false;
  std::vector<std::uint8_t> chunk(kCopyChunk);
  while (true) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!budget.Bytes(static_cast<std::uint64_t>(got))) return false;
    if (!WriteAll(out.Get(), chunk.data(), static_cast<std::size_t>(got))) return false;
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
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (S_ISDIR(status.st_mode) ? O_DIRECTORY : 0);
        item = Descriptor(::openat(in, name.c_str(), flags));
      } else {
        unlisted_ = true;  // devices, pipes and sockets are never anybody's software
        return false;
      }
    }
    if (!budget_.Item()) return false;
    if (S_ISLNK(status.st_mode)) return ::symlink(linkTarget.c_str(), to.c_str()) == 0;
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
    if (::mkdir(to.c_str(), 0700) != 0) return false;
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

  // Why the copy was not made.
  std::string Why() const {
    if (!budget_.passed.empty()) return budget_.passed;
    if (unlisted_) return "it holds a device, a pipe or a socket";
    return "it cannot be read with the caller's rights, or a link stands on its way";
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

bool IsTrusted(const std::string& path) {
  const uid_t self = ::geteuid();
  const gid_t group = ::getegid();
  // Nobody but root or this user may change the item, nor any folder that leads to it.
  const auto owned = [&](const struct stat& status) { return status.st_uid == 0 || status.st_uid == self; };
  const auto closed = [&](const struct stat& status, bool last) {
    if ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0 && status.st_gid != group) return false;
    return (status.st_mode & S_IWOTH) == 0 || (!last && (status.st_mode & S_ISVTX) != 0);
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
    if (!S_ISLNK(status.st_mode) && !closed(status, index + 1 == parts.size())) return false;
  }
  // Then where it leads.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const fs::path real = resolved;
  ::free(resolved);
  at.clear();
  for (const fs::path& part : real) {
    at /= part;
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0 || !owned(status) || !closed(status, at == real)) return false;
  }
  return true;
}

Staging::Staging(const std::string& base, Caller caller) : caller_(std::move(caller)) {
  if (!MakeFolders(base, 0700) || !IsTrusted(base)) return;
  std::string pattern = (fs::path(base) / "run.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  folder_ = pattern;
}

Staging::~Staging() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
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
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

std::string Staging::Take(const std::string& source, std::string& why) {
  why = "the helper has no staging folder of its own";
  if (!Ready()) return {};
  why = "it is no absolute path of an item";
  const fs::path path = source;
  if (!path.is_absolute() || !path.has_filename() || path.filename() == "." || path.filename() == "..") return {};
  const std::string slot = Slot();
  if (slot.empty()) return {};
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
    std::error_code ignored;
    fs::remove_all(slot, ignored);
    return {};
  }
  return into.string();
}

}  // namespace platform::admin
