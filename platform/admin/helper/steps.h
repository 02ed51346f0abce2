// The helper's steps, each on paths that it has checked itself.
#pragma once

#include <optional>
#include <string>

#include "platform/admin/api/admin.h"

namespace platform::admin {

class Steps {
 public:
  // `root` is where writes may go, besides the installation's Applications and Library folders.
  explicit Steps(const std::string& root);
  bool Ready() const { return !root_.empty(); }
  int Run(const Step& step);

  // A path that may be written: absolute, plain, mapped into the root, no link on the way, inside what may be
  // written. Empty otherwise.
  // Only an item that is to be removed may itself be a link.
  std::string Writable(const std::string& path, bool mayBeLink = false) const;
  // A path that may be read: absolute, plain, and no link on the way.
  std::string Readable(const std::string& path) const;

 private:
  int PackageInstall(const std::string& package, bool isPackage);
  int Move(const std::string& source, const std::string& folder);
  int CreateFolder(const std::string& folder);
  int CopySubfolders(const std::string& source, const std::string& destination);
  int RunScript(const std::string& script);
  bool Inside(const std::string& path) const;

  std::string root_;
  std::string applications_;
  std::string library_;
  bool privileged_;
};

// Whether a path is absolute and plain: no ".", "..", empty part or trailing "/", no NUL.
bool IsPlainPath(const std::string& path);

// Applies an octal ("775") or symbolic ("ug+wr,o+r,o-w", "go-w", "a+X") mode to the mode that an item has.
std::optional<unsigned> ApplyMode(const std::string& mode, unsigned current, bool isFolder);

}  // namespace platform::admin
