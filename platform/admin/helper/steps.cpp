#include "platform/admin/helper/steps.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/archive/api/archive.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/child_process.h"
#include "platform/signature/api/signature.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kStandardFolderMode = 0755;
constexpr unsigned kNewFolderMode = 0775;
constexpr int kMaxLayDepth = 128;

std::string Real(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result = resolved;
  ::free(resolved);
  return result;
}

bool Below(const std::string& path, const std::string& base) {
  if (base.empty()) return false;
  if (base == "/") return true;
  return path == base || (path.starts_with(base) && path[base.size()] == '/');
}

bool HasPrefixPart(const std::string& path, std::string_view prefix) {
  return path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/');
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// A name of one part that a step may give an item: no "/", not "." or "..", not hidden.
bool IsItemName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         !name.starts_with('.');
}

// The item and all below it, never through a link; links themselves are left out.
std::vector<fs::path> Tree(const fs::path& top, std::error_code& error) {
  struct stat status {};
  if (::lstat(top.c_str(), &status) != 0) {
    error = std::error_code(errno, std::generic_category());
    return {};
  }
  std::vector<fs::path> items;
  if (!S_ISLNK(status.st_mode)) items.push_back(top);
  if (!S_ISDIR(status.st_mode)) return items;
  for (fs::recursive_directory_iterator it(top, error); !error && it != fs::end(it); it.increment(error)) {
    if (!it->is_symlink()) items.push_back(it->path());
  }
  return items;
}

// A folder that a step may pass or write into: a real folder of root or of the helper's own user, that nobody else
// may write.
bool IsOwnFolder(const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return false;
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) return false;
  if ((status.st_mode & S_IWOTH) != 0) return false;
  return (status.st_mode & S_IWGRP) == 0 || status.st_gid == 0 || status.st_gid == ::getegid();
}

struct BundleFacts {
  std::string identifier;
  std::string name;
};

// An application is a folder with Contents/Info.plist, or one named as one.
bool LooksLikeApplication(const std::string& path) {
  struct stat status {};
  if (path.ends_with(".app")) return true;
  return ::lstat((path + "/Contents/Info.plist").c_str(), &status) == 0;
}

// Whether a folder holds an application somewhere below it; a walk that passes its bound counts as one that does.
bool HoldsApplication(const std::string& path) {
  std::error_code error;
  std::uint32_t walked = 0;
  for (fs::recursive_directory_iterator it(path, error); !error && it != fs::end(it); it.increment(error)) {
    if (++walked > kMaxStagedItems) return true;
    if (it->is_symlink() || !it->is_directory()) continue;
    if (LooksLikeApplication(it->path().string())) return true;
  }
  return static_cast<bool>(error);
}

std::optional<BundleFacts> FactsOf(const std::string& bundle) {
  const std::string info = bundle + "/Contents/Info.plist";
  struct stat status {};
  // Read only a plain file that is where it is said to be.
  if (::lstat((bundle + "/Contents").c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  if (::lstat(info.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto list = PropertyList::Read(FileRef(info));
  if (!list) return std::nullopt;
  const auto* identifier = list->Find<std::string>("CFBundleIdentifier");
  const auto* name = list->Find<std::string>("CFBundleName");
  return BundleFacts{identifier ? *identifier : std::string(), name ? *name : std::string()};
}

bool StripModes(const std::string& top) {
  std::error_code error;
  for (const fs::path& item : Tree(top, error)) {
    struct stat status {};
    if (::lstat(item.c_str(), &status) != 0) return false;
    if ((status.st_mode & ~kGivenModeBits & 07777) == 0) continue;
    if (::chmod(item.c_str(), status.st_mode & kGivenModeBits) != 0) return false;
  }
  return !error;
}

// Copies one staged item, and what a folder holds, as it is (the modes were given already).
bool CopyStaged(const fs::path& from, const fs::path& to) {
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return false;
  std::error_code error;
  if (S_ISDIR(source.st_mode)) {
    if (::mkdir(to.c_str(), 0700) != 0) return false;
    for (fs::directory_iterator it(from, error); !error && it != fs::end(it); it.increment(error)) {
      if (!CopyStaged(it->path(), to / it->path().filename())) return false;
    }
    if (error) return false;
  } else if (S_ISLNK(source.st_mode)) {
    const fs::path target = fs::read_symlink(from, error);
    return !error && ::symlink(target.c_str(), to.c_str()) == 0;
  } else if (S_ISREG(source.st_mode)) {
    fs::copy_file(from, to, error);
    if (error) return false;
  } else {
    return false;
  }
  return ::chmod(to.c_str(), source.st_mode & kGivenModeBits) == 0;
}

// Puts a staged item at `to`, where nothing is: renamed when it can be, copied otherwise.
bool Place(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  if (CopyStaged(from, to)) return true;
  std::error_code ignored;
  fs::remove_all(to, ignored);
  return false;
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
  // The root comes from the caller's command line. One that another user could change (their home, a folder of
  // theirs in /tmp, a way through a link of theirs) would let them turn every write below it elsewhere, so the
  // helper does not start on it.
  if (!IsPlainPath(root) || !IsTrusted(root)) {
    std::fprintf(stderr, "olvex-admin-helper: %s is no root that only root may change.\n", root.c_str());
    return;
  }
  root_ = Real(root);
  const std::string keys = signature::InstalledKeysPath();
  keys_ = Real(keys).empty() ? keys : Real(keys);
  // A root of its own (a test's) holds the two folders as well; they are made for it. Folders that another may
  // change are not written at all.
  for (const char* folder : {"/Applications", "/Library"}) {
    const std::string mapped = InstalledPathBelow(root_, folder);
    if (root_ != "/") ::mkdir(mapped.c_str(), kStandardFolderMode);
    const std::string real = IsTrusted(mapped) ? Real(mapped) : "";
    if (real.empty()) std::fprintf(stderr, "olvex-admin-helper: %s may be changed by others.\n", mapped.c_str());
    (std::string_view(folder) == "/Applications" ? applications_ : library_) = real;
  }
}

Staging* Steps::Stage() {
  // Made at the first item, so that a helper that only checks paths leaves nothing behind.
  if (!staging_) staging_ = std::make_unique<Staging>(StagingBase(root_), TheCaller(privileged_));
  return staging_->Ready() ? staging_.get() : nullptr;
}

std::string Steps::StagingBase(const std::string& root) { return Join(root, "var/lib/olvex-admin"); }

bool Steps::InInstallation(const std::string& path) const {
  return (!applications_.empty() && Below(path, applications_)) || (!library_.empty() && Below(path, library_));
}

bool Steps::InApplication(const std::string& path) const {
  const std::string& base = Below(path, applications_) ? applications_ : library_;
  for (fs::path at = path; Below(at.string(), base) && at.string() != base; at = at.parent_path()) {
    struct stat status {};
    if (::lstat(at.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) continue;
    if (LooksLikeApplication(at.string())) return true;
  }
  return false;
}

bool Steps::Protected(const std::string& path) const {
  return path == root_ || path == applications_ || path == library_ || Below(keys_, path) ||
         Below(path, StagingBase(root_));
}

void Steps::Record(const std::string& path) {
  std::error_code error;
  for (const fs::path& item : Tree(path, error)) laid_.insert(item.string());
  laid_.insert(path);
}

std::string Steps::Writable(const std::string& path, bool mayBeLink) const {
  if (!IsPlainPath(path)) return {};
  std::string mapped;
  if (HasPrefixPart(path, "/Applications") || HasPrefixPart(path, "/Library")) {
    mapped = InstalledPathBelow(root_, path);
  } else if (InInstallation(path)) {
    mapped = path;  // a place that was mapped already
  } else {
    return {};  // the root is written only by a package's members
  }
  if (!InInstallation(mapped)) return {};
  // The part that exists already must be itself, without links; what is still to be made cannot be one.
  fs::path existing = mapped;
  struct stat status {};
  while (::lstat(existing.c_str(), &status) != 0) {
    if (errno != ENOENT || existing == existing.root_path()) return {};
    existing = existing.parent_path();
  }
  if (Real(existing.string()) != existing.string()) {
    // The item itself may be a link when it is what is removed, but nothing above it may be.
    if (!mayBeLink || !S_ISLNK(status.st_mode) || existing.string() != mapped ||
        Real(existing.parent_path()) != existing.parent_path().string()) {
      return {};
    }
  }
  // Nobody else may change the folders on the way while the step works in them.
  const std::string base = Below(mapped, applications_) ? applications_ : library_;
  for (fs::path at = existing.string() == mapped ? existing.parent_path() : existing;; at = at.parent_path()) {
    struct stat folder {};
    if (::lstat(at.c_str(), &folder) != 0 || !IsOwnFolder(folder)) return {};
    if (at.string() == base || at == at.root_path()) break;
  }
  return mapped;
}

int Steps::Run(const Step& step) {
  using Kind = Step::Kind;
  const auto withItem = [&]() -> std::optional<int> {
    switch (step.kind) {
      case Kind::kPackageInstall: return Install(step.path, true);
      case Kind::kExpandTar: return Install(step.path, false);
      case Kind::kMove: return Move(step.path, step.target, step.argument);
      case Kind::kCopySubfolders: return CopySubfolders(step.path, step.target);
      case Kind::kRunScript: return RunScript(step.path, step.argument);
      default: return std::nullopt;
    }
  };
  if (const std::optional<int> result = withItem()) {
    if (staging_) staging_->Clear();
    return *result;
  }
  const std::string path = Writable(step.path, step.kind == Kind::kRemove);
  if (path.empty()) return kBadPath;
  // The root and the installation's folders themselves are never removed or changed wholesale.
  if (step.kind != Kind::kCreateFolder && Protected(path)) return kBadPath;
  // An application is replaced only whole, by one of its identifier: no step removes one, nor makes or removes
  // anything inside one. (A firmware updater's folder, which holds its updater application, goes whole before the
  // new one is laid: the updater checks that the new one brings the same applications.)
  if ((step.kind == Kind::kRemove || step.kind == Kind::kCreateFolder) && InApplication(path)) return kBadPath;
  switch (step.kind) {
    case Kind::kRemove: return Remove(path);
    case Kind::kRemoveHiddenFiles: return RemoveHiddenFiles(path);
    case Kind::kStandardPermissions: return StandardPermissions(path);
    case Kind::kPermissions: return ChangeModes(path, step.argument);
    case Kind::kOwner: return ChangeOwners(path, step.argument);
    case Kind::kCreateFolder: return CreateFolder(path);
    default: return kBadRequest;
  }
}

namespace {

// Why an archive could not be unpacked, as the caller tells it: a member that may not be written is a bad path, an
// expansion past the bounds and a full disk each their own.
int UnpackFailure(OSErr error) {
  switch (error) {
    case kBadName: return kBadPath;
    case archive::kExpansionTooLarge: return kTooLarge;
    case kDiskFull: return kNoRoom;
    default: return kStepFailed;
  }
}

}  // namespace

std::string Steps::Verified(const std::string& source) {
  if (!IsPlainPath(source)) return {};
  Staging* staging = Stage();
  if (staging == nullptr) {
    std::fprintf(stderr, "olvex-admin-helper: no staging folder of its own can be made\n");
    return {};
  }
  std::string why;
  const std::string staged = staging->Take(source, why);
  if (staged.empty()) {
    std::fprintf(stderr, "olvex-admin-helper: %s was not taken: %s.\n", source.c_str(), why.c_str());
    return {};
  }
  // Keys that another could write would let them sign for root.
  const bool trusted = IsTrusted(keys_);
  const std::vector<signature::PublicKey> keys =
      trusted ? signature::InstalledKeys() : std::vector<signature::PublicKey>{};
  const signature::Verification check = signature::Verify(staged, keys);
  if (check.Passed()) return staged;
  std::fprintf(stderr, "olvex-admin-helper: %s refused: %s\n", source.c_str(),
               trusted ? check.reason.c_str() : "the installation's keys may be written by others.");
  std::error_code ignored;
  fs::remove_all(fs::path(staged).parent_path(), ignored);
  return {};
}

int Steps::Install(const std::string& archive, bool isPackage) {
  const std::string extension = fs::path(archive).extension().string();
  const bool fits =
      isPackage ? extension == ".pkg" || extension == ".mpkg" : extension == ".tar" || extension == ".tgz";
  if (!fits) return kBadRequest;
  const std::string staged = Verified(archive);
  if (staged.empty()) return kUnverified;
  const std::string tree = Stage()->NewFolder();
  if (tree.empty()) return kStepFailed;
  archive::ExtractOptions options;
  // Owners are no part of what was signed: what is laid down is root's.
  options.keepOwners = false;
  // A signature is for checking and a package's resources are for the installer, neither for installing.
  options.skip = [isPackage](std::string_view member) {
    const auto below = [member](std::string_view folder) {
      return member.starts_with(folder) && (member.size() == folder.size() || member[folder.size()] == '/');
    };
    return below(signature::kFolder) || (isPackage && below(kPackageResources));
  };
  const OSErr error = archive::Extract(staged, tree, options);
  if (error != kNoErr) return UnpackFailure(error);
  std::error_code listing;
  for (fs::directory_iterator it(tree, listing); !listing && it != fs::end(it); it.increment(listing)) {
    const std::string name = it->path().filename().string();
    // Members below Applications/ and Library/ lie in the installation, as everything that looks for them expects.
    const std::string& mapped = name == "Applications" ? applications_ : name == "Library" ? library_ : "";
    int result = kOk;
    if (!mapped.empty()) {
      if (!it->is_directory() || it->is_symlink()) return kBadPath;
      for (fs::directory_iterator inner(it->path(), listing); !listing && inner != fs::end(inner);
           inner.increment(listing)) {
        result = Lay(inner->path().string(), Join(mapped, inner->path().filename().string()), false);
        if (result != kOk) return result;
      }
    } else {
      result = Lay(it->path().string(), Join(root_, name), false);
    }
    if (result != kOk) return result;
  }
  return listing ? kStepFailed : kOk;
}

int Steps::Lay(const std::string& from, const std::string& to, bool guarded, int depth) {
  if (depth > kMaxLayDepth || Protected(to)) return kBadPath;
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return kStepFailed;
  struct stat existing {};
  bool exists = ::lstat(to.c_str(), &existing) == 0;
  // What no signature names by its place (a copy into a folder that the server chose) merges into an application,
  // or takes the place of one or of a folder that holds one, only as that same application.
  if (guarded && exists && S_ISDIR(existing.st_mode)) {
    if (LooksLikeApplication(to) ? !MayReplace(from, to) : !S_ISDIR(source.st_mode) && HoldsApplication(to)) {
      return kBadPath;
    }
  }
  std::error_code error;
  if (S_ISDIR(source.st_mode)) {
    if (exists && S_ISDIR(existing.st_mode)) {
      // A folder that another may write is not written into: they could turn what is laid there elsewhere.
      if (!IsOwnFolder(existing)) return kBadPath;
    } else {
      // A link or a file where a folder goes is replaced, never written through.
      if (exists) fs::remove_all(to, error);
      if (error || ::mkdir(to.c_str(), 0700) != 0) return kStepFailed;
      laid_.insert(to);
    }
    for (fs::directory_iterator it(from, error); !error && it != fs::end(it); it.increment(error)) {
      const int result = Lay(it->path().string(), Join(to, it->path().filename().string()), guarded, depth + 1);
      if (result != kOk) return result;
    }
    if (error) return kStepFailed;
    if (!exists || !S_ISDIR(existing.st_mode)) {
      if (::chmod(to.c_str(), source.st_mode & kGivenModeBits) != 0) return kStepFailed;
    }
    return kOk;
  }
  if (!S_ISREG(source.st_mode) && !S_ISLNK(source.st_mode)) return kBadPath;
  // The new one goes beside the old, then over it, so that a failure keeps the old.
  const std::string beside = Join(fs::path(to).parent_path().string(), "." + fs::path(to).filename().string() + ".new");
  fs::remove_all(beside, error);
  if (S_ISREG(source.st_mode) && ::chmod(from.c_str(), source.st_mode & kGivenModeBits) != 0) return kStepFailed;
  if (!Place(from, beside)) return kStepFailed;
  if (exists && S_ISDIR(existing.st_mode)) fs::remove_all(to, error);
  if (error || ::rename(beside.c_str(), to.c_str()) != 0) {
    fs::remove_all(beside, error);
    return kStepFailed;
  }
  laid_.insert(to);
  return kOk;
}

bool Steps::MayReplace(const std::string& from, const std::string& to) const {
  struct stat status {};
  if (::lstat(to.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return true;
  const bool fromApplication = LooksLikeApplication(from);
  if (!fromApplication && !(S_ISDIR(status.st_mode) && LooksLikeApplication(to))) return true;
  // An application takes the place only of the same application.
  const auto before = FactsOf(to);
  const auto after = FactsOf(from);
  return before && after && !before->identifier.empty() && before->identifier == after->identifier;
}

int Steps::Move(const std::string& source, const std::string& target, const std::string& member) {
  const std::string folder = Writable(target);
  if (folder.empty() || InApplication(folder)) return kBadPath;
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return kStepFailed;
  if (!member.empty() && !IsItemName(member)) return kBadRequest;
  const std::string staged = Verified(source);
  if (staged.empty()) return kUnverified;
  const std::string item = member.empty() ? staged : Join(staged, member);
  if (::lstat(item.c_str(), &status) != 0) return kStepFailed;
  std::string name = fs::path(item).filename().string();
  if (S_ISDIR(status.st_mode) && LooksLikeApplication(item)) {
    // The name that an application lands under is the one that was signed, not the one of the folder; only one
    // whose Info.plist gives none keeps its folder's, and never takes the place of another application.
    if (const auto facts = FactsOf(item); facts && !facts->name.empty()) name = facts->name + ".app";
  }
  if (!IsItemName(name)) return kBadRequest;
  const std::string destination = Join(folder, name);
  if (Protected(destination) || !MayReplace(item, destination)) return kBadPath;
  // Nor does it take the place of a folder that holds applications: they would go with it.
  if (::lstat(destination.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && !LooksLikeApplication(destination) &&
      HoldsApplication(destination)) {
    return kBadPath;
  }
  if (!StripModes(item)) return kStepFailed;
  const bool replacing = ::lstat(destination.c_str(), &status) == 0;
  const std::string beside = replacing ? Join(folder, "." + name + ".new") : destination;
  std::error_code error;
  if (replacing) fs::remove_all(beside, error);
  if (!Place(item, beside)) return kStepFailed;
  if (replacing) {
    if (::renameat2(AT_FDCWD, beside.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) != 0) {
      fs::remove_all(beside, error);
      return kStepFailed;
    }
    fs::remove_all(beside, error);  // now the old one
  }
  Record(destination);
  return error ? kStepFailed : kOk;
}

int Steps::CopySubfolders(const std::string& source, const std::string& target) {
  const std::string destination = Writable(target);
  if (destination.empty() || InApplication(destination)) return kBadPath;
  struct stat status {};
  if (::lstat(destination.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return kStepFailed;
  const std::string staged = Verified(source);
  if (staged.empty()) return kUnverified;
  if (::lstat(staged.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return kUnverified;
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(staged, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with('.')) continue;
    if (!MayReplace(it->path().string(), Join(destination, name))) return kBadPath;
    names.push_back(name);
  }
  if (error) return kStepFailed;
  for (const std::string& name : names) {
    const int result = Lay(Join(staged, name), Join(destination, name), true);
    if (result != kOk) return result;
  }
  return kOk;
}

int Steps::RunScript(const std::string& source, const std::string& member) {
  if (member.empty() || !archive::IsSafeMemberName(member) || member.ends_with('/') ||
      HasPrefixPart(member, signature::kFolder)) {
    return kBadRequest;
  }
  const std::string staged = Verified(source);
  if (staged.empty()) return kUnverified;
  struct stat status {};
  std::string base = staged;
  if (::lstat(staged.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    base = Stage()->NewFolder();
    archive::ExtractOptions options;
    options.skip = [](std::string_view name) { return name.starts_with(signature::kFolder); };
    if (base.empty()) return kStepFailed;
    if (const OSErr error = archive::Extract(staged, base, options); error != kNoErr) return UnpackFailure(error);
  }
  const std::string script = Join(base, member);
  // Only a file that was signed runs, never what a signed link points to.
  if (::lstat(script.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || Real(script) != script) {
    return kBadRequest;
  }
  if (::chmod(script.c_str(), 0700) != 0) return kStepFailed;
  ChildProcess::Options options;
  options.workingFolder = root_;
  options.environment = {"OLVEX_TARGET_ROOT=" + root_};
  // The helper's standard output is its conversation with the program; the script's output goes to its errors.
  options.output = STDERR_FILENO;
  const auto started = Now();
  const RunResult run = RunToEnd({script}, scriptTimeLimit_, false, options);
  if (run.error != kNoErr || !run.status) {
    if (!run.status && Now() - started >= scriptTimeLimit_) {
      std::fprintf(stderr, "olvex-admin-helper: %s ran past its time and was ended.\n", member.c_str());
    }
    return kStepFailed;
  }
  return run.status->Succeeded() ? kOk : kStepFailed;
}

int Steps::Remove(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? kOk : kStepFailed;
  std::error_code error;
  fs::remove_all(path, error);
  std::erase_if(laid_, [&](const std::string& item) { return Below(item, path); });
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
  for (const fs::path& item : Tree(topmost, error)) {
    if (::chmod(item.c_str(), kNewFolderMode) != 0) return kStepFailed;
    laid_.insert(item.string());
  }
  return ChangeOwners(topmost.string(), "root:admin");
}

int Steps::RemoveHiddenFiles(const std::string& path) {
  if (Laid(path) && ::chmod(path.c_str(), kStandardFolderMode) != 0) return kStepFailed;
  std::error_code error;
  std::vector<fs::path> hidden;
  for (fs::recursive_directory_iterator it(path, error); !error && it != fs::end(it); it.increment(error)) {
    if (!it->path().filename().string().starts_with('.')) continue;
    // Only what this helper laid down goes: what was there before is somebody's.
    if (Laid(it->path().string())) hidden.push_back(it->path());
    it.disable_recursion_pending();
  }
  if (error) return kStepFailed;
  for (const fs::path& item : hidden) {
    const int result = Remove(item.string());
    if (result != kOk) return result;
  }
  return kOk;
}

int Steps::StandardPermissions(const std::string& path) {
  if (Laid(path) && ::chmod(path.c_str(), kStandardFolderMode) != 0) return kStepFailed;
  const int first = ChangeModes(path, "u+wr,go+r");
  return first != kOk ? first : ChangeModes(path, "go-w");
}

int Steps::ChangeModes(const std::string& path, const std::string& mode) {
  if (!ApplyMode(mode, 0, false)) return kBadRequest;
  std::error_code error;
  for (const fs::path& item : Tree(path, error)) {
    if (!Laid(item.string())) continue;
    struct stat status {};
    if (::lstat(item.c_str(), &status) != 0) return kStepFailed;
    const auto changed = ApplyMode(mode, status.st_mode & 07777, S_ISDIR(status.st_mode));
    if (!changed) return kBadRequest;
    if (::chmod(item.c_str(), *changed & kGivenModeBits) != 0) return kStepFailed;
  }
  return error ? kStepFailed : kOk;
}

int Steps::ChangeOwners(const std::string& path, const std::string& owner) {
  // What is installed is root's: given to another, they could change what everybody runs.
  const std::size_t colon = owner.find(':');
  const std::string user = owner.substr(0, colon);
  const std::string group = colon == std::string::npos ? "" : owner.substr(colon + 1);
  if (user != "root" || !(group.empty() || group == "root" || group == "admin" || group == "wheel")) {
    return kBadRequest;
  }
  if (!privileged_) return kOk;
  std::error_code error;
  for (const fs::path& item : Tree(path, error)) {
    if (Laid(item.string()) && ::lchown(item.c_str(), 0, 0) != 0) return kStepFailed;
  }
  return error ? kStepFailed : kOk;
}

}  // namespace platform::admin
