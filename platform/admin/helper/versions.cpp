#include "platform/admin/helper/versions.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/admin/helper/staging.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

// A bundle's Info.plist: a few keys.
constexpr std::uint64_t kInfoMostBytes = 1 << 20;

bool LooksLikeApplication(const fs::path& path) {
  struct stat status {};
  return path.extension() == ".app" || ::lstat((path / "Contents/Info.plist").c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The applications in an item, by their path relative to it ("" for the item itself); none inside another.
std::vector<std::string> ApplicationsIn(const std::string& item) {
  if (!IsFolder(item)) return {};
  if (LooksLikeApplication(item)) return {""};
  std::vector<std::string> found;
  std::error_code error;
  std::uint32_t walked = 0;
  for (fs::recursive_directory_iterator it(item, error); !error && it != fs::end(it); it.increment(error)) {
    // Staged items are bounded as they are taken in; an installed folder past it is not looked through further.
    if (++walked > kMaxStagedItems) break;
    if (it->is_symlink() || !it->is_directory() || !LooksLikeApplication(it->path())) continue;
    it.disable_recursion_pending();
    found.push_back(it->path().lexically_relative(item).string());
  }
  return found;
}

}  // namespace

Result<PropertyList> BundleInfo(const std::string& bundle) {
  const std::string info = bundle + "/Contents/Info.plist";
  struct stat status {};
  if (::lstat((bundle + "/Contents").c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {.error = kNotAFile};
  if (::lstat(info.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {.error = kNotAFile};
  return PropertyList::Read(FileRef(info), kInfoMostBytes);
}

std::optional<std::string> ApplicationVersion(const std::string& bundle) {
  const auto list = BundleInfo(bundle);
  if (!list) return std::nullopt;
  const auto* version = list->Find<std::string>("CFBundleShortVersionString");
  if (!version || version->empty()) return std::nullopt;
  return *version;
}

std::optional<std::string> OlderThanInstalled(const std::string& staged,
                                              const std::function<std::string(const std::string&)>& destinationOf) {
  for (const std::string& relative : ApplicationsIn(staged)) {
    const std::string destination = destinationOf(relative);
    if (destination.empty()) continue;
    const std::optional<std::string> installed = IsFolder(destination) ? ApplicationVersion(destination) : std::nullopt;
    if (!installed) continue;
    const std::string item = relative.empty() ? staged : staged + "/" + relative;
    const auto brought = ApplicationVersion(item);
    if (!brought)
      return destination + " is version " + *installed + "; the version of what would replace it cannot be read";
    if (CompareVersions(*brought, *installed) < 0) {
      return destination + " is version " + *installed + "; what would replace it is the older " + *brought;
    }
  }
  return std::nullopt;
}

std::optional<std::string> OlderThanWhatGoes(const std::string& staged, const std::string& installed) {
  const auto identifierOf = [](const std::string& bundle) -> std::optional<std::string> {
    const auto list = BundleInfo(bundle);
    const auto* identifier = list ? list->Find<std::string>("CFBundleIdentifier") : nullptr;
    if (identifier == nullptr || identifier->empty()) return std::nullopt;
    return *identifier;
  };
  const auto within = [](const std::string& folder, const std::string& relative) {
    return relative.empty() ? folder : folder + "/" + relative;
  };
  for (const std::string& old : ApplicationsIn(installed)) {
    const std::string going = within(installed, old);
    const std::optional<std::string> version = ApplicationVersion(going);
    const std::optional<std::string> identifier = identifierOf(going);
    if (!version || !identifier) continue;
    for (const std::string& relative : ApplicationsIn(staged)) {
      const std::string coming = within(staged, relative);
      if (identifierOf(coming) != identifier) continue;
      const auto brought = ApplicationVersion(coming);
      if (!brought) return going + " is version " + *version + "; the version of what would replace it cannot be read";
      if (CompareVersions(*brought, *version) < 0) {
        return going + " is version " + *version + "; what would replace it is the older " + *brought;
      }
    }
  }
  return std::nullopt;
}

}  // namespace platform::admin
