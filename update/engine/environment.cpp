#include "update/engine/api/environment.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <mutex>

#include "platform/core/api/files.h"
#include "platform/core/api/system.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

// A bundle's Info.plist: a few keys.
constexpr std::uint64_t kInfoMostBytes = 1 << 20;

std::mutex argumentsMutex;
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

std::mutex bundleMutex;
platform::BundlePtr& ChosenBundle() {
  static platform::BundlePtr bundle;
  return bundle;
}

}  // namespace

bool IsNetworkConnecting() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool connected = false;
  for (const ifaddrs* item = interfaces; item && !connected; item = item->ifa_next) {
    const unsigned flags = item->ifa_flags;
    connected = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(interfaces);
  return connected;
}

std::optional<double> FreeDiskSize(const std::string& path, int divisions) {
  std::string probe = path.empty() ? "/" : path;
  while (!PathExists(probe) && probe.size() > 1) {
    const std::size_t slash = probe.rfind('/');
    probe = slash == 0 || slash == std::string::npos ? "/" : probe.substr(0, slash);
  }
  const std::optional<platform::DiskRoom> room = platform::RoomOnDisk(probe);
  if (!room) return std::nullopt;
  auto free = static_cast<double>(room->bytes);
  for (int i = 0; i < divisions; ++i) free /= 1024.0;
  return free;
}

std::string OsVersionString() {
  const std::int32_t level = platform::OSVersion();
  return std::to_string(level / 10000) + "." + std::to_string(level / 100 % 100) + "." + std::to_string(level % 100);
}

std::vector<std::string> OsVersionComponents() { return Split(OsVersionString(), "."); }

static int Component(std::size_t index) {
  const std::vector<std::string> parts = OsVersionComponents();
  return parts.size() > 2 ? std::atoi(parts[index].c_str()) : -1;
}

int OsMajorVersion() { return Component(0); }
int OsMinorVersion() { return Component(1); }
int OsBugFixVersion() { return Component(2); }

std::uint32_t HexVersionOf(std::string_view dotted) {
  std::vector<std::string> parts = Split(dotted, ".");
  if (dotted.empty()) return 0;
  while (parts.size() < 3) parts.push_back("0");
  return HexValue(Join(parts, ""));
}

std::uint32_t OsVersion() {
  static const std::uint32_t version = HexVersionOf(OsVersionString());
  return version;
}

std::string SoftwareKeyToUpdateSelf() {
  return OsMajorVersion() == 10 && OsMinorVersion() < 5 ? "UpdateCenter" : "UpdateCenter2";
}

bool MayRun() {
  return OsVersion() > 0x104F || (OsMajorVersion() > 9 && OsMinorVersion() > 3 && OsBugFixVersion() > 10);
}

void SetProcessArguments(int argc, const char* const* argv) {
  const std::lock_guard lock(argumentsMutex);
  Arguments().assign(argv, argv + argc);
}

bool HasArgument(std::string_view argument) {
  const std::lock_guard lock(argumentsMutex);
  return std::find(Arguments().begin(), Arguments().end(), argument) != Arguments().end();
}

std::vector<std::string> LanguageList() {
  std::vector<std::string> languages;
  for (const std::string& language : platform::PreferredLanguages()) {
    std::string code = Upper(ReplaceAll(language, "_", "-"));
    if (!code.empty() && std::find(languages.begin(), languages.end(), code) == languages.end()) {
      languages.push_back(code);
    }
  }
  if (std::find(languages.begin(), languages.end(), "EN") == languages.end()) languages.push_back("EN");
  return languages;
}

platform::BundlePtr ApplicationBundle() {
  const std::lock_guard lock(bundleMutex);
  if (!ChosenBundle()) {
    if (const char* path = std::getenv("OLVEX_UPDATECENTER_BUNDLE"); path && *path) {
      ChosenBundle() = platform::OpenBundle(std::string(path));
    } else {
      ChosenBundle() = platform::MainBundle();
    }
  }
  return ChosenBundle();
}

void SetApplicationBundle(platform::BundlePtr bundle) {
  const std::lock_guard lock(bundleMutex);
  ChosenBundle() = std::move(bundle);
}

std::optional<platform::PropertyList> BundleInfo(const std::string& bundlePath) {
  if (bundlePath.empty()) return std::nullopt;
  return ReadDictionaryFile(JoinPath(bundlePath, "Contents/Info.plist"), kInfoMostBytes);
}

std::optional<std::string> BundleShortVersion(const std::string& bundlePath) {
  const auto info = BundleInfo(bundlePath);
  return info ? TextOf(*info, "CFBundleShortVersionString") : std::nullopt;
}

std::string ConvertDeviceId(std::string_view id) {
  std::string text(id);
  for (const char* word : {"OLVEX ", "OLVEX_", "Olvex ", "Olvex_"}) text = ReplaceAll(text, word, "");
  return text;
}

std::string IsoCode(std::string_view text) {
  std::string part = Split(text, "_").front();
  part = Split(part, "-").front();
  return Upper(part);
}

std::string Region() {
  const char* locale = std::getenv("LC_ALL");
  if (!locale || !*locale) locale = std::getenv("LANG");
  std::string identifier = locale ? locale : "";
  identifier = Split(identifier, "@").front();
  identifier = Split(identifier, ".").front();
  const std::vector<std::string> parts = Split(identifier, "_");
  if (parts.size() < 2) return "US";
  return IsoCode(Join(std::vector<std::string>(parts.begin() + 1, parts.end()), "_"));
}

int CurrentLanguageNumber(std::string_view languageCode) {
  static constexpr std::string_view kCodes[] = {"JA", "SC", "FR", "DE", "IT", "PT", "RU", "ES", "TH", "TR", "TC", "EN"};
  for (int i = 0; i < 12; ++i) {
    if (kCodes[i] == languageCode) return i + 1;
  }
  return 0;
}

std::string AgentHandOffPath() {
  const char* user = std::getenv("USER");
  const std::string folder = PrivateRuntimeFolder();
  if (folder.empty()) return "";
  return JoinPath(folder, std::string("fchagent_") + (user ? user : std::to_string(geteuid())));
}

std::string DownloadFolderPath() {
  const std::string folder = PrivateTemporaryFolder();
  return folder.empty() ? "" : JoinPath(folder, "OlvexSmartFetchwiseTmp");
}

namespace {

// The copies of the engine that a user runs at once share the download folder. A copy that has a download or an
// install in it holds a shared lock of a file beside it, and the folder is removed only under the exclusive lock, which
// nobody else's shared one leaves to be had. A copy that only tried to remove the folder holds nothing afterwards: it
// has nothing in there to keep, and must not keep another copy from removing what it left. The file lies in the
// user's private temporary folder.
class DownloadFolderLock {
 public:
  // From the first use of the folder until this copy removes it.
  bool Share() {
    const std::lock_guard lock(mutex_);
    if (!Opened()) return false;
    if (!shared_ && TEMP_FAILURE_RETRY(flock(descriptor_, LOCK_SH)) != 0) return false;
    shared_ = true;
    return true;
  }

  // Runs `remove` under the exclusive lock, when no other copy holds the shared one. Afterwards this copy holds the
  // shared lock again only when it used the folder before and the folder is still there.
  template <typename Remove>
  bool RemoveAlone(Remove remove) {
    const std::lock_guard lock(mutex_);
    if (!Opened()) return false;
    const bool removed = flock(descriptor_, LOCK_EX | LOCK_NB) == 0 && remove();
    // A conversion that fails may have dropped the shared lock already, so it is taken again either way.
    shared_ = shared_ && !removed && TEMP_FAILURE_RETRY(flock(descriptor_, LOCK_SH)) == 0;
    if (!shared_) flock(descriptor_, LOCK_UN);
    return removed;
  }

 private:
  // The lock file of the folder that the settings name now; a new home gives a new folder and its own lock.
  bool Opened() {
    const std::string folder = PrivateTemporaryFolder();
    if (folder.empty()) return false;
    const std::string path = JoinPath(folder, "OlvexSmartFetchwiseTmp.lock");
    if (descriptor_ >= 0 && path == path_ && owner_ == getpid()) return true;
    // A lock belongs to the opened file, which a forked child shares: the child is another copy and opens its own.
    // Closing the inherited descriptor leaves the parent's lock as it was; unlocking it would not.
    if (descriptor_ >= 0) close(descriptor_);
    shared_ = false;
    path_ = path;
    owner_ = getpid();
    descriptor_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return descriptor_ >= 0;
  }

  std::mutex mutex_;
  std::string path_;
  int descriptor_ = -1;
  pid_t owner_ = -1;  // the process that opened the descriptor
  bool shared_ = false;
};

DownloadFolderLock& TheDownloadFolderLock() {
  static DownloadFolderLock lock;
  return lock;
}

}  // namespace

bool RemoveUnusedDownloadFolder() {
  const std::string folder = DownloadFolderPath();
  if (folder.empty() || !PathExists(folder)) return true;
  return TheDownloadFolderLock().RemoveAlone([&] { return RemoveTree(folder); });
}

std::string UsableDownloadFolder() {
  const std::string folder = DownloadFolderPath();
  if (folder.empty()) return "";
  // From here on this copy uses the folder: no other removes it under it.
  if (!TheDownloadFolderLock().Share()) return "";
  mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return "";
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 ? folder : "";
}

}  // namespace update
