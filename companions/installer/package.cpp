#include "companions/installer/package.h"

#include <filesystem>

#include "platform/admin/api/admin.h"
#include "platform/archive/api/archive.h"

namespace installer {

Package OpenPackage(const std::string& path) {
  const std::filesystem::path file(path);
  if (file.extension() != ".pkg" && file.extension() != ".mpkg") return {};
  const auto members = platform::archive::List(path);
  if (!members) return {};
  Package package{.path = path, .name = file.stem().string()};
  for (const std::string& member : *members) {
    if (member == ".signature/" || member.starts_with(".signature/")) continue;
    package.items.push_back(member);
  }
  return package;
}

int Install(const Package& package) {
  const int result = platform::admin::Run({platform::admin::Step::Kind::kPackageInstall, package.path});
  platform::admin::ReleaseAuthorization();
  if (result == platform::admin::kOk) return kInstalled;
  return platform::admin::IsRefusal(result) ? kCancelled : kFailed;
}

}  // namespace installer
