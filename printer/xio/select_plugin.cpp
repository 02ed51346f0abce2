/*
 * Chooses between two copies of a plug-in, the driver's and the framework's, and answers with the
 * path of one. The constructor settles the framework path that the other methods start from. A
 * property list in that framework's resources leads to the driver's copy; when that copy is on
 * disk, the two versions decide, and otherwise the framework's path is the answer.
 */
#include "printer/xio/api/select_plugin.h"

#include <filesystem>

#include "platform/core/api/bundle.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/system.h"
#include "printer/xio/api/client.h"

namespace printer::xio {
namespace {

// The framework's table of its plug-ins: a few keys.
constexpr std::uint64_t kDefinedMostBytes = 1 << 20;

bool Exists(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::exists(path, ignored);
}

std::string Append(std::string folder, std::string_view name) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder.append(name);
}

}  // namespace

// A null, empty or absent path falls back to this code's own bundle; without one, frameworkPath_
// stays empty and neither copy's path can be worked out.
SelectXIOPlugin::SelectXIOPlugin(const std::string* path) {
  if (path && Exists(*path)) {
    frameworkPath_ = *path;
  } else if (const platform::BundlePtr own = platform::ThisBundle()) {
    frameworkPath_ = own->Path();
  }
}

std::string SelectXIOPlugin::ResourcesFolder() const {
  const std::string_view held = frameworkPath_;
  std::string_view trimmed = held;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  // A path that already ends in the folder's name is kept: "/a/Resources//" gives "/a/Resources",
  // while "/a/F.framework/" gives "/a/F.framework/Resources".
  if (trimmed.ends_with("Resources")) return std::string(trimmed);
  return Append(std::string(trimmed), "Resources");
}

std::optional<std::string> SelectXIOPlugin::DriverXIOPath() const {
  if (!Exists(frameworkPath_)) return std::nullopt;
  const auto defined =
      platform::PropertyList::Read(platform::FileRef(Append(ResourcesFolder(), kDefinedResource)), kDefinedMostBytes);
  if (!defined) return std::nullopt;
  const std::string* folder = defined.value.Find<std::string>(kSpoolBridgeFolderKey);
  if (!folder) return std::nullopt;
  return Append(platform::SystemPath(*folder), kPluginName);
}

std::optional<std::string> SelectXIOPlugin::BundleXIOPath() const {
  if (frameworkPath_.empty()) return std::nullopt;
  const std::string resources = ResourcesFolder();
  if (!Exists(resources)) return resources;
  std::string path = resources;
  // A failed system query gives -1 and so takes the legacy folder too.
  if (OSMinorVersion() <= 4) path = Append(path, kLegacyPluginFolder);
  return Append(path, kPluginName);
}

std::string SelectXIOPlugin::CheckPluginVersionWithDriverPath(const std::string& driverPath) const {
  const auto bundlePath = BundleXIOPath();
  if (!bundlePath || bundlePath->empty()) return driverPath;
  const std::uint32_t driver = Exists(driverPath) ? GetBundleVersionFromPluginInfoPlist(driverPath.c_str()) : 0;
  const std::uint32_t framework = Exists(*bundlePath) ? GetBundleVersionFromPluginInfoPlist(bundlePath->c_str()) : 0;
  // A missing file counts as version 0, and a tie keeps the driver's copy. A newer framework copy
  // at or below kMinimumPluginVersion does not win either.
  return framework > kMinimumPluginVersion && driver < framework ? *bundlePath : driverPath;
}

std::optional<std::string> SelectXIOPlugin::SelectPluginPath() const {
  if (const auto driver = DriverXIOPath(); driver && Exists(*driver)) return CheckPluginVersionWithDriverPath(*driver);
  return BundleXIOPath();
}

std::int32_t SelectXIOPlugin::OSMinorVersion() {
  const auto minor = platform::Gestalt('sys2');
  return minor ? minor.value : -1;
}

}  // namespace printer::xio
