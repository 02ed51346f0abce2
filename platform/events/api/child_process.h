// Programs that this one starts and waits for: an argument vector, never a shell line.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/clock.h"
#include "platform/core/api/types.h"

namespace platform {

struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // the exit status, or the signal's number
  bool operator==(const ExitStatus&) const = default;
  bool Succeeded() const { return exited && code == 0; }
};

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> environment;  // "NAME=value", set anew over this process's environment
    std::string workingFolder;             // empty: this process's
    // Descriptors that become the child's standard input, output and error; -1 gives /dev/null for input and this
    // process's own for the others. They stay the caller's. Every other descriptor is closed in the child.
    int input = -1;
    int output = -1;
    int error = -1;
    bool ownProcessGroup = false;
  };

  // Starts the program: arguments[0] is an absolute path, or a name looked up in PATH. kFileNotFound when there is
  // no such program, kBadParameter for no arguments or a NUL inside one, kLaunchFailed otherwise.
  static Result<ChildProcess> Start(const std::vector<std::string>& arguments, const Options& options);
  static Result<ChildProcess> Start(const std::vector<std::string>& arguments) { return Start(arguments, {}); }

  ChildProcess();
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  // A child that still runs is left running, and reaped by a thread of its own when it ends.
  ~ChildProcess();

  explicit operator bool() const { return state_ != nullptr; }
  pid_t Id() const;

  // Waits up to `timeout` of the platform clock for the end; the status, or nullopt when it still runs.
  // Any thread may wait, and another may meanwhile end the child.
  std::optional<ExitStatus> Wait(Duration timeout = kForever);
  bool Running() { return !Wait(Duration::zero()); }

  // SIGTERM, or SIGKILL; nothing once it has ended.
  void Terminate();
  void Kill();

 private:
  void Signal(int number);

  struct State;
  std::unique_ptr<State> state_;
};

// Runs the program to its end and gives its status, and with `captureOutput` what it wrote to standard output.
// A child that outlives `timeout` is killed: the result then has no status, and kLaunchFailed.
struct RunResult {
  OSErr error = kNoErr;
  std::optional<ExitStatus> status;
  std::string output;
};
RunResult RunToEnd(const std::vector<std::string>& arguments, Duration timeout = kForever, bool captureOutput = false,
                   const ChildProcess::Options& options = {});

}  // namespace platform
