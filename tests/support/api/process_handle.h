// A process that a test signals, held by a process descriptor from the moment its id is known. Process ids come round
// again within minutes on a busy machine; a signal sent through the descriptor reaches the process it was opened
// for, or nothing once that process has ended, even after its id has gone to another.
#pragma once

#include <sys/types.h>

#include "platform/core/api/descriptor.h"

namespace test {

class ProcessHandle {
 public:
  ProcessHandle() = default;
  // Opens the process of that id, which must be known to be the one meant, as a child not yet waited for is, or a
  // daemon that has just told its id and does not end by itself. Empty when there is no such process.
  explicit ProcessHandle(pid_t id);

  explicit operator bool() const { return static_cast<bool>(process_); }
  // Sends the signal while the process lives; false once it has ended, and for an empty handle.
  bool Signal(int number) const;

 private:
  platform::Descriptor process_;
};

}  // namespace test
