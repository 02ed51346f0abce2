/*
 * Answers questions about file specifications, deletes items and walks folders through the
 * platform's file calls. The tests go through Look, which describes a link itself and not its
 * target, and they answer false when the look fails. CFileIterator takes its list of names once,
 * when it is made, then moves a position over that list and builds a specification from the name
 * it stands on.
 */
#include "imaging/pages/file_system.h"

#include "platform/core/api/files.h"

namespace pages {
namespace {

using platform::GetItemInfo;
using platform::Links;

platform::Result<platform::ItemInfo> Look(const FSSpec& item) { return GetItemInfo(item, Links::kDontFollow); }

}  // namespace

bool UFSSpec::IsExist(const FSSpec& item) { return Look(item).error == platform::kNoErr; }

bool UFSSpec::IsExistFile(const FSSpec& item) {
  const auto info = Look(item);
  return info && !info->isFolder;
}

bool UFSSpec::IsExistFolder(const FSSpec& item) {
  const auto info = Look(item);
  return info && info->isFolder;
}

bool UFSSpec::IsLocked(const FSSpec& item) {
  const auto info = Look(item);
  return info && info->locked;
}

bool UFSSpec::IsLink(const FSSpec& item) {
  const auto info = Look(item);
  return info && info->isLink;
}

OSErr UFSSpec::GetDirectoryID(const FSSpec& item, std::int32_t& id, bool& isFolder) {
  isFolder = false;
  const auto info = Look(item);
  if (!info) return info.error;
  if (!info->isFolder) return platform::kNoErr;
  const auto folder = platform::GetFolderRef(item);
  if (!folder) return folder.error;
  id = folder->dirID;
  isFolder = true;
  return platform::kNoErr;
}

OSErr UFSSpec::GetParentFSSpec(FSSpec& item) {
  // With an empty name the specification stands for the folder `parID` itself. The item is
  // overwritten even when the lookup after it fails.
  item = FSSpec{item.vRefNum, item.parID, {}};
  return platform::GetFolderRef(item).error;
}

OSErr UFSSpec::DeleteFile(const FSSpec& item) {
  // The system's immutable flag cannot be taken off by a user, so a locked item stays and its error is returned.
  return platform::DeleteItem(item);
}

OSErr UFSSpec::DeleteFolderContent(const FSSpec& folder) {
  const auto names = platform::ListFolder(folder);
  if (!names) return names.error;
  const platform::FileRef base(folder);
  for (const std::string& name : *names) {
    // An item already gone when its turn comes is no failure. Another error ends the loop, with
    // the names after it not yet tried.
    if (const OSErr error = platform::DeleteTree(base / name); error && error != platform::kFileNotFound) return error;
  }
  return platform::kNoErr;
}

OSErr UFSSpec::GetFileSize(const FSSpec& item, std::int64_t& size) {
  size = 0;
  const auto info = Look(item);
  if (!info) return info.error;
  if (info->isLink || info->isFolder) return platform::kNotAFile;
  size = static_cast<std::int64_t>(info->size);
  return platform::kNoErr;
}

platform::Result<FSSpec> UFSSpec::Child(const FSSpec& folder, std::string_view name) {
  const auto ref = platform::GetFolderRef(folder);
  if (!ref) return {.error = ref.error};
  return platform::MakeFSSpec(*ref, name);
}

CFileIterator::CFileIterator(const FSSpec& folder, std::int32_t start) {
  // Turns away a link as well as a file; the iterator then stays invalid and yields no items.
  if (!UFSSpec::IsExistFolder(folder)) return;
  const auto ref = platform::GetFolderRef(folder);
  auto names = platform::ListFolder(folder);
  if (!ref || !names) return;
  valid_ = true;
  volume_ = ref->vRefNum;
  folderId_ = ref->dirID;
  names_ = std::move(*names);
  ResetTo(start);
}

void CFileIterator::ResetTo(std::int32_t index) {
  const auto count = static_cast<std::int32_t>(names_.size());
  // Positions count from 1, with 0 before the first item and -2 past the end. Of three names,
  // index 0 makes Next give the first and index 2 the third, while 4 or -1 ends the walk.
  current_ = index == -1 || index > count ? -2 : index > 0 ? index : 0;
  CalcNextIndex();
}

void CFileIterator::CalcNextIndex() {
  const auto count = static_cast<std::int32_t>(names_.size());
  next_ = current_ == -2 || current_ + 1 > count ? -2 : current_ + 1;
}

bool CFileIterator::Next(FSSpec& item) {
  current_ = next_;
  CalcNextIndex();
  return Current(item);
}

bool CFileIterator::Current(FSSpec& item) {
  if (!valid_ || current_ <= 0) return false;
  const auto spec = platform::MakeFSSpec({volume_, folderId_}, names_[static_cast<std::size_t>(current_ - 1)]);
  // A name deleted since the listing still yields its specification, so kFileNotFound passes here.
  if (!spec && spec.error != platform::kFileNotFound) return false;
  item = spec.value;
  return true;
}

}  // namespace pages
