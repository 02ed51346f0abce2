#include "netsetup/base/api/process_start_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

std::int32_t COVProcessStartCheck::GetProcessIDForLockFile(const char* path, std::int32_t* pid) {
  std::int32_t ignored = 0;
  if (!pid) pid = &ignored;
  *pid = -1;
  errno = 0;
  // The folder is shared by all users: a pipe or a link planted there must neither block nor lead elsewhere.
  // A device there is not even opened.
  struct stat status {};
  const platform::Result<int> opened =
      platform::OpenItem(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, platform::ItemKind::kFile, status);
  if (!opened) return opened.error == platform::kFileNotFound ? 2 : 1;
  const int file = *opened;
  std::int32_t id = 0;
  const bool read = ::read(file, &id, sizeof id) == static_cast<ssize_t>(sizeof id);
  close(file);
  if (!read) return 1;
  *pid = id;
  // 0 and negative numbers name process groups, not a process.
  if (id <= 0) return 1;
  if (kill(id, 0) == 0 || errno != ESRCH) return 0;
  return unlink(path) == 0 ? 2 : 1;
}

COVString COVProcessStartCheck::LockFilePath(const char* name) {
  std::string file = name ? name : "";
  for (char& c : file) {
    if (c == '/' || c == ':' || c == '\\') c = '-';
  }
  return COVString((platform::FolderPath(platform::Folder::kSharedTemporary) + '/' + file).c_str());
}

void COVProcessStartCheck::End(const char* name, bool /*flag*/) {
  const COVString path = LockFilePath(name);
  std::int32_t pid = -1;
  if (GetProcessIDForLockFile(path, &pid) == 0 && pid == getpid()) unlink(path);
}
