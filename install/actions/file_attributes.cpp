// File queries of the install actions: volumes, addresses, classic paths, launchable files, folders of the system,
// and the attribute side: permissions, owners, new folders and unique temporary files.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "install/actions/api/log_file.h"
#include "install/actions/api/process_util.h"
#include "install/actions/api/util.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/fsspec.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

constexpr char kClass[] = "CFileUtil";
constexpr OSType kApplicationType = 0x4150504C;  // 'APPL'
constexpr char kAdminGroup[] = "sudo";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::uint64_t CFileUtil::GetHDSpace(const std::string* path) {
  const platform::Result<platform::VolumeInfo> volume = platform::GetVolumeInfo(platform::FileRef(path ? *path : "/"));
  return volume.error == platform::kNoErr ? volume.value.freeBytes : 0;
}

bool CFileUtil::IsRemovablePath(const std::string& path) {
  CLogFile::WriteLogInfoLv1(kClass, "IsRemovablePath", kGoingIn, std::nullopt);
  bool removable = false;
  if (!path.empty()) {
    std::string absolute = path;
    RelativePathToAbsolutePath(absolute);
    const platform::Result<platform::VolumeInfo> volume = platform::GetVolumeInfo(platform::FileRef(absolute));
    removable = volume.error == platform::kNoErr && volume.value.removable;
  }
  CLogFile::WriteLogInfoRtnBoolLv1(kClass, "IsRemovablePath", removable);
  return removable;
}

bool CFileUtil::IsURLStr(const std::string& text) {
  // scheme "://" host, where the host is what stands before the next "/", ":", "?" or "#".
  const std::size_t colon = text.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c))) return false;
  }
  const std::size_t start = colon + 3;
  std::size_t end = text.find_first_of("/?#", start);
  std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host = authority;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else if (const std::size_t port = host.find(':'); port != std::string::npos) {
    host.erase(port);
  }
  return !host.empty() && Lower(host) != "localhost";
}

void CFileUtil::ConverPosixPathToClassicPath(std::string& path) {
  static constexpr std::string_view kVolumes = "/Volumes/";
  if (path.compare(0, kVolumes.size(), kVolumes) == 0) {
    path.erase(0, kVolumes.size());
  } else {
    path.insert(0, platform::kSystemVolumeName);
  }
  std::replace(path.begin(), path.end(), '/', ':');
}

bool CFileUtil::IsRealExecuteFile(const std::string& path) {
  CLogFile::WriteLogInfoLv1(kClass, "IsRealExecuteFile", kGoingIn, std::nullopt);
  CLogFile::WriteLogNSStringLv1(std::nullopt, std::nullopt, "strPath", path);
  bool result = false;
  const std::int32_t type = GetPathType(&path);
  if (type == 2) {
    result = ::access(path.c_str(), X_OK) == 0;
  } else if (type == 1) {
    const platform::Result<platform::FinderInfo> finder = platform::GetFinderInfo(platform::FileRef(path));
    result = (finder.error == platform::kNoErr && finder.value.type == kApplicationType) ||
             Lower(fs::path(path).extension().string()) == ".app" || CProcessUtil::IsExecTerminal(path);
  }
  CLogFile::WriteLogInfoRtnBoolLv1(kClass, "IsRealExecuteFile", result);
  return result;
}

bool CFileUtil::GetFolder(FolderDomainT /*domain*/, platform::Folder type, bool create, std::string& path) {
  if (!create) {
    const platform::Result<platform::FolderRef> found = platform::FindFolder(type);
    if (found.error != platform::kNoErr) return false;
  }
  std::string folder = platform::FolderPath(type);
  if (folder.empty()) return false;
  path = std::move(folder);
  return true;
}

bool CFileUtil::GetFrameworkPath(std::string& path, const std::string* name) {
  path.clear();
  std::string library;
  if (!GetFolder(kLocalDomain, platform::Folder::kLibrary, false, library)) return false;
  path = library + "/Frameworks";
  if (name) path += "/" + *name;
  return true;
}

std::int32_t CFileUtil::GetPrinterSettingPath(std::string& path, std::int32_t /*systemVersion*/) {
  // The desktop's own printer settings: the first of its entries that an application folder of the desktop holds.
  static constexpr const char* kEntries[] = {"system-config-printer.desktop", "gnome-printers-panel.desktop"};
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  const std::string folders = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  for (const char* entry : kEntries) {
    for (std::size_t from = 0; from <= folders.size();) {
      const std::size_t colon = std::min(folders.find(':', from), folders.size());
      const std::string folder = folders.substr(from, colon - from);
      from = colon + 1;
      if (folder.empty()) continue;
      const std::string candidate = folder + "/applications/" + entry;
      if (::access(candidate.c_str(), R_OK) == 0) {
        path = candidate;
        return 1;
      }
    }
  }
  return 0;
}

bool CFileUtil::GetSystemPreferencesPath(std::string& path) {
  std::string applications;
  if (!GetFolder(kLocalDomain, platform::Folder::kApplications, false, applications)) return false;
  path = applications + "/System Preferences.app";
  return true;
}

std::optional<FileAttributes> CFileUtil::GetAttriDictionary(std::uint32_t permissions, bool unlocked, bool /*unused*/,
                                                            std::uint32_t type, std::uint32_t creator, OwnerT owner,
                                                            const std::string* group) {
  FileAttributes attributes;
  attributes.immutable = !unlocked;
  if (permissions != kKeepPermissions) attributes.permissions = permissions;
  if (type) attributes.type = type;
  if (creator) attributes.creator = creator;
  if (owner == kOwnerUser) {
    const struct passwd* user = ::getpwuid(::getuid());
    const struct group* primary = ::getgrgid(::getgid());
    if (user && primary) {
      attributes.owner = user->pw_name;
      attributes.group = primary->gr_name;
      if (CProcessUtil::IsLoginUserAdmin() && ::getgrnam(kAdminGroup)) attributes.group = kAdminGroup;
    }
  }
  if (group) attributes.group = *group;
  return attributes;
}

bool CFileUtil::ChangePermission(const std::string& path, std::uint32_t permissions, bool unlocked, bool announce,
                                 std::uint32_t type, std::uint32_t creator, OwnerT owner, const std::string* group) {
  const std::optional<FileAttributes> attributes =
      GetAttriDictionary(permissions, unlocked, announce, type, creator, owner, group);
  if (!attributes) return false;
  // A link is never followed: the attributes are those of what the name itself is. Only a file or a folder is
  // opened and changed: opening a device could act on it, and it would take the requests below as its own.
  struct stat status {};
  const platform::Result<int> opened =
      platform::OpenItem(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, platform::ItemKind::kFileOrFolder, status);
  if (!opened) return false;
  const int fd = *opened;
  bool done = true;
  // The lock first: a locked item takes no other change; a file system without the flag has nothing locked.
  bool locked = false;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    locked = (flags & FS_IMMUTABLE_FL) != 0;
    if (locked != attributes->immutable) {
      flags = attributes->immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) {
        locked = attributes->immutable;
      } else {
        done = false;
      }
    }
  }
  if (attributes->permissions && !locked) done &= ::fchmod(fd, *attributes->permissions & 07777) == 0;
  if (attributes->owner || attributes->group) {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    if (attributes->owner) {
      if (const struct passwd* named = ::getpwnam(attributes->owner->c_str())) uid = named->pw_uid;
    }
    if (attributes->group) {
      if (const struct group* named = ::getgrnam(attributes->group->c_str())) gid = named->gr_gid;
    }
    // Giving a file away needs rights that the installer may not have; what it may do, it does.
    if (::fchown(fd, uid, gid) != 0 && ::geteuid() == 0) done = false;
  }
  ::close(fd);
  if (attributes->type || attributes->creator) {
    platform::Result<platform::FinderInfo> finder = platform::GetFinderInfo(platform::FileRef(path));
    platform::FinderInfo info = finder.error == platform::kNoErr ? finder.value : platform::FinderInfo{};
    if (attributes->type) info.type = *attributes->type;
    if (attributes->creator) info.creator = *attributes->creator;
    done &= platform::SetFinderInfo(platform::FileRef(path), info) == platform::kNoErr;
  }
  if (done && announce) UpdatePath(path, false);
  return done;
}

bool CFileUtil::CreateFolderForPath(const std::string& path, std::uint32_t permissions, Strings* created) {
  if (path.empty()) return false;
  bool last = false;
  std::string prefix;
  for (const fs::path& component : fs::path(path)) {
    if (component.empty()) continue;
    prefix = prefix.empty() || prefix == "/" ? prefix + component.string() : prefix + "/" + component.string();
    if (prefix == "/") continue;
    last = ::mkdir(prefix.c_str(), 0777) == 0;
    if (!last) continue;
    ChangePermission(prefix, permissions, true, true, 0, 0, kOwnerUser, nullptr);
    if (created) created->push_back(prefix);
  }
  return last;
}

void CFileUtil::UpdatePath(const std::string& path, bool parent) {
  // File managers watch folders and redraw an item, its icon included, when its modification time moves; a link is
  // touched itself, not what it names.
  if (path.empty()) return;
  const timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, path.c_str(), now, AT_SYMLINK_NOFOLLOW);
  if (!parent) return;
  std::string absolute = path;
  RelativePathToAbsolutePath(absolute);
  const std::string folder = fs::path(absolute).parent_path().string();
  if (!folder.empty() && folder != absolute) ::utimensat(AT_FDCWD, folder.c_str(), now, 0);
}

int CFileUtil::OpenRightnessTempFile(const std::string& folder, std::string* path) {
  if (folder.empty()) return -1;
  std::string name = folder + "/_olXXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (path) *path = name;
  return fd;
}

int CFileUtil::CloseRightnessTempFile(int fd) {
  if (fd == -1) return 0;
  return ::close(fd);
}

}  // namespace install::actions
