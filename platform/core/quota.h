// What the user's and the group's disk quotas leave of a disk. Internal to the platform library: callers ask for the
// room on a disk (files.h), which this lowers.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// One user's or group's standing under a disk's quota, as the kernel keeps it. Limits are in bytes and files; a limit
// of 0 is none. A grace end of 0 means the soft limit has not been passed.
struct QuotaStanding {
  std::uint64_t blockHard = 0, blockSoft = 0, usedBytes = 0;
  std::int64_t blockGraceEnds = 0;
  std::uint64_t fileHard = 0, fileSoft = 0, usedFiles = 0;
  std::int64_t fileGraceEnds = 0;
};

// What may still be written; nullopt where nothing bounds it.
struct QuotaRoom {
  std::optional<std::uint64_t> bytes, files;
};

// The room under one standing at `now` (seconds of the wall clock, as the kernel counts grace): the hard limit, and
// the soft one too once its grace is over, whichever is less.
QuotaRoom RoomUnder(const QuotaStanding& standing, std::int64_t now);

// The least that the quotas of this process's effective user and group leave on the disk that holds the open item.
// Where the disk keeps no quota, or the question cannot be asked, nothing is bounded. The machine's administrator is
// not held to quotas.
QuotaRoom QuotaRoomOf(int descriptor);

}  // namespace platform
