#include "companions/installer/setup/servicekit_front.h"

#include <cstdio>

#include "install/servicekit/api/setup_service_kit.h"
#include "platform/admin/api/admin.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"

namespace setup {
namespace {

// The finish notice says how the install ended, so that the framework does not take a refused package for an
// installed one.
platform::PropertyList ResultInfo(int result) {
  platform::PropertyList info;
  info.Set(servicekit::kLaunchResultKey, platform::PropertyList(std::int64_t{result}));
  return info;
}

}  // namespace

std::optional<ServiceKitOptions> ParseServiceKitArguments(const std::vector<std::string>& arguments) {
  ServiceKitOptions options;
  bool asked = false;
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::string& value = arguments[i + 1];
    if (argument == "--servicekit-version") {
      options.version = value;
      asked = true;
    } else if (argument == "--servicekit-kind") {
      options.kinds.push_back(value);
    } else if (argument == "--servicekit-model") {
      options.model = value;
    } else if (argument == "--servicekit-market") {
      options.market = value;
    } else if (argument == "--servicekit-connect") {
      options.printerConnect = value;
    } else if (argument == "--servicekit-installer") {
      options.installerPath = value;
    } else {
      continue;
    }
    ++i;
  }
  if (!asked) return std::nullopt;
  return options;
}

int InstallHandedPackage(const platform::PropertyList& info) {
  const auto* arguments = info.Find<platform::PropertyList::Array>("arg");
  std::string package;
  if (arguments) {
    for (std::size_t i = 0; i + 1 < arguments->size(); ++i) {
      const std::string* flag = (*arguments)[i].As<std::string>();
      const std::string* value = (*arguments)[i + 1].As<std::string>();
      if (flag && value && *flag == "-pkg") {
        package = *value;
        break;
      }
    }
  }
  if (package.empty()) return kPackageNotNamed;
  // The framework checked it already; the file may have changed since, and it is installed as administrator.
  const platform::signature::Verification check =
      platform::signature::Verify(package, platform::signature::InstalledKeys());
  if (!check.Passed()) {
    std::fprintf(stderr, "The package %s was not installed: %s\n", package.c_str(), check.reason.c_str());
    return kPackageRefused;
  }
  const int result = platform::admin::Run({.kind = platform::admin::Step::Kind::kPackageInstall, .path = package});
  platform::admin::ReleaseAuthorization();
  if (result != platform::admin::kOk) {
    std::fprintf(stderr, "The package %s was not installed (%d)\n", package.c_str(), result);
  }
  return result;
}

ServiceKitPackageStep::ServiceKitPackageStep()
    : observation_(servicekit::kLaunchStartNotification, nullptr,
                   [this](const platform::Notification& notice) { Install(notice.userInfo); }) {}

ServiceKitPackageStep::~ServiceKitPackageStep() {
  observation_ = {};
  // Each task's thread is joined here; their reports find the step gone.
  installs_.clear();
}

void ServiceKitPackageStep::Install(const platform::PropertyList& info) {
  std::weak_ptr<bool> alive = alive_;
  platform::Task install = platform::Task::Start([this, alive, info] {
    const int result = InstallHandedPackage(info);
    platform::RunLoop::Main()->Post([this, alive, id = platform::CurrentTaskId(), result] {
      if (alive.lock()) Finished(id, result);
    });
    return platform::kNoErr;
  });
  if (!install) {
    // Without a thread the install still has to happen, even if the window waits for it.
    last_ = InstallHandedPackage(info);
    platform::NotificationCenter::Default().Post(servicekit::kLaunchFinishNotification, nullptr, ResultInfo(last_));
    return;
  }
  installs_.push_back(std::move(install));
}

void ServiceKitPackageStep::Finished(platform::TaskId install, int result) {
  last_ = result;
  // Its thread has nothing left to do but return.
  installs_.remove_if([install](const platform::Task& task) { return task.Id() == install; });
  platform::NotificationCenter::Default().Post(servicekit::kLaunchFinishNotification, nullptr, ResultInfo(result));
}

}  // namespace setup
