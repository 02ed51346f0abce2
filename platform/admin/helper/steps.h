// The helper's steps, each on paths that it has checked itself and on copies of its own.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/admin/api/admin.h"
#include "platform/admin/helper/staging.h"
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

  // Where the helper keeps its copies.
  static std::string StagingBase(const std::string& root);

  // How long a signed script may run before it is killed and its step fails (kScriptTimeLimit; tests shorten it).
  void SetScriptTimeLimit(Duration limit) { scriptTimeLimit_ = limit; }

 private:
  int Install(const std::string& archive, bool isPackage);
  int Move(const std::string& source, const std::string& target, const std::string& member);
  int Remove(const std::string& path);
  int CreateFolder(const std::string& folder);
  int CopySubfolders(const std::string& source, const std::string& target);
  int RunScript(const std::string& source, const std::string& member);
  int RemoveHiddenFiles(const std::string& path);
  int StandardPermissions(const std::string& path);
  int ChangeModes(const std::string& path, const std::string& mode);
  int ChangeOwners(const std::string& path, const std::string& owner);

  Staging* Stage();
  // The caller's item, copied in and checked against the installation's keys; empty when it does not pass.
  std::string Verified(const std::string& source);
  // Lays a staged item at `to`, merged with a folder there; set-id bits and others' writing left out. `guarded` when
  // no signature covers the place: then an application there is merged into or replaced only by the same one.
  int Lay(const std::string& from, const std::string& to, bool guarded, int depth = 0);
  // Whether an application at `to` may be replaced by the one at `from` (or by a non-application).
  bool MayReplace(const std::string& from, const std::string& to) const;
  // The installation's own folders, the root and the folders that lead to the keys are never replaced or removed.
  bool Protected(const std::string& path) const;
  bool InInstallation(const std::string& path) const;
  // Whether a path of the installation is an application, or lies in one.
  bool InApplication(const std::string& path) const;
  bool Laid(const std::string& path) const { return laid_.contains(path); }
  void Record(const std::string& path);

  std::string root_;
  std::string applications_;
  std::string library_;
  std::string keys_;
  bool privileged_;
  Duration scriptTimeLimit_ = kScriptTimeLimit;
  std::unique_ptr<Staging> staging_;
  std::set<std::string> laid_;  // what this helper laid down, which alone its modes and owners touch
};

// Whether a path is absolute and plain: no ".", "..", empty part or trailing "/", no NUL.
bool IsPlainPath(const std::string& path);

// Applies an octal ("775") or symbolic ("ug+wr,o+r,o-w", "go-w", "a+X") mode to the mode that an item has.
std::optional<unsigned> ApplyMode(const std::string& mode, unsigned current, bool isFolder);

// The bits that the helper gives at most: no set-id bit, nobody else writing.
inline constexpr unsigned kGivenModeBits = 0775;

}  // namespace platform::admin
