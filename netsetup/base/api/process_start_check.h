// The single-instance lock file of the program, released at shut-down.
#pragma once

#include <cstdint>

#include "net/base/api/string.h"

class COVProcessStartCheck {
 public:
  // 0: the file names a living process, whose id goes to `pid`. 2: there is no lock, or there was a stale one and it
  // has been removed. 1: it cannot be told, as for anything but a regular file of at least 4 bytes. `pid` is -1 unless
  // an id was read.
  static std::int32_t GetProcessIDForLockFile(const char* path, std::int32_t* pid);

  // Removes the lock file of `name` when it holds this process's id. The flag has no effect.
  static void End(const char* name, bool flag);

  // The shared temporary folder, and `name` with '/', ':' and '\' made '-'.
  static COVString LockFilePath(const char* name);
};
