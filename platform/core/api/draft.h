// A user's file that takes its name only once it is whole and on the disk. It is written beside its target, in the
// same folder and so on the same file system, and renamed over it at the end: a kill, a full disk or a failed write
// leaves an older file of that name as it was, and no half-written one in its place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/api/types.h"

namespace platform {

// The user stopped the operation.
inline constexpr OSErr kUserCanceled = -128;
// The draft was deleted by another before it could take the target's name.
inline constexpr OSErr kDraftDeleted = -1300;

// What a replacement keeps of the file it replaces.
struct Replaced {
  unsigned mode = 0;  // 0777
  unsigned owner = 0;
  unsigned group = 0;
  // The old file's access list as the kernel keeps it, beyond its mode: empty where it had none, and nothing where
  // the new file keeps what its folder gave it.
  std::optional<std::string> accessList;
};

class Draft {
 public:
  // Creates the draft "NAME.PID.part" beside the target, never over another file and never through a link. Where a
  // file has the target's name already, the draft has that file's mode (and owner and group, where this process may
  // give them; another user's file only narrows the mode) from before it holds a byte, so that a kill at any moment
  // leaves nothing open to more than that file was; a new file's draft has what creating a file in that folder gives
  // (the umask, or the folder's default access list, and the folder's group where the folder hands its group on).
  // Where the folder's limit on a name would not take that, NAME is cut short. Drafts of the same name whose process no
  // longer exists were left by a kill and are removed first (only regular files of this user's; any, for root).
  // kBadName when the target's own name is too long for its folder; kDiskFull, kPermissionDenied and the like as
  // creating gives them.
  static Result<Draft> Begin(const std::string& target);
  // The same for a writer that creates and opens the file itself, by its path, never over another file: the draft's
  // name is left free for it, and that writer makes it private (0600) while it writes, as every such writer of the
  // suite does. Commit then takes what that writer left under the name, when it is a regular file of this user's, and
  // gives it the replaced file's mode, or what creating a file in its folder gives; Abandon deletes only such a file.
  // With `longestName`, the draft's name is cut to fit that too. A copy of a file goes through Begin and CopyFrom.
  static Result<Draft> Reserve(const std::string& target, std::size_t longestName = 0);

  Draft() = default;
  Draft(Draft&& other) noexcept { *this = std::move(other); }
  Draft& operator=(Draft&& other) noexcept;
  ~Draft() { Abandon(); }

  // The mode that the file is made with where it replaces none, in place of 0666: a copy's is its source's. The umask
  // or the folder's default access list take their part from it, as from any mode that a file is created with: a
  // source that all may write does not make its copy so. A file that it replaces still lends its own.
  // An open draft has it from then on.
  void SetNewFileMode(unsigned mode);

  // Copies the bytes of a regular file, never a link, into the draft that Begin made; kDiskFull where the draft's
  // file system has not room for them, kNotAFile for anything but a regular file.
  OSErr CopyFrom(const std::string& from);

  bool IsOpen() const { return descriptor_ >= 0 || reserved_; }
  int Descriptor() const { return descriptor_; }
  const std::string& Path() const { return path_; }
  const std::string& Target() const { return target_; }

  // Flushes the draft to the disk and gives it the target's name, in place of any file there. On failure, as on
  // every other end, the draft is deleted and the target left as it was. The folder is the one that the draft was
  // begun in, wherever it has been moved since, never one that has come to stand at its path meanwhile; a draft that
  // another deleted meanwhile gives kDraftDeleted. With `stopped`, asked once the draft is flushed and before it takes
  // the name, true gives kUserCanceled, and the target stays as it was.
  OSErr Commit(bool (*stopped)() = nullptr);
  // Closes and deletes the draft.
  void Abandon();

 private:
  friend OSErr ReplaceWithFile(const std::string& from, const std::string& target, bool (*stopped)());
  static Result<Draft> Prepare(const std::string& target, std::size_t longestName);
  // The reserved draft, opened once it is written; kPermissionDenied when what stands under its name is not a regular
  // file of this user's.
  OSErr OpenWritten();
  // The finished file becomes the draft, where a rename reaches and its group is had, or its bytes are copied in;
  // either way it has the draft's mode, group and access list before it is beside the target.
  OSErr TakeOver(const std::string& from, bool (*stopped)());
  // Gives a new file that lies in the draft's folder what creating it there with the writer's mode would have.
  OSErr GiveNewFileAccess(int descriptor) const;

  int descriptor_ = -1;
  int folder_ = -1;                  // the target's folder, held open while the draft lives
  std::string draftName_, ownName_;  // the draft's and the target's names in it
  std::string path_, target_;
  std::optional<Replaced> replaced_;
  std::optional<unsigned> newFileMode_;
  bool reserved_ = false;  // the writer creates the draft itself
};

// The name that a draft of the target has in this process.
std::string DraftPath(const std::string& target);

// Gives a finished file of this user's the target's name, on whatever file system it lies: flushed, and copied into a
// draft beside the target first where a rename cannot reach. The target is replaced whole or not at all, and `from`
// is gone once this succeeds. With `stopped`, asked as the bytes are copied and once more before the target is
// replaced, true gives kUserCanceled and leaves the target as it was.
OSErr ReplaceWithFile(const std::string& from, const std::string& target, bool (*stopped)() = nullptr);

}  // namespace platform
