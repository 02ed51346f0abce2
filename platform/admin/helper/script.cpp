#include "platform/admin/helper/script.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/core/api/descriptor.h"

namespace platform::admin {
namespace {

constexpr auto kWaitPoll = std::chrono::milliseconds(20);

// Everything the child needs is made before it starts, after which it calls only what is safe there.
struct Launch {
  std::string program;
  std::string folder;
  std::vector<std::string> environment;
  std::vector<char*> variables;
  char* arguments[2] = {nullptr, nullptr};
  int alive = -1;       // a pipe's read end whose write end only the helper holds: it hangs up when the helper is gone
  int aliveWrite = -1;  // that write end, which the child closes
  int output = -1;      // the write end of the pipe that the helper reads the script's output from
  bool contained = false;
  // What the child writes into a user namespace of its own, to be itself there, when the helper has no root rights.
  std::string uidMap;
  std::string gidMap;
};

bool WriteText(const char* path, const std::string& text) {
  const int file = ::open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0) return false;
  const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(file);
  return written;
}

[[noreturn]] void Become(const Launch& launch) {
  ::close(launch.aliveWrite);
  // The kernel kills it when the helper dies; a helper that died before this line is seen by its pipe.
  pollfd helper{.fd = launch.alive, .events = POLLIN, .revents = 0};
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::poll(&helper, 1, 0) != 0) ::_exit(127);
  if (!launch.uidMap.empty() &&
      (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", launch.uidMap) ||
       !WriteText("/proc/self/gid_map", launch.gidMap))) {
    ::_exit(127);
  }
  // Without a namespace, a group of its own, so that what it starts can be ended with it.
  if (!launch.contained && ::setpgid(0, 0) != 0) ::_exit(127);
  const int nothing = ::open("/dev/null", O_RDONLY);
  if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(launch.output, STDOUT_FILENO) < 0 ||
      ::dup2(launch.output, STDERR_FILENO) < 0) {
    ::_exit(127);
  }
  ::close_range(STDERR_FILENO + 1, ~0u, 0);
  // What the helper ignores (a broken pipe, a terminal's stops) the script meets as usual.
  for (const int ignored : {SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(ignored, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::chdir(launch.folder.c_str()) != 0) ::_exit(127);
  ::execve(launch.program.c_str(), launch.arguments, launch.variables.data());
  ::_exit(127);
}

// The script's process, the first of a process-id namespace of its own where the kernel grants one: when the first
// process of a namespace ends, the kernel ends every other in it, however it was started, a group or session of its
// own included. Without root rights the namespace lies in a user namespace in which the helper's user is itself.
pid_t StartContained(Launch& launch) {
  unsigned long flags = CLONE_NEWPID;
  if (::geteuid() != 0) {
    flags |= CLONE_NEWUSER;
    launch.uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    launch.gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
  }
  launch.contained = true;
  const auto child = static_cast<pid_t>(::syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
  if (child == 0) Become(launch);
  return child;
}

// The helper's children, as the kernel lists them for each of its threads.
std::set<pid_t> Children() {
  std::set<pid_t> children;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error); !error && it != std::filesystem::end(it);
       it.increment(error)) {
    std::ifstream list(it->path() / "children");
    for (pid_t child = 0; list >> child;) children.insert(child);
  }
  return children;
}

// Without a namespace, what the script started and moved out of its group (a session of its own) is ended too: the
// helper takes in, as their reaper, all that the script leaves without a parent, and ends every such child that was
// not its own before the script began, again until none is left.
class Reaper {
 public:
  Reaper() : before_(Children()) { on_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
  ~Reaper() {
    if (!on_) return;
    for (int round = 0; round < kMaxRounds; ++round) {
      std::set<pid_t> left;
      for (const pid_t child : Children()) {
        if (!before_.contains(child)) left.insert(child);
      }
      if (left.empty()) break;
      for (const pid_t child : left) ::kill(child, SIGKILL);
      for (const pid_t child : left) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
      }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;

 private:
  // Each round ends a generation; a script cannot start more than this many in a chain before it is ended.
  static constexpr int kMaxRounds = 10'000;
  std::set<pid_t> before_;
  bool on_ = false;
};

pid_t StartGrouped(Launch& launch) {
  launch.contained = false;
  launch.uidMap.clear();
  launch.gidMap.clear();
  const pid_t child = ::fork();
  if (child == 0) Become(launch);
  // Set on both sides, so that the group is there whichever runs first.
  if (child > 0) ::setpgid(child, child);
  return child;
}

// Passes on what the script wrote so far to the helper's notes, which never wait: a script's output that nobody
// reads holds neither the script nor the helper.
void PassOn(int output) {
  char chunk[1 << 14];
  while (true) {
    const ssize_t got = ::read(output, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    std::fwrite(chunk, 1, static_cast<std::size_t>(got), stderr);
  }
}

}  // namespace

std::optional<int> RunScriptFile(const std::string& script, const std::string& folder, Duration limit) {
  Launch launch{.program = script, .folder = folder};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("OLVEX_TARGET_ROOT=")) launch.environment.emplace_back(*variable);
  }
  launch.environment.push_back("OLVEX_TARGET_ROOT=" + folder);
  for (std::string& variable : launch.environment) launch.variables.push_back(variable.data());
  launch.variables.push_back(nullptr);
  launch.arguments[0] = launch.program.data();
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  const Descriptor alive(pipeEnds[0]);
  Descriptor aliveWrite(pipeEnds[1]);
  launch.alive = alive.Get();
  launch.aliveWrite = aliveWrite.Get();
  int outputEnds[2];
  if (::pipe2(outputEnds, O_CLOEXEC) != 0) return -1;
  const Descriptor output(outputEnds[0]);
  Descriptor outputWrite(outputEnds[1]);
  if (::fcntl(output.Get(), F_SETFL, O_NONBLOCK) != 0) return -1;
  launch.output = outputWrite.Get();

  std::optional<Reaper> reaper;
  pid_t child = StartContained(launch);
  if (child < 0) {
    reaper.emplace();
    // A kernel or a container that grants no namespace: the script's group is what ends with it, and what leaves
    // that group may outlive it.
    std::fprintf(stderr,
                 "olvex-admin-helper: no process namespace for the script (%s); it runs in a group of its own, and "
                 "what leaves that group is ended with it.\n",
                 std::strerror(errno));
    child = StartGrouped(launch);
  }
  if (child < 0) return -1;
  // The script holds the only write end that stays: once all that holds it has ended, its output has ended too.
  outputWrite = Descriptor();

  const Deadline deadline(limit);
  std::optional<int> result;
  bool ended = false;
  while (!ended) {
    // Looked at, not yet reaped: while the ended child is there, its number, and its group's, is nobody else's.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (info.si_pid == child) {
      ended = true;
      result = info.si_code == CLD_EXITED ? info.si_status : -1;
    } else if (deadline.Passed()) {
      ended = true;
      ::kill(child, SIGKILL);
    } else {
      PassOn(output.Get());
      SleepFor(std::min<Duration>(kWaitPoll, deadline.Remaining()));
    }
  }
  // What it started in its group goes with it, whether it ended or was ended.
  ::kill(-child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  PassOn(output.Get());
  return result;
}

}  // namespace platform::admin
