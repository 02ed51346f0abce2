#include "platform/core/api/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/core/api/files.h"
#include "platform/core/posix.h"

namespace platform {
namespace {

constexpr unsigned kPrivateMode = 0700;
// The desktop's table of the user's folders: a handful of lines.
constexpr std::uint64_t kUserDirsMostBytes = 64 << 10;
// The installation makes it (see the top CMakeLists.txt; ./dev build does so for the stage), since a user cannot.
constexpr std::string_view kMachineShared = OLVEX_MACHINE_SHARED;

// This library lies in the installation's lib/.
std::string Installation() {
  static const char here = 0;
  static const std::string& folder = *new std::string(ParentOf(BinaryFolder(&here)));
  return folder;
}

std::string UserHome() {
  if (std::string home = Environment("HOME"); !home.empty()) return home;
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found);
  return found ? found->pw_dir : "/";
}

// The base-directory variables count only when they are absolute.
std::string FolderFromEnvironment(const char* variable, std::string fallback) {
  std::string folder = Environment(variable);
  return folder.starts_with('/') ? folder : fallback;
}

std::string Created(std::string folder) {
  MakeFolders(folder, kPrivateMode);
  return folder;
}

std::string OwnFolder(const char* variable, const char* inHome) {
  return Created(Join(FolderFromEnvironment(variable, Join(UserHome(), inHome)), "olvex"));
}

// The folder, made where it is missing, when it is this user's alone and no link; else "".
std::string IfPrivate(std::string folder) {
  mkdir(folder.c_str(), kPrivateMode);
  struct stat status;
  const bool ours = lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
  return ours && (status.st_mode & 077) == 0 ? folder : "";
}

// The base may be open to everybody, so that the name could be somebody else's folder, or a link.
std::string PrivateFolder(const char* variable, const char* fallback, const char* prefix) {
  return IfPrivate(Join(FolderFromEnvironment(variable, fallback), prefix + std::to_string(geteuid())));
}

// A session may have no private runtime folder: its variable names one that is gone, or, without the variable,
// another user has taken this user's name in /tmp. The user's programs would then neither find each other, nor know
// a copy of their own from another, nor take turns in writing a file; they meet in the user's state folder instead.
std::string RuntimeFolder() {
  if (std::string folder = PrivateFolder("XDG_RUNTIME_DIR", "/tmp", "olvex-run-"); !folder.empty()) return folder;
  return IfPrivate(Join(OwnFolder("XDG_STATE_HOME", ".local/state"), "run"));
}

// The desktop's name is translated; user-dirs.dirs has it as  XDG_DESKTOP_DIR="$HOME/Name".
std::string Desktop() {
  constexpr std::string_view kKey = "\nXDG_DESKTOP_DIR=\"";
  constexpr std::string_view kHome = "$HOME";
  const std::string configuration = FolderFromEnvironment("XDG_CONFIG_HOME", Join(UserHome(), ".config"));
  const std::string text =
      '\n' + std::string(AsText(*ReadFile(Join(configuration, "user-dirs.dirs"), kUserDirsMostBytes)));
  const std::size_t key = text.find(kKey);
  if (key == std::string::npos) return Join(UserHome(), "Desktop");
  const std::size_t start = key + kKey.size();
  const std::string folder = text.substr(start, text.find('"', start) - start);
  return folder.starts_with(kHome) ? UserHome() + folder.substr(kHome.size()) : folder;
}

}  // namespace

std::string FolderPath(Folder folder) {
  const std::string home = Environment("OLVEX_HOME");
  const bool usual = home.empty();
  const auto inHome = [&](const char* name) { return Created(Join(home, name)); };

  switch (folder) {
    case Folder::kInstallation: return Installation();
    case Folder::kApplications: return Join(Installation(), "Applications");
    case Folder::kLibrary: return Join(Installation(), "Library");
    case Folder::kApplicationSupport: return Join(Installation(), "Library/Application Support");
    case Folder::kDataSources: return Join(Installation(), "Library/Image Capture/TWAIN Data Sources");
    case Folder::kPreferences: return usual ? OwnFolder("XDG_CONFIG_HOME", ".config") : inHome("Preferences");
    case Folder::kState: return usual ? OwnFolder("XDG_STATE_HOME", ".local/state") : inHome("State");
    case Folder::kTemporaryItems:
      return usual ? PrivateFolder("TMPDIR", "/var/tmp", "olvex-items-") : inHome("TemporaryItems");
    case Folder::kRuntime: return usual ? RuntimeFolder() : inHome("run");
    case Folder::kSharedTemporary: return usual ? "/tmp" : inHome("tmp");
    case Folder::kSharedVarTemporary: return usual ? "/var/tmp" : inHome("var-tmp");
    case Folder::kUsersShared: return usual ? std::string(kMachineShared) : inHome("Shared");
    case Folder::kDesktop: return usual ? Created(Desktop()) : inHome("Desktop");
  }
  return "";
}

Result<FolderRef> FindFolder(Folder folder) { return GetFolderRef(FolderPath(folder)); }

std::string SystemPath(std::string_view path) {
  constexpr std::pair<std::string_view, Folder> kPrefixes[] = {
      {"/Applications", Folder::kApplications},   {"/Library", Folder::kLibrary},
      {"/private/tmp", Folder::kSharedTemporary}, {"/tmp", Folder::kSharedTemporary},
      {"/var/tmp", Folder::kSharedVarTemporary},  {"/Users/Shared", Folder::kUsersShared}};
  for (const auto& [prefix, folder] : kPrefixes) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view rest = path.substr(prefix.size());
    if (rest.empty() || rest.starts_with('/')) return FolderPath(folder).append(rest);
  }
  return std::string(path);
}

std::string MachinePreferencesPath(std::string_view path) {
  constexpr std::string_view kPreferences = "/Library/Preferences";
  const std::string home = Environment("OLVEX_HOME");
  if (home.empty() || !path.starts_with(kPreferences)) return SystemPath(path);
  const std::string_view rest = path.substr(kPreferences.size());
  if (!rest.empty() && !rest.starts_with('/')) return SystemPath(path);
  return home + std::string(kPreferences) + std::string(rest);
}

}  // namespace platform
