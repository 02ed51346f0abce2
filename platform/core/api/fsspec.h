// References to files and folders that fit in a record, and the two kinds of path.
//
// The whole file tree is one volume. A folder's id means the same in every process of the user and after a restart.
// A colon path is the volume's name and then the folders: "System:tmp:scan". Names match without regard to case, and a
// slash in one stands for a colon on disk. A name that does not fit is kBadName; it is never cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/api/pascal_string.h"
#include "platform/core/api/types.h"

struct FSSpec {
  std::int16_t vRefNum;
  std::int32_t parID;  // The folder that holds the item; with an empty name, the item itself.
  Str63 name;

  bool operator==(const FSSpec&) const = default;
};

namespace platform {

using ::FSSpec;

class ByteReader;
class ByteWriter;

inline constexpr std::int16_t kSystemVolume = -1;
inline constexpr std::string_view kSystemVolumeName = "System";
inline constexpr std::int32_t kRootParentId = 1;  // The root itself is {kSystemVolume, kRootParentId, "System"}.
inline constexpr std::int32_t kRootFolderId = 2;

struct FolderRef {
  std::int16_t vRefNum;
  std::int32_t dirID;

  bool operator==(const FolderRef&) const = default;
};

// `path` is a name in `folder`, empty for the folder itself, a relative colon path (":a:b") or a full one, for which
// `folder` is not looked at. When only the last item is missing, the error is kFileNotFound and the value is filled
// all the same; a missing folder on the way is kFolderNotFound, an unknown volume kNoSuchVolume.
Result<FSSpec> MakeFSSpec(FolderRef folder, std::string_view path);

// These fill the value for a missing last item too.
inline Result<FSSpec> FSSpecFromColonPath(std::string_view path) { return MakeFSSpec({}, path); }
Result<FSSpec> FSSpecFromPosixPath(const std::string& path);

// Neither needs the item to exist, only its folder. The colon path ends in a colon only for the root.
Result<std::string> PosixPath(const FSSpec& item);
Result<std::string> ColonPath(const FSSpec& item);

// An item given either way. The operations on files take this, so that each of them serves both.
class FileRef {
 public:
  FileRef(const FSSpec& item) : path_(PosixPath(item)) {}
  FileRef(FolderRef folder) : FileRef(FSSpec{folder.vRefNum, folder.dirID, {}}) {}
  FileRef(const std::string& posixPath) : path_{posixPath, posixPath.empty() ? kBadName : kNoErr} {}
  FileRef(const char* posixPath) : FileRef(std::string(posixPath)) {}
  template <class FilesystemPath, class = typename FilesystemPath::string_type>
  FileRef(const FilesystemPath& path) : FileRef(path.native()) {}

  // The item that a full colon path names, however long its name.
  static FileRef FromColonPath(std::string_view path);

  // The item of that name in this folder.
  FileRef operator/(std::string_view name) const;

  // Why the reference leads nowhere; then the path is empty, and every operation on it gives this error.
  OSErr Error() const { return path_.error; }
  const std::string& Path() const { return path_.value; }

 private:
  explicit FileRef(Result<std::string> path) : path_(std::move(path)) {}

  Result<std::string> path_;
};

// The folder's own id. kFileNotFound when it is missing, kFolderNotFound when it is a file.
Result<FolderRef> GetFolderRef(const FileRef& folder);

// The 70 bytes that stand for an FSSpec in preferences and events.
FSSpec ReadFSSpec(ByteReader& in);
void WriteFSSpec(ByteWriter& out, const FSSpec& item);

}  // namespace platform
