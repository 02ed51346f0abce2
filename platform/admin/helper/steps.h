// The helper's steps, each on paths that it has checked itself and on copies of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/admin/api/admin.h"
#include "platform/admin/helper/changes.h"
#include "platform/admin/helper/staging.h"
#include "platform/admin/helper/versions.h"
#include "platform/core/api/clock.h"

namespace platform::admin {

// A script that a signed item runs ends within this, or is killed: one that never ends would hold the helper, and
// the installation that waits for it, for ever.
inline constexpr Duration kScriptTimeLimit = std::chrono::minutes(10);

class Steps {
 public:
  // `root` is where a package's members go, besides the installation's Applications and Library folders.
  explicit Steps(const std::string& root);
  bool Ready() const { return !root_.empty(); }
  int Run(const Step& step);

  // A path in the installation that may be written: absolute, plain, mapped, no link on the way and no folder that
  // another may write. Empty otherwise. Only an item that is to be removed may itself be a link.
  std::string Writable(const std::string& path, bool mayBeLink = false) const;
  // The same, with why a path may not be written in `why`.
  std::string Writable(const std::string& path, bool mayBeLink, std::string& why) const;

  // Where the helper keeps its copies.
  static std::string StagingBase(const std::string& root);

  // How long a signed script may run before it is killed and its step fails (kScriptTimeLimit; tests shorten it).
  void SetScriptTimeLimit(Duration limit) { scriptTimeLimit_ = limit; }
  // How long a step waits for another helper's (InstallationLock::kWait; tests shorten it).
  void SetBusyWait(Duration wait) { busyWait_ = wait; }

 private:
  // A step, told by Run when it fails without having told why.
  int RunStep(const Step& step);
  // The folder that a step with an item lays into: writable, no application nor in one, nor a firmware updater's
  // folder; "" after telling why not.
  std::string IntoFolder(const std::string& target);
  int Install(const std::string& archive, bool isPackage);
  int Move(const std::string& source, const std::string& target, const std::string& member);
  int ReplaceFolder(const std::string& source, const std::string& target, const std::string& names);
  int Remove(const std::string& path);
  int RemoveLaid(const std::string& path);
  int CreateFolder(const std::string& folder);
  int CopySubfolders(const std::string& source, const std::string& target);
  int RunScript(const std::string& source, const std::string& member);
  int RemoveHiddenFiles(const std::string& path);
  int StandardPermissions(const std::string& path);
  int ChangeModes(const std::string& path, const std::string& mode);
  int ChangeOwners(const std::string& path, const std::string& owner);

  Staging* Stage();
  // The caller's item, copied in and checked against the installation's keys; empty when it does not pass, and
  // `result` tells why (kUnverified, kTooLarge, kNoRoom, kNoStaging).
  std::string Verified(const std::string& source, int& result);
  // Lays a staged item at `to` within `changes`, merged with a folder there; set-id bits and others' writing left
  // out. `guarded` when no signature covers the place: then an application there is replaced only by the same one.
  // A link at the place is laid through where it leads to a folder and root's hands alone shape its way; nothing
  // takes the place of a folder that holds what the item did not bring.
  int Lay(Changes& changes, const std::string& from, const std::string& to, bool guarded, int depth = 0);
  int LayAtLink(Changes& changes, const std::string& from, const std::string& to, bool guarded, int depth);
  // Whether an item laid at `to` would reshape the installation: give a folder the look of an application (kBadPath;
  // told on the errors), or, where `guarded`, that of a firmware updater's, or touch a bundle's own files.
  int Reshapes(const std::string& from, const std::string& to, bool guarded) const;
  // Puts what `changes` laid in place, and records it as this helper's.
  int Commit(Changes& changes);
  // Whether a folder is an older copy of a firmware updater's folder that brings applications of `identifiers`:
  // every application in it lies atop it and is one of them, it holds one at all, and a step of the helper's put it
  // there (WasReplaced); or it holds nothing.
  bool IsOldCopy(const std::string& folder, const std::vector<std::string>& identifiers) const;
  // Whether the named items atop a staged image bring descriptions of one model's firmware, and the same machines as
  // the descriptions in the folder that they replace: kOk, else kOtherModel (told on the errors).
  int ForItsModel(const std::string& staged, const std::vector<std::string>& chosen, const std::string& folder) const;
  // Whether a folder is a firmware updater's (it holds a description atop it) or lies in one: no move or copy, whose
  // place no signature names, lays anything there.
  bool InFirmwareUpdater(const std::string& folder) const;
  // The firmware updater's folder that `folder` is, or lies in; "" for none.
  std::string FirmwareUpdaterOf(const std::string& folder) const;
  // Whether an application at `to` may be replaced by the one at `from` (or by a non-application).
  // Told in `why` when it may not.
  bool MayReplace(const std::string& from, const std::string& to, std::string& why) const;
  // The installation's own folders, the root and the folders that lead to the keys are never replaced or removed.
  bool Protected(const std::string& path) const;
  bool InInstallation(const std::string& path) const;
  // Whether a path of the installation is an application, or lies in one.
  bool InApplication(const std::string& path) const;
  // Where a package's or tar's member, by its path relative to the archive, is laid ("" for nowhere).
  std::string MemberDestination(const std::string& relative) const;
  // The installation's folders, and whose copies in them count besides root's.
  Installation Installed() const;
  // Whether the staged item would put an older application in place of an installed one, or beside one (told on
  // the errors): kOk when not, kOlder when it would, kTooLarge or kStepFailed when that cannot be told.
  int Older(const std::string& staged, const std::function<std::string(const std::string&)>& destinationOf) const;
  // The same for the staged items that one step lays together, each of which is compared with the others as well;
  // `destinationOf` is given the item and a path relative to it.
  int Older(const std::vector<std::string>& items,
            const std::function<std::string(const std::string&, const std::string&)>& destinationOf) const;
  // Whether the item at `path` is one that this helper laid, as it laid it: not one that has since taken its place.
  bool Laid(const std::string& path) const;
  // Notes the item at `path`, and all below it, as laid by this helper.
  void Record(const std::string& path);

  std::string root_;
  std::string applications_;
  std::string library_;
  std::string keys_;
  bool privileged_;
  Duration scriptTimeLimit_ = kScriptTimeLimit;
  Duration busyWait_ = InstallationLock::kWait;
  std::unique_ptr<Staging> staging_;
  // What this helper laid down, which alone its modes, owners and removal of hidden files touch: each path with the
  // item that it laid there, so that an item that another helper (or anybody) has since put at that path, or one
  // that took a freed inode's number, is not taken for it.
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bornSeconds = 0;  // 0 where the file system does not tell when an item was made
    std::uint32_t bornNanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> IdentityOf(const std::string& path);
  std::map<std::string, Identity> laid_;
};

// Whether a path is absolute and plain: no ".", "..", empty part or trailing "/", no NUL.
bool IsPlainPath(const std::string& path);

// Applies an octal ("775") or symbolic ("ug+wr,o+r,o-w", "go-w", "a+X") mode to the mode that an item has.
std::optional<unsigned> ApplyMode(const std::string& mode, unsigned current, bool isFolder);

// The bits that the helper gives at most: no set-id bit, nobody else writing.
inline constexpr unsigned kGivenModeBits = 0775;

}  // namespace platform::admin
