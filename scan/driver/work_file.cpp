/*
 * Writes blocks of scan data to one file and reads rows back from another, and removes files,
 * makes folders and reports free space. Writing needs FileStart before FileProcess; reading needs
 * FileOpen before FileGetRowData, which counts down the rows that FileOpen noted. Paths are colon
 * paths, and most platform results are reduced to a few kPM error words.
 */
#include "scan/driver/api/work_file.h"

#include <chrono>
#include <string_view>

#include "platform/core/api/clock.h"

namespace {

using platform::FileRef;

std::uint32_t Open(platform::File& file, const char* path, platform::OpenMode mode) {
  auto opened = platform::File::Open(FileRef::FromColonPath(path), mode);
  if (!opened) return kPMErrFile;
  file = *std::move(opened);
  return kPMNoError;
}

}  // namespace

std::uint32_t CFile::FileStart(const char* path, const FileInformation* info) {
  return path && info ? Open(writing_, path, platform::OpenMode::kCreate) : kPMErrFile;
}

std::uint32_t CFile::FileProcess(const std::uint8_t* data, const ImageInformation* block) {
  if (!writing_.IsOpen() || !data || !block) return kPMErrFile;
  return writing_.Write({data, block->dwBytes}) == platform::kNoErr ? kPMNoError : kPMErrFileTransfer;
}

std::uint32_t CFile::FileOpen(const char* path, const FileInformation* info) {
  if (reading_.IsOpen() || !path || !info) return kPMErrFile;
  // The row count and row size come from the caller, not from the file.
  unread_ = *info;
  return Open(reading_, path, platform::OpenMode::kRead);
}

std::uint32_t CFile::FileGetRowData(std::uint8_t* buffer, std::uint32_t size) {
  if (!buffer || !reading_.IsOpen() || unread_.dwRows == 0 || size < unread_.dwRowBytes) return kPMErrFile;
  if (!reading_.Read({buffer, unread_.dwRowBytes})) return kPMErrFileTransfer;
  // A row is counted off only after a successful read. At zero further calls give kPMErrFile.
  --unread_.dwRows;
  return kPMNoError;
}

std::uint32_t CFile::RemoveFile(const char* path) {
  if (!path) return kPMErrFile;
  const OSErr result = DeleteFileRetry(FileRef::FromColonPath(path));
  // A file that is already gone counts as removed.
  return result == platform::kNoErr || result == platform::kFileNotFound ? kPMNoError : kPMErrFile;
}

std::uint32_t CFile::RemoveFileFolder(const char* path) {
  const std::string_view item = path ? path : "";
  // The path is cut after its last colon: "Disk:Work:page" gives "Disk:Work:". The folder goes,
  // not just the item.
  const FileRef folder = FileRef::FromColonPath(item.substr(0, item.rfind(':') + 1));
  if (const auto info = platform::GetItemInfo(folder); !info || !info->isFolder) return kPMErrFile;
  platform::DeleteItem(folder);
  return kPMNoError;
}

std::uint32_t CFile::CrearteFolder(const char* path) {
  if (!path) return kPMErrFile;
  const OSErr result = platform::CreateFolder(FileRef::FromColonPath(path));
  return result == platform::kNoErr || result == platform::kDuplicateName ? kPMNoError : kPMErrFile;
}

std::uint64_t CFile::GetDriveFreeSpace(const char* path) {
  if (!path) return 0;
  const auto volume = platform::GetVolumeInfo(FileRef::FromColonPath(path));
  return volume ? volume->freeBytes : 0;
}

OSErr DeleteFileRetry(const FileRef& file) {
  constexpr int kRetries = 30;
  OSErr result = platform::DeleteItem(file);
  // Only a busy file is tried again, up to 30 times a second apart, and the caller is blocked
  // meanwhile. Any other result returns at once.
  for (int retry = 0; retry < kRetries && result == platform::kFileBusy; ++retry) {
    platform::SleepFor(std::chrono::seconds(1));
    result = platform::DeleteItem(file);
  }
  return result;
}
