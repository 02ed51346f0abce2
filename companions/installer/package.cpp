#include "companions/installer/package.h"

#include <stdlib.h>

#include <filesystem>
#include <string_view>

#include "platform/admin/api/admin.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/folders.h"

namespace installer {
namespace {

bool Below(std::string_view member, std::string_view folder) {
  return member.starts_with(folder) && (member.size() == folder.size() || member[folder.size()] == '/');
}

}  // namespace

Package OpenPackage(const std::string& path) {
  const std::filesystem::path file(path);
  if (file.extension() != ".pkg" && file.extension() != ".mpkg") return {};
  const auto members = platform::archive::List(path);
  if (!members) return {};
  Package package{.path = path, .name = file.stem().string()};
  for (const std::string& member : *members) {
    if (Below(member, ".signature")) continue;
    if (Below(member, platform::admin::kPackageResources)) {
      package.hasResources = true;
      continue;
    }
    // A person reads where each file goes; the folders that lead to it are no items of their own.
    if (member.empty() || member.back() == '/') continue;
    package.items.push_back("/" + member);
  }
  return package;
}

int Install(const Package& package) {
  const int result = platform::admin::Run({platform::admin::Step::Kind::kPackageInstall, package.path});
  platform::admin::ReleaseAuthorization();
  if (result == platform::admin::kOk) return kInstalled;
  if (result == platform::admin::kOlder) return kOlder;
  if (result == platform::admin::kBusy) return kBusy;
  if (result == platform::admin::kNoStaging) return kNoStaging;
  if (result == platform::admin::kNoRoom) return kNoRoom;
  return platform::admin::IsRefusal(result) ? kCancelled : kFailed;
}

std::string ExtractResources(const Package& package, const std::string& folder) {
  if (!package.hasResources) return {};
  platform::archive::ExtractOptions options;
  options.skip = [](std::string_view member) { return !Below(member, platform::admin::kPackageResources); };
  if (platform::archive::Extract(package.path, folder, options) != platform::kNoErr) return {};
  const std::filesystem::path resources = std::filesystem::path(folder) / platform::admin::kPackageResources;
  std::error_code error;
  // A link in its place would lead the installer's reads elsewhere.
  return std::filesystem::is_directory(std::filesystem::symlink_status(resources, error)) ? resources.string() : "";
}

UnpackedResources::UnpackedResources(const Package& package) {
  if (!package.hasResources) return;
  const std::string temporary = platform::FolderPath(platform::Folder::kTemporaryItems);
  if (temporary.empty()) return;
  std::string pattern = temporary + "/installer-XXXXXX";
  if (!mkdtemp(pattern.data())) return;
  work_ = pattern;
  resources_ = ExtractResources(package, work_);
}

UnpackedResources::~UnpackedResources() {
  std::error_code error;
  if (!work_.empty()) std::filesystem::remove_all(work_, error);
}

}  // namespace installer
