/*
 * Starts programs with posix_spawn, waits for them within a time limit and signals them. Start
 * gives a ChildProcess whose State holds the process id, a process descriptor and, once known, the
 * exit status. Wait and Signal share one mutex, so reaping and signalling do not overlap, and once
 * the status is set the id is neither waited on nor signalled again. Dropping a ChildProcess does
 * not end its program. RunToEnd joins the steps: start, read the output through a pipe, wait, and
 * kill what overruns its time.
 */
#include "platform/events/api/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/core/api/descriptor.h"
#include "platform/events/api/programs.h"

extern char** environ;

namespace platform {
namespace {

// The pointers lead into the strings of `texts`, which must outlive them unchanged. The null at
// the end marks the end of the list for posix_spawn.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A change replaces the inherited entry of the same name, the part before '='. With HOME=/a and
// PATH=/b inherited, the change PATH=/c gives HOME=/a, PATH=/c.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view existing(*entry);
    const bool replaced =
        std::ranges::any_of(changes, [&](const std::string& change) { return nameOf(change) == nameOf(existing); });
    if (!replaced) environment.emplace_back(existing);
  }
  environment.insert(environment.end(), changes.begin(), changes.end());
  return environment;
}

// An exit with 3 gives exited and code 3; a death by SIGKILL gives not exited and code 9, the
// signal's number.
ExitStatus FromWaitStatus(int status) {
  if (WIFEXITED(status)) return {.exited = true, .code = WEXITSTATUS(status)};
  return {.exited = false, .code = WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace

// Held through a pointer because a mutex cannot move, while a ChildProcess can.
struct ChildProcess::State {
  pid_t id = -1;
  Descriptor pidfd;
  std::mutex mutex;
  std::optional<ExitStatus> status;  // guarded by mutex
};

Result<ChildProcess> ChildProcess::Start(const std::vector<std::string>& arguments, const Options& options) {
  if (arguments.empty() || arguments.front().empty()) return {.error = kBadParameter};
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return {.error = kBadParameter};
  }

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (options.input >= 0) {
    posix_spawn_file_actions_adddup2(&files, options.input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (options.output >= 0) posix_spawn_file_actions_adddup2(&files, options.output, STDOUT_FILENO);
  if (options.error >= 0) posix_spawn_file_actions_adddup2(&files, options.error, STDERR_FILENO);
  // Has to follow the duplications, since it closes their source descriptors in the child. Output
  // and error stay this process's own where the options name none.
  posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
  if (!options.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&files, options.workingFolder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Blocked and ignored signals would stay so across exec. The child starts with an empty mask and
  // default actions, so a SIGTERM from Terminate is not held back by this process's settings.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.ownProcessGroup) flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&attributes, flags);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);

  std::vector<std::string> argv = arguments;
  std::vector<std::string> environment = Environment(options.environment);
  pid_t child = -1;
  const std::string& program = arguments.front();
  // A name with a slash is a path; if relative, it starts from the working folder set above, which
  // the child enters before exec. A bare name is looked up along PATH. The temporary pointer
  // arrays live until the call has returned.
  const int error = program.find('/') != std::string::npos
                        ? posix_spawn(&child, program.c_str(), &files, &attributes, PointersTo(argv).data(),
                                      PointersTo(environment).data())
                        : posix_spawnp(&child, program.c_str(), &files, &attributes, PointersTo(argv).data(),
                                       PointersTo(environment).data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) return {.error = error == ENOENT || error == ENOTDIR ? kFileNotFound : kLaunchFailed};

  ChildProcess process;
  process.state_ = std::make_unique<State>();
  process.state_->id = child;
  // Without pidfds (old kernels, some sandboxes) Wait polls instead.
  process.state_->pidfd = Descriptor(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
  return {std::move(process)};
}

ChildProcess::ChildProcess() = default;

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : state_(std::move(other.state_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  // Takes over the child held so far; its destructor sees to the reaping when this function ends.
  ChildProcess old(std::move(*this));
  state_ = std::move(other.state_);
  return *this;
}

ChildProcess::~ChildProcess() {
  // A child that has already ended is reaped by this check. One still running is left to run, and
  // a thread waits for it so that it does not stay a zombie. The thread copies the id because the
  // state goes with this object.
  if (!state_ || Wait(Duration::zero())) return;
  std::thread([id = state_->id] {
    while (waitpid(id, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

pid_t ChildProcess::Id() const { return state_ ? state_->id : -1; }

// Gives nothing when the time runs out or there is no child. The child is checked before the time,
// so a zero timeout makes one check without blocking. Once stored, the status answers later calls
// too.
std::optional<ExitStatus> ChildProcess::Wait(Duration timeout) {
  if (!state_) return std::nullopt;
  const Deadline deadline(timeout);
  while (true) {
    {
      // Only the reaping is guarded, so that Terminate and Kill never wait for a waiter.
      const std::lock_guard lock(state_->mutex);
      if (state_->status) return state_->status;
      int status = 0;
      const pid_t ended = waitpid(state_->id, &status, WNOHANG);
      if (ended == state_->id) {
        state_->status = FromWaitStatus(status);
        return state_->status;
      }
      // Storing a status even here lets later waits return at once and keeps Signal from using the
      // id.
      if (ended < 0 && errno != EINTR) {
        // Somebody else reaped it; its status is lost.
        state_->status = ExitStatus{.exited = false, .code = 0};
        return state_->status;
      }
    }
    const Duration left = deadline.Remaining();
    if (left == Duration::zero()) return std::nullopt;
    if (state_->pidfd) {
      pollfd watched{.fd = state_->pidfd.Get(), .events = POLLIN, .revents = 0};
      // The descriptor turns readable when the child ends. The result is not needed: woken, timed
      // out or interrupted, the next round asks waitpid again.
      poll(&watched, 1, RealMilliseconds(left));
    } else {
      SleepFor(std::min<Duration>(left, std::chrono::milliseconds(10)));
    }
  }
}

void ChildProcess::Signal(int number) {
  if (!state_) return;
  // While the status is unknown this has not reaped the child. Something else may have, and the id then belongs to
  // whichever process the kernel gave it next; the process descriptor still names the child, so a signal through it
  // reaches the child or nothing.
  const std::lock_guard lock(state_->mutex);
  if (state_->status) return;
  if (state_->pidfd) {
    syscall(SYS_pidfd_send_signal, state_->pidfd.Get(), number, nullptr, 0);
  } else {
    kill(state_->id, number);
  }
}

void ChildProcess::Terminate() { Signal(SIGTERM); }

void ChildProcess::Kill() { Signal(SIGKILL); }

// One time limit covers both reading and waiting. On a timeout the result has kLaunchFailed and no
// status, but keeps the output read so far. Standard error is not captured.
RunResult RunToEnd(const std::vector<std::string>& arguments, Duration timeout, bool captureOutput,
                   const ChildProcess::Options& options) {
  RunResult result;
  int ends[2] = {-1, -1};
  if (captureOutput && pipe2(ends, O_CLOEXEC) != 0) {
    result.error = kLaunchFailed;
    return result;
  }
  Descriptor reading(ends[0]);
  Descriptor writing(ends[1]);
  ChildProcess::Options withOutput = options;
  if (captureOutput) withOutput.output = writing.Get();
  auto child = ChildProcess::Start(arguments, withOutput);
  // As long as this process held a writing end, read would not report end of file after the child
  // had gone.
  writing = Descriptor();
  if (!child) {
    result.error = child.error;
    return result;
  }
  const Deadline deadline(timeout);
  if (captureOutput) {
    char buffer[4096];
    while (true) {
      pollfd watched{.fd = reading.Get(), .events = POLLIN, .revents = 0};
      const int ready = poll(&watched, 1, RealMilliseconds(deadline.Remaining()));
      if (ready == 0) break;
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      const ssize_t got = read(reading.Get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(got));
    }
  }
  result.status = child->Wait(deadline.Remaining());
  if (!result.status) {
    child->Kill();
    child->Wait();
    result.error = kLaunchFailed;
  }
  return result;
}

}  // namespace platform
