#include "apps/netsetup/app/start_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace netsetup {
namespace {

using platform::PropertyList;

constexpr std::time_t kStartOptionLifetime = 3600;  // seconds
// The widest mode of a file that this program leaves in the shared temporary folder: readable by all, written by us.
constexpr unsigned kMostHandOffMode = 0644;
// The start options: a few keys. The own copy is ours to set aside.
constexpr std::uint64_t kStartOptionsMostBytes = 1 << 20;

// The installer's copy as this user may believe it: its contents, its modification time and its mode.
struct TrustedFile {
  PropertyList list;
  std::time_t modified = 0;
  unsigned mode = 0;
};

// The copy lies where every user may write. What counts is only a file that nobody but this user or root could have
// written, and its age and mode are the ones of the file that was read, not of whatever has the name afterwards.
std::optional<TrustedFile> ReadTrusted(const std::string& path) {
  platform::TrustedFileStatus status;
  const platform::Result<platform::Bytes> bytes =
      platform::ReadTrustedFile(platform::FileRef(path), status, kStartOptionsMostBytes);
  if (!bytes) return std::nullopt;
  platform::Result<PropertyList> list = PropertyList::Parse(*bytes);
  if (list.error != platform::kNoErr || list.value.As<PropertyList::Dictionary>() == nullptr) return std::nullopt;
  return TrustedFile{std::move(list.value), static_cast<std::time_t>(status.modified), status.mode};
}

std::optional<PropertyList> ReadOwnCopy(const std::string& path) {
  platform::Result<PropertyList> list =
      PropertyList::Read(platform::FileRef(path), kStartOptionsMostBytes, platform::Oversized::kSetAside);
  if (list.error != platform::kNoErr || list.value.As<PropertyList::Dictionary>() == nullptr) return std::nullopt;
  return std::move(list.value);
}

LoadedStartOptions FromOwnCopy(const std::string& bundlePath, std::string_view name) {
  std::optional<PropertyList> list = ReadOwnCopy(OwnStartOptionPath(bundlePath, name));
  if (!list) return {};
  return {.found = true, .local = true, .options = std::move(*list)};
}

bool HoldsOnlyReturnCode(const PropertyList& list) {
  const auto* entries = list.As<PropertyList::Dictionary>();
  return entries != nullptr && entries->size() == 1 && entries->front().first == "ReturnCode";
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

std::string InstallerStartOptionPath() { return platform::SystemPath("/private/tmp/olvextempBV.plist"); }

std::string OwnStartOptionPath(const std::string& bundlePath, std::string_view name) {
  return bundlePath + "/Contents/Resources/Settings/" + std::string(name);
}

LoadedStartOptions LoadStartOption(const std::string& bundlePath, std::time_t now) {
  if (LoadedStartOptions own = FromOwnCopy(bundlePath, "olvextempBV.plist"); own.found) return own;
  std::optional<TrustedFile> installer = ReadTrusted(InstallerStartOptionPath());
  if (installer && !HoldsOnlyReturnCode(installer->list) && installer->modified > now - kStartOptionLifetime) {
    return {.found = true, .local = false, .options = std::move(installer->list)};
  }
  return FromOwnCopy(bundlePath, "olvextempBV_Secondary.plist");
}

bool SaveTerminateOptionWithReturnCode(int code, PropertyList& options) {
  const PropertyList value(std::to_string(code));
  options.Set("ReturnCode", value);
  std::optional<TrustedFile> installer = ReadTrusted(InstallerStartOptionPath());
  if (!installer) return false;
  installer->list.Set("ReturnCode", value);
  const std::string xml = installer->list.ToXml();
  // A fresh file of ours takes the name, with the mode that the installer gave its copy; that was already closed to
  // the writes of others, and a property list has no use for the bits that run or lend rights.
  return platform::SaveFile(platform::FileRef(InstallerStartOptionPath()), platform::AsBytes(xml),
                            installer->mode & kMostHandOffMode) == platform::kNoErr;
}

bool SaveLastTargetFile(const std::string& mac) {
  PropertyList list;
  list.Set("TargetMACAddress", PropertyList(mac));
  const std::string xml = list.ToXml();
  // Others may read it, but nobody else may change what this run leaves.
  return platform::SaveFile(platform::FileRef(platform::SystemPath("/private/tmp/olvextempTG.plist")),
                            platform::AsBytes(xml), kMostHandOffMode) == platform::kNoErr;
}

std::optional<std::string> MakeAliasFile(const std::string& bundlePath, const std::string& shortcutFormat,
                                         const std::string& modelName) {
  if (modelName.empty() || bundlePath.find("/Applications/Olvex Software/OlvexNet") == std::string::npos) {
    return std::nullopt;
  }
  std::string name = shortcutFormat;
  for (std::size_t at = 0; (at = name.find("%s", at)) != std::string::npos; at += modelName.size()) {
    name.replace(at, 2, modelName);
  }
  // The model name comes from the start options: it must not lead the link out of its folder.
  const bool plain = name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
                     modelName.find('/') == std::string::npos && modelName.find('\0') == std::string::npos &&
                     modelName != "." && modelName != ".." && name != "." && name != "..";
  if (!plain) return std::nullopt;
  std::filesystem::path bundle = std::filesystem::path(bundlePath).lexically_normal();
  if (bundle.filename().empty()) bundle = bundle.parent_path();
  const std::filesystem::path link = bundle.parent_path().parent_path() / (name + ".app");
  struct stat status {};
  if (::lstat(link.c_str(), &status) == 0) return std::nullopt;
  if (::symlink(bundle.c_str(), link.c_str()) != 0) return std::nullopt;
  return link.string();
}

}  // namespace netsetup
