// Runs a command in the foreground, as a shell would.
#pragma once

#include <signal.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace sim {

// Make it before any thread is started: from then on, signals that would end this process wait for Run. The
// descriptors open then are the caller's, and the command inherits them as usual; those that the simulator opens
// after it (its sockets, its devices' pipes) never reach the command.
class CommandRunner {
 public:
  CommandRunner();

  // Passes those signals on to the command, and returns its exit status, or 128 plus the signal that killed it.
  // SIGUSR1 is not passed on but calls `onUser1`. Throws std::system_error when the command cannot be started.
  int Run(std::vector<std::string> command, const std::function<void()>& onUser1 = {}) const;

 private:
  sigset_t awaited_;
  sigset_t originalMask_;
  std::set<int> inherited_;
};

}  // namespace sim
