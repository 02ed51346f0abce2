// Tests and deletions on file specifications. Links are never followed: a link is an item of its own, which is
// neither a file to read nor a folder to enter, and deleting it deletes the link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/api/fsspec.h"

namespace pages {

class UFSSpec {
 public:
  static bool IsExist(const FSSpec& item);
  static bool IsExistFile(const FSSpec& item);  // A link counts as a file here, so that clearing a folder removes it.
  static bool IsExistFolder(const FSSpec& item);
  static bool IsFolder(const FSSpec& item) { return IsExistFolder(item); }
  static bool IsLocked(const FSSpec& item);
  static bool IsLink(const FSSpec& item);

  // For a folder its own id, and `isFolder` set; for a file 0 with the id untouched.
  static OSErr GetDirectoryID(const FSSpec& item, std::int32_t& id, bool& isFolder);
  static OSErr GetParentFSSpec(FSSpec& item);
  static OSErr DeleteFile(const FSSpec& item);
  static OSErr DeleteFolderContent(const FSSpec& folder);
  static OSErr GetFileSize(const FSSpec& item, std::int64_t& size);
  static void SetEmptyFSSpec(FSSpec& item) { item = {}; }

  // The item of `name` in the folder `folder` names itself.
  static platform::Result<FSSpec> Child(const FSSpec& folder, std::string_view name);
};

// Walks the items of one folder, as they were when it was made.
class CFileIterator {
 public:
  CFileIterator(const FSSpec& folder, std::int32_t start);
  virtual ~CFileIterator() = default;

  virtual bool Current(FSSpec& item);
  virtual bool Next(FSSpec& item);
  virtual void ResetTo(std::int32_t index);
  virtual void CalcNextIndex();

 private:
  bool valid_ = false;
  std::int32_t current_ = 0;
  std::int32_t next_ = 0;
  std::int32_t folderId_ = 0;
  std::vector<std::string> names_;
  std::int16_t volume_ = 0;
};

}  // namespace pages
