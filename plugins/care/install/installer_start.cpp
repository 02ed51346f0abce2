#include "plugins/care/install/api/installer_start.h"

#include <algorithm>

#include "platform/archive/api/archive.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/workspace.h"
#include "update/engine/api/gds_utility.h"

namespace care {
namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "mpkg" ends in "pkg" too.
bool IsPackageName(std::string_view name) { return EndsWith(name, "pkg"); }

std::optional<std::string> Refuse(const std::string& folder) {
  update::RemoveFile(folder);
  return std::nullopt;
}

}  // namespace

bool IsLaunchedByLaunchAgents(std::span<const std::string> arguments) {
  return std::find(arguments.begin(), arguments.end(), kLaunchAgentArgument) != arguments.end();
}

std::optional<std::string> UnpackAndKickInstaller(const std::string& archive, const std::string& folder,
                                                  std::span<const platform::signature::PublicKey> keys) {
  if (archive.empty() || folder.empty()) return std::nullopt;
  // A member that would land outside the folder stops the unpacking; what came before it is not trusted either.
  if (platform::archive::Extract(archive, folder) != platform::kNoErr) return Refuse(folder);
  const std::optional<std::string> installer = update::FindApplicationAtPath(folder);
  if (!installer) return Refuse(folder);
  if (!platform::signature::Verify(*installer, keys).Passed()) return Refuse(folder);
  const platform::Result<int> opened = IsPackageName(*installer) ? platform::OpenDocumentWatched(*installer)
                                                                 : platform::OpenApplicationWatched(*installer);
  if (opened) platform::NotificationCenter::Default().Post(platform::kWorkspaceDidLaunchApplicationNotification);
  return installer;
}

}  // namespace care
