/*
 * Lets one process for each signature hold a lock file in the runtime folder; a later one asks the
 * running program to reopen and gets nothing back.
 */
#include "platform/events/api/single_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/core/api/folders.h"
#include "platform/events/api/apple_event.h"

namespace platform {

std::optional<SingleCopy> ClaimSingleCopy(OSType signature) {
  const std::string folder = FolderPath(Folder::kRuntime);
  if (folder.empty()) return std::nullopt;
  char name[32];
  std::snprintf(name, sizeof name, "/copy-%08x.lock", static_cast<unsigned>(signature));
  Descriptor lock(open((folder + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  struct stat facts {};
  if (!lock || fstat(lock.Get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != getuid()) {
    return std::nullopt;
  }
  // The kernel drops the lock when the descriptor's last copy closes, even after a crash, so a
  // leftover file blocks nobody.
  if (flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) return SingleCopy(std::move(lock));
  SendAppleEvent(signature, AppleEvent{.eventClass = kCoreEventClass, .eventId = kReopenApplicationEvent});
  return std::nullopt;
}

}  // namespace platform
