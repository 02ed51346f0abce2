#include "platform/admin/helper/steps.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/admin/helper/changes.h"
#include "platform/admin/helper/descriptions.h"
#include "platform/admin/helper/replaced.h"
#include "platform/admin/helper/script.h"
#include "platform/admin/helper/told.h"
#include "platform/admin/helper/versions.h"
#include "platform/admin/helper/ways.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"
#include "platform/signature/api/signature.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kStandardFolderMode = 0755;
constexpr unsigned kNewFolderMode = 0775;
constexpr int kMaxLayDepth = 128;

// A failure of the file system told as the admin API tells it: a full disk or quota as no room.
int Failure(int error) { return IsDiskFull(error) ? kNoRoom : kStepFailed; }

// The same, told: what could not be done, and the system's word for why.
int Failed(int error, const std::string& what) { return Tell(Failure(error), what + ": " + std::strerror(error)); }

// A folder on a step's way that it may not pass or write into, told by what it is.
std::string WhyNotOwn(const std::string& folder, const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return folder + " is no folder";
  return folder + " belongs to another user or may be written by others";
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

struct BundleFacts {
  std::string identifier;
  std::string name;
};

// Whether a root other than the machine's already is an installation's root: it holds the installation's two folders,
// real folders that nobody but root (or the helper's own user) may change, made before the helper started. The
// helper makes no such root out of another folder: a caller that names /etc, say, would otherwise have it made into
// one, with every step's folders, a package's members and a script's work laid there.
bool IsInstallationRoot(const std::string& root) {
  for (const char* folder : {"Applications", "Library"}) {
    const std::string path = Join(root, folder);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !IsOwnFolder(path, status) || !IsTrusted(path)) return false;
  }
  return true;
}

// Whether a root other than the machine's leads into the installation's own folders: it is the installation's own
// folder, whose Applications and Library they are, or lies in one of them. A helper on such a root would change the
// installation under a lock, a staging base and notes of its own, beside the helpers of the machine's root, so that
// two could change it at once; and it would lay a package's other members in the installation.
bool LeadsIntoTheInstallation(const std::string& root) {
  for (const char* folder : {"/Applications", "/Library"}) {
    const std::string own = RealPath(InstalledPathBelow("/", folder));
    if (own.empty()) continue;
    for (const std::string& path :
         {root, RealPath(InstalledPathBelow(root, "/Applications")), RealPath(InstalledPathBelow(root, "/Library"))}) {
      if (!path.empty() && Below(path, own)) return true;
    }
  }
  return false;
}

// Whether a new folder `name` in `folder` would give it, or itself, the look of an application (a name ending in
// ".app", or a Contents folder that holds Info.plist or Linux) or of a firmware updater's folder (a description atop
// it): what the other steps judge by, and refuse to move or copy into: a folder that a step makes without any signed
// item shuts none of them out.
bool GivesTheLookOfAnItem(const fs::path& folder, const std::string& name) {
  return name.ends_with(".app") || IsDescriptionName(name) ||
         ((name == "Info.plist" || name == "Linux") && folder.filename() == "Contents");
}

std::optional<BundleFacts> FactsOf(const std::string& bundle) {
  const auto list = BundleInfo(bundle);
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

// Whether an archive's member lies in a folder of the archive: whole parts, as the signer names them.
bool InMemberFolder(std::string_view member, std::string_view folder) {
  return member.starts_with(folder) && (member.size() == folder.size() || member[folder.size()] == '/');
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
    std::fprintf(stderr, "olvex-admin-helper: %s is no root that only root may change.\n", Shown(root).c_str());
    return;
  }
  if (const std::string real = RealPath(root); real != "/" && LeadsIntoTheInstallation(real)) {
    std::fprintf(stderr,
                 "olvex-admin-helper: %s leads into the installation's own folders, which only the machine's root "
                 "\"/\" changes.\n",
                 Shown(root).c_str());
    return;
  }
  if (const std::string real = RealPath(root); real != "/" && !IsInstallationRoot(real)) {
    std::fprintf(stderr,
                 "olvex-admin-helper: %s is no installation's root: it holds no Applications and Library folders "
                 "that only root may change.\n",
                 Shown(root).c_str());
    return;
  }
  root_ = RealPath(root);
  const std::string keys = signature::InstalledKeysPath();
  keys_ = RealPath(keys).empty() ? keys : RealPath(keys);
  // A root of its own (a test's) holds the two folders as well. Folders that another may change are not written at
  // all.
  for (const char* folder : {"/Applications", "/Library"}) {
    const std::string mapped = InstalledPathBelow(root_, folder);
    const std::string real = IsTrusted(mapped) ? RealPath(mapped) : "";
    if (real.empty()) std::fprintf(stderr, "olvex-admin-helper: %s may be changed by others.\n", Shown(mapped).c_str());
    (std::string_view(folder) == "/Applications" ? applications_ : library_) = real;
  }
  // What helpers that were killed left, their copies and what they laid beside the installation's items, goes now.
  if (const int swept = Staging::Sweep(StagingBase(root_)); swept > 0) {
    std::fprintf(stderr, "olvex-admin-helper: swept what %d helper(s) that ended early left.\n", swept);
  }
}

Staging* Steps::Stage() {
  // Made at the first item, so that a helper that only checks paths leaves nothing behind.
  // Made again after a failure: a disk that was full may have room by the next step.
  if (!staging_ || !staging_->Ready()) staging_ = std::make_unique<Staging>(StagingBase(root_), TheCaller(privileged_));
  return staging_->Ready() ? staging_.get() : nullptr;
}

Installation Steps::Installed() const {
  // Besides root's, the copies of the user that the helper acts for count: theirs are what they would start.
  const Caller caller = TheCaller(privileged_);
  return {.folders = {applications_, library_},
          .owner = caller.switches ? CopyOwner{.uid = caller.uid, .gid = caller.gid} : ThisUser()};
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

std::optional<Steps::Identity> Steps::IdentityOf(const std::string& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0) return std::nullopt;
  Identity identity{.device = (std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor,
                    .inode = status.stx_ino};
  if ((status.stx_mask & STATX_BTIME) != 0) {
    identity.bornSeconds = status.stx_btime.tv_sec;
    identity.bornNanoseconds = status.stx_btime.tv_nsec;
  }
  return identity;
}

bool Steps::Laid(const std::string& path) const {
  const auto found = laid_.find(path);
  return found != laid_.end() && IdentityOf(path) == found->second;
}

void Steps::Record(const std::string& path) {
  // Links too: what it laid goes with its hidden files, though no mode or owner is given through a link.
  std::error_code error;
  std::vector<std::string> items{path};
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    for (fs::recursive_directory_iterator it(path, error); !error && it != fs::end(it); it.increment(error)) {
      items.push_back(it->path().string());
    }
  }
  for (const std::string& item : items) {
    if (const std::optional<Identity> identity = IdentityOf(item)) laid_[item] = *identity;
  }
}

std::string Steps::Writable(const std::string& path, bool mayBeLink) const {
  std::string why;
  return Writable(path, mayBeLink, why);
}

std::string Steps::Writable(const std::string& path, bool mayBeLink, std::string& why) const {
  if (!IsPlainPath(path)) {
    why = path + " is not an absolute, plain path";
    return {};
  }
  std::string mapped;
  if (HasPrefixPart(path, "/Applications") || HasPrefixPart(path, "/Library")) {
    mapped = InstalledPathBelow(root_, path);
  } else if (InInstallation(path)) {
    mapped = path;  // a place that was mapped already
  } else {
    // The root is written only by a package's members.
    why = path + " lies outside the installation's Applications and Library folders";
    return {};
  }
  if (!InInstallation(mapped)) {
    why = path + " lies in a folder of the installation that others may change";
    return {};
  }
  // The part that exists already must be itself, without links; what is still to be made cannot be one.
  fs::path existing = mapped;
  struct stat status {};
  while (::lstat(existing.c_str(), &status) != 0) {
    if (errno != ENOENT || existing == existing.root_path()) {
      why = existing.string() + " cannot be looked at: " + std::strerror(errno);
      return {};
    }
    existing = existing.parent_path();
  }
  if (RealPath(existing.string()) != existing.string()) {
    // The item itself may be a link when it is what is removed, but nothing above it may be.
    if (!mayBeLink || !S_ISLNK(status.st_mode) || existing.string() != mapped ||
        RealPath(existing.parent_path()) != existing.parent_path().string()) {
      // The first link on the way, or what is no folder there.
      why = "the way to " + mapped + " passes through a link";
      fs::path at = existing.root_path();
      for (const fs::path& part : existing.relative_path()) {
        at /= part;
        struct stat on {};
        if (::lstat(at.c_str(), &on) != 0 || !S_ISLNK(on.st_mode)) continue;
        why = at.string() == mapped ? mapped + " is a link"
                                    : "the way to " + mapped + " passes through the link " + at.string();
        break;
      }
      return {};
    }
  }
  // Nobody else may change the folders on the way while the step works in them, nor the folder that it works in
  // itself (one of another user's, or a file system of theirs mounted there): they could swap what it lays or
  // changes there for a link between its check and its use.
  const std::string base = Below(mapped, applications_) ? applications_ : library_;
  const bool itself = existing.string() != mapped || S_ISDIR(status.st_mode);
  for (fs::path at = itself ? existing : existing.parent_path();; at = at.parent_path()) {
    struct stat folder {};
    if (::lstat(at.c_str(), &folder) != 0) {
      why = at.string() + " cannot be looked at: " + std::strerror(errno);
      return {};
    }
    if (!IsOwnFolder(at.string(), folder)) {
      why = at.string() == mapped ? WhyNotOwn(mapped, folder)
                                  : "on the way to " + mapped + ", " + WhyNotOwn(at.string(), folder);
      return {};
    }
    if (at.string() == base || at == at.root_path()) break;
  }
  return mapped;
}

int Steps::Run(const Step& step) {
  // No step ends in a failure that its caller is not told of: what the step did not tell itself, with the place
  // that it names, is told here by what its result means.
  const std::uint64_t told = ToldSoFar();
  const StagedPlaces places;
  const int result = RunStep(step);
  if (result != kOk && ToldSoFar() == told) {
    const std::string& place = step.path.empty() ? step.target : step.path;
    Tell(result,
         "step " + std::to_string(static_cast<int>(step.kind)) + " on " + place + " failed: " + Meaning(result));
  }
  return result;
}

int Steps::RunStep(const Step& step) {
  // One helper at a time changes the installation, for the whole of a step.
  const InstallationLock lock(StagingBase(root_), busyWait_);
  if (lock.Busy()) return Tell(kBusy, "another helper is changing the installation; try again later");
  if (!lock.Held()) {
    return Tell(lock.NoRoom() ? kNoRoom : kNoStaging, "no staging folder of its own can be made below " +
                                                          StagingBase(root_) +
                                                          (lock.NoRoom() ? ": its disk is full" : ""));
  }
  // A helper that died since the last step may have left a step half put in place: it is put back before this one
  // builds on it.
  Staging::Sweep(StagingBase(root_), true);
  using Kind = Step::Kind;
  const auto withItem = [&]() -> std::optional<int> {
    switch (step.kind) {
      case Kind::kPackageInstall: return Install(step.path, true);
      case Kind::kExpandTar: return Install(step.path, false);
      case Kind::kMove: return Move(step.path, step.target, step.argument);
      case Kind::kCopySubfolders: return CopySubfolders(step.path, step.target);
      case Kind::kRunScript: return RunScript(step.path, step.argument);
      case Kind::kReplaceFolder: return ReplaceFolder(step.path, step.target, step.argument);
      default: return std::nullopt;
    }
  };
  if (const std::optional<int> result = withItem()) {
    if (staging_) staging_->Clear();
    return *result;
  }
  std::string why;
  const std::string path = Writable(step.path, step.kind == Kind::kRemove, why);
  if (path.empty()) return Tell(kBadPath, why);
  // The root and the installation's folders themselves are never removed or changed wholesale.
  if (step.kind != Kind::kCreateFolder && Protected(path)) {
    return Tell(kBadPath, path + " is one of the installation's own folders, which no step changes wholesale");
  }
  // An application is replaced only whole, by one of its identifier: no step removes one, nor makes or removes
  // anything inside one.
  if ((step.kind == Kind::kRemove || step.kind == Kind::kCreateFolder) && InApplication(path)) {
    // The part that looks like an application: one that is there, or one that the new folder would make.
    fs::path look = path;
    for (fs::path at = path; InInstallation(at.string()) && !Protected(at.string()); at = at.parent_path()) {
      if (LooksLikeApplication(at.string())) look = at;
    }
    if (step.kind == Kind::kCreateFolder && !fs::exists(fs::symlink_status(look))) {
      return Tell(kBadPath, look.string() + " would make a folder look like an application: " + path + " is not made");
    }
    return Tell(kBadPath, look.string() + " is an application, which is replaced only whole: nothing is " +
                              (step.kind == Kind::kRemove ? "removed from it" : "made in it"));
  }
  switch (step.kind) {
    case Kind::kRemove: return Remove(path);
    case Kind::kRemoveHiddenFiles: return RemoveHiddenFiles(path);
    case Kind::kStandardPermissions: return StandardPermissions(path);
    case Kind::kPermissions: return ChangeModes(path, step.argument);
    case Kind::kOwner: return ChangeOwners(path, step.argument);
    case Kind::kCreateFolder: return CreateFolder(path);
    default: return Tell(kBadRequest, "step " + std::to_string(static_cast<int>(step.kind)) + " is no step");
  }
}

namespace {

// Why an archive could not be unpacked, as the caller tells it: a member that may not be written is a bad path, an
// expansion past the bounds and a full disk each their own.
int UnpackFailure(OSErr error, const std::string& archive) {
  switch (error) {
    case kBadName: return Tell(kBadPath, archive + " holds a member that would land outside where it is unpacked");
    case archive::kExpansionTooLarge: return Tell(kTooLarge, archive + " would unpack past its bounds");
    case kDiskFull: return Tell(kNoRoom, "the staging folder's disk has no room to unpack " + archive);
    default: return Tell(kStepFailed, archive + " is damaged and cannot be unpacked (" + std::to_string(error) + ")");
  }
}

}  // namespace

std::string Steps::Verified(const std::string& source, int& result) {
  result = kUnverified;
  // A path that is not absolute and plain is a bad path, as for every other step, not an item that fails its check.
  if (!IsPlainPath(source)) {
    result = Tell(kBadPath, source + " is not an absolute, plain path");
    return {};
  }
  Staging* staging = Stage();
  if (staging == nullptr) {
    const bool full = staging_ && staging_->NoRoom();
    result = Tell(full ? kNoRoom : kNoStaging, "no staging folder of its own can be made below " + StagingBase(root_) +
                                                   (full ? ": its disk is full" : ""));
    return {};
  }
  std::string why;
  Refusal refusal = Refusal::kUnreadable;
  const std::string staged = staging->Take(source, why, refusal);
  if (staged.empty()) {
    result = Tell(refusal == Refusal::kNoRoom     ? kNoRoom
                  : refusal == Refusal::kTooLarge ? kTooLarge
                                                  : kUnverified,
                  source + " was not taken: " + why);
    return {};
  }
  // Until a step says where its copy lies in the installation, the copy is told as the caller's item.
  MapStaged(staged, source);
  // Keys that another could write would let them sign for root.
  const bool trusted = IsTrusted(keys_);
  const std::vector<signature::PublicKey> keys =
      trusted ? signature::InstalledKeys() : std::vector<signature::PublicKey>{};
  const signature::Verification check = signature::Verify(staged, keys);
  if (check.Passed()) {
    result = kOk;
    return staged;
  }
  Tell(kUnverified, source + " refused: " +
                        (trusted ? check.reason : std::string("the installation's keys may be written by others")));
  std::error_code ignored;
  fs::remove_all(fs::path(staged).parent_path(), ignored);
  return {};
}

int Steps::Commit(Changes& changes) {
  if (const int result = changes.Commit(); result != kOk) return result;
  for (const std::string& place : changes.Places()) Record(place);
  return kOk;
}

int Steps::Install(const std::string& archive, bool isPackage) {
  const std::string extension = fs::path(archive).extension().string();
  const bool fits =
      isPackage ? extension == ".pkg" || extension == ".mpkg" : extension == ".tar" || extension == ".tgz";
  if (!fits) {
    return Tell(kBadRequest, archive + (isPackage ? " is no package (.pkg or .mpkg)" : " is no tar (.tar or .tgz)"));
  }
  int verified = kOk;
  const std::string staged = Verified(archive, verified);
  if (staged.empty()) return verified;
  const std::string tree = Stage()->NewFolder();
  if (tree.empty()) return Failed(errno, "no folder to unpack " + archive + " into can be made");
  archive::ExtractOptions options;
  // Owners are no part of what was signed: what is laid down is root's.
  options.keepOwners = false;
  // Members are paths below the installation's root, and a link among them may name a file of the system's. It is
  // laid as a link; nothing is written through it.
  options.linksMayLeave = true;
  // A signature is for checking and a package's resources are for the installer, neither for installing.
  options.skip = [isPackage](std::string_view member) {
    return InMemberFolder(member, signature::kFolder) || (isPackage && InMemberFolder(member, kPackageResources));
  };
  const OSErr error = archive::Extract(staged, tree, options);
  if (error != kNoErr) return UnpackFailure(error, archive);
  // What it unpacked is told where it is to be laid.
  MapStaged(tree, root_);
  MapStaged(Join(tree, "Applications"), applications_);
  MapStaged(Join(tree, "Library"), library_);
  if (const int older = Older(tree, [&](const std::string& relative) { return MemberDestination(relative); });
      older != kOk) {
    return older;
  }
  // Every member is laid beside its place first; only when all of them are there do they take their places.
  Changes changes(*Stage());
  std::error_code listing;
  for (fs::directory_iterator it(tree, listing); !listing && it != fs::end(it); it.increment(listing)) {
    const std::string name = it->path().filename().string();
    // Members below Applications/ and Library/ lie in the installation, as everything that looks for them expects.
    const std::string& mapped = name == "Applications" ? applications_ : name == "Library" ? library_ : "";
    int result = kOk;
    if (!mapped.empty()) {
      if (!it->is_directory() || it->is_symlink()) {
        return Tell(kBadPath, mapped + " would be replaced by what is no folder: the installation's folder is " +
                                  "laid into, never replaced");
      }
      for (fs::directory_iterator inner(it->path(), listing); !listing && inner != fs::end(inner);
           inner.increment(listing)) {
        result = Lay(changes, inner->path().string(), Join(mapped, inner->path().filename().string()), false);
        if (result != kOk) return result;
      }
    } else {
      result = Lay(changes, it->path().string(), Join(root_, name), false);
    }
    if (result != kOk) return result;
  }
  if (listing) return Failed(listing.value(), "what " + archive + " unpacked cannot be listed");
  return Commit(changes);
}

std::string Steps::MemberDestination(const std::string& relative) const {
  // As Install lays it: below Applications/ and Library/ into the installation's folders, all else below the root.
  const std::size_t slash = relative.find('/');
  const std::string top = relative.substr(0, slash);
  const std::string rest = slash == std::string::npos ? "" : relative.substr(slash + 1);
  const std::string& mapped = top == "Applications" ? applications_ : top == "Library" ? library_ : "";
  if (top == "Applications" || top == "Library") return mapped.empty() || rest.empty() ? "" : Join(mapped, rest);
  return Join(root_, relative);
}

int Steps::Lay(Changes& changes, const std::string& from, const std::string& to, bool guarded, int depth) {
  if (depth > kMaxLayDepth) {
    return Tell(kBadPath, to + " lies more than " + std::to_string(kMaxLayDepth) + " folders below what the step lays");
  }
  if (Protected(to)) return Tell(kBadPath, to + " is one of the installation's own folders, which nothing replaces");
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return Failed(errno, from + " cannot be read");
  if (!S_ISDIR(source.st_mode) && !S_ISREG(source.st_mode) && !S_ISLNK(source.st_mode)) {
    return Tell(kBadPath, from + " is neither a file, a folder nor a link");
  }
  struct stat existing {};
  const bool exists = ::lstat(to.c_str(), &existing) == 0;
  if (exists && S_ISLNK(existing.st_mode)) return LayAtLink(changes, from, to, guarded, depth);
  // What no signature names by its place (a copy into a folder that the server chose) merges into an application,
  // or takes the place of one, only as that same application; any other folder there is merged into, never replaced
  // by a file, a link or an application, which would take away all that it holds.
  if (guarded && exists && S_ISDIR(existing.st_mode)) {
    if (std::string why; LooksLikeApplication(to) && !MayReplace(from, to, why)) return Tell(kBadPath, why);
    if (!LooksLikeApplication(to) && !S_ISDIR(source.st_mode)) {
      return Tell(kBadPath, to + " is a folder, whose place no file or link takes");
    }
    if (!LooksLikeApplication(to) && LooksLikeApplication(from)) {
      return Tell(kBadPath, to + " is a folder that is no application, whose place no application takes");
    }
  }
  // A folder merges into the folder that is there, item by item. A new application is never merged: it takes the
  // old one's place whole, as a file, a link or a folder that was not there does. What is there is judged by what
  // is laid, never by what it holds: a folder that a caller made to look like an application (a folder named
  // Contents/Info.plist in it) would otherwise go whole, with all that others had installed in it, in the place of
  // a package's folder of the same name. (Where no signature names the place, the check above has refused that.)
  const bool merges = S_ISDIR(source.st_mode) && exists && S_ISDIR(existing.st_mode) && !LooksLikeApplication(from);
  if (!merges) {
    // Nor does anything else take the place of a folder that holds what it did not bring: only an application takes
    // that of an application, whole; a file, a link or another folder takes the place of an empty folder alone. A
    // folder that only bears an application's name, or a Contents/Info.plist that the programs cannot read, is none:
    // what it holds is others'.
    const bool whole = exists && S_ISDIR(existing.st_mode) && S_ISDIR(source.st_mode) && IsApplicationFolder(to);
    // A folder that comes with a Contents/Info.plist into a folder that holds others' items and is no application
    // would give that folder an application's look: that is what is told, as it is wherever else it is refused.
    struct stat brought {};
    if (exists && S_ISDIR(existing.st_mode) && S_ISDIR(source.st_mode) && !whole && !IsEmptyFolder(to) &&
        !LooksLikeApplication(to) && ::lstat((fs::path(from) / "Contents/Info.plist").c_str(), &brought) == 0) {
      return Tell(kBadPath, fs::path(from).filename().string() + "/Contents/Info.plist would give " + to +
                                " the look of an application: nothing is laid");
    }
    if (exists && S_ISDIR(existing.st_mode) && !whole && !IsEmptyFolder(to)) {
      return Tell(kBadPath, to + " holds what this item did not bring: it is not replaced");
    }
    if (const int shaped = Reshapes(from, to, guarded); shaped != kOk) return shaped;
    if (!StripModes(from)) return Failed(errno, "the modes of " + from + " cannot be set");
    return changes.Add(from, to, whole);
  }
  // A folder that another may write is not written into: they could turn what is laid there elsewhere. Nor is a
  // firmware updater's folder, where no signature names the place: only its model's image replaces what it holds.
  if (!IsOwnFolder(to, existing)) return Tell(kBadPath, WhyNotOwn(to, existing) + ": nothing is laid into it");
  if (guarded && InFirmwareUpdater(to)) {
    return Tell(kBadPath, to + " is, or lies in, the firmware updater's folder " + FirmwareUpdaterOf(to) +
                              ", which only its model's image replaces");
  }
  std::error_code error;
  for (fs::directory_iterator it(from, error); !error && it != fs::end(it); it.increment(error)) {
    const int result = Lay(changes, it->path().string(), Join(to, it->path().filename().string()), guarded, depth + 1);
    if (result != kOk) return result;
  }
  if (error) return Failed(error.value(), from + " cannot be listed");
  return kOk;
}

int Steps::LayAtLink(Changes& changes, const std::string& from, const std::string& to, bool guarded, int depth) {
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return Failed(errno, from + " cannot be read");
  // The same link again is what stands there already.
  std::error_code brought;
  std::error_code there;
  if (S_ISLNK(source.st_mode) && fs::read_symlink(from, brought) == fs::read_symlink(to, there) && !brought && !there) {
    return kOk;
  }
  // What is laid through a link named Contents lands, as the programs see it, in that Contents.
  if (GivesAnApplicationsLook(from, to)) {
    return Tell(kBadPath, fs::path(from).filename().string() + " would give " + fs::path(to).parent_path().string() +
                              " the look of an application: nothing is laid");
  }
  const Way way = FollowLink(to, root_);
  if (way.leads == Leads::kRefused) return Tell(kBadPath, "nothing is laid through " + to + ": " + way.why);
  // A link that leads to no folder (to a file, or to nothing) stands on no member's way: it is replaced as a file
  // would be, and nothing is written through it.
  if (way.leads == Leads::kNoFolder) {
    if (const int shaped = Reshapes(from, to, guarded); shaped != kOk) return shaped;
    if (!StripModes(from)) return Failed(errno, "the modes of " + from + " cannot be set");
    return changes.Add(from, to);
  }
  // One that leads to a folder stands on the way to what others installed there (a merged /usr's /lib, a
  // framework's Resources): a folder is laid into where it leads, and nothing else takes its place.
  if (!S_ISDIR(source.st_mode)) {
    return Tell(kBadPath, to + " leads to the folder " + way.folder + ": no file or link takes its place");
  }
  // Where no signature names the place, the way leads nowhere that such a step may not write: out of the
  // installation, into an application (but the same application's own place) or a firmware updater's folder.
  const bool reaches = guarded ? InInstallation(way.folder) && !InApplication(fs::path(way.folder).parent_path()) &&
                                     (LooksLikeApplication(from) || !LooksLikeApplication(way.folder))
                               : Below(way.folder, root_) || InInstallation(way.folder);
  if (!reaches) return Tell(kBadPath, to + " leads to " + way.folder + ", where this step does not lay");
  if (Protected(way.folder)) {
    return Tell(kBadPath,
                to + " leads to " + way.folder + ", one of the installation's own folders, which nothing replaces");
  }
  return Lay(changes, from, way.folder, guarded, depth + 1);
}

int Steps::Reshapes(const std::string& from, const std::string& to, bool guarded) const {
  // Every step judges a folder by its look, and refuses to lay into one that has an application's: a folder that
  // took that look from an item laid into it would shut every later step out of it.
  if (GivesAnApplicationsLook(from, to)) {
    return Tell(kBadPath, fs::path(from).filename().string() + " would give " + fs::path(to).parent_path().string() +
                              " the look of an application: nothing is laid");
  }
  // An application is replaced whole, and by an application only: a fragment of one (a package that brings a file
  // or two of it) would take all the rest away.
  if (IsApplicationFolder(to) && NamedAsAnApplication(from, to, false)) {
    return Tell(kBadPath, "what comes for " + to + " is no application: it does not take the place of one");
  }
  if (!guarded) return kOk;
  // Where no signature names the place (and a move's name is the caller's), no folder that is no application lands
  // under an application's name: every later step would take it for one, and shut the application out of its place.
  if (NamedAsAnApplication(from, to, true)) {
    return Tell(kBadPath, "what comes for " + to +
                              " is, or holds, no application under an application's name: " + "nothing is laid");
  }
  // Where no signature names the place, an item neither makes a folder a firmware updater's (a description atop it),
  // nor touches a bundle's own files, which only the bundle's signed copy brings.
  if (IsDescriptionName(fs::path(to).filename().string())) {
    return Tell(kBadPath, fs::path(from).filename().string() + " would make " + fs::path(to).parent_path().string() +
                              " a firmware updater's folder: nothing is laid");
  }
  if (std::string why; TouchesABundlesOwnFiles(from, to, why)) {
    return Tell(kBadPath, "nothing is laid in the place of a bundle's own files: " + why);
  }
  return kOk;
}

int Steps::Older(const std::string& staged, const std::function<std::string(const std::string&)>& destinationOf) const {
  return Older(std::vector{staged},
               [&](const std::string&, const std::string& relative) { return destinationOf(relative); });
}

int Steps::Older(const std::vector<std::string>& items,
                 const std::function<std::string(const std::string&, const std::string&)>& destinationOf) const {
  for (const std::string& item : items) {
    const auto destination = [&](const std::string& relative) { return destinationOf(item, relative); };
    // A folder under an installed application's name that brings no Info.plist at all is a piece of one, not an
    // older version: it is refused as such, wherever it would land.
    if (const std::optional<std::string> why = FragmentInPlaceOfInstalled(item, destination)) {
      return Tell(kBadPath, *why);
    }
    if (const std::optional<std::string> why = OlderThanInstalled(item, destination, Installed())) {
      return Tell(kOlder, "an older version is refused: " + *why);
    }
  }
  // Nor into a firmware updater's folder beside a newer copy of its own under another name: what the folder holds is
  // left out of the look for copies elsewhere, since the updaters of several models share their identifier.
  // Where a link of the installation's leads a member into such a folder, it is that folder that it lies in.
  const auto updaterOf = [&](const std::string& place) {
    const std::string folder = FirmwareUpdaterOf(place);
    return folder.empty() ? folder : RealPath(folder);
  };
  if (const std::optional<std::string> why = OlderThanItsUpdatersFolder(items, destinationOf, updaterOf, Installed())) {
    return Tell(kOlder, "an older version is refused: " + *why);
  }
  // Nor does an updater's folder that comes lie older beside the updater of its own machines, in a folder of another
  // name, by whatever road it comes: the folder that a server or a package names need not be that updater's.
  int looked = kOk;
  if (const std::optional<std::string> why = OlderThanTheirModelsUpdaters(items, Installed(), looked)) {
    return Tell(looked == kOk ? kOlder : looked,
                (looked == kOk ? "an older version is refused: " : "refused: ") + *why);
  }
  // Nor beside a newer copy, wherever that lies: the programs would find and start either.
  std::string why;
  const int result = OlderThanAnyInstalled(items, Installed(), why, LinkedApplications(items, destinationOf));
  if (result == kOk) return kOk;
  return Tell(result, (result == kOlder ? "an older version is refused: " : "refused: ") + why);
}

bool Steps::MayReplace(const std::string& from, const std::string& to, std::string& why) const {
  struct stat status {};
  if (::lstat(to.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return true;
  const bool fromApplication = LooksLikeApplication(from);
  if (!fromApplication && !(S_ISDIR(status.st_mode) && LooksLikeApplication(to))) return true;
  // An application takes the place only of the same application.
  const auto before = FactsOf(to);
  const auto after = FactsOf(from);
  if (before && after && !before->identifier.empty() && before->identifier == after->identifier) return true;
  if (!fromApplication) {
    why = to + " is an application, whose place only the same application takes";
  } else if (!after || after->identifier.empty()) {
    why = "what comes for " + to + " is no application whose identifier can be read: it takes the place of none";
  } else if (!S_ISDIR(status.st_mode) || !before || before->identifier.empty()) {
    why = to + " is there already and is no application whose identifier can be read: " + after->identifier +
          " does not take its place";
  } else {
    why = "another application, " + before->identifier + ", is installed as " + to + ": " + after->identifier +
          " does not take its place";
  }
  return false;
}

std::string Steps::IntoFolder(const std::string& target) {
  std::string why;
  const std::string folder = Writable(target, false, why);
  if (folder.empty()) {
    Tell(kBadPath, why);
  } else if (InApplication(folder)) {
    Tell(kBadPath, folder + " lies in an application, which is replaced only whole: nothing is laid into it");
  } else if (const std::string updater = FirmwareUpdaterOf(folder); !updater.empty()) {
    Tell(kBadPath, folder + " is, or lies in, the firmware updater's folder " + updater +
                       ", which only its model's image replaces");
  } else {
    return folder;
  }
  return {};
}

int Steps::Move(const std::string& source, const std::string& target, const std::string& member) {
  const std::string folder = IntoFolder(target);
  if (folder.empty()) return kBadPath;
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return Failed(errno, folder + " cannot be looked at");
  if (!S_ISDIR(status.st_mode)) return Tell(kStepFailed, folder + " is no folder");
  if (!member.empty() && !IsItemName(member)) return Tell(kBadRequest, "\"" + member + "\" is no name of one item");
  int verified = kOk;
  const std::string staged = Verified(source, verified);
  if (staged.empty()) return verified;
  const std::string item = member.empty() ? staged : Join(staged, member);
  if (::lstat(item.c_str(), &status) != 0) return Failed(errno, Join(source, member) + " cannot be read");
  std::string name = fs::path(item).filename().string();
  const bool application = S_ISDIR(status.st_mode) && LooksLikeApplication(item);
  if (application) {
    // The name that an application lands under is the one that was signed, not the one of the folder; only one
    // whose Info.plist gives none keeps its folder's, and never takes the place of another application.
    if (const auto facts = FactsOf(item); facts && !facts->name.empty()) name = facts->name + ".app";
  }
  if (!IsItemName(name))
    return Tell(kBadRequest, "\"" + name + "\", the name that the item gives, is no name of one item");
  const std::string destination = Join(folder, name);
  MapStaged(item, destination);
  if (Protected(destination)) {
    return Tell(kBadPath, destination + " is one of the installation's own folders, which nothing replaces");
  }
  if (std::string why; !MayReplace(item, destination, why)) return Tell(kBadPath, why);
  if (const int older = Older(
          item,
          [&](const std::string& relative) { return relative.empty() ? destination : Join(destination, relative); });
      older != kOk) {
    return older;
  }
  const bool replacing = ::lstat(destination.c_str(), &status) == 0;
  // Nor does anything but an application take the place of a folder: the folder is in the place that the caller
  // chose, and all that it holds would go with it.
  if (replacing && S_ISDIR(status.st_mode) && !application) {
    return Tell(kBadPath, destination + " is a folder, whose place nothing but an application takes");
  }
  // A whole folder that is no application carries its name from the caller, not from a signature: it replaces
  // nothing, so that no name that a caller chooses takes away what is installed under it.
  if (replacing && member.empty() && !application) {
    return Tell(kBadPath,
                destination + " is there already, and a whole folder that is no application replaces nothing");
  }
  // A move merges nothing: a folder is not laid through a link either.
  if (replacing && S_ISLNK(status.st_mode) && ::lstat(item.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
      !application) {
    return Tell(kBadPath, destination + " is a link, through which a move lays no folder");
  }
  // Laid as every item is, so that it reshapes nothing and takes no link's place that stands on others' way.
  Changes changes(*Stage());
  const int laid = Lay(changes, item, destination, true);
  return laid != kOk ? laid : Commit(changes);
}

int Steps::ReplaceFolder(const std::string& source, const std::string& target, const std::string& names) {
  std::string why;
  const std::string folder = Writable(target, false, why);
  if (folder.empty()) return Tell(kBadPath, why);
  if (Protected(folder)) {
    return Tell(kBadPath, folder + " is one of the installation's own folders, which nothing replaces");
  }
  if (InApplication(folder)) {
    return Tell(kBadPath, folder + " lies in an application, which is replaced only whole");
  }
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return Failed(errno, folder + " cannot be looked at");
  if (!S_ISDIR(status.st_mode)) return Tell(kStepFailed, folder + " is no folder");
  if (!IsOwnFolder(folder, status)) return Tell(kBadPath, WhyNotOwn(folder, status) + ": it is not replaced");
  int verified = kOk;
  const std::string staged = Verified(source, verified);
  if (staged.empty()) return verified;
  struct stat item {};
  if (::lstat(staged.c_str(), &item) != 0 || !S_ISDIR(item.st_mode)) {
    return Tell(kUnverified, source + " is no signed folder");
  }
  // The items that make the new folder: those named, or every one atop the signed folder but the hidden ones.
  std::vector<std::string> chosen;
  if (names.empty()) {
    std::error_code error;
    for (fs::directory_iterator it(staged, error); !error && it != fs::end(it); it.increment(error)) {
      if (IsItemName(it->path().filename().string())) chosen.push_back(it->path().filename().string());
    }
    if (error) return Failed(error.value(), source + " cannot be listed");
  } else {
    for (std::size_t start = 0; start <= names.size();) {
      const std::size_t end = std::min(names.find('/', start), names.size());
      chosen.push_back(names.substr(start, end - start));
      start = end + 1;
    }
  }
  std::vector<std::string> identifiers;
  for (const std::string& name : chosen) {
    if (!IsItemName(name) || ::lstat(Join(staged, name).c_str(), &item) != 0) {
      return Tell(kBadRequest, "\"" + name + "\" is no item atop " + source);
    }
    if (const auto facts = FactsOf(Join(staged, name)); facts && !facts->identifier.empty()) {
      identifiers.push_back(facts->identifier);
    }
  }
  if (chosen.empty()) return Tell(kBadRequest, source + " brings no item to replace " + folder + " with");
  // What it brings is told where it is to lie.
  MapStaged(staged, folder);
  if (!IsOldCopy(folder, identifiers)) {
    return Tell(kBadPath, folder + " is no older copy of what replaces it: nothing is replaced");
  }
  if (const int bound = ForItsModel(staged, chosen, folder); bound != kOk) return bound;
  // The new folder is made whole in the staging folder, then laid beside the old one and exchanged with it.
  const std::string made = Stage()->NewFolder();
  if (made.empty()) return Failed(errno, "no folder to make the new " + folder + " in can be made");
  const std::string assembled = Join(made, "folder");
  MapStaged(assembled, folder);
  if (::mkdir(assembled.c_str(), 0700) != 0) return Failed(errno, "the new " + folder + " cannot be made");
  for (const std::string& name : chosen) {
    if (::rename(Join(staged, name).c_str(), Join(assembled, name).c_str()) != 0) {
      return Failed(errno, "the new " + folder + " cannot be made");
    }
  }
  if (!StripModes(assembled) || ::chmod(assembled.c_str(), status.st_mode & kGivenModeBits) != 0) {
    return Failed(errno, "the modes of the new " + folder + " cannot be set");
  }
  // The old folder is still there: what takes its place is compared with what it holds, by place and, since all that
  // it holds goes, by identifier too.
  if (const int older = Older(
          assembled, [&](const std::string& relative) { return relative.empty() ? folder : Join(folder, relative); });
      older != kOk) {
    return older;
  }
  if (const std::optional<std::string> older = OlderThanWhatGoes(assembled, folder, Installed())) {
    return Tell(kOlder, "an older version is refused: " + *older);
  }
  // The folder goes whole, but what comes in its place reshapes nothing around it.
  if (const int shaped = Reshapes(assembled, folder, true); shaped != kOk) return shaped;
  Changes changes(*Stage());
  const int laid = changes.Add(assembled, folder, true);
  if (laid != kOk) return laid;
  // Noted before it takes its place, so that the next image may replace it again, whenever this one is killed.
  if (!NoteReplaced(StagingBase(root_), folder, changes.LastBeside())) {
    return Failed(errno, "the helper's note that it replaces " + folder + " cannot be written");
  }
  return Commit(changes);
}

bool Steps::IsOldCopy(const std::string& folder, const std::vector<std::string>& identifiers) const {
  std::error_code error;
  std::uint32_t walked = 0;
  bool applications = false;
  for (fs::recursive_directory_iterator it(folder, error); !error && it != fs::end(it); it.increment(error)) {
    if (++walked > kMaxStagedItems) return false;
    if (it->is_symlink() || !it->is_directory() || !LooksLikeApplication(it->path().string())) continue;
    it.disable_recursion_pending();
    // The updater's applications lie atop its folder, as the items that replace them lie atop the image: one further
    // down is another's (the folder of every model holds each model's updater a level down).
    if (it.depth() > 0) return false;
    applications = true;
    const auto facts = FactsOf(it->path().string());
    if (!facts || facts->identifier.empty() || std::ranges::find(identifiers, facts->identifier) == identifiers.end()) {
      return false;
    }
  }
  // A folder that holds no application at all is nobody's firmware updater, unless it is empty; nor is one that no
  // such step put there, whatever updater a caller moved into it.
  return !error && (walked == 0 || (applications && WasReplaced(StagingBase(root_), folder)));
}

int Steps::ForItsModel(const std::string& staged, const std::vector<std::string>& chosen,
                       const std::string& folder) const {
  // The updaters of several models share their application's identifier, and the folder's name is the server's
  // word: what tells the models apart is what their descriptions name. An image names its machines only when every
  // description that it brings can be read and names the same ones.
  std::optional<std::string> brings;
  for (const std::string& name : chosen) {
    if (!IsDescriptionName(name)) continue;
    const std::optional<std::string> machines = MachinesOf(Join(staged, name));
    if (!machines || (brings && *brings != *machines)) {
      return Tell(kOtherModel, Join(folder, name) + " is no description of one model's firmware: nothing is replaced");
    }
    brings = machines;
  }
  if (!brings) {
    return Tell(kOtherModel, "the image for " + folder +
                                 " brings no description of its firmware, so it names no model: nothing is replaced");
  }
  // The folder's model is the one that the updater in it was laid for: what its descriptions name. One that holds
  // none (a new folder, an empty one) binds nothing, and what replaces it brings one, so that no step of the helper
  // leaves a model's folder without its model.
  std::error_code error;
  std::uint32_t walked = 0;
  for (fs::directory_iterator it(folder, error); !error && it != fs::end(it); it.increment(error)) {
    if (++walked > kMaxStagedItems) {
      return Tell(kOtherModel, folder + " holds more than " + std::to_string(kMaxStagedItems) +
                                   " items, so the machines that it is for cannot be told: nothing is replaced");
    }
    if (!IsDescriptionName(it->path().filename().string())) continue;
    const std::optional<std::string> machines = MachinesOf(it->path().string());
    if (machines && *machines != *brings) {
      return Tell(kOtherModel,
                  "the image is for other machines than the updater in " + folder + ": nothing is replaced");
    }
  }
  if (error) return Failed(error.value(), folder + " cannot be listed");
  return kOk;
}

std::string Steps::FirmwareUpdaterOf(const std::string& folder) const {
  // A firmware updater's folder, or one of its own folders.
  for (fs::path at = folder; InInstallation(at.string()) && !Protected(at.string()); at = at.parent_path()) {
    if (HoldsDescription(at.string())) return at.string();
  }
  return {};
}

bool Steps::InFirmwareUpdater(const std::string& folder) const { return !FirmwareUpdaterOf(folder).empty(); }

int Steps::CopySubfolders(const std::string& source, const std::string& target) {
  const std::string destination = IntoFolder(target);
  if (destination.empty()) return kBadPath;
  struct stat status {};
  if (::lstat(destination.c_str(), &status) != 0) return Failed(errno, destination + " cannot be looked at");
  if (!S_ISDIR(status.st_mode)) return Tell(kStepFailed, destination + " is no folder");
  int verified = kOk;
  const std::string staged = Verified(source, verified);
  if (staged.empty()) return verified;
  if (::lstat(staged.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return Tell(kUnverified, source + " is no signed folder");
  }
  // Its items are told where they are to lie.
  MapStaged(staged, destination);
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(staged, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with('.')) continue;
    if (std::string why; !MayReplace(it->path().string(), Join(destination, name), why)) return Tell(kBadPath, why);
    names.push_back(name);
  }
  if (error) return Failed(error.value(), source + " cannot be listed");
  // All are looked at before any is laid, so that a refusal lays nothing, and together, since all of them are laid.
  std::vector<std::string> items;
  for (const std::string& name : names) items.push_back(Join(staged, name));
  if (const int older = Older(items,
                              [&](const std::string& item, const std::string& relative) {
                                const std::string to = Join(destination, fs::path(item).filename().string());
                                return relative.empty() ? to : Join(to, relative);
                              });
      older != kOk) {
    return older;
  }
  Changes changes(*Stage());
  for (const std::string& name : names) {
    const int result = Lay(changes, Join(staged, name), Join(destination, name), true);
    if (result != kOk) return result;
  }
  return Commit(changes);
}

int Steps::RunScript(const std::string& source, const std::string& member) {
  if (member.empty() || !archive::IsSafeMemberName(member) || member.ends_with('/') ||
      InMemberFolder(member, signature::kFolder)) {
    return Tell(kBadRequest, "\"" + member + "\" is no path of a script within " + source);
  }
  int verified = kOk;
  const std::string staged = Verified(source, verified);
  if (staged.empty()) return verified;
  struct stat status {};
  std::string base = staged;
  if (::lstat(staged.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    base = Stage()->NewFolder();
    if (base.empty()) return Failed(errno, "no folder to unpack " + source + " into can be made");
    archive::ExtractOptions options;
    options.skip = [](std::string_view name) { return InMemberFolder(name, signature::kFolder); };
    if (const OSErr error = archive::Extract(staged, base, options); error != kNoErr) {
      return UnpackFailure(error, source);
    }
    // Its members are told where the package would lay them.
    MapStaged(base, root_);
    MapStaged(Join(base, "Applications"), applications_);
    MapStaged(Join(base, "Library"), library_);
  }
  // The script of an item older than what is installed would work on the newer installation with the faults that
  // were mended since: it is refused as the item itself is, a package's or tar's by where its members land, a
  // folder's, which lays nothing, by the copies installed of the applications that it holds and, for a firmware
  // updater's image, by the updater of its own machines.
  const bool unpacked = base != staged;
  if (const int older = Older(
          base, [&](const std::string& relative) { return unpacked ? MemberDestination(relative) : std::string(); });
      older != kOk) {
    return older;
  }
  const std::string script = Join(base, member);
  // Only a file that was signed runs, never what a signed link points to.
  if (::lstat(script.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || RealPath(script) != script) {
    return Tell(kBadRequest, member + " in " + source + " is no file that the signature covers");
  }
  if (::chmod(script.c_str(), 0700) != 0) return Failed(errno, member + " in " + source + " cannot be made runnable");
  const std::optional<int> code = RunScriptFile(script, root_, scriptTimeLimit_);
  if (!code) return Tell(kStepFailed, member + " in " + source + " ran past its time and was ended");
  if (*code != 0) return Tell(kStepFailed, member + " in " + source + " ended with status " + std::to_string(*code));
  return kOk;
}

int Steps::Remove(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? kOk : Failed(errno, path + " cannot be looked at");
  }
  // Nothing of the installation goes on a caller's word alone: what goes, goes as the older copy that a signed
  // item replaces (a move of an application, the replacement of a firmware updater's folder), which the helper
  // judges against that item.
  return Tell(kBadPath, path + " is removed only as what a signed item replaces");
}

int Steps::RemoveLaid(const std::string& path) {
  // Only what it laid goes, deepest first: what another laid into one of its folders since stays, and so does the
  // folder that holds it.
  std::error_code error;
  std::vector<std::string> items{path};
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    for (fs::recursive_directory_iterator it(path, error); !error && it != fs::end(it); it.increment(error)) {
      items.push_back(it->path().string());
    }
  }
  if (error) return Failed(error.value(), path + " cannot be listed");
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    if (!Laid(*item)) continue;
    if (::lstat(item->c_str(), &status) != 0) return Failed(errno, *item + " cannot be looked at");
    if (S_ISDIR(status.st_mode) ? ::rmdir(item->c_str()) != 0 : ::unlink(item->c_str()) != 0) {
      if (errno == ENOTEMPTY || errno == EEXIST) continue;
      return Failed(errno, *item + " cannot be removed");
    }
    laid_.erase(*item);
  }
  return kOk;
}

int Steps::CreateFolder(const std::string& folder) {
  fs::path topmost;
  for (fs::path at = folder; !fs::exists(fs::symlink_status(at)); at = at.parent_path()) {
    if (GivesTheLookOfAnItem(at.parent_path(), at.filename().string())) {
      return Tell(kBadPath,
                  folder + " would make a folder look like an application or a firmware updater's: it is not made");
    }
    topmost = at;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    // Whole or not at all: what was made of the way before the failure goes again.
    std::error_code ignored;
    if (!topmost.empty()) fs::remove_all(topmost, ignored);
    return Failed(error.value(), folder + " cannot be made");
  }
  if (topmost.empty()) return kOk;
  // Modes of what was made, all of it: the parts below the topmost new folder are new as well.
  for (const fs::path& item : Tree(topmost, error)) {
    if (::chmod(item.c_str(), kNewFolderMode) != 0)
      return Failed(errno, "the mode of " + item.string() + " cannot be set");
  }
  Record(topmost.string());
  return ChangeOwners(topmost.string(), "root:admin");
}

int Steps::RemoveHiddenFiles(const std::string& path) {
  if (Laid(path) && ::chmod(path.c_str(), kStandardFolderMode) != 0) {
    return Failed(errno, "the mode of " + path + " cannot be set");
  }
  std::error_code error;
  std::vector<fs::path> hidden;
  for (fs::recursive_directory_iterator it(path, error); !error && it != fs::end(it); it.increment(error)) {
    if (!it->path().filename().string().starts_with('.')) continue;
    // Only what this helper laid down goes: what was there before is somebody's.
    if (Laid(it->path().string())) hidden.push_back(it->path());
    it.disable_recursion_pending();
  }
  if (error) return Failed(error.value(), path + " cannot be listed");
  for (const fs::path& item : hidden) {
    const int result = RemoveLaid(item.string());
    if (result != kOk) return result;
  }
  return kOk;
}

int Steps::StandardPermissions(const std::string& path) {
  if (Laid(path) && ::chmod(path.c_str(), kStandardFolderMode) != 0) {
    return Failed(errno, "the mode of " + path + " cannot be set");
  }
  const int first = ChangeModes(path, "u+wr,go+r");
  return first != kOk ? first : ChangeModes(path, "go-w");
}

int Steps::ChangeModes(const std::string& path, const std::string& mode) {
  if (!ApplyMode(mode, 0, false)) return Tell(kBadRequest, "\"" + mode + "\" is no mode, for " + path);
  std::error_code error;
  for (const fs::path& item : Tree(path, error)) {
    if (!Laid(item.string())) continue;
    struct stat status {};
    if (::lstat(item.c_str(), &status) != 0) return Failed(errno, item.string() + " cannot be looked at");
    const auto changed = ApplyMode(mode, status.st_mode & 07777, S_ISDIR(status.st_mode));
    if (!changed) return Tell(kBadRequest, "\"" + mode + "\" is no mode, for " + item.string());
    if (::chmod(item.c_str(), *changed & kGivenModeBits) != 0) {
      return Failed(errno, "the mode of " + item.string() + " cannot be set");
    }
  }
  if (error) return Failed(error.value(), path + " cannot be listed");
  return kOk;
}

int Steps::ChangeOwners(const std::string& path, const std::string& owner) {
  // What is installed is root's: given to another, they could change what everybody runs.
  const std::size_t colon = owner.find(':');
  const std::string user = owner.substr(0, colon);
  const std::string group = colon == std::string::npos ? "" : owner.substr(colon + 1);
  if (user != "root" || !(group.empty() || group == "root" || group == "admin" || group == "wheel")) {
    return Tell(kBadRequest, "\"" + owner + "\" is no owner that what is installed is given, for " + path);
  }
  if (!privileged_) return kOk;
  std::error_code error;
  for (const fs::path& item : Tree(path, error)) {
    if (Laid(item.string()) && ::lchown(item.c_str(), 0, 0) != 0) {
      return Failed(errno, "the owner of " + item.string() + " cannot be set");
    }
  }
  if (error) return Failed(error.value(), path + " cannot be listed");
  return kOk;
}

}  // namespace platform::admin
