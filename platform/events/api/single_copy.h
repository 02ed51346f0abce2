// One running copy of a program for each user.
#pragma once

#include <optional>

#include "platform/core/api/descriptor.h"
#include "platform/core/api/types.h"

namespace platform {

// The event that a second copy sends the first, which should bring its window to the front.
constexpr OSType kCoreEventClass = 'aevt';
constexpr OSType kReopenApplicationEvent = 'rapp';

// Holds the lock of a program's one copy while it lives; the lock goes with the process, however it ends.
class SingleCopy {
 public:
  explicit SingleCopy(Descriptor lock) : lock_(std::move(lock)) {}

 private:
  Descriptor lock_;
};

// Takes the lock of the program with `signature` in the user's runtime folder. When another process holds it, that
// one is sent kReopenApplicationEvent, if it listens for events, and the answer is nothing. A lock file that cannot be
// had at all answers nothing either: a copy that cannot tell is taken to be the second.
std::optional<SingleCopy> ClaimSingleCopy(OSType signature);

}  // namespace platform
