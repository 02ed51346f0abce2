// A user's file that takes its name only once it is whole and on the disk. It is written beside its target, in the
// same folder and so on the same file system, and renamed over it at the end: a kill, a full disk or a failed write
// leaves an older file of that name as it was, and no half-written one in its place.
#pragma once

#include <string>
#include <utility>

#include "platform/core/api/types.h"

namespace platform {

class Draft {
 public:
  // Creates the draft "NAME.PID.part" beside the target, never over another file and never through a link. Where the
  // folder's limit on a name would not take that, NAME is cut short. Drafts of the same name whose process no longer
  // exists were left by a kill and are removed first (only regular files of this user's). kBadName when the
  // target's own name is too long for its folder; kDiskFull, kPermissionDenied and the like as creating gives them.
  static Result<Draft> Begin(const std::string& target);

  Draft() = default;
  Draft(Draft&& other) noexcept { *this = std::move(other); }
  Draft& operator=(Draft&& other) noexcept;
  ~Draft() { Abandon(); }

  bool IsOpen() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }
  const std::string& Path() const { return path_; }
  const std::string& Target() const { return target_; }

  // Flushes the draft to the disk and gives it the target's name, in place of any file there. On failure, as on
  // every other end, the draft is deleted and the target left as it was.
  OSErr Commit();
  // Closes and deletes the draft.
  void Abandon();

 private:
  friend OSErr ReplaceWithFile(const std::string& from, const std::string& target);
  // The finished file becomes the draft, where a rename reaches, or its bytes are copied in.
  OSErr TakeOver(const std::string& from);

  int descriptor_ = -1;
  std::string path_, target_;
};

// The name that a draft of the target has in this process.
std::string DraftPath(const std::string& target);

// Gives a finished file of this user's the target's name, on whatever file system it lies: flushed, and copied into a
// draft beside the target first where a rename cannot reach. The target is replaced whole or not at all, and `from`
// is gone once this succeeds.
OSErr ReplaceWithFile(const std::string& from, const std::string& target);

}  // namespace platform
