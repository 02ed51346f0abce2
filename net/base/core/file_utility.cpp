#include "net/base/api/file_utility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace {

COVString& ExecutePath() {
  static COVString path;
  return path;
}

std::optional<struct statx> Status(const char* path) {
  struct statx status {};
  if (!path || statx(AT_FDCWD, path, 0, STATX_TYPE | STATX_MODE, &status) != 0) return std::nullopt;
  return status;
}

bool MakeFolder(const char* path) { return mkdir(path, 0777) == 0 || errno == EEXIST; }

}  // namespace

COVString COVFileUtility::GetAppPath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || length == sizeof buffer) return {};
  const COVString program(std::string_view(buffer, length));
  return program.SubString(0, program.RFind('/'));
}

COVString COVFileUtility::GetDefaultResourcePath() {
  const COVString folder = GetAppPath();
  return folder.SubString(0, folder.RFind('/') + 1) += "Resources";
}

COVString COVFileUtility::GetDocumentPath() { return COVString(platform::FolderPath(platform::Folder::kPreferences)); }

void COVFileUtility::SetExecutePath(const char* path) {
  if (path && *path) ExecutePath() = path;
}

COVString COVFileUtility::GetExecutePath() { return ExecutePath(); }

COVString COVFileUtility::MakeFilePath(const char* folder, const char* file) {
  COVString path = folder;
  if (path.GetLength() > 0 && !path.View().ends_with('/')) path += '/';
  return path += file;
}

void COVFileUtility::SplitFilePath(const char* path, COVString& folder, COVString& file) {
  const COVString whole = path;
  const std::int32_t slash = whole.RFind('/');
  folder = whole.SubString(0, slash);
  file = slash > 0 ? whole.SubString(slash + 1) : whole;
}

bool COVFileUtility::IsExist(const char* path, _OVFU_EXIST_MODE mode) {
  const auto status = Status(path);
  if (!status) return false;
  return mode != (S_ISDIR(status->stx_mode) ? OVFU_EXIST_FILE : OVFU_EXIST_FOLDER);
}

bool COVFileUtility::IsReadOnly(const char* path) {
  const auto status = Status(path);
  return status && (status->stx_mode & (S_IRUSR | S_IWUSR)) == S_IRUSR;
}

bool COVFileUtility::TryFileAccess(const char* path, const char* mode) {
  if (!path || !mode) return false;
  const unsigned wanted = (std::strpbrk(mode, "Rr") ? S_IRUSR : 0) | (std::strpbrk(mode, "Ww") ? S_IWUSR : 0);
  if (const auto status = Status(path)) {
    return wanted != 0 && (status->stx_mode & wanted) == wanted && !(status->stx_attributes & STATX_ATTR_IMMUTABLE);
  }

  COVString folder, file;
  SplitFilePath(path, folder, file);
  if (!(wanted & S_IWUSR) || !CreateFolder(folder)) return false;
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  return descriptor >= 0 && close(descriptor) == 0;
}

bool COVFileUtility::CreateFolder(const char* path) {
  const COVString whole = path;
  for (std::int32_t slash = whole.Find('/', 1); slash >= 0; slash = whole.Find('/', slash + 1)) {
    if (!MakeFolder(whole.SubString(0, slash))) return false;
  }
  return MakeFolder(whole);
}

bool COVFileUtility::DeleteFolder(const char* path) { return rmdir(path) == 0; }

bool COVFileUtility::DeleteFile(const char* path, std::int32_t* error) {
  if (std::remove(path) == 0) return true;
  if (error) *error = errno;
  return false;
}

bool COVFileUtility::RenameFile(const char* to, const char* from) { return std::rename(from, to) == 0; }

std::uint64_t COVFileUtility::GetDriveFreeSpace(const char* path) {
  const std::optional<platform::DiskRoom> room = path ? platform::RoomOnDisk(std::string(path)) : std::nullopt;
  return room ? room->bytes : 0;
}
