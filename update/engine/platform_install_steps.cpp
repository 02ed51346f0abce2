#include "update/engine/api/platform_install_steps.h"

#include <unistd.h>

#include <vector>

#include "platform/admin/api/admin.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/programs.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"

namespace update {

static_assert(kPrivilegedBadPath == platform::admin::kBadPath && kPrivilegedTooLarge == platform::admin::kTooLarge &&
              kPrivilegedNoRoom == platform::admin::kNoRoom && kPrivilegedOlder == platform::admin::kOlder &&
              kPrivilegedNoStaging == platform::admin::kNoStaging && kPrivilegedBusy == platform::admin::kBusy &&
              kPrivilegedOtherModel == platform::admin::kOtherModel);

int PlatformInstallSteps::RunPrivileged(const PrivilegedStep& step) {
  platform::admin::Step request;
  request.kind = static_cast<platform::admin::Step::Kind>(static_cast<int>(step.kind) + 1);
  request.path = step.path;
  request.target = step.target;
  request.argument = step.argument;
  if (step.kind == PrivilegedStep::kExpandTar) request.argument.clear();
  return platform::admin::Run(request);
}

void PlatformInstallSteps::ReleaseAuthorization() { platform::admin::ReleaseAuthorization(); }

namespace {

// The log tells why, so that a refused archive or image does not read as one that holds nothing.
int UnpackResult(platform::OSErr error, const std::string& archive) {
  switch (error) {
    case platform::kNoErr: return kUnpacked;
    case platform::archive::kExpansionTooLarge:
      WriteLog("*** The archive would unpack to more than it may, or holds too many members: " + archive);
      return kUnpackTooLarge;
    case platform::kDiskFull:
      WriteLog("*** The disk has no room to unpack the archive: " + archive);
      return kUnpackNoRoom;
    case platform::kBadName:
      WriteLog("*** The archive holds a member that would land outside its folder: " + archive);
      return kUnpackRefused;
    case platform::kDamagedFile: WriteLog("*** The archive is damaged: " + archive); break;
    default: WriteLog("*** The archive could not be unpacked [" + std::to_string(error) + "]: " + archive); break;
  }
  return kUnpackFailed;
}

}  // namespace

int PlatformInstallSteps::ExtractArchive(const std::string& archive, const std::string& folder) {
  return UnpackResult(platform::archive::Extract(archive, folder), archive);
}

bool PlatformInstallSteps::ListArchive(const std::string& archive) {
  return static_cast<bool>(platform::archive::List(archive));
}

std::optional<std::string> PlatformInstallSteps::MountImage(const std::string& image) {
  int failure = kUnpacked;
  return MountImageWithFailure(image, failure);
}

std::optional<std::string> PlatformInstallSteps::MountImageWithFailure(const std::string& image, int& failure) {
  platform::OSErr why = platform::kNoErr;
  const std::string mountPoint = platform::archive::MountDiskImage(image, &why);
  failure = mountPoint.empty() ? UnpackResult(why, image) : kUnpacked;
  return mountPoint.empty() ? std::nullopt : std::optional(mountPoint);
}

void PlatformInstallSteps::EjectImage(const std::string& mountPoint) {
  (void)platform::archive::EjectDiskImage(mountPoint);
}

bool PlatformInstallSteps::IsInstallationFolder(const std::string& path) {
  return platform::admin::IsInstallationPath(path);
}

std::optional<std::string> PlatformInstallSteps::MemberWithBytes(const std::string& archive, const std::string& bytes) {
  std::optional<std::string> found;
  const auto visit = [&](const platform::archive::MemberInfo& member, const platform::archive::ChunkReader& data) {
    if (member.type != platform::archive::MemberInfo::Type::kFile ||
        member.size != static_cast<std::int64_t>(bytes.size())) {
      return true;
    }
    std::string read;
    if (!data([&](std::span<const std::uint8_t> chunk) {
          if (read.size() + chunk.size() <= bytes.size())
            read.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        })) {
      return true;
    }
    if (read != bytes) return true;
    found = member.name;
    return false;
  };
  if (platform::archive::VisitMembers(archive, visit) != platform::kNoErr) return std::nullopt;
  return found;
}

bool OpenWithItsProgram(const std::string& path, bool wait, int* status) {
  std::vector<std::string> command;
  if (Extension(path) == "app") {
    const platform::BundlePtr bundle = platform::OpenBundle(path);
    if (!bundle) return false;
    command.push_back(bundle->ExecutablePath());
  } else {
    std::optional<std::string> installer = platform::FindApplicationByIdentifier(kInstallerIdentifier);
    if (!installer) installer = platform::SystemPath("/Applications/Utilities/Installer.app");
    const platform::BundlePtr bundle = platform::OpenBundle(*installer);
    if (!bundle) return false;
    command = {bundle->ExecutablePath(), path};
  }
  if (command.front().empty() || access(command.front().c_str(), X_OK) != 0) return false;
  auto child = platform::ChildProcess::Start(command);
  if (!child) return false;
  // A child not waited for is reaped when it ends.
  if (wait) {
    const std::optional<platform::ExitStatus> ended = child->Wait();
    if (status) *status = ended && ended->exited ? ended->code : kInstallerFailed;
  }
  return true;
}

}  // namespace update
