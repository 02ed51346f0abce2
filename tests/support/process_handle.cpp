/*
 * Holds a process by a pidfd, so a signal cannot reach a later process that reuses the same id.
 */
#include "tests/support/api/process_handle.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace test {

ProcessHandle::ProcessHandle(pid_t id) : process_(id > 0 ? static_cast<int>(syscall(SYS_pidfd_open, id, 0)) : -1) {}

bool ProcessHandle::Signal(int number) const {
  return process_ && syscall(SYS_pidfd_send_signal, process_.Get(), number, nullptr, 0) == 0;
}

}  // namespace test
