#include "sim/runner/command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace sim {
namespace {

namespace fs = std::filesystem;

std::set<int> OpenDescriptors() {
  std::set<int> open;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    open.insert(std::stoi(entry.path().filename().string()));
  }
  return open;
}

// What the simulator opened itself is closed as the command starts. Those opened with O_CLOEXEC are already; the
// libraries' own, a listening socket among them, are not.
void KeepFromCommand(const std::set<int>& inherited) {
  for (const int descriptor : OpenDescriptors()) {
    if (!inherited.contains(descriptor)) {
      const int flags = fcntl(descriptor, F_GETFD);
      if (flags >= 0) fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

pid_t Spawn(std::vector<std::string>& command, const sigset_t& mask) {
  std::vector<char*> arguments;
  for (std::string& word : command) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int error = posix_spawnp(&child, arguments[0], nullptr, &attributes, arguments.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "cannot run " + command[0]);
  return child;
}

}  // namespace

CommandRunner::CommandRunner() : inherited_(OpenDescriptors()) {
  // Were it inherited as ignored, the command's end would go unnoticed.
  signal(SIGCHLD, SIG_DFL);
  sigemptyset(&awaited_);
  for (const int number : {SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1}) sigaddset(&awaited_, number);
  pthread_sigmask(SIG_BLOCK, &awaited_, &originalMask_);
}

int CommandRunner::Run(std::vector<std::string> command, const std::function<void()>& onUser1) const {
  KeepFromCommand(inherited_);
  const pid_t child = Spawn(command, originalMask_);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    siginfo_t received;
    const int number = sigwaitinfo(&awaited_, &received);
    if (number == SIGUSR1) {
      if (onUser1) onUser1();
      continue;
    }
    // What comes from the terminal has reached the command already.
    if (number > 0 && number != SIGCHLD && received.si_code != SI_KERNEL) kill(child, number);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace sim
