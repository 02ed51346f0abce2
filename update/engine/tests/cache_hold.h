// The response cache lies in the installation beside the test programs, which every case of them shares, each case in
// a process of its own: a case that fills or empties the cache holds it for as long as it runs, or another case's
// emptying would take away what it has just put there.
#pragma once

#include <fcntl.h>
#include <sys/file.h>

#include <string>

#include "platform/core/api/descriptor.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"

namespace update {

class CacheHold {
 public:
  CacheHold() {
    CacheManager::Shared();  // makes the cache's folders
    const std::string path = MachinePath("/Library/Caches/Olvex/cache-test-hold");
    lock_ = platform::Descriptor(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock_) flock(lock_.Get(), LOCK_EX);
  }

 private:
  platform::Descriptor lock_;  // the hold ends when it is closed
};

}  // namespace update
