#include "platform/admin/helper/steps.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/archive/api/archive.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/child_process.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kStandardFolderMode = 0755;
constexpr unsigned kNewFolderMode = 0775;

std::string Real(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result = resolved;
  ::free(resolved);
  return result;
}

bool Below(const std::string& path, const std::string& base) {
  if (base == "/") return true;
  return path == base || (path.starts_with(base) && path[base.size()] == '/');
}

bool HasPrefixPart(const std::string& path, std::string_view prefix) {
  return path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/');
}

// The item and all below it, never through a link; links themselves are left out unless asked for.
std::vector<fs::path> Tree(const fs::path& top, bool withLinks, std::error_code& error) {
  std::vector<fs::path> items{top};
  struct stat status {};
  if (::lstat(top.c_str(), &status) != 0) {
    error = std::error_code(errno, std::generic_category());
    return {};
  }
  if (!S_ISDIR(status.st_mode)) return items;
  for (fs::recursive_directory_iterator it(top, error); !error && it != fs::end(it); it.increment(error)) {
    if (withLinks || !it->is_symlink()) items.push_back(it->path());
  }
  return items;
}

int ChangeModes(const std::string& path, const std::string& mode) {
  std::error_code error;
  for (const fs::path& item : Tree(path, false, error)) {
    struct stat status {};
    if (::lstat(item.c_str(), &status) != 0) return kStepFailed;
    if (S_ISLNK(status.st_mode)) continue;  // chmod would change what it points to
    const auto changed = ApplyMode(mode, status.st_mode & 07777, S_ISDIR(status.st_mode));
    if (!changed) return kBadRequest;
    if (::chmod(item.c_str(), *changed) != 0) return kStepFailed;
  }
  return error ? kStepFailed : kOk;
}

std::optional<std::pair<uid_t, gid_t>> Owner(const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::string user = text.substr(0, colon);
  std::string group = colon == std::string::npos ? "" : text.substr(colon + 1);
  // This system has no group "admin": its administrators' files belong to root.
  if (group == "admin" || group == "wheel") group = "root";
  const passwd* account = ::getpwnam(user.c_str());
  if (account == nullptr) return std::nullopt;
  gid_t gid = account->pw_gid;
  if (!group.empty()) {
    const struct group* found = ::getgrnam(group.c_str());
    if (found == nullptr) return std::nullopt;
    gid = found->gr_gid;
  }
  return std::pair{account->pw_uid, gid};
}

int ChangeOwners(const std::string& path, const std::string& owner, bool privileged) {
  const auto ids = Owner(owner);
  if (!ids) return kBadRequest;
  if (!privileged) return kOk;
  std::error_code error;
  for (const fs::path& item : Tree(path, true, error)) {
    if (::lchown(item.c_str(), ids->first, ids->second) != 0) return kStepFailed;
  }
  return error ? kStepFailed : kOk;
}

int Remove(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? kOk : kStepFailed;
  std::error_code error;
  fs::remove_all(path, error);
  return error ? kStepFailed : kOk;
}

int RemoveHiddenFiles(const std::string& path) {
  if (::chmod(path.c_str(), kStandardFolderMode) != 0) return kStepFailed;
  std::error_code error;
  std::vector<fs::path> hidden;
  for (fs::recursive_directory_iterator it(path, error); !error && it != fs::end(it); it.increment(error)) {
    if (it->path().filename().string().starts_with('.')) {
      hidden.push_back(it->path());
      it.disable_recursion_pending();
    }
  }
  if (error) return kStepFailed;
  for (const fs::path& item : hidden) {
    fs::remove_all(item, error);
    if (error) return kStepFailed;
  }
  return kOk;
}

int StandardPermissions(const std::string& path) {
  if (::chmod(path.c_str(), kStandardFolderMode) != 0) return kStepFailed;
  const int first = ChangeModes(path, "u+wr,go+r");
  return first != kOk ? first : ChangeModes(path, "go-w");
}

// Copies one item, and what a folder holds, as a mirror would: modes, times and links kept, an item of another kind
// in the way replaced, and never written through a link that stands there.
bool CopyItem(const fs::path& from, const fs::path& to) {
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return false;
  struct stat existing {};
  const bool exists = ::lstat(to.c_str(), &existing) == 0;
  std::error_code error;
  if (exists && (S_ISLNK(existing.st_mode) || (S_ISDIR(existing.st_mode) != S_ISDIR(source.st_mode)))) {
    fs::remove_all(to, error);
    if (error) return false;
  }
  if (S_ISDIR(source.st_mode)) {
    if (::mkdir(to.c_str(), 0700) != 0 && errno != EEXIST) return false;
    for (fs::directory_iterator it(from, error); !error && it != fs::end(it); it.increment(error)) {
      if (!CopyItem(it->path(), to / it->path().filename())) return false;
    }
    if (error) return false;
  } else if (S_ISLNK(source.st_mode)) {
    if (exists && !S_ISLNK(existing.st_mode)) fs::remove(to, error);
    const fs::path target = fs::read_symlink(from, error);
    if (error || ::symlink(target.c_str(), to.c_str()) != 0) return false;
    return true;
  } else if (S_ISREG(source.st_mode)) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) return false;
  } else {
    return true;  // devices and sockets are not copied
  }
  const timespec times[2] = {source.st_atim, source.st_mtim};
  return ::chmod(to.c_str(), source.st_mode & 07777) == 0 && ::utimensat(AT_FDCWD, to.c_str(), times, 0) == 0;
}

}  // namespace

bool IsPlainPath(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<unsigned> ApplyMode(const std::string& mode, unsigned current, bool isFolder) {
  if (mode.empty()) return std::nullopt;
  if (mode.find_first_not_of("01234567") == std::string::npos) {
    if (mode.size() > 4) return std::nullopt;
    return static_cast<unsigned>(std::stoul(mode, nullptr, 8));
  }
  unsigned result = current;
  std::size_t at = 0;
  while (at <= mode.size()) {
    const std::size_t end = std::min(mode.find(',', at), mode.size());
    const std::string clause = mode.substr(at, end - at);
    std::size_t i = 0;
    unsigned who = 0;
    for (; i < clause.size() && std::string_view("ugoa").find(clause[i]) != std::string_view::npos; ++i) {
      who |= clause[i] == 'u' ? 04700u : clause[i] == 'g' ? 02070u : clause[i] == 'o' ? 01007u : 07777u;
    }
    if (who == 0) who = 07777;
    if (i == clause.size()) return std::nullopt;
    while (i < clause.size()) {
      const char op = clause[i++];
      if (op != '+' && op != '-' && op != '=') return std::nullopt;
      unsigned bits = 0;
      for (; i < clause.size() && std::string_view("rwxX").find(clause[i]) != std::string_view::npos; ++i) {
        switch (clause[i]) {
          case 'r': bits |= 0444; break;
          case 'w': bits |= 0222; break;
          case 'x': bits |= 0111; break;
          case 'X':
            if (isFolder || (current & 0111) != 0) bits |= 0111;
            break;
        }
      }
      bits &= who & 0777;
      if (op == '+') result |= bits;
      if (op == '-') result &= ~bits;
      if (op == '=') result = (result & ~(who & 0777)) | bits;
    }
    at = end + 1;
  }
  return result;
}

Steps::Steps(const std::string& root) : privileged_(::geteuid() == 0) {
  root_ = IsPlainPath(root) ? Real(root) : "";
  applications_ = Real(SystemPath("/Applications"));
  library_ = Real(SystemPath("/Library"));
}

bool Steps::Inside(const std::string& path) const {
  return Below(path, root_) || (!applications_.empty() && Below(path, applications_)) ||
         (!library_.empty() && Below(path, library_));
}

std::string Steps::Readable(const std::string& path) const {
  // realpath tells of a link on the way, and of "." and "..", by giving another path.
  return IsPlainPath(path) && Real(path) == path ? path : "";
}

std::string Steps::Writable(const std::string& path, bool mayBeLink) const {
  if (!IsPlainPath(path)) return {};
  std::string mapped;
  if (HasPrefixPart(path, "/Applications") || HasPrefixPart(path, "/Library")) {
    mapped = SystemPath(path);
  } else if (Inside(path)) {
    mapped = path;  // a place that was mapped already
  } else {
    mapped = root_ == "/" ? path : root_ + path;
  }
  // The part that exists already must be itself, without links; what is still to be made cannot be one.
  fs::path existing = mapped;
  std::string rest;
  struct stat status {};
  while (::lstat(existing.c_str(), &status) != 0) {
    if (errno != ENOENT || existing == existing.root_path()) return {};
    existing = existing.parent_path();
  }
  if (Real(existing.string()) != existing.string()) {
    // The item itself may be a link when it is what is removed or replaced, but nothing above it may be.
    if (!mayBeLink || !S_ISLNK(status.st_mode) || existing.string() != mapped ||
        Real(existing.parent_path()) != existing.parent_path().string()) {
      return {};
    }
  }
  return Inside(mapped) ? mapped : "";
}

int Steps::Run(const Step& step) {
  using Kind = Step::Kind;
  const bool readsPath = step.kind == Kind::kPackageInstall || step.kind == Kind::kExpandTar ||
                         step.kind == Kind::kRunScript || step.kind == Kind::kMove ||
                         step.kind == Kind::kCopySubfolders;
  const std::string path = readsPath ? Readable(step.path) : Writable(step.path, step.kind == Kind::kRemove);
  if (path.empty()) return kBadPath;
  // The root and the installation's folders themselves are never removed or changed wholesale.
  if (!readsPath && step.kind != Kind::kCreateFolder && (path == root_ || path == applications_ || path == library_))
    return kBadPath;
  switch (step.kind) {
    case Kind::kPackageInstall: return PackageInstall(path, true);
    case Kind::kExpandTar: return PackageInstall(path, false);
    case Kind::kMove: {
      const std::string folder = Writable(step.target);
      return folder.empty() ? kBadPath : Move(path, folder);
    }
    case Kind::kRemove: return Remove(path);
    case Kind::kRemoveHiddenFiles: return RemoveHiddenFiles(path);
    case Kind::kStandardPermissions: return StandardPermissions(path);
    case Kind::kPermissions: return ChangeModes(path, step.argument);
    case Kind::kOwner: return ChangeOwners(path, step.argument, privileged_);
    case Kind::kCreateFolder: return CreateFolder(path);
    case Kind::kCopySubfolders: {
      const std::string destination = Writable(step.target);
      return destination.empty() ? kBadPath : CopySubfolders(path, destination);
    }
    case Kind::kRunScript: return RunScript(path);
  }
  return kBadRequest;
}

int Steps::PackageInstall(const std::string& package, bool isPackage) {
  archive::ExtractOptions options;
  options.keepOwners = privileged_;
  // A signature is for checking, whether of a package or a tar, and a package's resources are for the installer:
  // neither is for installing.
  options.skip = [isPackage](std::string_view member) {
    const auto below = [member](std::string_view folder) {
      return member.starts_with(folder) && (member.size() == folder.size() || member[folder.size()] == '/');
    };
    return below(".signature") || (isPackage && below(kPackageResources));
  };
  const OSErr error = archive::Extract(package, root_, options);
  return error == kNoErr ? kOk : error == kBadName ? kBadPath : kStepFailed;
}

int Steps::Move(const std::string& source, const std::string& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return kStepFailed;
  const fs::path destination = fs::path(folder) / fs::path(source).filename();
  const bool replacing = ::lstat(destination.c_str(), &status) == 0;
  // The new item goes beside the old one first, so that a failure leaves the old one whole.
  const fs::path beside = replacing ? fs::path(folder) / ("." + destination.filename().string() + ".new") : destination;
  std::error_code error;
  if (replacing) fs::remove_all(beside, error);
  if (::rename(source.c_str(), beside.c_str()) != 0) {
    if (errno != EXDEV || !CopyItem(source, beside)) {
      fs::remove_all(beside, error);
      return kStepFailed;
    }
    fs::remove_all(source, error);
  }
  if (!replacing) return kOk;
  if (::renameat2(AT_FDCWD, beside.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) != 0) {
    fs::remove_all(beside, error);
    return kStepFailed;
  }
  fs::remove_all(beside, error);  // now the old one
  return error ? kStepFailed : kOk;
}

int Steps::CreateFolder(const std::string& folder) {
  fs::path topmost;
  for (fs::path at = folder; !fs::exists(fs::symlink_status(at)); at = at.parent_path()) topmost = at;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return kStepFailed;
  if (topmost.empty()) return kOk;
  // Modes of what was made, all of it: the parts below the topmost new folder are new as well.
  for (const fs::path& item : Tree(topmost, false, error)) {
    if (::chmod(item.c_str(), kNewFolderMode) != 0) return kStepFailed;
  }
  return ChangeOwners(topmost, "root:admin", privileged_);
}

int Steps::CopySubfolders(const std::string& source, const std::string& destination) {
  struct stat status {};
  if (::lstat(destination.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return kStepFailed;
  std::error_code error;
  for (fs::directory_iterator it(source, error); !error && it != fs::end(it); it.increment(error)) {
    if (it->path().filename().string().starts_with('.')) continue;
    if (!CopyItem(it->path(), fs::path(destination) / it->path().filename())) return kStepFailed;
  }
  return error ? kStepFailed : kOk;
}

int Steps::RunScript(const std::string& script) {
  ChildProcess::Options options;
  options.workingFolder = root_;
  options.environment = {"OLVEX_TARGET_ROOT=" + root_};
  // The helper's standard output is its conversation with the program; the script's output goes to its errors.
  options.output = STDERR_FILENO;
  const RunResult run = RunToEnd({script}, kForever, false, options);
  if (run.error != kNoErr || !run.status) return kStepFailed;
  return run.status->Succeeded() ? kOk : kStepFailed;
}

}  // namespace platform::admin
